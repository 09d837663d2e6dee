/*
 * Computes the basic arithmetic on binary32 and binary64 bit patterns in integers, so that a
 * finite result is rounded just once. RoundedOnce settles the absolute value and NaN operands
 * first, because the helpers for the other rows do not test for NaN. Sums and products are formed
 * exactly and rounded in Rounded; quotients and roots are cut to a long integer with a marker for
 * the rest, and rounded in Sticky. Infinities, zero divisors and invalid operations leave early
 * through Special, which does no rounding.
 */
#include "one_rounding.h"

#include <bit>
#include <cstdint>

namespace tesmira {

namespace {

using Wide = unsigned __int128;

// For a zero, an infinity or a NaN only the sign and the kind mean anything; m and e stay 0.
struct Parts {
  bool negative = false;
  FormatClass kind = FormatClass::kZero;
  std::uint64_t m = 0;  // the value is m x 2^e, m normalized to [2^52, 2^53) when finite non-zero
  std::int64_t e = 0;
};

Parts PartsOf(const FormatBits& b) {
  Parts p;
  p.negative = Negative(b);
  p.kind = ClassOf(b);
  if (p.kind != FormatClass::kNormal && p.kind != FormatClass::kSubnormal) return p;
  const FormatInfo& f = InfoOf(b.format);
  const std::uint32_t field = ExponentField(b);
  p.m = FractionField(b);
  if (p.kind == FormatClass::kNormal) p.m |= std::uint64_t{1} << f.fraction_bits;
  // A subnormal has exponent field 0 but the scale of field 1, without the hidden bit. For 1.0 in
  // binary32 this gives 127 - 127 - 23 = -23.
  p.e = static_cast<std::int64_t>(field == 0 ? 1 : field) - f.max_exponent - f.fraction_bits;
  // Brings the leading bit to position 52 whatever the format. For 1.0 in binary32, m = 2^23 has
  // 40 leading zeros, so the shift is 29, giving m = 2^52 and e = -52.
  const int shift = std::countl_zero(p.m) - 11;
  p.m <<= shift;
  p.e -= shift;
  return p;
}

// The magnitude must leave the sign bit clear, since the sign is only ORed in.
FormatBits Pattern(BinaryFormat format, bool negative, std::uint64_t magnitude) {
  const int bits = InfoOf(format).bits;
  return {format, magnitude | (negative ? std::uint64_t{1} << (bits - 1) : 0), 0};
}

FormatBits Infinity(BinaryFormat format, bool negative) {
  const FormatInfo& f = InfoOf(format);
  return Pattern(format, negative, ((std::uint64_t{1} << f.exponent_bits) - 1) << f.fraction_bits);
}

FormatBits Zero(BinaryFormat format, bool negative) {
  return Pattern(format, negative, 0);
}

// The default NaN of SSE: negative, quiet, no payload.
FormatBits DefaultNaN(BinaryFormat format) {
  const FormatInfo& f = InfoOf(format);
  return Pattern(format, true,
                 Infinity(format, false).low | std::uint64_t{1} << (f.fraction_bits - 1));
}

// Sign and payload are kept; only the top fraction bit is set.
FormatBits Quieted(const FormatBits& b) {
  return {b.format, b.low | std::uint64_t{1} << (InfoOf(b.format).fraction_bits - 1), 0};
}

OneRounded Special(const FormatBits& bits, bool invalid = false, bool zero_divide = false) {
  OneRounded r;
  r.rounding.bits = bits;
  r.rounding.flags.invalid = invalid;
  r.rounding.flags.zero_divide = zero_divide;
  return r;
}

BigUnsigned BigOf(Wide v) {
  BigUnsigned b = BigUnsigned::Of(static_cast<std::uint64_t>(v >> 64));
  b.ShiftLeft(64);
  return ExactSum(b, BigUnsigned::Of(static_cast<std::uint64_t>(v)));
}

// q x 2^p2 with a bit below q's last standing for a non-zero rest: q has far more bits than any
// of these formats keeps, so the rounding of it is the rounding of the true value.
OneRounded Sticky(bool negative, Wide q, bool rest, std::int64_t p2, BinaryFormat format,
                  x87::Rounding rounding) {
  // The marker takes a new lowest bit, hence p2 - 1: q = 5 with a rest becomes 11 x 2^(p2 - 1),
  // which is 5.5 x 2^p2 and rounds like any value strictly between 5 and 6.
  const Exact v{negative, BigOf(q << 1 | (rest ? 1 : 0)), p2 - 1, 0};
  return {RoundOnce(v, format, rounding), std::nullopt};
}

OneRounded Quotient(const Parts& a, const Parts& b, BinaryFormat format, x87::Rounding rounding) {
  const bool negative = a.negative != b.negative;
  const bool a_inf = a.kind == FormatClass::kInfinity, b_inf = b.kind == FormatClass::kInfinity;
  const bool a_zero = a.kind == FormatClass::kZero, b_zero = b.kind == FormatClass::kZero;
  // Once these two invalid cases are gone, the order below still matters: infinity / 0 must return
  // at a_inf, without the division-by-zero flag.
  if ((a_inf && b_inf) || (a_zero && b_zero)) return Special(DefaultNaN(format), true);
  if (a_inf) return Special(Infinity(format, negative));
  if (b_inf || a_zero) return Special(Zero(format, negative));
  if (b_zero) return Special(Infinity(format, negative), false, true);
  // Both significands in [2^52, 2^53): the quotient of a's shifted by 75 has at least 74 bits.
  const Wide n = Wide{a.m} << 75;
  // a.m is below 2^53, so the shifted n stays below 2^128 and loses no bit.
  const Wide q = n / b.m;
  return Sticky(negative, q, n % b.m != 0, a.e - b.e - 75, format, rounding);
}

// The integer square root of v.
std::uint64_t Root(Wide v) {
  // Tries each bit from the top and keeps it if the square still fits in v. For v = 10, 4 is
  // refused (16), 2 is kept (4) and 3 is kept (9). A trial is below 2^64, so its square cannot
  // overflow.
  Wide root = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const Wide trial = root | Wide{1} << bit;
    if (trial * trial <= v) root = trial;
  }
  return static_cast<std::uint64_t>(root);
}

OneRounded SquareRoot(const Parts& a, BinaryFormat format, x87::Rounding rounding) {
  // Zero is tested before the sign, so that the root of -0 is -0 and not an invalid operation.
  if (a.kind == FormatClass::kZero) return Special(Zero(format, a.negative));
  if (a.negative) return Special(DefaultNaN(format), true);
  if (a.kind == FormatClass::kInfinity) return Special(Infinity(format, false));
  // An even exponent, and the significand shifted up to at least 2^126: a root of 64 bits.
  Wide m = a.m;
  std::int64_t e = a.e;
  // The remainder is -1 for a negative odd e, hence the test against 0. For 2.0, m = 2^52 and e =
  // -51 become 2^53 and -52, then 2^127 and -126, and the root is scaled by 2^-63.
  if (e % 2 != 0) {
    m <<= 1;
    --e;
  }
  m <<= 74;
  e -= 74;
  const std::uint64_t s = Root(m);
  return Sticky(false, s, Wide{s} * s != m, e / 2, format, rounding);
}

// The operand must be finite, as the optional is read unchecked; Sum and Product return on
// infinities before they call this.
Exact ExactOfFinite(const FormatBits& b) {
  return *ExactOf(b);
}

// An exact zero gets its sign from the caller, which knows the operands' signs.
OneRounded Rounded(Exact v, bool zero_negative, BinaryFormat format, x87::Rounding rounding) {
  if (v.magnitude.IsZero()) v.negative = zero_negative;
  OneRounded r{RoundOnce(v, format, rounding), std::nullopt};
  // v is moved only after RoundOnce has read it.
  r.exact = std::move(v);
  return r;
}

OneRounded Sum(const FormatBits& x, const FormatBits& y, bool subtract, x87::Rounding rounding) {
  const Parts a = PartsOf(x), b = PartsOf(y);
  // Subtraction is addition with y's sign flipped, so the infinity tests below serve both rows.
  const bool b_negative = b.negative != subtract;
  const bool a_inf = a.kind == FormatClass::kInfinity, b_inf = b.kind == FormatClass::kInfinity;
  if (a_inf && b_inf && a.negative != b_negative) return Special(DefaultNaN(x.format), true);
  if (a_inf) return Special(Infinity(x.format, a.negative));
  if (b_inf) return Special(Infinity(x.format, b_negative));
  Exact vy = ExactOfFinite(y);
  if (subtract) vy = Negate(vy);
  // An exact zero is negative only from two negative zeros, or, rounding down, from any two.
  const bool zero_negative =
      (a.negative && b_negative) || (rounding == x87::Rounding::Down && a.negative != b_negative);
  return Rounded(ExactSum(ExactOfFinite(x), vy), zero_negative, x.format, rounding);
}

OneRounded Product(const FormatBits& x, const FormatBits& y, x87::Rounding rounding) {
  const Parts a = PartsOf(x), b = PartsOf(y);
  const bool negative = a.negative != b.negative;
  const bool a_inf = a.kind == FormatClass::kInfinity, b_inf = b.kind == FormatClass::kInfinity;
  const bool a_zero = a.kind == FormatClass::kZero, b_zero = b.kind == FormatClass::kZero;
  if ((a_inf && b_zero) || (b_inf && a_zero)) return Special(DefaultNaN(x.format), true);
  if (a_inf || b_inf) return Special(Infinity(x.format, negative));
  Exact v = ExactProduct(ExactOfFinite(x), ExactOfFinite(y));
  v.negative = negative;
  return Rounded(std::move(v), negative, x.format, rounding);
}

FormatBits One(BinaryFormat format) {
  const FormatInfo& f = InfoOf(format);
  return Pattern(format, false, static_cast<std::uint64_t>(f.max_exponent) << f.fraction_bits);
}

}  // namespace

