#include "dialog_text.h"

#include <algorithm>
#include <string>

#include "errors.h"
#include "utf.h"

namespace tesmira {

namespace {

constexpr char16_t kLeftToRightMark = 0x200E;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point at `i` (a lone surrogate stands for itself) and how many units it takes.
char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  const char16_t c = text[i];
  if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
    units = 2;
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  units = 1;
  return c;
}

void AppendMarked(std::u16string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(digits.begin(), kHex[v & 0xF]);
  out += u"\u27E8U+";
  out.append(digits.begin(), digits.end());
  out += u'\u27E9';
}

void AppendVisible(std::u16string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t units;
    const char32_t c = CodePointAt(text, i, units);
    if (IsInvisibleCharacter(c))
      AppendMarked(out, c);
    else
      out.append(text.substr(i, units));
    i += units;
  }
}

// 1999920 -> "1,999,920"
std::u16string Grouped(std::size_t n) {
  std::u16string digits;
  int count = 0;
  do {
    if (count != 0 && count % 3 == 0) digits.insert(digits.begin(), u',');
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
    ++count;
  } while (n != 0);
  return digits;
}

// A cut never splits a surrogate pair.
std::size_t CutBefore(std::u16string_view text, std::size_t at) {
  if (at > 0 && at < text.size() && IsLowSurrogate(text[at]) && IsHighSurrogate(text[at - 1])) --at;
  return at;
}

// Whether the text holds a letter of a right-to-left script: the blocks of Hebrew, Arabic,
// Syriac, Thaana, N'Ko, Samaritan and Mandaic, their presentation forms, and the right-to-left
// scripts of the other planes.
bool HoldsRightToLeft(std::u16string_view text) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRightToLeft[] = {
      {0x0590, 0x08FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFE}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF},
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t units;
    const char32_t c = CodePointAt(text, i, units);
    if (std::any_of(std::begin(kRightToLeft), std::end(kRightToLeft),
                    [c](const Range& r) { return c >= r.first && c <= r.last; }))
      return true;
    i += units;
  }
  return false;
}

// A message with its quotes as the box shows them. Only a quote that holds a right-to-left
// letter is isolated, and then the whole text is marked left to right, so that the quote
// cannot turn the English sentence around; every other message stays the message itself, for
// a screen reader, a copy and a comparison alike.
class BoxText {
 public:
  void Text(std::u16string_view text) { out_ += text; }
  void Quote(std::u16string_view quote) {
    if (!HoldsRightToLeft(quote)) {
      out_ += ShownQuote(quote);
      return;
    }
    marked_ = true;
    out_ += kFirstStrongIsolate;
    out_ += ShownQuote(quote);
    out_ += kPopDirectionalIsolate;
  }
  std::u16string Done() && {
    return marked_ ? kLeftToRightMark + std::move(out_) : std::move(out_);
  }

 private:
  std::u16string out_;
  bool marked_ = false;
};

// The format's text before and after its first "%s".
bool SplitFormat(MessageId id, std::u16string_view& before, std::u16string_view& after) {
  const std::u16string_view format = LoadMessage(id);
  const auto at = format.find(u"%s");
  if (at == std::u16string_view::npos) return false;
  before = format.substr(0, at);
  after = format.substr(at + 2);
  return true;
}

}  // namespace

bool IsInvisibleCharacter(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  if (c <= 0xFFFF && IsUnseen(static_cast<char16_t>(c))) return true;
  // Beyond those, the fillers and selectors that are never drawn, and the format characters and
  // noncharacters of the other planes.
  static constexpr Range kInvisible[] = {
      {0x034F, 0x034F},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
      {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFFA0, 0xFFA0},
      {0xFFF0, 0xFFF8},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  if ((c & 0xFFFE) == 0xFFFE) return true;  // U+FFFE, U+FFFF and their twins in every plane
  return std::any_of(std::begin(kInvisible), std::end(kInvisible),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

std::u16string ShownQuote(std::u16string_view quote) {
  std::u16string out;
  if (quote.size() <= kLongestShownQuote) {
    AppendVisible(out, quote);
    return out;
  }
  const std::size_t keep = kLongestShownQuote / 2;
  const std::size_t head = CutBefore(quote, keep);
  const std::size_t tail = CutBefore(quote, quote.size() - keep);
  AppendVisible(out, quote.substr(0, head));
  out += u" \u2026 ";
  std::size_t left_out = 0;
  for (std::size_t i = head; i < tail; ++i)
    left_out += !(i > head && IsLowSurrogate(quote[i]) && IsHighSurrogate(quote[i - 1]));
  out += Grouped(left_out);
  out += u" characters left out \u2026 ";
  AppendVisible(out, quote.substr(tail));
  return out;
}

std::u16string ErrorBoxText(std::u16string_view text) {
  BoxText out;
  std::u16string_view before, after;
  // "'%s' is not a valid floating point value", with the dialog's period or without.
  if (SplitFormat(MessageId::InvalidFloat, before, after) && text.starts_with(before)) {
    std::u16string_view rest = text.substr(before.size());
    for (const std::u16string_view end : {std::u16string(after) + u".", std::u16string(after)}) {
      if (rest.size() >= end.size() && rest.ends_with(end)) {
        out.Text(before);
        out.Quote(rest.substr(0, rest.size() - end.size()));
        out.Text(end);
        return std::move(out).Done();
      }
    }
  }
  // "Cannot open file "%s". %s" and its twin for reading: the path is quoted, the system's
  // own text follows the last "\". ", which a path may hold but that text never does.
  for (const MessageId id : {MessageId::FileOpen, MessageId::FileRead}) {
    if (!SplitFormat(id, before, after) || !text.starts_with(before)) continue;
    const std::u16string_view glue = after.substr(0, after.find(u"%s"));
    const std::u16string_view rest = text.substr(before.size());
    const auto at = rest.rfind(glue);
    if (glue.empty() || at == std::u16string_view::npos) continue;
    out.Text(before);
    out.Quote(rest.substr(0, at));
    out.Text(glue);
    out.Quote(rest.substr(at + glue.size()));
    return std::move(out).Done();
  }
  out.Text(text);
  return std::move(out).Done();
}

}  // namespace tesmira
