// A link to a computation on the page: the query that opens the page with the fields filled,
// the row pressed and the view shown, as a teacher puts it on a slide
// ("?lang=cs&row=1&x=0,1&y=0,2&view=steps", "&repeat=10" after them for a repeated row). The page
// writes the same query for what it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format_settings.h"
#include "panel_state.h"

namespace tesmira {

struct LinkState {
  std::string lang;              // "cs" or "en": the page's language, and its number format
  int row = 0;                   // 1 to 19; 0 before any press, with no operands or view
  std::optional<std::string> x;  // UTF-8, in the separator of `lang`
  std::optional<std::string> y;
  PanelShows view = PanelShows::Explanation;
  std::optional<std::uint32_t> seed;
  std::optional<int> repeat;  // the row repeated this many times on its own result
};

// The query, from "?": its keys in a fixed order, the view left out when it is the
// explanation. Values are encoded as a URI's query component, but for the comma, which stays so
// that a Czech number reads as typed.
std::string LinkQuery(const LinkState& state);

// The language of the user's catalog, as a link names it: "cs" under a Czech catalog, else "en".
std::string LinkLanguage();

// The decimal separator of a link's language: "," for "cs", "." for "en".
char16_t LinkSeparator(const std::string& lang);

// An operand's text in another separator: a number in `from` with its separator replaced,
// where that reads as the same value in `to`; any other text kept as typed, so that nothing a
// user wrote is lost.
std::u16string InSeparator(std::u16string_view text, const TFormatSettings& from, char16_t to);

}  // namespace tesmira
