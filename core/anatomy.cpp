#include "anatomy.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace tesmira {

namespace {

constexpr std::uint64_t kDoubleSign = 1ULL << 63;
constexpr std::uint64_t kDoubleFraction = (1ULL << 52) - 1;
constexpr std::uint64_t kDoubleInfinity = 0x7FFULL << 52;
constexpr std::uint64_t kIntegerBit = 1ULL << 63;
constexpr std::uint64_t kExtendedFraction = kIntegerBit - 1;

DoubleNeighbour NeighbourOf(std::uint64_t bits) {
  const auto d = std::bit_cast<double>(bits);
  return {d, bits, ExactDecimal(d)};
}

// The gap between two adjacent finite doubles is the ulp of the one nearer zero: the next one
// away from zero lies one of its own ulps farther out.
std::optional<int> DoubleGap(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t near = (a & ~kDoubleSign) < (b & ~kDoubleSign) ? a : b;
  const std::uint64_t far = near == a ? b : a;
  if ((far & ~kDoubleSign) >= kDoubleInfinity) return std::nullopt;
  return static_cast<int>(UlpExponent(std::bit_cast<double>(near)));
}

// The ulp of a finite, canonical Extended's binade.
int ExtendedUlp(const Extended& x) {
  const int biased = x.BiasedExponent();
  return (biased == 0 ? 1 : biased) - Extended::kBias - 63;
}

// The next canonical Extended away from zero, of the same sign; infinity after the largest.
Extended AwayFromZero(const Extended& x) {
  const std::uint16_t biased = x.BiasedExponent();
  if ((x.significand & kExtendedFraction) == kExtendedFraction)
    return Extended::FromFields(x.Negative(), static_cast<std::uint16_t>(biased + 1), kIntegerBit);
  return Extended::FromFields(x.Negative(), biased, x.significand + 1);
}

// The next canonical Extended toward zero, of the same sign, for a non-zero x.
Extended TowardZero(const Extended& x) {
  const std::uint16_t biased = x.BiasedExponent();
  if ((x.significand & kExtendedFraction) == 0) {
    const auto lower = static_cast<std::uint16_t>(biased - 1);
    // Below the smallest normal come the denormals, without the integer bit.
    return Extended::FromFields(x.Negative(), lower, lower == 0 ? kExtendedFraction : ~0ULL);
  }
  return Extended::FromFields(x.Negative(), biased, x.significand - 1);
}

ExtendedNeighbour NeighbourOf(const Extended& x) {
  return {x, ExactDecimal(x)};
}

// As for doubles; canonical magnitudes order as their exponent fields, then significands.
std::optional<int> ExtendedGap(const Extended& a, const Extended& b) {
  const bool a_nearer = a.BiasedExponent() < b.BiasedExponent() ||
                        (a.BiasedExponent() == b.BiasedExponent() && a.significand < b.significand);
  if (!a.IsFinite() || !b.IsFinite()) return std::nullopt;
  return ExtendedUlp(a_nearer ? a : b);
}

}  // namespace

std::int64_t UlpExponent(double d) {
  const auto biased = static_cast<std::int64_t>((std::bit_cast<std::uint64_t>(d) >> 52) & 0x7FF);
  return (biased == 0 ? 1 : biased) - 1075;
}

Exact UlpsFrom(double stored, const Exact& target) {
  Exact ulps = ExactDifference(ExactOf(Widen(stored)), target);
  ulps.p2 -= UlpExponent(stored);
  return ulps;
}

DoubleAnatomy AnatomyOf(double d) {
  DoubleAnatomy a;
  a.bits = std::bit_cast<std::uint64_t>(d);
  a.negative = (a.bits & kDoubleSign) != 0;
  a.exponent_field = static_cast<std::uint32_t>((a.bits >> 52) & 0x7FF);
  a.fraction = a.bits & kDoubleFraction;
  a.exact = ExactDecimal(d);
  const std::uint64_t magnitude = a.bits & ~kDoubleSign;
  if (a.exponent_field == 0x7FF) {
    a.kind = a.fraction == 0 ? NumberClass::kInfinity : NumberClass::kNaN;
    return a;
  }
  if (a.exponent_field == 0) {
    a.kind = a.fraction != 0 ? NumberClass::kSubnormal
             : a.negative    ? NumberClass::kNegativeZero
                             : NumberClass::kZero;
    a.exponent = -1022;
  } else {
    a.kind = NumberClass::kNormal;
    a.exponent = static_cast<int>(a.exponent_field) - 1023;
    a.lead = 1;
  }
  a.ulp = static_cast<int>(UlpExponent(d));

  // On the bits as sign and magnitude, the next number away from zero is one more.
  std::uint64_t below, above;
  if (magnitude == 0) {
    below = kDoubleSign | 1;
    above = 1;
  } else if (a.negative) {
    below = a.bits + 1;
    above = a.bits - 1;
  } else {
    below = a.bits - 1;
    above = a.bits + 1;
  }
  a.below = NeighbourOf(below);
  a.above = NeighbourOf(above);
  a.gap_below = DoubleGap(a.bits, below);
  a.gap_above = DoubleGap(a.bits, above);
  return a;
}

