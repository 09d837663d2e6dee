#include "format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <string>

#include "utf.h"

namespace tesmira {

TFormatSettings FormatSettings;

namespace {

struct UnitRange {
  char16_t first, last;
};

bool InRanges(char16_t c, std::span<const UnitRange> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const UnitRange& r) { return c >= r.first && c <= r.last; });
}

// Every decimal digit of the Basic Multilingual Plane (general category Nd, Unicode 14): a
// separator among digits of its own script would read as one of them.
constexpr UnitRange kDecimalDigits[] = {
    {0x0030, 0x0039}, {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x07C0, 0x07C9}, {0x0966, 0x096F},
    {0x09E6, 0x09EF}, {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0BE6, 0x0BEF},
    {0x0C66, 0x0C6F}, {0x0CE6, 0x0CEF}, {0x0D66, 0x0D6F}, {0x0DE6, 0x0DEF}, {0x0E50, 0x0E59},
    {0x0ED0, 0x0ED9}, {0x0F20, 0x0F29}, {0x1040, 0x1049}, {0x1090, 0x1099}, {0x17E0, 0x17E9},
    {0x1810, 0x1819}, {0x1946, 0x194F}, {0x19D0, 0x19D9}, {0x1A80, 0x1A89}, {0x1A90, 0x1A99},
    {0x1B50, 0x1B59}, {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59}, {0xA620, 0xA629},
    {0xA8D0, 0xA8D9}, {0xA900, 0xA909}, {0xA9D0, 0xA9D9}, {0xA9F0, 0xA9F9}, {0xAA50, 0xAA59},
    {0xABF0, 0xABF9}, {0xFF10, 0xFF19},
};

// The space separators (Zs): they look like the blanks around a number.
constexpr UnitRange kSpaces[] = {
    {0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

}  // namespace

SeparatorFault SeparatorFaultOf(char16_t c) {
  if (IsUnseen(c)) return SeparatorFault::ControlCharacter;
  if (InRanges(c, kDecimalDigits) || InRanges(c, kSpaces) || c == u'+' || c == u'-' || c == u'E' ||
      c == u'e')
    return SeparatorFault::GrammarCharacter;
  return SeparatorFault::None;
}

namespace {

// The name the environment gives LC_NUMERIC, by the precedence POSIX sets.
std::string NumericLocaleName() {
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Decodes a symbol of the locale's codeset; returns it when it is exactly one UTF-16 unit.
bool SingleUnit(const char* bytes, locale_t loc, char16_t& out) {
  if (bytes == nullptr || *bytes == '\0') return false;
  const locale_t previous = uselocale(loc);
  std::mbstate_t state{};
  wchar_t wc = 0;
  const std::size_t length = std::strlen(bytes);
  const std::size_t used = std::mbrtowc(&wc, bytes, length, &state);
  uselocale(previous);
  if (used != length) return false;  // invalid, incomplete, or more than one character
  if (wc <= 0 || wc > 0xFFFF || (wc >= 0xD800 && wc <= 0xDFFF)) return false;
  out = static_cast<char16_t>(wc);
  return true;
}

}  // namespace

void GetFormatSettings(TFormatSettings& settings) {
  settings = TFormatSettings{};
  const std::string name = NumericLocaleName();
  // The symbols are bytes of the LC_NUMERIC locale's own codeset, so decode them with its
  // LC_CTYPE.
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
  if (loc == nullptr) return;
  char16_t c;
  if (SingleUnit(nl_langinfo_l(RADIXCHAR, loc), loc, c)) settings.DecimalSeparator = c;
  if (SingleUnit(nl_langinfo_l(THOUSEP, loc), loc, c)) settings.ThousandSeparator = c;
  freelocale(loc);
}

}  // namespace tesmira
