#include "x87.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "extended.h"

namespace tesmira {
namespace {

const Extended kOne{0x8000000000000000, 0x3FFF};

// The settings a session computes under, whatever the caller's word: every exception masked,
// 64-bit significand, the rounding asked for. Infinity control has no effect and may differ.
std::uint16_t Effective(std::uint16_t cw) {
  return cw & 0x0F3F;
}

TEST(X87, SessionMasksAndRestores) {
  // Linux's default, the working word, and a caller with double precision and traps unmasked.
  for (std::uint16_t caller :
       {std::uint16_t{0x037F}, std::uint16_t{0x133F}, std::uint16_t{0x0272}}) {
    SCOPED_TRACE(caller);
    x87::SetControlWord(caller);
    {
      x87::Session fpu;
      EXPECT_EQ(Effective(x87::ControlWord()), 0x033F);
      x87::Divide(kOne, Extended{});
      const x87::Flags f = fpu.TakeFlags();
      EXPECT_TRUE(f.zero_divide);
      EXPECT_FALSE(fpu.TakeFlags().zero_divide);  // taken once
      fpu.SetRounding(x87::Rounding::TowardZero);
      EXPECT_EQ(Effective(x87::ControlWord()), 0x0F3F);
      x87::Divide(kOne, Extended{});  // left pending on purpose
    }
    EXPECT_EQ(x87::ControlWord(), caller | x87::kReservedOne);
    EXPECT_EQ(x87::StatusWord() & 0x7F, 0);
  }
  x87::SetControlWord(0x037F);
}

TEST(X87, BenignFlagsAccumulateUnlessEachStepIsReported) {
  const Extended three = x87::Load(3.0);
  for (bool each_step : {false, true}) {
    SCOPED_TRACE(each_step);
    x87::Session fpu;
    if (each_step) fpu.ReportEachStep();
    x87::Divide(kOne, three);  // inexact
    EXPECT_TRUE(fpu.TakeFlags().precision);
    x87::Add(kOne, kOne);  // exact
    EXPECT_EQ(fpu.TakeFlags().precision, !each_step);
    x87::Divide(kOne, Extended{});
    EXPECT_TRUE(fpu.TakeFlags().zero_divide);
    EXPECT_FALSE(fpu.TakeFlags().zero_divide);  // a fault is always cleared
  }
  EXPECT_EQ(x87::StatusWord() & 0x7F, 0);
}

TEST(X87, StandardSettingsValue) {
  EXPECT_EQ(x87::kStandardControl, 0x1332);
  EXPECT_EQ(x87::kWorkingControl, 0x133F);
}

TEST(X87, ExtendedSumIsRoundedOnceToDouble) {
  // 1 + (2^-53 + 2^-105) rounds to 1 through Extended; in SSE double it would give 1 + 2^-52.
  x87::Session fpu;
  const double small = 0x1p-53 + 0x1p-105;
  const double through_extended = x87::Store(x87::Add(x87::Load(1.0), x87::Load(small)));
  EXPECT_EQ(through_extended, 1.0);
}

TEST(X87, ExactPowersOfTwoAndTheIntegerBit) {
  x87::Session fpu;
  EXPECT_EQ(ToHex(x87::Load(1.0)), "3FFF8000000000000000");
  EXPECT_EQ(ToHex(x87::Load(0x1p-1074)), ToHex(Widen(0x1p-1074)));
  EXPECT_EQ(ToHex(x87::Load(0x1p1023)), "43FE8000000000000000");
  EXPECT_EQ(ToHex(x87::LoadInteger(INT64_MIN)), "C03E8000000000000000");
  EXPECT_EQ(x87::StoreInteger(x87::Load(-0x1p63)), INT64_MIN);
  EXPECT_FALSE(fpu.TakeFlags().invalid);
  x87::StoreInteger(x87::Load(0x1p63));
  EXPECT_TRUE(fpu.TakeFlags().invalid);
}

TEST(Extended, WidenMatchesTheUnitsLoad) {
  const double values[] = {0.0,       -0.0,        1.0,       -2.5,
                           0x1p-1022, 0x1.8p-1070, 0x1p-1074, 1.7976931348623157e308,
                           0.1,       3.0e-320};
  x87::Session fpu;
  for (double d : values) {
    SCOPED_TRACE(d);
    EXPECT_EQ(ToHex(Widen(d)), ToHex(x87::Load(d)));
  }
}

TEST(Extended, BinaryExponentOfNormalsAndDenormals) {
  EXPECT_EQ(kOne.BinaryExponent(), 0);
  EXPECT_EQ(Widen(0x1p-1074).BinaryExponent(), -1074);
  EXPECT_EQ(Widen(3.0).BinaryExponent(), 1);
  // The smallest Extended denormal is 2^-16445.
  EXPECT_EQ((Extended{1, 0}).BinaryExponent(), -16445);
}

TEST(Extended, HexRoundTrips) {
  Extended x;
  ASSERT_TRUE(ExtendedFromHex("3FFBCCCCCCCCCCCCCCCD", x));
  EXPECT_EQ(ToHex(x), "3FFBCCCCCCCCCCCCCCCD");
  EXPECT_FALSE(ExtendedFromHex("3FFB", x));
  EXPECT_FALSE(ExtendedFromHex("3FFBCCCCCCCCCCCCCCCG", x));
  double d;
  ASSERT_TRUE(DoubleFromHex("3FB999999999999A", d));
  EXPECT_EQ(d, 0.1);
  EXPECT_EQ(DoubleToHex(-0.0), "8000000000000000");
}

}  // namespace
}  // namespace tesmira