bool HasOneRounding(int row) {
  return row >= 1 && row <= 8;
}

OneRounded RoundedOnce(int row, const FormatBits& x, const FormatBits& y, x87::Rounding rounding) {
  const BinaryFormat format = x.format;
  // Comes before the NaN test, so a NaN here loses its sign but is neither made quiet nor flagged
  // invalid.
  if (row == 7) {
    // The sign cleared, whatever the pattern, as andps does.
    OneRounded r;
    r.rounding.bits =
        Pattern(format, false, x.low & ~(std::uint64_t{1} << (InfoOf(format).bits - 1)));
    if (const std::optional<Exact> v = ExactOf(r.rounding.bits)) r.exact = *v;
    return r;
  }
  const bool binary = row <= 4;
  // A NaN operand comes out made quiet, the first one when both are.
  const bool x_nan = ClassOf(x) == FormatClass::kNaN;
  // Rows of one operand must not let a NaN in y affect the result.
  const bool y_nan = binary && ClassOf(y) == FormatClass::kNaN;
  if (x_nan || y_nan) {
    const FormatBits& nan = x_nan ? x : y;
    // A NaN is signalling when its top fraction bit is clear. A quiet x with a signalling y
    // returns x, yet still raises invalid.
    const bool signalling = (nan.low >> (InfoOf(format).fraction_bits - 1) & 1) == 0;
    const bool other_signalling =
        binary && ClassOf(x_nan ? y : x) == FormatClass::kNaN &&
        ((x_nan ? y : x).low >> (InfoOf(format).fraction_bits - 1) & 1) == 0;
    return Special(Quieted(nan), signalling || other_signalling);
  }
  switch (row) {
    case 1:
      return Sum(x, y, false, rounding);
    case 2:
      return Sum(x, y, true, rounding);
    case 3:
      return Product(x, y, rounding);
    case 4:
      return Quotient(PartsOf(x), PartsOf(y), format, rounding);
    case 5:
      return Product(x, x, rounding);
    case 6:
      return SquareRoot(PartsOf(x), format, rounding);
    case 8:
      // Sharing Quotient gives 1/-0 = -infinity with the division-by-zero flag.
      return Quotient(PartsOf(One(format)), PartsOf(x), format, rounding);
    default:
      break;
  }
  // Reached only for a row that HasOneRounding refuses, unless a NaN operand has already returned.
  return Special(DefaultNaN(format), true);
}

}  // namespace tesmira
