/*
 * Decodes one floating-point bit pattern and describes it as a JSON answer. Both entry points end
 * in Described: BitsAnswer parses a named format and hexadecimal digits, while BitsAnswerOf starts
 * from a double's own bits. Converted sits between, moving a pattern to another format with a
 * single rounding. Bad names or digits throw std::invalid_argument before anything is described,
 * and nothing is kept between calls.
 */
#include "bits_request.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "carry_text.h"
#include "exact.h"
#include "format_settings.h"
#include "formats.h"
#include "utf.h"

namespace tesmira::web {

namespace {

using Json = nlohmann::json;
using Answer = nlohmann::ordered_json;

// A null or other non-string value falls through to the throw, which is how a key the callers
// replace with Json() gets reported.
BinaryFormat FormatNamed(const Json& name) {
  if (name.is_string())
    for (const BinaryFormat f : kBinaryFormats)
      if (InfoOf(f).name == name.get<std::string>()) return f;
  throw std::invalid_argument(
      "\"format\" must be \"binary16\", \"binary32\", \"binary64\" or \"80-bit\"");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// All of the format's bits, no more and no fewer: a pattern cut short would be another number.
FormatBits PatternOf(BinaryFormat format, const Json& hex) {
  // Four bits make a digit, so binary32 needs 8 digits and the 80-bit format 20.
  const int digits = InfoOf(format).bits / 4;
  if (!hex.is_string() || hex.get<std::string>().size() != static_cast<std::size_t>(digits))
    throw std::invalid_argument("\"hex\" must be " + std::to_string(digits) +
                                " hexadecimal digits");
  FormatBits b{format, 0, 0};
  const std::string& text = hex.get_ref<const std::string&>();
  for (int i = 0; i < digits; ++i) {
    const int d = HexDigit(text[static_cast<std::size_t>(i)]);
    if (d < 0)
      throw std::invalid_argument("\"hex\" must be " + std::to_string(digits) +
                                  " hexadecimal digits");
    // Twenty digits do not fit one 64-bit word: the first four go to the 16-bit high part, the
    // other sixteen fill low.
    if (format == BinaryFormat::kExtended && i < 4)
      b.high = static_cast<std::uint16_t>(b.high << 4 | d);
    else
      b.low = b.low << 4 | static_cast<std::uint64_t>(d);
  }
  return b;
}

// The low `digits` hexadecimal digits of `word`.
std::string HexDigits(std::uint64_t word, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  // Fills from the right, so short values keep leading zeros: 0x1F in 4 digits gives "001F".
  for (int i = digits - 1; i >= 0; --i, word >>= 4)
    out[static_cast<std::size_t>(i)] = kDigits[word & 0xF];
  return out;
}

// An infinity or a quiet NaN of the format, of the given sign: the exponent all ones, and for
// the 80-bit format its integer bit set.
FormatBits Special(BinaryFormat format, bool negative, bool nan) {
  const FormatInfo& f = InfoOf(format);
  FormatBits b{format, 0, 0};
  if (format == BinaryFormat::kExtended) {
    b.high = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | 0x7FFF);
    // Bit 63 is the explicit integer bit; bit 62, the top fraction bit, makes the NaN quiet.
    b.low = (std::uint64_t{1} << 63) | (nan ? std::uint64_t{1} << 62 : 0);
    return b;
  }
  const std::uint64_t exponent = ((std::uint64_t{1} << f.exponent_bits) - 1) << f.fraction_bits;
  // For binary32 the exponent mask is 0x7F800000, so negative infinity is 0xFF800000 and the
  // positive quiet NaN 0x7FC00000.
  b.low = (negative ? std::uint64_t{1} << (f.bits - 1) : 0) | exponent |
          (nan ? std::uint64_t{1} << (f.fraction_bits - 1) : 0);
  return b;
}

// The value in another format, rounded once to nearest; zeros keep their sign.
FormatBits Converted(const FormatBits& b, BinaryFormat to) {
  // Returning early keeps a NaN's payload; between different formats Special builds a fresh NaN
  // and only the sign survives.
  if (b.format == to) return b;
  const FormatClass c = ClassOf(b);
  // Infinities and NaNs must leave here, because the last line dereferences ExactOf, which has no
  // value for them.
  if (c == FormatClass::kNaN || c == FormatClass::kInfinity)
    return Special(to, Negative(b), c == FormatClass::kNaN);
  if (c == FormatClass::kZero) {
    FormatBits zero{to, 0, 0};
    if (!Negative(b)) return zero;
    if (to == BinaryFormat::kExtended)
      zero.high = 0x8000;
    else
      zero.low = std::uint64_t{1} << (InfoOf(to).bits - 1);
    return zero;
  }
  // For example, the binary64 nearest 0.1 becomes 2E66 in binary16.
  return RoundOnce(*ExactOf(b), to).bits;
}

// The decimal point of the core's texts in the page's separator; the first point is the
// decimal one, a cut text's "..." comes after it.
std::string InSeparator(std::string text, char16_t separator) {
  if (const auto at = text.find('.'); at != std::string::npos)
    text.replace(at, 1, ToUtf8(std::u16string(1, separator)));
  return text;
}

Json CutExact(const FormatBits& b, char16_t separator) {
  const std::optional<Exact> v = ExactOf(b);
  if (!v) return nullptr;
  return InSeparator(DecimalText(*v), separator);
}

Answer Described(const FormatBits& b, char16_t separator) {
  const FormatInfo& f = InfoOf(b.format);
  const FormatClass c = ClassOf(b);
  Answer a;
  a["format"] = std::string(f.name);
  a["hex"] = HexOf(b);
  a["bits"] = f.bits;
  a["exponent_bits"] = f.exponent_bits;
  a["fraction_bits"] = f.fraction_bits;
  a["class"] = ClassName(c);
  a["sign"] = Negative(b) ? 1 : 0;
  a["exponent"] = ExponentField(b);
  a["significand"] = HexDigits(FractionField(b), (f.fraction_bits + 3) / 4);
  a["exact"] = CutExact(b, separator);
  a["exact_full"] = nullptr;
  if (const std::optional<Exact> v = ExactOf(b)) {
    const std::string all = InSeparator(
        DecimalText(DigitFormOf(*v), 60, std::numeric_limits<std::size_t>::max()), separator);
    // The exact value exists in this branch, so "exact" holds a string and not null, and reading
    // it as one cannot throw.
    if (all != a["exact"].get<std::string>()) a["exact_full"] = all;
  }
  for (const bool up : {true, false}) {
    const FormatBits n = Next(b, up);
    a[up ? "next_up" : "next_down"] = Answer{{"hex", HexOf(n)}, {"exact", CutExact(n, separator)}};
  }
  // What x receives: the value as a double, the nearest one for an 80-bit value that is none.
  a["carry"] = nullptr;
  a["carry_exact"] = true;
  if (c != FormatClass::kNaN && c != FormatClass::kInfinity) {
    const FormatBits d = Converted(b, BinaryFormat::kDouble);
    // A finite 80-bit value can round to infinity as a double; "carry" then stays null.
    if (ClassOf(d) != FormatClass::kInfinity) {
      TFormatSettings settings;
      settings.DecimalSeparator = separator;
      a["carry"] = ToUtf8(CarryText(DoubleOf(d), settings));
    }
    // Compares the original value, not the rounded d: direction 0 means rounding moved nothing.
    // Zero is settled first and skips the rounding.
    a["carry_exact"] =
        c == FormatClass::kZero || RoundOnce(*ExactOf(b), BinaryFormat::kDouble).direction == 0;
  }
  return a;
}

}  // namespace

Answer BitsAnswer(const Json& bits, char16_t separator) {
  if (!bits.is_object()) throw std::invalid_argument("\"bits\" must be an object");
  // The contains check matters: indexing a const Json object with an absent key is undefined.
  const BinaryFormat format = FormatNamed(bits.contains("format") ? bits["format"] : Json());
  FormatBits b = PatternOf(format, bits.contains("hex") ? bits["hex"] : Json());
  // The digits are checked against the source format first; only then does "into" change the
  // format.
  if (bits.contains("into")) b = Converted(b, FormatNamed(bits["into"]));
  return Described(b, separator);
}

Answer BitsAnswerOf(double value, const Json& format, char16_t separator) {
  return Described(Converted(BitsOf(value), FormatNamed(format)), separator);
}

}  // namespace tesmira::web
