// x87 code for float against one rounding into binary32: with 64 bits between the 32-bit load
// and store, rounding twice gives what rounding once gives on the basic rows (64 ≥ 2 · 24 + 2),
// as the steps state. Runs on the build's unit, so each unit is checked.
#include "float_variables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "formats.h"
#include "one_rounding.h"

namespace tesmira {
namespace {

FormatBits Single(std::uint32_t bits) {
  return {BinaryFormat::kSingle, bits, 0};
}

// Random patterns (huge, tiny and subnormal values, zeros and infinities among them, NaNs left
// out: the texts never give one), values a few ulps from 1 (ties and exact results), small
// integers times a power of two (exact and halfway results), and subnormals.
std::uint32_t Operand(std::mt19937_64& random) {
  const auto r = static_cast<std::uint32_t>(random());
  std::uint32_t bits = 0;
  switch (random() % 4) {
    case 0:
      bits = r;
      break;
    case 1:
      bits = 0x3F800000U + (r % 9) - 4;
      break;
    case 2:
      bits = std::bit_cast<std::uint32_t>(static_cast<float>(r % 4096) *
                                          (r & 0x10000 ? 0x1p-12f : 0x1p12f));
      break;
    default:
      bits = r & 0x807FFFFFU;
      break;
  }
  if ((bits & 0x7F800000U) == 0x7F800000U && (bits & 0x007FFFFFU) != 0) bits &= 0xFF800000U;
  return bits;
}

TEST(FloatVariables, AgreeWithOneRoundingOnEveryBasicRow) {
  std::mt19937_64 random(33);
  for (int row = 1; row <= 8; ++row) {
    for (int i = 0; i < 20000; ++i) {
      const std::uint32_t x = Operand(random), y = Operand(random);
      const FloatVariables on_unit = OnFloatVariables(row, x, y);
      const OneRounded once = RoundedOnce(row, Single(x), Single(y));
      ASSERT_EQ(on_unit.stored, once.rounding.bits.low)
          << "row " << row << std::hex << " x " << x << " y " << y;
      // Flags the steps show, beside the bits (the denormal flag is the x87's alone).
      const x87::Flags& a = on_unit.flags;
      const x87::Flags& b = once.rounding.flags;
      ASSERT_EQ(a.invalid, b.invalid) << "row " << row << std::hex << " x " << x << " y " << y;
      ASSERT_EQ(a.zero_divide, b.zero_divide) << "row " << row << std::hex << " x " << x;
      ASSERT_EQ(a.overflow, b.overflow) << "row " << row << std::hex << " x " << x << " y " << y;
      ASSERT_EQ(a.underflow, b.underflow) << "row " << row << std::hex << " x " << x << " y " << y;
      ASSERT_EQ(a.precision, b.precision) << "row " << row << std::hex << " x " << x << " y " << y;
    }
  }
}

// Cases the steps show: 16777216 + 1 loses the 1 in float; 0.1 + 0.2; a quotient; a root.
TEST(FloatVariables, CasesOfTheSteps) {
  struct Case {
    int row;
    std::uint32_t x, y, stored;
    bool precision;
  };
  const Case cases[] = {
      {1, 0x4B800000U, 0x3F800000U, 0x4B800000U, true},  // 16777216 + 1
      {1, 0x3DCCCCCDU, 0x3E4CCCCDU, 0x3E99999AU, true},  // 0.1 + 0.2
      {4, 0x3F800000U, 0x40400000U, 0x3EAAAAABU, true},  // 1 / 3
      {6, 0x40000000U, 0, 0x3FB504F3U, true},            // sqrt(2)
      {8, 0x40800000U, 0, 0x3E800000U, false},           // 1/4
      {4, 0x3F800000U, 0, 0x7F800000U, false},           // 1 / 0: infinity, division by zero
      {3, 0x7F7FFFFFU, 0x40000000U, 0x7F800000U, true},  // overflows at the store only
  };
  for (const Case& c : cases) {
    const FloatVariables r = OnFloatVariables(c.row, c.x, c.y);
    EXPECT_EQ(r.stored, c.stored) << std::hex << c.x;
    EXPECT_EQ(r.flags.precision, c.precision) << std::hex << c.x;
  }
  EXPECT_TRUE(OnFloatVariables(4, 0x3F800000U, 0).flags.zero_divide);
  EXPECT_TRUE(OnFloatVariables(3, 0x7F7FFFFFU, 0x40000000U).flags.overflow);
}

}  // namespace
}  // namespace tesmira
