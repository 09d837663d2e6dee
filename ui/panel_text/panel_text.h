// Decoding a text file's bytes as a panel shows them. No window toolkit: the decoder is also
// fuzzed and tested on its own.
#pragma once

#include <locale.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tesmira {

// The longest text a panel takes: Qt's text positions are int.
inline constexpr std::uint64_t kMaxPanelLength = std::numeric_limits<int>::max() - 1;

// The most bytes read from a file: a regular one larger than this is refused from its size,
// one that reports no size (a device, a pipe) as soon as it goes on past it. The texts are
// kilobytes: a file past this is none of them, and reading it would freeze the window and
// fill the memory.
inline constexpr std::uint64_t kMaxStreamBytes = std::uint64_t(16) << 20;

// Decodes a file's bytes as the panel shows them: the mark found is skipped; invalid UTF-8
// behind the UTF-8 mark becomes U+FFFD per bad sequence; an odd last byte of UTF-16 is dropped;
// line breaks become CR LF; the text is cut at its first NUL, and nothing after it is decoded.
std::u16string DecodePanelText(std::string_view bytes);

// The same, with bytes without a mark decoded by `unmarked` in place of the locale's character
// set: the page, which has no locale, decodes them in its language's code page.
std::u16string DecodePanelText(std::string_view bytes,
                               std::u16string (*unmarked)(std::string_view));

// Decodes bytes in the character set of the user's locale (LC_CTYPE), never failing: a byte
// the set cannot read becomes U+FFFD. Plain ASCII (the C locale) reads as UTF-8.
std::u16string DecodeLocaleText(std::string_view bytes);

// Decodes bytes in the character set of the given locale's LC_CTYPE, as DecodeLocaleText does.
std::u16string DecodeInLocale(std::string_view bytes, locale_t loc);

// The most UTF-16 units DecodePanelText can give for a file of that size whose first bytes
// (up to three) are `start`; known before a byte more is read. Never more than twice `size`,
// also when `start` was read from a file that has grown since.
std::uint64_t LongestPanelText(std::uint64_t size, std::string_view start);

// The locale of the environment as it is now, for the given categories; C when the environment
// names a locale that is not installed. The caller frees it.
locale_t UserLocale(int mask);

}  // namespace tesmira
