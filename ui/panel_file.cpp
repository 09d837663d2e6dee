#include "panel_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "controls.h"
#include "errors.h"
#include "panel_text.h"
#include "utf.h"

namespace tesmira {

namespace {

// Closes the file on every path out of a load.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { Close(); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Whether the working directory has been removed since the program started in it: a relative
// name can then never be found, and the system's own text would not say why.
bool WorkingDirectoryRemoved() {
  char probe[PATH_MAX];
  return ::getcwd(probe, sizeof probe) == nullptr && errno == ENOENT;
}

[[noreturn]] void ThrowFileError(MessageId id, std::u16string_view name, int error_number) {
  std::u16string reason = SystemErrorText(error_number);
  if ((name.empty() || name.front() != u'/') && WorkingDirectoryRemoved())
    reason += u"; the working folder no longer exists";
  std::u16string message = FormatMessage(LoadMessage(id), {FullPathName(name), reason});
  if (id == MessageId::FileRead) throw EReadError(std::move(message));
  throw EFOpenError(std::move(message));
}

[[noreturn]] void ThrowCapacity() {
  throw EInvalidOperation(std::u16string(LoadMessage(MessageId::MemoCapacity)));
}

// Reads a regular file whole, into one buffer of the size it reports. A file that has become
// shorter gives what it still holds.
std::string ReadRegular(int fd, std::uint64_t size, std::u16string_view name) {
  std::string buffer;
  buffer.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t want = std::min<std::size_t>(buffer.size() - got, 1u << 30);
    const ssize_t n = ::read(fd, buffer.data() + got, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileError(MessageId::FileRead, name, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  buffer.resize(got);
  return buffer;
}

// Reads what a pipe, device or size-less file holds now, without waiting for more. One that
// goes on past kMaxStreamBytes (/dev/zero, /dev/urandom) is refused as soon as it does.
std::string ReadAvailable(int fd, std::u16string_view name) {
  std::string buffer;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) ThrowFileError(MessageId::FileRead, name, errno);
    if (n == 0) break;
    if (buffer.size() + static_cast<std::size_t>(n) > kMaxStreamBytes) ThrowCapacity();
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  return buffer;
}

}  // namespace

std::u16string FullPathName(std::u16string_view name) {
  std::u16string joined;
  if (name.empty() || name.front() != u'/') {
    std::string cwd(4096, '\0');
    const char* got = nullptr;
    while ((got = ::getcwd(cwd.data(), cwd.size())) == nullptr && errno == ERANGE)
      cwd.resize(cwd.size() * 2);
    // A working directory that has been removed (or lies out of reach) has no path: the name
    // as given is then how the user finds the file.
    if (got == nullptr) return std::u16string(name);
    cwd.resize(std::strlen(cwd.c_str()));
    joined = FromUtf8(cwd) + u"/";
  }
  joined += name;
  // Fold "." and ".." by the text alone, as a full-path function does.
  std::vector<std::u16string_view> parts;
  std::u16string_view rest = joined;
  while (!rest.empty()) {
    const auto slash = rest.find(u'/');
    const std::u16string_view part = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::u16string path;
  for (const auto part : parts) {
    path += u'/';
    path += part;
  }
  if (path.empty()) path.push_back(u'/');
  // A trailing slash names the folder as given.
  if (!joined.empty() && joined.back() == u'/' && path != u"/") path += u'/';
  return path;
}

std::u16string SystemErrorText(int error_number) {
  locale_t loc = UserLocale(LC_MESSAGES_MASK | LC_CTYPE_MASK);
  std::u16string text;
  if (loc == static_cast<locale_t>(nullptr)) {
    text = FromUtf8(::strerror(error_number));
  } else {
    text = DecodeInLocale(::strerror_l(error_number, loc), loc);
    freelocale(loc);
  }
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.' ||
                           (text.back() >= 0x7F && text.back() <= 0x9F)))
    text.pop_back();
  return text;
}

void LoadPanelFromFile(TMemo& panel, std::u16string_view file_name) {
  // A name holding NUL would open only its first part, another file.
  if (file_name.find(u'\0') != std::u16string_view::npos)
    ThrowFileError(MessageId::FileOpen, file_name, EINVAL);
  const std::string path = ToUtf8(file_name);
  // Non-blocking, so that a FIFO or a device under the name never stalls the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) ThrowFileError(MessageId::FileOpen, file_name, errno);
  FileCloser closer(fd);

  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowFileError(MessageId::FileOpen, file_name, errno);
  if (S_ISDIR(info.st_mode)) ThrowFileError(MessageId::FileOpen, file_name, EISDIR);

  std::u16string text;
  try {
    std::string bytes;
    if (S_ISREG(info.st_mode)) {
      // Linux has no share modes: a read lock of our own open file description keeps a
      // cooperating writer out while we read, and fails while one holds a write lock.
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        ThrowFileError(MessageId::FileOpen, file_name, errno);
      // Other failures (ENOLCK, EINVAL, EOPNOTSUPP) mean a file system that cannot lock:
      // read it unlocked.
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      // Decided before reading: on Linux running out of memory cannot be caught, it kills.
      char start[3] = {};
      const ssize_t peeked = ::pread(fd, start, sizeof start, 0);
      if (peeked < 0) ThrowFileError(MessageId::FileRead, file_name, errno);
      const auto size = static_cast<std::uint64_t>(info.st_size);
      // The same cap as for a stream, from the size alone: reading and decoding a text of a
      // gigabyte would hold up the window for a minute and take gigabytes, sparse or not.
      if (size > kMaxStreamBytes) ThrowCapacity();
      if (LongestPanelText(size, std::string_view(start, static_cast<std::size_t>(peeked))) >
          kMaxPanelLength)
        ThrowCapacity();
      bytes = ReadRegular(fd, size, file_name);
    } else {
      // Pipes, devices and files of /proc, which report no size.
      bytes = ReadAvailable(fd, file_name);
    }
    closer.Close();
    text = DecodePanelText(bytes);
  } catch (const std::bad_alloc&) {
    ThrowCapacity();
  } catch (const std::length_error&) {
    ThrowCapacity();
  }
  if (text.size() > kMaxPanelLength) ThrowCapacity();

  if (panel.TextEquals(text)) return;
  try {
    panel.SetText(text);
  } catch (const std::bad_alloc&) {
    ThrowCapacity();
  }
}

}  // namespace tesmira
