#include "panel_file.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <vector>

#include "controls.h"
#include "errors.h"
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

// The locale of the environment as it is now, for the given categories; C when the environment
// names a locale that is not installed.
locale_t UserLocale(int mask) {
  locale_t loc = newlocale(mask, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr))
    loc = newlocale(mask, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsUtf8Name(std::string_view codeset) {
  std::string lower(codeset);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  lower.erase(std::remove(lower.begin(), lower.end(), '-'), lower.end());
  return lower == "utf8";
}

bool IsAsciiName(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

// Decodes with iconv; a byte the character set cannot read becomes U+FFFD and is skipped.
std::u16string DecodeCodeset(std::string_view bytes, const char* codeset) {
  // Where no character set is named, or only plain ASCII, UTF-8 is the system's real encoding.
  if (codeset == nullptr || *codeset == '\0' || IsUtf8Name(codeset) || IsAsciiName(codeset))
    return FromUtf8(bytes);
  iconv_t cd = iconv_open("UTF-16LE", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return FromUtf8(bytes);
  std::u16string out;
  std::vector<char> chunk(64 * 1024);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* to = chunk.data();
    std::size_t to_left = chunk.size();
    const std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
    const int error = errno;
    const auto produced = chunk.size() - to_left;
    out.append(reinterpret_cast<const char16_t*>(chunk.data()), produced / 2);
    if (done != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    out += u'\uFFFD';  // EILSEQ: an invalid byte; EINVAL: a sequence cut off at the end
    if (error == EINVAL) break;
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// Turns each CR LF, lone CR and lone LF into CR LF.
std::u16string NormaliseLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      out += u"\r\n";
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  }
  return out;
}

enum class Mark { Utf8, Utf16LE, Utf16BE, None };

Mark FindMark(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return Mark::Utf8;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Mark::Utf16LE;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Mark::Utf16BE;
  return Mark::None;
}

// The most UTF-16 units a file of that size and start can give once its line breaks are CR LF:
// each unit at most doubles.
std::uint64_t LongestText(std::uint64_t size, std::string_view start) {
  switch (FindMark(start)) {
    case Mark::Utf8:
      return 2 * (size - 3);
    case Mark::Utf16LE:
    case Mark::Utf16BE:
      return 2 * ((size - 2) / 2);
    case Mark::None:
      break;
  }
  return 2 * size;  // no character set gives more than one unit per byte
}

[[noreturn]] void ThrowFileError(MessageId id, std::u16string_view name, int error_number) {
  std::u16string message =
      FormatMessage(LoadMessage(id), {FullPathName(name), SystemErrorText(error_number)});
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

// Reads what a pipe, device or size-less file holds now, without waiting for more.
std::string ReadAvailable(int fd, std::u16string_view name) {
  std::string buffer;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0) ThrowFileError(MessageId::FileRead, name, errno);
    if (n == 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (2 * static_cast<std::uint64_t>(buffer.size()) > kMaxPanelLength) ThrowCapacity();
  }
  return buffer;
}

}  // namespace

std::u16string DecodeLocaleText(std::string_view bytes) {
  locale_t loc = UserLocale(LC_CTYPE_MASK);
  if (loc == static_cast<locale_t>(nullptr)) return FromUtf8(bytes);
  std::u16string text = DecodeCodeset(bytes, nl_langinfo_l(CODESET, loc));
  freelocale(loc);
  return text;
}

std::u16string DecodePanelText(std::string_view bytes) {
  std::u16string text;
  switch (FindMark(bytes)) {
    case Mark::Utf8:
      text = FromUtf8(bytes.substr(3));
      break;
    case Mark::Utf16LE:
      text = DecodeUtf16(bytes.substr(2), false);
      break;
    case Mark::Utf16BE:
      text = DecodeUtf16(bytes.substr(2), true);
      break;
    case Mark::None:
      text = DecodeLocaleText(bytes);
      break;
  }
  // The panel shows nothing from the first NUL on; cutting first also saves the work after it.
  if (const auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  return NormaliseLineBreaks(text);
}

std::u16string FullPathName(std::u16string_view name) {
  std::u16string joined;
  if (name.empty() || name.front() != u'/') {
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr && errno == ERANGE)
      cwd.resize(cwd.size() * 2);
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
    text = DecodeCodeset(::strerror_l(error_number, loc), nl_langinfo_l(CODESET, loc));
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
      if (LongestText(size, std::string_view(start, static_cast<std::size_t>(peeked))) >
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
