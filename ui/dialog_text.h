// How the error box lays out a message for reading: what the user typed or a file's path is
// quoted in it, and such a quote must neither turn the English sentence around nor hide
// characters, nor make the box wider than any screen. Only the box shows this form; the
// message itself, which tesmira-calc prints, stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tesmira {

// A quote longer than this many UTF-16 units is shown shortened in the middle.
inline constexpr std::size_t kLongestShownQuote = 160;

// Whether the box marks the character (a code point) as ⟨U+XXXX⟩: controls, format characters
// (bidi controls, zero-width ones, the soft hyphen, the byte-order mark), line and paragraph
// separators, other characters that are never drawn, lone surrogates and noncharacters.
bool IsInvisibleCharacter(char32_t c);

// The quote as the box shows it: every invisible character as ⟨U+XXXX⟩, and a quote longer
// than kLongestShownQuote units cut in the middle, saying how many characters were left out: a
// quote of 2,000,000 digits -> its first 80, " … 1,999,840 characters left out … ", its last 80.
std::u16string ShownQuote(std::u16string_view quote);

// The box's text for a dialog text (ErrorDialogText): each quote of the message's format shown
// as ShownQuote gives it. Where a quote holds a right-to-left letter, that quote is isolated
// (U+2068 ... U+2069) and the text begins with U+200E, so it still reads left to right; any
// other text is the message itself, with no marks: "'abc' is not a valid floating point value."
std::u16string ErrorBoxText(std::u16string_view dialog_text);

}  // namespace tesmira
