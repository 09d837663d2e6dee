/*
 * Checks how doubles and 80-bit extended numbers are taken apart: their fields, class, neighbours,
 * gaps, ulp and exact decimal value. Tables of hand-worked cases cover the edges of each format,
 * and a run over random bit patterns covers the rest of the double range. ExpectNeighboursOf holds
 * the checks that apply to a finite double and is shared by the edge and random tests; it relies
 * on std::nextafter and exact arithmetic as independent references. Further tests cover the
 * distance of a stored double from its text and the relation between the ulps of the two formats.
 */
#include "anatomy.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "exact.h"
#include "extended.h"

namespace tesmira {
namespace {

using Limits = std::numeric_limits<double>;
constexpr double kInf = Limits::infinity();

std::uint64_t Bits(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

// The value is magnitude x 2^p2, so a negative exponent is held without rounding:
// PowerOfTwo(-1074) is exactly the smallest subnormal double, which a gap near zero has to be
// compared with.
Exact PowerOfTwo(int e) {
  Exact p;
  p.magnitude = BigUnsigned::Of(1);
  p.p2 = e;
  return p;
}

// The gap is what lies between the two numbers, exactly.
void ExpectGap(const Exact& a, const Exact& b, std::optional<int> gap) {
  // A fatal failure leaves just this helper, not the test that called it. It has to come first
  // because the next line dereferences the gap.
  ASSERT_TRUE(gap.has_value());
  // Magnitude drops the sign of the difference, so the same check serves the neighbour below and
  // the one above.
  EXPECT_EQ(Compare(Magnitude(ExactDifference(a, b)), PowerOfTwo(*gap)), 0) << "gap 2^" << *gap;
}

// The neighbours are nextafter's, bit for bit, and each gap is the distance to its neighbour.
void ExpectNeighboursOf(double d) {
  SCOPED_TRACE(DoubleToHex(d));
  const DoubleAnatomy a = AnatomyOf(d);
  EXPECT_EQ(a.bits, Bits(d));
  ASSERT_TRUE(a.below && a.above);
  // Bits are compared because == would not tell the two zeros apart. Above the negative subnormal
  // nearest to zero, nextafter gives -0.0, and a result of +0.0 has to fail here.
  EXPECT_EQ(a.below->bits, Bits(std::nextafter(d, -kInf)));
  EXPECT_EQ(a.above->bits, Bits(std::nextafter(d, kInf)));
  EXPECT_EQ(Bits(a.below->value), a.below->bits);
  // Widening loses nothing, as the extended format has a longer significand and a wider exponent
  // range. The Exact made from it is therefore the value of the double itself.
  const Exact value = ExactOf(Widen(d));
  // An infinite neighbour is at no finite distance, so the gap must then be empty. This happens
  // below the most negative finite double and, in the check that follows, above the largest one.
  if (std::isfinite(a.below->value))
    ExpectGap(value, ExactOf(Widen(a.below->value)), a.gap_below);
  else
    EXPECT_FALSE(a.gap_below);
  if (std::isfinite(a.above->value))
    ExpectGap(value, ExactOf(Widen(a.above->value)), a.gap_above);
  else
    EXPECT_FALSE(a.gap_above);
  // The fields give the value back: lead.fraction x 2^exponent.
  ASSERT_TRUE(a.exponent.has_value());
  Exact fields;
  fields.negative = a.negative;
  // Lead bit and fraction form one integer of up to 53 bits, which is why the exponent is lowered
  // by 52 on the next line. For 1.0 this is 2^52 x 2^-52 = 1; for the smallest subnormal, with
  // lead 0, fraction 1 and exponent -1022, it is 1 x 2^-1074.
  fields.magnitude =
      BigUnsigned::Of((std::uint64_t{static_cast<unsigned>(a.lead)} << 52) | a.fraction);
  fields.p2 = *a.exponent - 52;
  EXPECT_EQ(Compare(fields, value), 0);
  EXPECT_EQ(a.exact, ExactDecimal(d));
}

TEST(DoubleAnatomy, NeighboursAndGapsOnTheEdges) {
  const double min_normal = Limits::min();
  struct Case {
    double value;
    std::optional<int> gap_below, gap_above;  // as powers of two
    NumberClass kind;
  };
  // Within a binade the gap is 2^(exponent - 52). 0.1 has exponent -4, which gives -56 on both
  // sides, and 1e16 lies between 2^53 and 2^54, which gives 53 - 52 = 1, a gap of 2. Below and
  // above go by value, not by distance from zero, so a negative number has its two gaps swapped.
  const Case cases[] = {
      {0.0, -1074, -1074, NumberClass::kZero},
      {-0.0, -1074, -1074, NumberClass::kNegativeZero},
      {Limits::denorm_min(), -1074, -1074, NumberClass::kSubnormal},
      {-Limits::denorm_min(), -1074, -1074, NumberClass::kSubnormal},
      {min_normal - Limits::denorm_min(), -1074, -1074, NumberClass::kSubnormal},
      // The smallest normal is a power of two whose gaps are equal: the subnormals below it
      // are spaced as its own binade.
      {min_normal, -1074, -1074, NumberClass::kNormal},
      {2 * min_normal, -1074, -1073, NumberClass::kNormal},
      // At every other power of two the gap away from zero is twice the one toward it.
      {1.0, -53, -52, NumberClass::kNormal},
      {-1.0, -52, -53, NumberClass::kNormal},
      {2.0, -52, -51, NumberClass::kNormal},
      {0x1p53, 0, 1, NumberClass::kNormal},
      {0x1p1023, 970, 971, NumberClass::kNormal},
      {0.1, -56, -56, NumberClass::kNormal},
      {1e16, 1, 1, NumberClass::kNormal},
      // Beyond the largest double lies infinity, with no finite gap.
      {Limits::max(), 971, std::nullopt, NumberClass::kNormal},
      {-Limits::max(), std::nullopt, 971, NumberClass::kNormal},
  };
  for (const Case& c : cases) {
    // This compares the gaps with computed distances; the expectations below compare them with the
    // table, so that an error common to both computations would still show.
    ExpectNeighboursOf(c.value);
    const DoubleAnatomy a = AnatomyOf(c.value);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.gap_below, c.gap_below);
    EXPECT_EQ(a.gap_above, c.gap_above);
  }
  EXPECT_EQ(AnatomyOf(Limits::max()).above->exact, "INF");
  EXPECT_EQ(AnatomyOf(-Limits::max()).below->exact, "-INF");
  // The ulp is the spacing of the binade, the gap above a positive power of two.
  EXPECT_EQ(AnatomyOf(1.0).ulp, -52);
  EXPECT_EQ(AnatomyOf(-0.0).ulp, -1074);
  // This is 1 + 2^-52 written out in full: 2^-52 has exactly 52 decimal places, so nothing is
  // rounded in the expected text.
  EXPECT_EQ(AnatomyOf(1.0).above->exact, "1.0000000000000002220446049250313080847263336181640625");
  // Below zero comes the negative subnormal nearest to it, the sign bit with a fraction of 1. The
  // other zero does not count as a neighbour.
  EXPECT_EQ(AnatomyOf(0.0).below->bits, 0x8000000000000001ULL);
}

TEST(DoubleAnatomy, NeighboursOfRandomDoubles) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failure can be
  // repeated on another platform.
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 20000; ++i) {
    // Random bits rather than random values spread the cases evenly over the exponents, subnormals
    // included. One exponent field in 2048 stands for infinities and NaNs, so about ten of the
    // 20000 patterns are passed over.
    const double d = std::bit_cast<double>(random());
    if (!std::isfinite(d)) continue;
    ExpectNeighboursOf(d);
    // Stops at the first bad double, as its trace already names the bits and thousands of further
    // failures would bury it.
    if (HasFailure()) break;
  }
}

