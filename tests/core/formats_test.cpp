/*
 * Checks how exact values round into the half, single, double and extended formats, and how the
 * bit patterns of those formats are read and stepped. Exact decimals go through RoundOnce, which
 * gives the bits, the direction and the flags, and the bits are compared as hex. ExactOf leads
 * back from bits to an exact value, which lets one test round twice and compare that with rounding
 * once.
 */
#include "formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "repeat.h"  // Approximate

namespace tesmira {
namespace {

// Builds the decimal without rounding, so the rounding under test is the only one.
Exact Decimal(bool negative, const char* digits, std::int64_t exponent) {
  return ExactFromDigits(negative, digits, exponent);
}

// A decimal's value rounded once into each format, to nearest, with what the rounding raised.
TEST(Formats, DecimalsRoundedOnceIntoEachFormat) {
  struct Case {
    Exact value;
    BinaryFormat format;
    const char* bits;
    // The sign of result minus exact value, not of the change in magnitude: -65519 becomes -65504,
    // which lies above it, so the direction is 1.
    int direction;
    bool overflow, underflow;
  };
  // 65520 is midway between 65504 and 65536; 65504 has an odd last bit, so the tie goes up and out
  // of the half format, while 65519 stays in. 1E-8 is below 2^-25, half the smallest half
  // subnormal, and becomes zero.
  const std::vector<Case> cases = {
      {Decimal(false, "1", -1), BinaryFormat::kHalf, "2E66", -1, false, false},
      {Decimal(false, "1", -1), BinaryFormat::kSingle, "3DCCCCCD", 1, false, false},
      {Decimal(false, "1", -1), BinaryFormat::kDouble, "3FB999999999999A", 1, false, false},
      {Decimal(false, "1", -1), BinaryFormat::kExtended, "3FFBCCCCCCCCCCCCCCCD", 1, false, false},
      {Decimal(false, "65504", 0), BinaryFormat::kHalf, "7BFF", 0, false, false},
      {Decimal(false, "65520", 0), BinaryFormat::kHalf, "7C00", 1, true, false},  // ties past
      {Decimal(true, "65519", 0), BinaryFormat::kHalf, "FBFF", 1, false, false},
      {Decimal(false, "16777217", 0), BinaryFormat::kSingle, "4B800000", -1, false, false},
      {Decimal(false, "1", -8), BinaryFormat::kHalf, "0000", -1, false, true},  // below half
      {Decimal(false, "6", -8), BinaryFormat::kHalf, "0001", -1, false, true},  // 2^-24 nearest
      {Decimal(false, "1", -46), BinaryFormat::kSingle, "00000000", -1, false, true},
  };
  for (const Case& c : cases) {
    const FormatRounding r = RoundOnce(c.value, c.format);
    SCOPED_TRACE(std::string(InfoOf(c.format).name) + " " + c.bits);
    EXPECT_EQ(HexOf(r.bits), c.bits);
    EXPECT_EQ(r.direction, c.direction);
    EXPECT_EQ(r.flags.overflow, c.overflow);
    EXPECT_EQ(r.flags.underflow, c.underflow);
    // The precision flag must be raised exactly when the result differs from the value.
    EXPECT_EQ(r.flags.precision, c.direction != 0);
  }
}

// 1 + 2^-53 + 2^-64: to 64 bits it ties to 1 + 2^-53, which ties again to 1 as a double, while
// one rounding to a double gives 1 + 2^-52.
TEST(Formats, OneRoundingAgainstTwo) {
  // Gives 2^k; the third field is the binary exponent.
  const auto power = [](std::int64_t k) { return Exact{false, BigUnsigned::Of(1), k, 0}; };
  const Exact v = ExactSum(ExactSum(power(0), power(-53)), power(-64));
  EXPECT_EQ(HexOf(RoundOnce(v, BinaryFormat::kDouble).bits), "3FF0000000000001");
  const FormatRounding extended = RoundOnce(v, BinaryFormat::kExtended);
  // The bit 0400 in the significand is 2^-53; the 2^-64 is gone, and with it what put v above the
  // midpoint of two doubles.
  EXPECT_EQ(HexOf(extended.bits), "3FFF8000000000000400");
  EXPECT_EQ(HexOf(RoundOnce(*ExactOf(extended.bits), BinaryFormat::kDouble).bits),
            "3FF0000000000000");
}

TEST(Formats, EveryDirection) {
  const Exact third = Decimal(false, "3", -1);  // 0.3
  // The double nearest 0.3 lies below it, so three of the modes agree and only Up gives the next
  // pattern.
  const std::vector<std::pair<x87::Rounding, const char*>> cases = {
      {x87::Rounding::Nearest, "3FD3333333333333"},
      {x87::Rounding::Down, "3FD3333333333333"},
      {x87::Rounding::Up, "3FD3333333333334"},
      {x87::Rounding::TowardZero, "3FD3333333333333"},
  };
  for (const auto& [rounding, bits] : cases)
    EXPECT_EQ(HexOf(RoundOnce(third, BinaryFormat::kDouble, rounding).bits), bits);
  // For a negative value Down goes away from zero, which tells it apart from TowardZero.
  EXPECT_EQ(HexOf(RoundOnce(Negate(third), BinaryFormat::kDouble, x87::Rounding::Down).bits),
            "BFD3333333333334");
}

TEST(Formats, PatternsDecodeAndStepToTheirNeighbours) {
  const auto half = [](std::uint64_t bits) { return FormatBits{BinaryFormat::kHalf, bits, 0}; };
  EXPECT_EQ(ClassOf(half(0x7C00)), FormatClass::kInfinity);
  EXPECT_EQ(ClassOf(half(0x7C01)), FormatClass::kNaN);
  EXPECT_EQ(ClassOf(half(0x0001)), FormatClass::kSubnormal);
  EXPECT_EQ(Approximate(*ExactOf(half(0x0001))), std::ldexp(1.0, -24));
  EXPECT_EQ(Approximate(*ExactOf(half(0x3C00))), 1.0);
  EXPECT_EQ(Next(half(0x7BFF), true), half(0x7C00));
  EXPECT_EQ(Next(half(0x7C00), true), half(0x7C00));
  // A step down from +0 skips -0 and gives the smallest negative subnormal, while the step up from
  // there, in the next check, ends at -0.
  EXPECT_EQ(Next(half(0x0000), false), half(0x8001));
  EXPECT_EQ(Next(half(0x8001), true), half(0x8000));
  // For negative values a step up lowers the pattern, as the magnitude shrinks.
  EXPECT_EQ(Next(half(0xBC00), true), half(0xBBFF));
  EXPECT_EQ(Next(half(0xFC00), true), half(0xFBFF));
  const FormatBits one = BitsOf(Extended{std::uint64_t{1} << 63, Extended::kBias});
  EXPECT_EQ(Next(Next(one, false), true), one);
  // Below a power of two the significand becomes all ones and the exponent drops by one.
  EXPECT_EQ(Next(one, false).low, ~std::uint64_t{0});
  // Exponent field 1 with only the top significand bit set; one step down crosses into the
  // subnormals, and a step up must come back.
  const FormatBits smallest_normal{BinaryFormat::kExtended, std::uint64_t{1} << 63, 1};
  EXPECT_EQ(Next(Next(smallest_normal, false), true), smallest_normal);
  EXPECT_EQ(ClassOf(Next(smallest_normal, false)), FormatClass::kSubnormal);
  EXPECT_EQ(DoubleOf(Next(BitsOf(1.0), true)), std::nextafter(1.0, 2.0));
}

}  // namespace
}  // namespace tesmira
