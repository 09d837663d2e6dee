#include "node_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "utf.h"

namespace tesmira::calc {

std::vector<std::string> HostArguments(int argc, char** argv) {
  std::vector<std::string> given(argv + 1, argv + argc);
  // node's own options and the script come first; the program's arguments are the last ones.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in.is_open()) return given;
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> host;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    host.emplace_back(all, start, end == all.npos ? all.npos : end - start);
    start = end == all.npos ? all.size() : end + 1;
  }
  if (in.bad() || host.size() < given.size() + 1) return given;
  host.erase(host.begin(), host.end() - static_cast<std::ptrdiff_t>(given.size()));
  // The same arguments, or something else stands in the way (a wrapper that rewrote them): an
  // argument that node could decode must be the one the program was given.
  for (std::size_t i = 0; i < host.size(); ++i)
    if (IsValidUtf8(host[i]) && host[i] != given[i]) return given;
  return host;
}

namespace {

void Take(const char* variable, char16_t& separator) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return;
  const std::u16string text = FromUtf8(value);
  if (text.size() == 1) separator = text[0];
}

}  // namespace

void TakeHostSeparators(TFormatSettings& settings) {
  Take("TESMIRA_HOST_DECIMAL_POINT", settings.DecimalSeparator);
  Take("TESMIRA_HOST_THOUSANDS_SEP", settings.ThousandSeparator);
}

namespace {

// Whether the host's descriptor is /dev/null open for reading and writing, as node opens it.
bool ReopenedByNode(int fd) {
  const std::string number = std::to_string(fd);
  char target[64];
  const ssize_t n = ::readlink(("/proc/self/fd/" + number).c_str(), target, sizeof target);
  if (n < 0 || std::string_view(target, static_cast<std::size_t>(n)) != "/dev/null") return false;
  std::ifstream info("/proc/self/fdinfo/" + number);
  std::string field;
  while (info >> field) {
    if (field != "flags:") continue;
    unsigned long flags = 0;
    info >> std::oct >> flags;
    return info && (flags & O_ACCMODE) == O_RDWR;
  }
  return false;
}

// Puts /dev/null, open the other way only, on the descriptor: a read or write then fails with
// EBADF, as on a closed one.
void FailLikeClosed(int fd, int other_way) {
  const int stand_in = ::open("/dev/null", other_way);
  if (stand_in < 0) return;
  ::dup2(stand_in, fd);
  ::close(stand_in);
}

}  // namespace

void CloseWhatNodeReopened() {
  if (ReopenedByNode(STDIN_FILENO)) FailLikeClosed(STDIN_FILENO, O_WRONLY);
  if (ReopenedByNode(STDOUT_FILENO)) FailLikeClosed(STDOUT_FILENO, O_RDONLY);
}

}  // namespace tesmira::calc