TEST(DoubleAnatomy, FieldsAndClasses) {
  struct Case {
    double value;
    std::uint32_t exponent_field;
    std::optional<int> exponent;
    int lead;
    std::uint64_t fraction;
    NumberClass kind;
  };
  // The exponent is the field less 1023, so 0.1 has 1019 - 1023 = -4. Field 0 is the exception:
  // zeros and subnormals have exponent -1022, that of the smallest normal, with lead 0. Field 2047
  // has no exponent at all, and its lead is expected to be 0.
  const Case cases[] = {
      {1.0, 1023, 0, 1, 0, NumberClass::kNormal},
      {0.1, 1019, -4, 1, 0x999999999999AULL, NumberClass::kNormal},
      {-0.0, 0, -1022, 0, 0, NumberClass::kNegativeZero},
      {Limits::denorm_min(), 0, -1022, 0, 1, NumberClass::kSubnormal},
      {Limits::max(), 2046, 1023, 1, (1ULL << 52) - 1, NumberClass::kNormal},
      {-kInf, 2047, std::nullopt, 0, 0, NumberClass::kInfinity},
      {std::bit_cast<double>(0x7FF8000000000001ULL), 2047, std::nullopt, 0, 0x8000000000001ULL,
       NumberClass::kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DoubleToHex(c.value));
    const DoubleAnatomy a = AnatomyOf(c.value);
    EXPECT_EQ(a.bits, Bits(c.value));
    // signbit also sees the sign of -0.0, which a comparison with zero would miss.
    EXPECT_EQ(a.negative, std::signbit(c.value));
    EXPECT_EQ(a.exponent_field, c.exponent_field);
    EXPECT_EQ(a.exponent, c.exponent);
    EXPECT_EQ(a.lead, c.lead);
    EXPECT_EQ(a.fraction, c.fraction);
    EXPECT_EQ(a.kind, c.kind);
  }
  // An infinity or a NaN has no neighbours, gaps or ulp.
  for (const double d : {kInf, -kInf, Limits::quiet_NaN()}) {
    const DoubleAnatomy a = AnatomyOf(d);
    EXPECT_FALSE(a.below || a.above || a.gap_below || a.gap_above || a.ulp);
  }
  EXPECT_EQ(AnatomyOf(-kInf).exact, "-INF");
}

