#include "panel_text.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "utf.h"

namespace tesmira {

namespace {

bool IsUtf8Name(std::string_view codeset) {
  std::string lower(codeset);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  lower.erase(std::remove(lower.begin(), lower.end(), '-'), lower.end());
  return lower == "utf8";
}

bool IsAsciiName(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

// Decodes with iconv; a byte the character set cannot read becomes U+FFFD and is skipped.
std::u16string DecodeCodeset(std::string_view bytes, const char* codeset) {
  // Where no character set is named, or only plain ASCII, UTF-8 is the system's real encoding.
  if (codeset == nullptr || *codeset == '\0' || IsUtf8Name(codeset) || IsAsciiName(codeset))
    return FromUtf8(bytes);
  iconv_t cd = iconv_open("UTF-16LE", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return FromUtf8(bytes);
  std::u16string out;
  std::vector<char> chunk(64 * 1024);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* to = chunk.data();
    std::size_t to_left = chunk.size();
    const std::size_t done = iconv(cd, &in, &in_left, &to, &to_left);
    const int error = errno;
    const auto produced = chunk.size() - to_left;
    out.append(reinterpret_cast<const char16_t*>(chunk.data()), produced / 2);
    if (done != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    out += u'\uFFFD';  // EILSEQ: an invalid byte; EINVAL: a sequence cut off at the end
    if (error == EINVAL) break;
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// Turns each CR LF, lone CR and lone LF into CR LF.
std::u16string NormaliseLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      out += u"\r\n";
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  }
  return out;
}

enum class Mark { Utf8, Utf16LE, Utf16BE, None };

Mark FindMark(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return Mark::Utf8;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Mark::Utf16LE;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Mark::Utf16BE;
  return Mark::None;
}

}  // namespace

locale_t UserLocale(int mask) {
  locale_t loc = newlocale(mask, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr))
    loc = newlocale(mask, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// The most UTF-16 units a file of that size and start can give once its line breaks are CR LF:
// each unit at most doubles.
// A file that has changed since its size was taken may hold a mark longer than that size.
std::uint64_t LongestPanelText(std::uint64_t size, std::string_view start) {
  const auto after = [size](std::uint64_t mark) { return size > mark ? size - mark : 0; };
  switch (FindMark(start)) {
    case Mark::Utf8:
      return 2 * after(3);
    case Mark::Utf16LE:
    case Mark::Utf16BE:
      return 2 * (after(2) / 2);
    case Mark::None:
      break;
  }
  return 2 * size;  // no character set gives more than one unit per byte
}

std::u16string DecodeInLocale(std::string_view bytes, locale_t loc) {
  return DecodeCodeset(bytes, nl_langinfo_l(CODESET, loc));
}

std::u16string DecodeLocaleText(std::string_view bytes) {
  locale_t loc = UserLocale(LC_CTYPE_MASK);
  if (loc == static_cast<locale_t>(nullptr)) return FromUtf8(bytes);
  std::u16string text = DecodeInLocale(bytes, loc);
  freelocale(loc);
  return text;
}

namespace {

// The bytes before the first NUL character: a zero byte in UTF-8 and in the locales' character
// sets (whose multi-byte sequences never hold one), a zero unit in UTF-16.
std::string_view BeforeNul(std::string_view bytes, bool utf16) {
  if (!utf16) return bytes.substr(0, bytes.find('\0'));
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return bytes.substr(0, i);
  return bytes;
}

}  // namespace

std::u16string DecodePanelText(std::string_view bytes) {
  return DecodePanelText(bytes, DecodeLocaleText);
}

std::u16string DecodePanelText(std::string_view bytes,
                               std::u16string (*unmarked)(std::string_view)) {
  std::u16string text;
  // The panel shows nothing from the first NUL on, so nothing after it is decoded: a sparse
  // file of zeros costs no more than its first bytes.
  switch (FindMark(bytes)) {
    case Mark::Utf8:
      text = FromUtf8(BeforeNul(bytes.substr(3), false));
      break;
    case Mark::Utf16LE:
      text = DecodeUtf16(BeforeNul(bytes.substr(2), true), false);
      break;
    case Mark::Utf16BE:
      text = DecodeUtf16(BeforeNul(bytes.substr(2), true), true);
      break;
    case Mark::None:
      text = unmarked(BeforeNul(bytes, false));
      break;
  }
  if (const auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  return NormaliseLineBreaks(text);
}

}  // namespace tesmira