DoubleAnatomy AnatomyOf(double stored, const Exact& text) {
  DoubleAnatomy a = AnatomyOf(stored);
  if (a.ulp) a.text_ulp = UlpsFrom(stored, text);
  return a;
}

ExtendedAnatomy AnatomyOf(const Extended& x) {
  ExtendedAnatomy a;
  a.value = x;
  a.negative = x.Negative();
  a.exponent_field = x.BiasedExponent();
  a.integer_bit = static_cast<int>(x.significand >> 63);
  a.fraction = x.significand & kExtendedFraction;
  const bool integer = a.integer_bit != 0;

  if (a.exponent_field == Extended::kMaxExponent) {
    a.kind = !integer ? (a.fraction == 0 ? NumberClass::kPseudoInfinity : NumberClass::kPseudoNaN)
             : a.fraction == 0 ? NumberClass::kInfinity
                               : NumberClass::kNaN;
    if (integer) a.exact = ExactDecimal(x);
    return a;
  }
  if (a.exponent_field != 0 && !integer) {
    // Its fields still read as a number, but the unit takes none from them.
    a.kind = NumberClass::kUnnormal;
    a.exponent = static_cast<int>(a.exponent_field) - Extended::kBias;
    return a;
  }
  a.exact = ExactDecimal(x);
  Extended canonical = x;
  if (a.exponent_field == 0) {
    a.exponent = 1 - Extended::kBias;
    a.kind = x.significand == 0 ? (a.negative ? NumberClass::kNegativeZero : NumberClass::kZero)
             : integer          ? NumberClass::kPseudoDenormal
                                : NumberClass::kSubnormal;
    // A pseudo-denormal holds the value of the smallest normal exponent with the same bits.
    if (integer) canonical = Extended::FromFields(a.negative, 1, x.significand);
  } else {
    a.kind = NumberClass::kNormal;
    a.exponent = static_cast<int>(a.exponent_field) - Extended::kBias;
  }
  a.ulp = ExtendedUlp(canonical);

  Extended below, above;
  if (x.IsZero()) {
    below = Extended::FromFields(true, 0, 1);
    above = Extended::FromFields(false, 0, 1);
  } else if (a.negative) {
    below = AwayFromZero(canonical);
    above = TowardZero(canonical);
  } else {
    below = TowardZero(canonical);
    above = AwayFromZero(canonical);
  }
  a.below = NeighbourOf(below);
  a.above = NeighbourOf(above);
  a.gap_below = ExtendedGap(canonical, below);
  a.gap_above = ExtendedGap(canonical, above);
  return a;
}

FormatAnatomy FormatAnatomyOf(const FormatBits& bits, const Exact& target) {
  FormatAnatomy a;
  a.bits = bits;
  a.kind = ClassOf(bits);
  a.value = ExactOf(bits);
  if (!a.value) {
    a.range = FormatRange::kOverflow;
    return a;
  }
  const FormatInfo& f = InfoOf(bits.format);
  // The zeros and the subnormals have the smallest normal exponent's spacing.
  const int exponent = std::max(static_cast<int>(ExponentField(bits)), 1) - f.max_exponent;
  a.exponent = exponent;
  Exact ulps = ExactDifference(*a.value, target);
  ulps.p2 -= exponent - (f.precision - 1);
  const bool exact = Sign(ulps) == 0;
  a.error_ulp = std::move(ulps);
  if (exact)
    a.range = FormatRange::kExact;
  else if (a.kind == FormatClass::kZero)
    a.range = FormatRange::kZero;
  else if (a.kind == FormatClass::kSubnormal)
    a.range = FormatRange::kSubnormal;
  else
    a.range = FormatRange::kRounded;
  return a;
}

FormatAnatomy RoundedAnatomy(const Exact& target, BinaryFormat format) {
  return FormatAnatomyOf(RoundOnce(target, format).bits, target);
}

}  // namespace tesmira