TEST(DoubleAnatomy, DistanceFromTheTextInUlps) {
  struct Case {
    const char* digits;
    std::int64_t exponent;
    double stored;
    const char* ulps;
  };
  // The distance is stored value minus text, in ulps of the stored double. In units of 2^-56, 0.1
  // is 7205759403792793.6 and is stored as ...794, hence 0.4. In the last case the stored value is
  // 1 too small and the ulp is 2, hence -0.5.
  const Case cases[] = {
      {"1", -1, 0.1, "0.4"},  // 0.1 is stored 0.4 ulp above it
      {"5", -1, 0.5, "0"},
      {"1", 16, 1e16, "0"},
      // 2^53 + 1 lies halfway between 2^53 and the double above, two apart.
      {"9007199254740993", 0, 0x1p53, "-0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    // The text is built from its digits and a power of ten, not from a double literal, which would
    // already have been rounded and give a distance of 0.
    const Exact text = ExactFromDigits(false, c.digits, c.exponent);
    const DoubleAnatomy a = AnatomyOf(c.stored, text);
    ASSERT_TRUE(a.text_ulp.has_value());
    EXPECT_EQ(DecimalText(*a.text_ulp), c.ulps);
    EXPECT_EQ(DecimalText(UlpsFrom(c.stored, text)), c.ulps);
  }
  // The distance needs both a finite stored double and a text: an infinity has no ulp to measure
  // in, and without the text there is nothing to measure from.
  EXPECT_FALSE(AnatomyOf(kInf, ExactPowerOfTen(400)).text_ulp);
  EXPECT_FALSE(AnatomyOf(1.0).text_ulp);
}

// Reads 20 hexadecimal digits: 4 for the sign and exponent field, 16 for the significand with its
// explicit integer bit. A string that does not parse fails the test but does not stop it.
Extended Hex(const char* hex) {
  Extended x;
  EXPECT_TRUE(ExtendedFromHex(hex, x)) << hex;
  return x;
}

TEST(ExtendedAnatomy, NeighboursAndGaps) {
  struct Case {
    const char* value;
    const char* below;
    const char* above;
    std::optional<int> gap_below, gap_above, ulp;
    NumberClass kind;
  };
  // The spacing is 2^(exponent - 63). Above 1 it is 2^-63, and below 1, in the next lower binade,
  // 2^-64. The lowest exponent, -16382, gives -16445, and the largest finite number has 16383 - 63
  // = 16320.
  const Case cases[] = {
      {"3FFF8000000000000000", "3FFEFFFFFFFFFFFFFFFF", "3FFF8000000000000001", -64, -63, -63,
       NumberClass::kNormal},  // 1
      {"BFFF8000000000000000", "BFFF8000000000000001", "BFFEFFFFFFFFFFFFFFFF", -63, -64, -63,
       NumberClass::kNormal},  // -1
      {"3FFFC000000000000000", "3FFFBFFFFFFFFFFFFFFF", "3FFFC000000000000001", -63, -63, -63,
       NumberClass::kNormal},  // 1.5
      {"00000000000000000000", "80000000000000000001", "00000000000000000001", -16445, -16445,
       -16445, NumberClass::kZero},
      {"80000000000000000000", "80000000000000000001", "00000000000000000001", -16445, -16445,
       -16445, NumberClass::kNegativeZero},
      {"00000000000000000001", "00000000000000000000", "00000000000000000002", -16445, -16445,
       -16445, NumberClass::kSubnormal},
      // The largest denormal and the smallest normal are neighbours, one gap apart.
      {"00007FFFFFFFFFFFFFFF", "00007FFFFFFFFFFFFFFE", "00018000000000000000", -16445, -16445,
       -16445, NumberClass::kSubnormal},
      {"00018000000000000000", "00007FFFFFFFFFFFFFFF", "00018000000000000001", -16445, -16445,
       -16445, NumberClass::kNormal},
      {"00028000000000000000", "0001FFFFFFFFFFFFFFFF", "00028000000000000001", -16445, -16444,
       -16444, NumberClass::kNormal},
      // A pseudo-denormal stands for the smallest normal exponent; its neighbours are canonical.
      {"00008000000000000000", "00007FFFFFFFFFFFFFFF", "00018000000000000001", -16445, -16445,
       -16445, NumberClass::kPseudoDenormal},
      {"7FFEFFFFFFFFFFFFFFFF", "7FFEFFFFFFFFFFFFFFFE", "7FFF8000000000000000", 16320, std::nullopt,
       16320, NumberClass::kNormal},
      {"FFFEFFFFFFFFFFFFFFFF", "FFFF8000000000000000", "FFFEFFFFFFFFFFFFFFFE", std::nullopt, 16320,
       16320, NumberClass::kNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Extended x = Hex(c.value);
    const ExtendedAnatomy a = AnatomyOf(x);
    EXPECT_EQ(a.kind, c.kind);
    ASSERT_TRUE(a.below && a.above);
    // Comparing the hexadecimal text checks the encoding as well as the value, so a neighbour
    // given as a pseudo-denormal would fail although its value is right.
    EXPECT_EQ(ToHex(a.below->value), c.below);
    EXPECT_EQ(ToHex(a.above->value), c.above);
    EXPECT_EQ(a.gap_below, c.gap_below);
    EXPECT_EQ(a.gap_above, c.gap_above);
    EXPECT_EQ(a.ulp, c.ulp);
    EXPECT_EQ(a.exact, ExactDecimal(x));
    EXPECT_EQ(a.above->exact, ExactDecimal(a.above->value));
    // Gaps are checked against the exact distance where they exist; an empty one belongs to an
    // infinite neighbour, which has no such distance.
    if (a.gap_below) ExpectGap(ExactOf(x), ExactOf(a.below->value), a.gap_below);
    if (a.gap_above) ExpectGap(ExactOf(x), ExactOf(a.above->value), a.gap_above);
  }
}

TEST(ExtendedAnatomy, FieldsAndTheEncodingsThatHoldNoNumber) {
  struct Case {
    const char* value;
    std::optional<int> exponent;
    int integer_bit;
    std::uint64_t fraction;
    NumberClass kind;
    bool number;  // has a value, neighbours and an ulp
  };
  // The integer bit is kept apart from the 63-bit fraction, so a significand of CCCC...CD gives 1
  // and 4CCC...CD. An exponent field other than 0 with the integer bit clear makes an unnormal, or
  // with field 7FFF a pseudo-infinity or pseudo-NaN. None of these is a number, though the
  // unnormal still reports its exponent.
  const Case cases[] = {
      {"3FFF8000000000000000", 0, 1, 0, NumberClass::kNormal, true},
      {"3FFBCCCCCCCCCCCCCCCD", -4, 1, 0x4CCCCCCCCCCCCCCDULL, NumberClass::kNormal, true},
      {"00000000000000000001", -16382, 0, 1, NumberClass::kSubnormal, true},
      {"00008000000000000000", -16382, 1, 0, NumberClass::kPseudoDenormal, true},
      {"3FFF4000000000000000", 0, 0, 0x4000000000000000ULL, NumberClass::kUnnormal, false},
      {"7FFF8000000000000000", std::nullopt, 1, 0, NumberClass::kInfinity, false},
      {"FFFFC000000000000000", std::nullopt, 1, 0x4000000000000000ULL, NumberClass::kNaN, false},
      {"7FFF0000000000000000", std::nullopt, 0, 0, NumberClass::kPseudoInfinity, false},
      {"7FFF4000000000000000", std::nullopt, 0, 0x4000000000000000ULL, NumberClass::kPseudoNaN,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Extended x = Hex(c.value);
    const ExtendedAnatomy a = AnatomyOf(x);
    EXPECT_EQ(a.value, x);
    EXPECT_EQ(a.negative, x.Negative());
    EXPECT_EQ(a.exponent_field, x.BiasedExponent());
    EXPECT_EQ(a.exponent, c.exponent);
    EXPECT_EQ(a.integer_bit, c.integer_bit);
    EXPECT_EQ(a.fraction, c.fraction);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.below.has_value(), c.number);
    EXPECT_EQ(a.above.has_value(), c.number);
    EXPECT_EQ(a.ulp.has_value(), c.number);
  }
  // The three encodings the unit takes no number from have no decimal either.
  EXPECT_EQ(AnatomyOf(Hex("3FFF4000000000000000")).exact, "");
  EXPECT_EQ(AnatomyOf(Hex("7FFF0000000000000000")).exact, "");
  // A true infinity has no neighbours or ulp either, but unlike the encodings above it does have a
  // text.
  EXPECT_EQ(AnatomyOf(Hex("FFFF8000000000000000")).exact, "-INF");
}

// Every double widens to an Extended whose neighbours lie within the double's own gaps.
TEST(ExtendedAnatomy, WidenedDoublesHaveTheirGapsElevenBitsFiner) {
  // These are all normal doubles, which the 11 bits depend on. The smallest subnormal would not
  // fit: its ulp is 2^-1074, but widened it becomes a normal number with an ulp of 2^(-1074 - 63).
  for (const double d : {1.0, 0.1, 1e300, Limits::min(), 3.0}) {
    SCOPED_TRACE(DoubleToHex(d));
    const DoubleAnatomy narrow = AnatomyOf(d);
    const ExtendedAnatomy wide = AnatomyOf(Widen(d));
    ASSERT_TRUE(narrow.ulp && wide.ulp);
    // The exponent stays the same while the fraction grows from 52 to 63 bits, so for 1.0 the ulp
    // goes from 2^-52 to 2^-63.
    EXPECT_EQ(*wide.ulp, *narrow.ulp - 11);
  }
}

}  // namespace
}  // namespace tesmira
