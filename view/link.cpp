#include "link.h"

#include "catalog.h"
#include "errors.h"
#include "number_text.h"

namespace tesmira {

namespace {

// RFC 3986's unreserved characters stay, and the comma, which a query may hold as it is.
bool KeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == ',';
}

std::string Encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptAsIs(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string LinkQuery(const LinkState& state) {
  std::string query = "?lang=" + Encoded(state.lang);
  if (state.row != 0) query += "&row=" + std::to_string(state.row);
  if (state.x) query += "&x=" + Encoded(*state.x);
  if (state.y) query += "&y=" + Encoded(*state.y);
  if (state.view != PanelShows::Explanation) query += std::string("&view=") + ViewName(state.view);
  if (state.seed) query += "&seed=" + std::to_string(*state.seed);
  if (state.repeat) query += "&repeat=" + std::to_string(*state.repeat);
  return query;
}

std::string LinkLanguage() {
  // The catalog names its own language, so that the link follows the words the user reads.
  return TrIn("language", "en");
}

char16_t LinkSeparator(const std::string& lang) {
  return lang == "cs" ? u',' : u'.';
}

std::u16string InSeparator(std::u16string_view text, const TFormatSettings& from, char16_t to) {
  TFormatSettings into = from;
  into.DecimalSeparator = to;
  std::u16string swapped(text);
  for (char16_t& c : swapped)
    if (c == from.DecimalSeparator) c = to;
  try {
    // Only where both read it, and as the same value: "1,5 kg" and the like stay as typed.
    if (ParseNumber(text, from) == ParseNumber(swapped, into)) return swapped;
  } catch (const Exception&) {
  }
  return std::u16string(text);
}

}  // namespace tesmira
