#include "catalog.h"

#include <libintl.h>
#include <unistd.h>

namespace tesmira {

const char* Tr(const char* message) {
  return dgettext(kTextDomain, message);
}

const char* TrCount(const char* singular, const char* plural, std::uint64_t count) {
  return dngettext(kTextDomain, singular, plural, static_cast<unsigned long>(count));
}

const char* TrIn(const char* context, const char* message) {
  // A message with a context is stored as "context EOT message"; untranslated, the message.
  const std::string key = std::string(context) + '\004' + message;
  const char* translated = dgettext(kTextDomain, key.c_str());
  return translated == key.c_str() ? message : translated;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::size_t size = pattern.size();
  for (const std::string_view arg : args) size += arg.size();
  std::string out;
  out.reserve(size);
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::size_t percent = pattern.find('%', i);
    out.append(pattern.substr(i, percent - i));
    if (percent == std::string_view::npos) break;
    i = percent + 1;
    if (i < pattern.size() && pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i, index = 0;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
      index = index * 10 + static_cast<std::size_t>(pattern[j++] - '0');
    std::size_t which;
    if (j > i && j + 1 < pattern.size() && pattern[j] == '$' && pattern[j + 1] == 's') {
      which = index - 1;
      i = j + 2;
    } else if (i < pattern.size() && pattern[i] == 's') {
      which = next++;
      ++i;
    } else {
      out += '%';  // not a conversion of ours: kept as written
      continue;
    }
    if (which < args.size()) out.append(*(args.begin() + which));
  }
  return out;
}

void BindCatalog(const std::string& directory) {
  if (!directory.empty()) bindtextdomain(kTextDomain, directory.c_str());
  // The core's texts are UTF-8 whatever the locale's codeset.
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

std::string CatalogBesideProgram() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) == path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  for (int up = 0; up < 2; ++up) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
  }
  return path + "/share/locale";
}

}  // namespace tesmira
