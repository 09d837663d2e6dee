// Any bytes as the content of a text file, decoded as a text panel shows it.
//
// The result never holds a NUL and every line break in it is CR LF. Where the bytes are well
// formed for the mark they carry (UTF-8 behind EF BB BF, any UTF-16 behind FF FE or FE FF), the
// text is exactly theirs, decoded here by hand, cut at the first NUL and with its line breaks
// made CR LF; a big-endian file reads like its little-endian twin; plain ASCII without a mark
// reads as itself in any locale.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "panel_text.h"

namespace {

// Strict UTF-8 to UTF-16 (no overlong forms, no surrogates, nothing above U+10FFFF); false on
// the first ill-formed sequence.
bool DecodeStrictUtf8(std::string_view bytes, std::u16string& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    int length;
    std::uint32_t cp, min;
    if (b0 < 0x80) {
      length = 1, cp = b0, min = 0;
    } else if ((b0 & 0xE0) == 0xC0) {
      length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    i += length;
  }
  return true;
}

// What the panel must show of a decoded text: up to the first NUL, then every CR LF, lone CR
// and lone LF as CR LF. Written as two passes over the units (breaks to LF, LF to CR LF).
std::u16string Shown(std::u16string text) {
  text = text.substr(0, text.find(u'\0'));
  std::u16string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      lf += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      lf += text[i];
    }
  }
  std::u16string crlf;
  for (char16_t c : lf) {
    if (c == u'\n')
      crlf += u"\r\n";
    else
      crlf += c;
  }
  return crlf;
}

std::u16string Utf16(std::string_view bytes, bool big_endian) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tesmira::fuzz::Context() = std::to_string(size) + " bytes";
  const std::u16string text = tesmira::DecodePanelText(bytes);

  FUZZ_CHECK(text.find(u'\0') == text.npos);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == u'\n');
    if (text[i] == u'\n') FUZZ_CHECK(i > 0 && text[i - 1] == u'\r');
  }

  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    std::u16string decoded;
    if (DecodeStrictUtf8(bytes.substr(3), decoded)) FUZZ_CHECK(text == Shown(decoded));
  } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    const bool big_endian = bytes[0] == '\xFE';
    FUZZ_CHECK(text == Shown(Utf16(bytes.substr(2), big_endian)));
    // The twin in the other byte order, with its own mark, reads the same.
    std::string twin = big_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      twin += bytes[i + 1];
      twin += bytes[i];
    }
    FUZZ_CHECK(tesmira::DecodePanelText(twin) == text);
  } else {
    bool ascii = true;
    for (unsigned char c : bytes) ascii = ascii && c < 0x80;
    if (ascii) FUZZ_CHECK(text == Shown(std::u16string(bytes.begin(), bytes.end())));
  }
  return 0;
}
