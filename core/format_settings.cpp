#include "format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace tesmira {

TFormatSettings FormatSettings;

SeparatorFault SeparatorFaultOf(char16_t c) {
  if (c < 0x20 || c == 0x7F) return SeparatorFault::ControlCharacter;
  if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'E' || c == u'e' || c == u' ')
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
