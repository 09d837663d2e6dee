#include "node_host.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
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

}  // namespace tesmira::calc
