// A compiled message catalog (a gettext .mo file) read by the program itself.
//
// Where the C library's own gettext cannot be used (the WebAssembly build's fails inside its
// lookup), the trace's wording still comes from the same catalogs that msgfmt builds: this
// reads one into memory and looks messages up in its sorted table, with the plural rule its
// header states ("Plural-Forms: nplurals=3; plural=(n==1) ? 0 : ...").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmira {

class MoCatalog {
 public:
  // The catalog in `bytes` (a whole .mo file, either byte order); none when it is not one.
  static std::optional<MoCatalog> FromBytes(std::string bytes);
  // The catalog at `path`; none when it cannot be read or is not a catalog.
  static std::optional<MoCatalog> FromFile(const std::string& path);

  // The translation of `key` (a message id, or "context EOT id"); null when it has none.
  const char* Find(std::string_view key) const;
  // The form of the plural message (`singular`, the id) for `count`; null when it has none.
  const char* FindPlural(std::string_view singular, std::uint64_t count) const;

 private:
  // Where a string stands in the file's bytes, so that moving the catalog keeps it valid.
  struct Span {
    std::uint32_t offset = 0, length = 0;
  };
  struct Entry {
    Span original;     // the id (a plural id: the singular, NUL, the plural)
    Span translation;  // the forms, each ending in NUL
  };
  std::string bytes_;
  std::vector<Entry> entries_;  // sorted by original, as msgfmt writes them
  std::string plural_;          // the expression of the plural rule; empty: n != 1

  std::string_view View(Span s) const {
    return std::string_view(bytes_).substr(s.offset, s.length);
  }
  const Entry* Lookup(std::string_view key, bool plural) const;
};

// The index of the plural form that the rule `expression` (C syntax over n) gives for `n`;
// none when the expression cannot be read.
std::optional<std::uint64_t> PluralIndex(std::string_view expression, std::uint64_t n);

}  // namespace tesmira
