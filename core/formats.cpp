/*
 * Turns exact numbers into binary16, binary32, binary64 or 80-bit patterns with a single rounding,
 * and decodes, classifies, prints and steps such patterns. RoundOnce cuts the exact value to a
 * 128-bit significand with the help of Scaled, passes it to the soft rounding routines, then
 * decodes the result through ExactOf and compares it with the input to learn the direction. The
 * decoding side rests on ClassOf and the field readers, which take their widths from one constant
 * table. The 80-bit format mostly has its own branch, because it stores its integer bit and
 * spreads over both `low` and `high`.
 */
#include "formats.h"

#include <bit>

#include "soft_rounding.h"

namespace tesmira {

namespace {

// The rows stand in the order of the BinaryFormat enumerators, since InfoOf uses the enumerator as
// the index.
constexpr std::array<FormatInfo, 4> kInfo = {{
    {"binary16", 16, 5, 10, 11, -14, 15},
    {"binary32", 32, 8, 23, 24, -126, 127},
    {"binary64", 64, 11, 52, 53, -1022, 1023},
    {"80-bit", 80, 15, 64, 64, -16382, 16383},
}};

std::uint64_t Mask(int bits) {
  // Shifting a 64-bit value by 64 is undefined, and the 80-bit format does ask for a 64-bit mask.
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

std::int64_t BitLength(const BigUnsigned& m) {
  if (m.IsZero()) return 0;
  // Relies on BigUnsigned having no leading zero words: {0, 1} gives 32 + 1 = 33 bits.
  return static_cast<std::int64_t>(m.words.size() - 1) * 32 + std::bit_width(m.words.back());
}

// Bit i must lie below BitLength(m); there is no range check here.
bool Bit(const BigUnsigned& m, std::int64_t i) {
  return ((m.words[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1u) != 0;
}

// |v| as an integer q times 2^exp2 with a sticky bit: exact for p5 >= 0, else the quotient by
// 5^-p5 taken to at least 130 bits.
BigUnsigned Scaled(const Exact& v, std::int64_t& exp2, bool& sticky) {
  BigUnsigned m = v.magnitude;
  exp2 = v.p2;
  sticky = false;
  if (v.p5 >= 0) {
    m.MultiplyByPowerOfFive(v.p5);
    return m;
  }
  const std::int64_t k = -v.p5;
  // 5^k has fewer than 2.33 k bits: this many more leave at least 130 in the quotient.
  const std::int64_t shift = std::max<std::int64_t>(0, 140 + (7 * k) / 3 - BitLength(m));
  // For 1 x 2^-1 x 5^-1 (0.1) the shift is 140 + 2 - 1 = 141, so 2^141 / 5 leaves a 139-bit
  // quotient, exp2 is -142 and the remainder 2 sets sticky.
  m.ShiftLeft(shift);
  exp2 -= shift;
  std::int64_t left = k;
  // 5^13 is the largest power of five that fits 32 bits. Dividing in steps gives the same quotient
  // as one division by 5^k, and a nonzero remainder at any step means the whole is inexact. The |=
  // does not short-circuit, so the division still runs once sticky is set.
  for (; left >= 13; left -= 13) sticky |= m.DivideBySmall(1220703125u) != 0;  // 5^13
  std::uint32_t p = 1;
  for (; left > 0; --left) p *= 5;
  if (p != 1) sticky |= m.DivideBySmall(p) != 0;
  return m;
}

}  // namespace

const FormatInfo& InfoOf(BinaryFormat format) {
  return kInfo[static_cast<std::size_t>(format)];
}

FormatBits BitsOf(double d) {
  return {BinaryFormat::kDouble, std::bit_cast<std::uint64_t>(d), 0};
}
FormatBits BitsOf(const Extended& x) {
  return {BinaryFormat::kExtended, x.significand, x.sign_exponent};
}
Extended ExtendedOf(const FormatBits& b) {
  return Extended{b.low, b.high};
}
double DoubleOf(const FormatBits& b) {
  return std::bit_cast<double>(b.low);
}

const char* ClassName(FormatClass c) {
  switch (c) {
    case FormatClass::kZero:
      return "zero";
    case FormatClass::kSubnormal:
      return "subnormal";
    case FormatClass::kNormal:
      return "normal";
    case FormatClass::kInfinity:
      return "infinity";
    case FormatClass::kNaN:
      break;
  }
  return "nan";
}

bool Negative(const FormatBits& b) {
  if (b.format == BinaryFormat::kExtended) return (b.high & 0x8000) != 0;
  const FormatInfo& f = InfoOf(b.format);
  return ((b.low >> (f.bits - 1)) & 1) != 0;
}

std::uint32_t ExponentField(const FormatBits& b) {
  if (b.format == BinaryFormat::kExtended) return b.high & 0x7FFF;
  const FormatInfo& f = InfoOf(b.format);
  return static_cast<std::uint32_t>((b.low >> f.fraction_bits) & Mask(f.exponent_bits));
}

std::uint64_t FractionField(const FormatBits& b) {
  return b.low & Mask(InfoOf(b.format).fraction_bits);
}

FormatClass ClassOf(const FormatBits& b) {
  const FormatInfo& f = InfoOf(b.format);
  const std::uint32_t e = ExponentField(b);
  const std::uint64_t m = FractionField(b);
  const std::uint32_t top = static_cast<std::uint32_t>(Mask(f.exponent_bits));
  if (b.format == BinaryFormat::kExtended) {
    const bool integer = (m >> 63) != 0;
    if (e == top) return m == std::uint64_t{1} << 63 ? FormatClass::kInfinity : FormatClass::kNaN;
    // At exponent 0 a set integer bit makes no difference: the pattern still counts as subnormal.
    if (e == 0) return m == 0 ? FormatClass::kZero : FormatClass::kSubnormal;
    return integer ? FormatClass::kNormal : FormatClass::kNaN;  // an unnormal the unit refuses
  }
  if (e == top) return m == 0 ? FormatClass::kInfinity : FormatClass::kNaN;
  if (e == 0) return m == 0 ? FormatClass::kZero : FormatClass::kSubnormal;
  return FormatClass::kNormal;
}

std::optional<Exact> ExactOf(const FormatBits& b) {
  const FormatClass c = ClassOf(b);
  if (c == FormatClass::kInfinity || c == FormatClass::kNaN) return std::nullopt;
  if (b.format == BinaryFormat::kExtended) {
    const Extended x = ExtendedOf(b);
    // Zero is answered here with its sign kept, as the Extended overload is declared for normal
    // and denormal values.
    if (c == FormatClass::kZero) return Exact{x.Negative(), {}, 0, 0};
    return ExactOf(x);
  }
  const FormatInfo& f = InfoOf(b.format);
  Exact v;
  v.negative = Negative(b);
  if (c == FormatClass::kZero) return v;
  const std::uint32_t e = ExponentField(b);
  std::uint64_t m = FractionField(b);
  if (c == FormatClass::kNormal) m |= std::uint64_t{1} << f.fraction_bits;
  v.magnitude = BigUnsigned::Of(m);
  // The bias equals max_exponent, and subnormals share the exponent of field 1. The binary16
  // pattern 3C00 has e = 15 and m = 1024, so p2 = 15 - 15 - 10 = -10 and the value is 1.
  v.p2 = static_cast<std::int64_t>(e == 0 ? 1 : e) - f.max_exponent - f.fraction_bits;
  return v;
}

std::string HexOf(const FormatBits& b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto hex = [](std::uint64_t v, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4)
      out[static_cast<std::size_t>(i)] = kDigits[v & 15];
    return out;
  };
  if (b.format == BinaryFormat::kExtended) return hex(b.high, 4) + hex(b.low, 16);
  return hex(b.low, InfoOf(b.format).bits / 4);
}

FormatBits Next(const FormatBits& b, bool up) {
  const FormatClass c = ClassOf(b);
  if (c == FormatClass::kNaN) return b;
  const bool negative = Negative(b);
  if (c == FormatClass::kInfinity && up != negative) return b;  // past the end already
  // Away from zero is one more in the magnitude's bits, toward zero one less.
  const bool away = c == FormatClass::kZero || up != negative;
  // Both zeros step to the smallest subnormal, signed by the direction and not by the zero.
  const bool sign = c == FormatClass::kZero ? !up : negative;
  FormatBits r = b;
  if (b.format != BinaryFormat::kExtended) {
    const FormatInfo& f = InfoOf(b.format);
    const std::uint64_t sign_bit = std::uint64_t{1} << (f.bits - 1);
    std::uint64_t magnitude = b.low & (sign_bit - 1);
    // Exponent and fraction form one ordered integer, so a carry crosses into the exponent by
    // itself: in binary16 03FF + 1 is 0400, the smallest normal, and 7BFF + 1 is 7C00, infinity.
    // The smallest subnormal less 1 is a zero that keeps its sign.
    magnitude = c == FormatClass::kZero ? 1 : away ? magnitude + 1 : magnitude - 1;
    r.low = magnitude | (sign ? sign_bit : 0);
    return r;
  }
  // The 80-bit format has its integer bit: the significand runs from 2^63 to 2^64 - 1 at each
  // exponent, and the denormals below 2^63 at exponent 0.
  std::uint32_t e = ExponentField(b);
  std::uint64_t m = b.low;
  if (c == FormatClass::kZero) {
    m = 1;
  } else if (away) {
    // The stored integer bit stops a plain carry from working, so a full significand restarts at
    // 2^63 one exponent higher; from 7FFE that is infinity. Otherwise the next condition itself
    // increments m, whether or not it holds.
    if (m == ~std::uint64_t{0}) {
      m = std::uint64_t{1} << 63;
      ++e;
    } else if (++m == std::uint64_t{1} << 63 && e == 0) {
      e = 1;  // the largest denormal's next is the smallest normal
    }
  } else if (c == FormatClass::kInfinity) {
    m = ~std::uint64_t{0};
    e = 0x7FFE;
  } else if (m == std::uint64_t{1} << 63 && e > 1) {
    // Below a power of two lies the full significand of the exponent before: 1.0, 3FFF with 2^63,
    // steps to 3FFE with all ones.
    m = ~std::uint64_t{0};
    --e;
  } else if (m == std::uint64_t{1} << 63 && e == 1) {
    // Exponent fields 1 and 0 have the same scale, so here the significand only loses one.
    m = (std::uint64_t{1} << 63) - 1;
    e = 0;
  } else {
    --m;
  }
  r.low = m;
  r.high = static_cast<std::uint16_t>(e | (sign ? 0x8000 : 0));
  return r;
}

FormatRounding RoundOnce(const Exact& v, BinaryFormat format, x87::Rounding rounding) {
  FormatRounding r;
  r.bits.format = format;
  const FormatInfo& f = InfoOf(format);
  // Zero has no top bit to align, so it leaves early, exact and with its sign.
  if (v.magnitude.IsZero()) {
    if (format == BinaryFormat::kExtended)
      r.bits.high = v.negative ? 0x8000 : 0;
    else
      r.bits.low = v.negative ? std::uint64_t{1} << (f.bits - 1) : 0;
    return r;
  }
  std::int64_t exp2;
  bool sticky;
  const BigUnsigned m = Scaled(v, exp2, sticky);
  // Its top 127 bits, the bit below them standing for every lower one.
  const std::int64_t length = BitLength(m);
  soft::Wide significand = 0;
  // A shorter number is padded with zeros on the right, which puts its top bit at bit 127 in every
  // case.
  for (std::int64_t i = length - 1, n = 0; n < 127; --i, ++n)
    significand = significand << 1 | (i >= 0 && Bit(m, i) ? 1 : 0);
  for (std::int64_t i = length - 128; i >= 0 && !sticky; --i) sticky = Bit(m, i);
  significand = significand << 1 | (sticky ? 1 : 0);
  // The exponent belongs to the top bit: 15 x 2^-1 x 5^-1 becomes 3 x 2^138 with exp2 = -139 and
  // length 140, so 1.5 gets exponent 0.
  const auto exponent = static_cast<int>(exp2 + length - 1);
  std::uint16_t status = 0;
  switch (format) {
    case BinaryFormat::kHalf:
      r.bits.low = soft::RoundToBinary<soft::detail::kHalfFormat>(v.negative, exponent, significand,
                                                                  rounding, status);
      break;
    case BinaryFormat::kSingle:
      r.bits.low = soft::RoundToBinary<soft::detail::kSingleFormat>(v.negative, exponent,
                                                                    significand, rounding, status);
      break;
    case BinaryFormat::kDouble:
      r.bits.low = soft::RoundToDouble(v.negative, exponent, significand, rounding, status);
      break;
    case BinaryFormat::kExtended:
      r.bits = BitsOf(soft::RoundToExtended(v.negative, exponent, significand, rounding, status));
      break;
  }
  r.flags = x87::Flags::FromStatus(status);
  // The comparison is signed, so a negative value rounded toward zero counts as up.
  if (const std::optional<Exact> rounded = ExactOf(r.bits))
    r.direction = Compare(*rounded, v);
  else
    r.direction = v.negative ? -1 : 1;  // an infinity lies beyond it
  return r;
}

}  // namespace tesmira
