// Conversions between the program's UTF-16 text and UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace tesmira {

// Converts UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Converts UTF-8 to UTF-16; each maximal invalid subsequence becomes one U+FFFD.
std::u16string FromUtf8(std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Whether a UTF-16 unit cannot be seen or typed as a character of its own: controls (C0, DEL,
// C1), format characters (Cf: bidi controls, zero-width ones, the soft hyphen, the byte-order
// mark), the line and paragraph separators, surrogates and the noncharacters.
// IsUnseen(u'\u202E') -> true; IsUnseen(u',') -> false.
bool IsUnseen(char16_t c);

}  // namespace tesmira
