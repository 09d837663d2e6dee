/*
 * Converts text between UTF-16 and UTF-8 one scalar value at a time, each direction pairing a
 * decoder with an encoder and keeping no state between calls. DecodeOne alone judges UTF-8, so
 * FromUtf8 puts U+FFFD exactly where IsValidUtf8 would fail. Both advance by the length it
 * returns, which is at least 1, so their loops end on malformed input too.
 */
#include "utf.h"

namespace tesmira {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600 here: the upper ten bits give D83D, the lower ten DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

// Decodes one scalar value at bytes[i]; returns the length of a valid sequence, or the length
// of the maximal invalid subpart (at least 1) with ok false.
std::size_t DecodeOne(std::string_view bytes, std::size_t i, char32_t& c, bool& ok) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = b(i);
  ok = false;
  if (lead < 0x80) {
    c = lead;
    ok = true;
    return 1;
  }
  std::size_t len;
  // Bounds for the second byte, narrowed below for four leads: E0 and F0 raise the lower one to
  // refuse overlong forms, ED lowers the upper one to keep out surrogates, and F4 to stop at
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    c = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= bytes.size()) return k;
    const unsigned char t = b(i + k);
    // The offending byte is not counted, so the caller reads it again as a lead: E2 82 41 gives
    // one U+FFFD, then "A".
    if (t < lo || t > hi) return k;
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (t & 0x3F);
  }
  ok = true;
  return len;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half is used up here; the loop's own increment passes the high one.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string FromUtf8(std::string_view bytes) {
  std::u16string out;
  // Enough for any input, since no sequence gives more units than it has bytes.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    bool ok;
    i += DecodeOne(bytes, i, c, ok);
    AppendUtf16(out, ok ? c : U'\uFFFD');
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    bool ok;
    i += DecodeOne(bytes, i, c, ok);
    if (!ok) return false;
  }
  return true;
}

// It judges one unit alone, so both halves of a valid surrogate pair count as unseen.
bool IsUnseen(char16_t c) {
  struct Range {
    char16_t first, last;
  };
  static constexpr Range kUnseen[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
      {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E},
      {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0xD800, 0xDFFF},
      {0xFDD0, 0xFDEF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF},
  };
  for (const Range& r : kUnseen)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace tesmira
