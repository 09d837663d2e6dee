#include "soft_fast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "extended.h"
#include "x87.h"

namespace tesmira {
namespace {

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

Extended Normal(std::uint16_t biased, std::uint64_t significand) {
  return Extended::FromFields(false, biased, significand | kTop);
}

// Operands where rounding goes wrong if anything does: exact products, ties to even either way,
// the carry out of the significand, and the ends of the exponent range.
std::vector<Extended> EdgeOperands() {
  std::vector<Extended> v;
  for (const std::uint64_t s :
       {kTop, kTop | 1, ~std::uint64_t{0}, ~std::uint64_t{0} - 1, kTop | (kTop >> 1),
        std::uint64_t{0xCCCCCCCCCCCCCCCD}, std::uint64_t{0xA000000000000000},
        std::uint64_t{0x8000000100000000}, std::uint64_t{0xFFFFFFFF00000000}})
    for (const std::uint16_t e :
         {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{0x3FFF}, std::uint16_t{0x403E},
          std::uint16_t{0x7FFD}, std::uint16_t{0x7FFE}})
      v.push_back(Normal(e, s));
  return v;
}

// Wherever the fast step gives a value it is the unit's, and it is inexact where the unit raises
// precision. It gives none only where the exact result lies outside the normal range: the unit's
// is then not normal, or rounded up to the smallest normal value.
bool OutsideOrAtTheBottom(const Extended& x) {
  return !x.IsNormal() || x == Normal(1, kTop);
}

void ExpectTheUnitsBits(const Extended& a, const Extended& b) {
  struct Step {
    const char* sign;
    std::optional<Extended> (*fast)(const Extended&, const Extended&, bool&);
    Extended (*on_unit)(const Extended&, const Extended&);
  };
  x87::Session fpu;
  fpu.ReportEachStep();
  for (const Step& step :
       {Step{" + ", soft::fast::Add, x87::Add}, Step{" * ", soft::fast::Multiply, x87::Multiply},
        Step{" / ", soft::fast::Divide, x87::Divide},
        Step{" / (by its reciprocal) ",
             [](const Extended&x, const Extended&y, bool&inexact) {
               return soft::fast::Divide(x, soft::fast::Divisor::Of(y), inexact);
             },
             x87::Divide}}) {
    bool inexact;
    const std::optional<Extended> r = step.fast(a, b, inexact);
    const Extended unit = step.on_unit(a, b);
    const bool precision = fpu.TakeFlags().precision;
    if (r) {
      EXPECT_EQ(ToHex(*r), ToHex(unit)) << ToHex(a) << step.sign << ToHex(b);
      EXPECT_EQ(inexact, precision) << ToHex(a) << step.sign << ToHex(b);
    } else {
      EXPECT_TRUE(OutsideOrAtTheBottom(unit)) << ToHex(a) << step.sign << ToHex(b);
    }
  }
}

TEST(SoftFast, AddMultiplyAndDivideGiveTheUnitsBits) {
  const std::vector<Extended> edges = EdgeOperands();
  for (const Extended& a : edges)
    for (const Extended& b : edges) ExpectTheUnitsBits(a, b);
  std::mt19937_64 rng(0x1D1F);
  for (int i = 0; i < 20000; ++i) {
    // Significands with long runs of ones or zeros make ties and near-ties likely.
    const auto significand = [&] {
      const std::uint64_t r = rng();
      return rng() % 2 ? r : (r >> (rng() % 64)) | ((~std::uint64_t{0}) << (rng() % 64));
    };
    const auto exponent = [&] { return static_cast<std::uint16_t>(1 + rng() % 0x7FFE); };
    ExpectTheUnitsBits(Normal(exponent(), significand()), Normal(exponent(), significand()));
  }
}

// Adding zero, and the sums whose smaller operand lies only just within, or just below, the
// larger one's last bit: a tie, a sticky bit that breaks it, and one far below.
TEST(SoftFast, AddAtTheEdgesOfTheSmallerOperand) {
  x87::Session fpu;
  fpu.ReportEachStep();
  bool inexact;
  EXPECT_EQ(ToHex(*soft::fast::Add(Widen(10.0), Extended{}, inexact)), ToHex(Widen(10.0)));
  EXPECT_FALSE(inexact);
  for (const std::uint64_t large : {kTop, kTop | 1, ~std::uint64_t{0}})
    for (const std::uint64_t small : {kTop, kTop | 1, ~std::uint64_t{0}})
      for (const int shift : {62, 63, 64, 65, 66, 126, 127, 128, 200})
        for (const bool swapped : {false, true}) {
          Extended a = Normal(0x4100, large);
          Extended b = Normal(static_cast<std::uint16_t>(0x4100 - shift), small);
          if (swapped) std::swap(a, b);
          EXPECT_EQ(ToHex(*soft::fast::Add(a, b, inexact)), ToHex(x87::Add(a, b)))
              << ToHex(a) << " + " << ToHex(b);
          EXPECT_EQ(inexact, fpu.TakeFlags().precision) << ToHex(a) << " + " << ToHex(b);
        }
}

TEST(SoftFast, RoundToIntegerTiesToEvenBelowTwoToThe64) {
  struct Case {
    Extended x;
    std::optional<std::uint64_t> integer;
  };
  const Case cases[] = {
      {Widen(1.0), 1},
      {Widen(2.5), 2},
      {Widen(3.5), 4},
      {Widen(2.4999999999999996), 2},
      {Widen(1.5), 2},
      {Widen(4503599627370497.5), 4503599627370498},
      {Normal(0x403E, ~std::uint64_t{0}), ~std::uint64_t{0}},  // 2^64 - 1, already whole
      {Normal(0x403D, ~std::uint64_t{0}), kTop},               // 2^63 - 0.5 ties up to 2^63
      {Widen(0.75), std::nullopt},                             // below 1
      {Widen(18446744073709551616.0), std::nullopt},           // 2^64
  };
  for (const auto& c : cases) {
    bool inexact;
    EXPECT_EQ(soft::fast::RoundToInteger(c.x, inexact), c.integer) << ToHex(c.x);
    if (!c.integer) continue;
    x87::Session fpu;
    fpu.ReportEachStep();
    EXPECT_EQ(ToHex(x87::RoundToInteger(c.x)), ToHex(FromUnsigned(*c.integer))) << ToHex(c.x);
    EXPECT_EQ(inexact, fpu.TakeFlags().precision) << ToHex(c.x);
  }
}

// fstp qword: wherever the integer store gives a double it is the unit's, and it gives one for
// every value whose double is normal.
TEST(SoftFast, StoreGivesTheUnitsDouble) {
  const auto expect_the_units = [](const Extended& x) {
    x87::Session fpu;
    fpu.ReportEachStep();
    const double unit = x87::Store(x);
    const bool precision = fpu.TakeFlags().precision;
    const bool expected =
        x.IsZero() || (std::isnormal(unit) && x.BiasedExponent() >= Extended::kBias - 1022);
    bool inexact;
    const std::optional<double> d = soft::fast::Store(x, inexact);
    if (d) {
      EXPECT_EQ(DoubleToHex(*d), DoubleToHex(unit)) << ToHex(x);
      EXPECT_EQ(inexact, precision) << ToHex(x);
    } else {
      EXPECT_FALSE(expected) << ToHex(x);
    }
  };
  // Ties either way, the carry into the next binade and out of the range, and both ends of the
  // normal doubles, with values just outside them.
  for (const std::uint64_t s :
       {kTop, kTop | 0x400, kTop | 0xC00, kTop | 0x401, kTop | 0x3FF, ~std::uint64_t{0},
        ~std::uint64_t{0} - 0x3FF, ~std::uint64_t{0} - 0x400, std::uint64_t{0xCCCCCCCCCCCCCCCD}})
    for (const int e : {-1024, -1023, -1022, -1021, -1, 0, 1, 52, 1022, 1023, 1024})
      for (const bool negative : {false, true})
        expect_the_units(Extended::FromFields(
            negative, static_cast<std::uint16_t>(Extended::kBias + e), s | kTop));
  expect_the_units(Extended{});
  expect_the_units(Extended{}.Negated());
  std::mt19937_64 rng(0x5709);
  for (int i = 0; i < 20000; ++i)
    expect_the_units(Normal(static_cast<std::uint16_t>(Extended::kBias - 1100 + rng() % 2200),
                            rng() >> (rng() % 2 * 40)));
}

}  // namespace
}  // namespace tesmira
