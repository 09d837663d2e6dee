#include "repeat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "errors.h"
#include "operations.h"
#include "test_support.h"

namespace tesmira {
namespace {

using testing::kPoint;

std::uint64_t Bits(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

// 0 + 0.1 ten times: the run that ends one ulp below 1 while its exact sum lies above.
TEST(Repeat, TenTimesATenthEndsBelowTheExactSum) {
  const RepeatRun run = RepeatOperation(1, u"0", u"0.1", 10, kPoint);
  ASSERT_EQ(run.steps.size(), 10u);
  EXPECT_FALSE(run.failure);
  EXPECT_EQ(Bits(run.steps.back().result), 0x3FEFFFFFFFFFFFFFu);
  EXPECT_EQ(run.exact_until, 10);
  // Steps 1 and 2 exact, 3 up by half an ulp, 4 ... 10 down.
  EXPECT_EQ(run.steps[0].direction, 0);
  EXPECT_EQ(run.steps[1].direction, 0);
  EXPECT_EQ(run.steps[2].direction, 1);
  EXPECT_DOUBLE_EQ(run.steps[2].rounding_ulp, 0.5);
  for (int k = 4; k <= 10; ++k) EXPECT_EQ(run.steps[k - 1].direction, -1) << k;
  // The exact sum of ten stored tenths is above 1, and 1 is the double nearest it.
  ASSERT_TRUE(run.exact && run.nearest);
  EXPECT_EQ(*run.nearest, 1.0);
  EXPECT_EQ(run.steps.back().distance_sign, -1);
  EXPECT_LT(*run.steps.back().relative, 0);
  // The globals as the last step left them.
  EXPECT_EQ(OperandX, run.steps.back().x);
  EXPECT_EQ(ResultValue, run.steps.back().result);
}

// x * 0.5 from 1: subnormal from step 1023, exactly, and the first underflow where 2^-1075 ties
// to 0.
TEST(Repeat, HalvingReachesTheSubnormalsAndZero) {
  const RepeatRun run = RepeatOperation(3, u"1", u"0.5", 1076, kPoint);
  ASSERT_EQ(run.steps.size(), 1076u);
  EXPECT_EQ(run.steps[1021].result, std::ldexp(1.0, -1022));
  EXPECT_EQ(run.steps[1022].result, std::ldexp(1.0, -1023));
  EXPECT_FALSE(run.steps[1022].underflow);
  for (int k = 1; k < 1075; ++k) ASSERT_FALSE(run.steps[k - 1].underflow) << k;
  EXPECT_TRUE(run.steps[1074].underflow);
  EXPECT_EQ(run.steps[1074].result, 0.0);
  EXPECT_EQ(run.steps[1074].direction, -1);
  EXPECT_EQ(run.exact_until, 1076);
}

// A failing step ends the run there with its error, the globals left by the step before.
TEST(Repeat, OverflowEndsTheRunAtItsStep) {
  const RepeatRun run = RepeatOperation(3, u"1", u"2", 2000, kPoint);
  EXPECT_EQ(run.failed_step, 1024);
  ASSERT_EQ(run.steps.size(), 1024u);
  EXPECT_TRUE(run.steps.back().failed);
  EXPECT_EQ(run.steps.back().x, std::ldexp(1.0, 1023));
  EXPECT_THROW(std::rethrow_exception(run.failure), EOverflow);
  EXPECT_EQ(ResultValue, std::ldexp(1.0, 1023));
}

TEST(Repeat, UnreadableTextFailsAtStepOneWithoutSteps) {
  const RepeatRun run = RepeatOperation(1, u"abc", u"1", 5, kPoint);
  EXPECT_EQ(run.failed_step, 1);
  EXPECT_TRUE(run.steps.empty());
  EXPECT_THROW(std::rethrow_exception(run.failure), EConvertError);
}

TEST(Repeat, RefusesTheDrawAndCountsOutOfBounds) {
  EXPECT_THROW(RepeatOperation(17, u"1", u"1", 5, kPoint), std::invalid_argument);
  EXPECT_THROW(RepeatOperation(1, u"1", u"1", 0, kPoint), std::invalid_argument);
  EXPECT_THROW(RepeatOperation(1, u"1", u"1", kMaxRepeat + 1, kPoint), std::invalid_argument);
}

// Where the exact value cannot be followed, each step's rounding is measured from the 80-bit
// result; a product stops being followed at the bound.
TEST(Repeat, ExactValueFollowedOnlyWhereItIsFinite) {
  const RepeatRun quotient = RepeatOperation(4, u"1", u"3", 5, kPoint);
  EXPECT_EQ(quotient.exact_until, 0);
  EXPECT_TRUE(quotient.steps[0].from_extended);
  EXPECT_TRUE(quotient.steps[0].extended_rounded);
  EXPECT_FALSE(quotient.steps[0].distance_ulp);

  const RepeatRun square = RepeatOperation(5, u"1.1", u"0", 30, kPoint);
  EXPECT_GT(square.exact_until, 5);
  EXPECT_LT(square.exact_until, 30);
  EXPECT_FALSE(square.steps.back().distance_ulp);

  const RepeatRun whole = RepeatOperation(15, u"-2.5", u"0", 3, kPoint);
  EXPECT_EQ(whole.steps.back().result, -2.0);
  EXPECT_EQ(whole.steps.back().direction, 0);
  EXPECT_EQ(*whole.steps.back().distance_ulp, 0.0);
}

// 1 + 1E-16 again and again stalls: every step rounds back to 1.
TEST(Repeat, SumThatStalls) {
  const RepeatRun run = RepeatOperation(1, u"1", u"1E-16", 100, kPoint);
  EXPECT_EQ(run.steps.back().result, 1.0);
  EXPECT_EQ(run.steps.back().direction, -1);
  EXPECT_NEAR(*run.steps.back().relative, -1E-14, 1E-16);
}

TEST(Repeat, LongRunsShowTheirEnds) {
  const RepeatRun run = RepeatOperation(1, u"0", u"0.1", 1000, kPoint);
  const std::vector<std::size_t> shown = ShownSteps(run);
  ASSERT_GE(shown.size(), 40u);
  EXPECT_EQ(shown[19], 19u);
  EXPECT_EQ(shown.back(), 999u);
  EXPECT_EQ(shown[shown.size() - 20], 980u);
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1], shown[i]);
}

TEST(Repeat, NearestDoubleRoundsTiesToEven) {
  Exact v;
  v.magnitude = BigUnsigned::Of((std::uint64_t{1} << 53) + 1);  // 1 + 2^-53 after the scale
  v.p2 = -53;
  EXPECT_EQ(*NearestDouble(v), 1.0);
  v.magnitude = BigUnsigned::Of((std::uint64_t{1} << 53) + 3);
  EXPECT_EQ(*NearestDouble(v), 1.0 + std::ldexp(1.0, -51));
  v.magnitude = BigUnsigned::Of(1);
  v.p2 = -1075;  // half the smallest subnormal ties to 0
  EXPECT_EQ(*NearestDouble(v), 0.0);
  v.p2 = 1024;
  EXPECT_FALSE(NearestDouble(v));
}

}  // namespace
}  // namespace tesmira
