#include "catalog.h"

#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <clocale>
#include <optional>
#include <utility>
#include <vector>

#include "mo_catalog.h"
#else
#include <libintl.h>
#endif

namespace tesmira {

#ifdef __EMSCRIPTEN__
// The WebAssembly C library's gettext fails inside its lookup, so that build reads the same
// catalogs itself, for the language that LC_MESSAGES names ("cs_CZ.UTF-8": cs).

namespace {

std::string& CatalogFolder() {
  static std::string folder;
  return folder;
}

// The catalogs bound from their bytes: language and .mo file.
std::vector<std::pair<std::string, std::string>>& CatalogBytes() {
  static std::vector<std::pair<std::string, std::string>> catalogs;
  return catalogs;
}

const MoCatalog* CurrentCatalog() {
  static std::string language;
  static std::optional<MoCatalog> catalog;
  const char* name = std::setlocale(LC_MESSAGES, nullptr);
  std::string wanted = name != nullptr ? name : "C";
  wanted = wanted.substr(0, wanted.find_first_of("_.@"));
  if (wanted != language) {
    language = wanted;
    catalog.reset();
    if (language == "C" || language == "POSIX") return nullptr;
    for (const auto& [bound, bytes] : CatalogBytes())
      if (bound == language) catalog = MoCatalog::FromBytes(bytes);
    if (!catalog && !CatalogFolder().empty())
      catalog = MoCatalog::FromFile(CatalogFolder() + "/" + language + "/LC_MESSAGES/" +
                                    kTextDomain + ".mo");
  }
  return catalog ? &*catalog : nullptr;
}

}  // namespace

const char* Tr(const char* message) {
  const MoCatalog* catalog = CurrentCatalog();
  const char* translated = catalog != nullptr ? catalog->Find(message) : nullptr;
  return translated != nullptr ? translated : message;
}

const char* TrCount(const char* singular, const char* plural, std::uint64_t count) {
  const MoCatalog* catalog = CurrentCatalog();
  const char* translated = catalog != nullptr ? catalog->FindPlural(singular, count) : nullptr;
  if (translated != nullptr) return translated;
  return count == 1 ? singular : plural;
}

const char* TrIn(const char* context, const char* message) {
  const MoCatalog* catalog = CurrentCatalog();
  const std::string key = std::string(context) + '\004' + message;
  const char* translated = catalog != nullptr ? catalog->Find(key) : nullptr;
  return translated != nullptr ? translated : message;
}

void BindCatalog(const std::string& directory) {
  if (!directory.empty()) CatalogFolder() = directory;
}

void BindCatalogBytes(const std::string& language, std::string bytes) {
  CatalogBytes().emplace_back(language, std::move(bytes));
}

#else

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

void BindCatalog(const std::string& directory) {
  if (!directory.empty()) bindtextdomain(kTextDomain, directory.c_str());
  // The core's texts are UTF-8 whatever the locale's codeset.
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

#endif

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

std::string Quote(std::string_view text) {
  return Fill(TrIn("quote", "\"%s\""), {text});
}

}  // namespace tesmira
