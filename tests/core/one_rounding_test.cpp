#include "one_rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace tesmira {
namespace {

FormatBits Single(float f) {
  return {BinaryFormat::kSingle, std::bit_cast<std::uint32_t>(f), 0};
}
FormatBits Double(double d) {
  return {BinaryFormat::kDouble, std::bit_cast<std::uint64_t>(d), 0};
}

// The processor's own SSE arithmetic, to nearest; volatile keeps the compiler from folding it.
template <typename T>
T Sse(int row, T x, T y) {
  volatile T a = x, b = y;
  switch (row) {
    case 1:
      return a + b;
    case 2:
      return a - b;
    case 3:
      return a * b;
    case 4:
      return a / b;
    case 5:
      return a * a;
    case 6:
      return std::sqrt(static_cast<T>(a));
    case 7:
      return std::fabs(static_cast<T>(a));
    default:
      return T{1} / a;
  }
}

// Operands that reach every corner of the rounding: random patterns (subnormals, huge and tiny
// values, infinities and NaNs among them), neighbours of one value (ties and exact results), and
// small integers (exact and exactly halfway results).
template <typename T, typename Bits>
T Operand(std::mt19937_64& random, int kind) {
  constexpr int kBits = sizeof(T) * 8;
  const std::uint64_t r = random();
  const auto pattern = static_cast<Bits>(r);
  switch (kind) {
    case 0:
      return std::bit_cast<T>(pattern);
    case 1:  // near 1, a few units of the last place away
      return std::bit_cast<T>(static_cast<Bits>(std::bit_cast<Bits>(T{1}) + (pattern % 9) - 4));
    case 2:  // subnormal
      return std::bit_cast<T>(static_cast<Bits>(pattern & ((Bits{1} << (kBits - 12)) - 1)));
    default:  // a small integer times a power of two
      return std::ldexp(static_cast<T>(pattern % 4096), static_cast<int>(r >> 50 & 63) - 32);
  }
}

template <typename T, typename Bits>
void CompareWithSse(FormatBits (*bits)(T)) {
  std::mt19937_64 random(33);
  for (int row = 1; row <= 8; ++row) {
    for (int i = 0; i < 40000; ++i) {
      const T x = Operand<T, Bits>(random, i % 4);
      const T y = Operand<T, Bits>(random, (i / 4) % 4);
      const T expected = Sse(row, x, y);
      const FormatBits got = RoundedOnce(row, bits(x), bits(y)).rounding.bits;
      const auto want = std::bit_cast<Bits>(expected);
      if (std::isnan(expected)) {
        // Which NaN comes out of two is the processor's choice; that one does is not.
        ASSERT_EQ(ClassOf(got), FormatClass::kNaN) << "row " << row << " x " << x << " y " << y;
        continue;
      }
      ASSERT_EQ(got.low, want) << "row " << row << " x " << x << " y " << y;
    }
  }
}

TEST(OneRounding, Binary32AgreesWithTheProcessor) {
  CompareWithSse<float, std::uint32_t>(Single);
}
TEST(OneRounding, Binary64AgreesWithTheProcessor) {
  CompareWithSse<double, std::uint64_t>(Double);
}

// The lesson of double rounding: 1 + (2^-53 + 2^-64) rounded once is 1 + 2^-52, and the exact
// sum is kept for the steps; directions order the results around it.
TEST(OneRounding, OnceAndTheFourDirections) {
  const double y = std::ldexp(1.0, -53) + std::ldexp(1.0, -64);
  const OneRounded once = RoundedOnce(1, Double(1.0), Double(y));
  EXPECT_EQ(once.rounding.bits.low, std::bit_cast<std::uint64_t>(1.0 + std::ldexp(1.0, -52)));
  EXPECT_EQ(once.rounding.direction, 1);
  ASSERT_TRUE(once.exact.has_value());
  EXPECT_EQ(Compare(*once.exact, *ExactOf(Double(1.0))), 1);

  struct Case {
    int row;
    double x, y;
    x87::Rounding rounding;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {1, 0.1, 0.2, x87::Rounding::Down, 0x3FD3333333333333},
      {1, 0.1, 0.2, x87::Rounding::TowardZero, 0x3FD3333333333333},
      {1, 0.1, 0.2, x87::Rounding::Nearest, 0x3FD3333333333334},
      {1, 0.1, 0.2, x87::Rounding::Up, 0x3FD3333333333334},
      {4, 1, 3, x87::Rounding::Up, 0x3FD5555555555556},
      {4, -1, 3, x87::Rounding::Up, 0xBFD5555555555555},
      {6, 2, 0, x87::Rounding::Down, 0x3FF6A09E667F3BCC},
      {6, 2, 0, x87::Rounding::Up, 0x3FF6A09E667F3BCD},
      {2, 1, 1, x87::Rounding::Down, 0x8000000000000000},  // x - x is -0 rounding down
      {2, 1, 1, x87::Rounding::Up, 0},
      {3, 1e300, 1e300, x87::Rounding::TowardZero, 0x7FEFFFFFFFFFFFFF},
      {3, -1e300, 1e300, x87::Rounding::Nearest, 0xFFF0000000000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundedOnce(c.row, Double(c.x), Double(c.y), c.rounding).rounding.bits.low, c.bits)
        << c.row << " " << c.x << " " << c.y << " " << static_cast<int>(c.rounding);
}

// The IEEE results where there is no number, with the flag that says why.
TEST(OneRounding, NoNumberSaysWhy) {
  const OneRounded by_zero = RoundedOnce(4, Single(1), Single(-0.0f));
  EXPECT_EQ(by_zero.rounding.bits.low, 0xFF800000u);
  EXPECT_TRUE(by_zero.rounding.flags.zero_divide);
  const OneRounded root = RoundedOnce(6, Double(-4), Double(0));
  EXPECT_EQ(ClassOf(root.rounding.bits), FormatClass::kNaN);
  EXPECT_TRUE(root.rounding.flags.invalid);
  EXPECT_EQ(RoundedOnce(6, Double(-0.0), Double(0)).rounding.bits.low, 0x8000000000000000u);
  const OneRounded overflow = RoundedOnce(3, Single(1e20f), Single(1e20f));
  EXPECT_EQ(overflow.rounding.bits.low, 0x7F800000u);
  EXPECT_TRUE(overflow.rounding.flags.overflow);
}

}  // namespace
}  // namespace tesmira
