/*
 * Checks big unsigned integers, the exact numbers built on them and their decimal text against
 * digit strings worked out by hand. Values enter through Of, FromDecimal, ExactFromDigits or a
 * widened double, go through exact sums, differences and products, and mostly come back as decimal
 * text, so a lost carry shows up as a wrong digit. The later tests start from digit forms and
 * check where the text turns scientific, where digits are cut and how rounding carries.
 */
#include "exact.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "extended.h"

namespace tesmira {
namespace {

// Works from the leading digit, multiplying by ten and adding the next: "105" goes 1, 10, 105. The
// characters are not checked, so pass digits only.
BigUnsigned FromDecimal(const std::string& digits) {
  BigUnsigned b;
  for (const char c : digits) b.MultiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
  return b;
}

// ---- Big integers: carries across words, which is where such code goes wrong --------------

TEST(BigUnsigned, CarriesAcrossWords) {
  const std::uint64_t max = ~std::uint64_t{0};
  BigUnsigned a = BigUnsigned::Of(max);
  // The result is two zero words under one of all ones, so the carry has to create the third word.
  a.MultiplyAdd(0xFFFFFFFFu, 0xFFFFFFFFu);  // (2^64 - 1)(2^32 - 1) + 2^32 - 1 = 2^96 - 2^64
  EXPECT_EQ(a.ToDecimal(), "79228162495817593519834398720");

  BigUnsigned shifted = BigUnsigned::Of(1);
  // 100 = 3 · 32 + 4: three words and four bits.
  shifted.ShiftLeft(100);  // whole words and a rest
  EXPECT_EQ(shifted.ToDecimal(), "1267650600228229401496703205376");
  BigUnsigned three = BigUnsigned::Of(3);
  // With no bits left over, a carry computed as word >> (32 - 0) would be undefined in C++, so
  // this case stands apart from the one above.
  three.ShiftLeft(96);  // whole words only
  EXPECT_EQ(three.ToDecimal(), "237684487542793012780631851008");

  BigUnsigned five = BigUnsigned::Of(1);
  // 5^13 fits in 32 bits and 5^14 does not, so 27 takes at least three one-word factors, such as
  // 13 + 13 + 1.
  five.MultiplyByPowerOfFive(27);  // more than the 13 a word holds
  EXPECT_EQ(five.ToDecimal(), "7450580596923828125");

  EXPECT_EQ(ExactProduct(BigUnsigned::Of(max), BigUnsigned::Of(max)).ToDecimal(),
            "340282366920938463426481119284349108225");
  // The carry leaves both full words and makes a third: 2^64.
  EXPECT_EQ(ExactSum(BigUnsigned::Of(max), BigUnsigned::Of(1)).ToDecimal(), "18446744073709551616");
  // The borrow runs through every word, and the leading zero words go.
  const BigUnsigned difference = ExactDifference(shifted, BigUnsigned::Of(1));
  EXPECT_EQ(difference.ToDecimal(), "1267650600228229401496703205375");
  // 2^100 - 1 has 100 bits: three full words and four bits in the fourth.
  EXPECT_EQ(difference.words.size(), 4u);
  EXPECT_TRUE(ExactDifference(a, a).IsZero());

  BigUnsigned q = FromDecimal("1000000000000000000000000000000");
  // Returns the remainder and leaves the quotient in q: 10^30 = 7 · 142857142857142857142857142857
  // + 1.
  EXPECT_EQ(q.DivideBySmall(7), 1u);
  EXPECT_EQ(q.ToDecimal(), "142857142857142857142857142857");
  EXPECT_EQ(BigUnsigned{}.ToDecimal(), "0");
  // ToDecimal pads the inner nine-digit chunks with zeros.
  EXPECT_EQ(FromDecimal("1000000000000000001").ToDecimal(), "1000000000000000001");
}

TEST(BigUnsigned, ComparesByLengthThenFromTheTop) {
  // 2^32 has a low word of 0, smaller than 1, but its second word makes it the larger number.
  EXPECT_EQ(Compare(BigUnsigned::Of(1), BigUnsigned::Of(1ULL << 32)), -1);
  // The low words, 2 against 1, point the other way; the top words, 1 against 2, must decide.
  EXPECT_EQ(Compare(BigUnsigned::Of(0x100000002ULL), BigUnsigned::Of(0x200000001ULL)), -1);
  EXPECT_EQ(Compare(BigUnsigned::Of(7), BigUnsigned::Of(7)), 0);
  EXPECT_EQ(Compare(BigUnsigned::Of(8), BigUnsigned{}), 1);
}

// ---- Exact numbers ---------------------------------------------------------------------------

TEST(Exact, SumsAndProductsOfBinaryAndDecimalValues) {
  const Exact tenth = ExactFromDigits(false, "1", -1);
  // Holds the binary value of the double, while tenth is 1 · 10^-1 with no rounding at all.
  const Exact double_tenth = ExactOf(Widen(0.1));
  // The double nearest 0.1 lies above it by exactly this much.
  EXPECT_EQ(DecimalText(ExactDifference(tenth, double_tenth)),
            "-0.0000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(Compare(tenth, double_tenth), -1);
  EXPECT_EQ(Compare(double_tenth, tenth), 1);
  // A sum that cancels must equal the default Exact, which is zero.
  EXPECT_EQ(Compare(ExactSum(tenth, Negate(tenth)), Exact{}), 0);
  EXPECT_EQ(Sign(Negate(tenth)), -1);
  EXPECT_EQ(Sign(Magnitude(Negate(tenth))), 1);
  EXPECT_EQ(Sign(Exact{}), 0);
  // Operands of opposite signs, the negative one larger.
  EXPECT_EQ(DecimalText(ExactSum(ExactFromDigits(false, "25", -1), ExactFromDigits(true, "4", 0))),
            "-1.5");
  // One factor has a power of two and the other a power of ten: -0.5 · 300.
  EXPECT_EQ(DecimalText(ExactProduct(ExactOf(Widen(-0.5)), ExactFromDigits(false, "3", 2))),
            "-150");
  EXPECT_EQ(Compare(ExactPowerOfTen(-3), ExactFromDigits(false, "1", -3)), 0);
  EXPECT_EQ(DecimalText(ExactPowerOfTen(22)), "10000000000000000000000");
  // More than nine digits go in by chunks.
  EXPECT_EQ(DecimalText(ExactFromDigits(false, "12345678901234567890", -10)),
            "1234567890.123456789");
}

TEST(DecimalText, PositionalWhileItFitsElseScientific) {
  struct Case {
    // The digits stand behind the point, so {"15", 1} is 0.15 · 10^1 = 1.5, and the exponent
    // printed in scientific form is one less.
    DigitForm digits;
    std::int64_t limit;
    std::size_t shown;
    const char* text;
  };
  // A limit of 0 forces the scientific form; with a limit of 4, 1234 still fits and 12340 does
  // not. The dots appear only when digits are left out: with 3 shown, "123456" gets them and "123"
  // does not. Empty digits mean zero, which keeps its sign.
  const Case cases[] = {
      {{false, "15", 1}, 60, 40, "1.5"},      {{false, "15", 4}, 60, 40, "1500"},
      {{false, "15", -1}, 60, 40, "0.015"},   {{true, "15", 21}, 0, 40, "-1.5E20"},
      {{false, "1", -6}, 0, 40, "1E-7"},      {{false, "123456", 6}, 0, 3, "1.23...E5"},
      {{false, "123", 6}, 0, 3, "1.23E5"},    {{false, "1234", 4}, 4, 40, "1234"},
      {{false, "1234", 5}, 4, 40, "1.234E4"}, {{false, "", 0}, 60, 40, "0"},
      {{true, "", 0}, 60, 40, "-0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecimalText(c.digits, c.limit, c.shown), c.text)
        << c.digits.digits << " E" << c.digits.exponent;
}

TEST(ExactDecimal, AllDigitsUpToSixtyElseFortyAndTheExponent) {
  struct Case {
    Extended x;
    const char* text;
  };
  // The double nearest 0.1 ends after 55 decimals and is shown whole. The Extended nearest 0.1
  // needs 67, so its text stops after 40 digits and takes an exponent.
  const Case cases[] = {
      {Widen(1.0), "1"},
      {Widen(-2.5), "-2.5"},
      {Widen(0.0), "0"},
      {Widen(-0.0), "-0"},
      {Widen(0.1), "0.1000000000000000055511151231257827021181583404541015625"},
      {Extended{0xCCCCCCCCCCCCCCCD, 0x3FFB}, "1.000000000000000000013552527156068805425...E-1"},
      {Widen(1e22), "10000000000000000000000"},
      {Widen(9223372036854775808.0), "9223372036854775808"},
      {Widen(std::bit_cast<double>(std::uint64_t{1})),
       "4.940656458412465441765687928682213723650...E-324"},
      {Widen(std::bit_cast<double>(std::uint64_t{0x7FEFFFFFFFFFFFFF})),
       "1.797693134862315708145274237317043567980...E308"},
      {Widen(0.3), "0.299999999999999988897769753748434595763683319091796875"},
      {Widen(0.5e-5), "5.000000000000000409015269570156547729311...E-6"},
      {Widen(0.0009765625), "0.0009765625"},
      {Extended{1, 0}, "3.645199531882474602528405933619419816399...E-4951"},
      {Extended{0x8000000000000000, 0x7FFF}, "INF"},
      {Extended{0x8000000000000000, 0xFFFF}, "-INF"},
      {Extended{0xC000000000000000, 0x7FFF}, "NAN"},
      {Extended{0x4000000000000000, 0x3FFF}, "NAN"},  // an unnormal
  };
  for (const auto& c : cases) EXPECT_EQ(ExactDecimal(c.x), c.text) << ToHex(c.x);
}

TEST(RoundToSignificant, HalfUpWithTheCarryAndNoTrailingZeros) {
  // The first row rounds up on its seventh digit, 7, and the second stays on its 4. In the third,
  // 999999|5 becomes 1000000, which is left as "1" with the exponent raised from -3 to -2. The
  // last has fewer than six digits, so nothing is cut and the result is false.
  struct Case {
    DigitForm in;
    std::size_t n;
    DigitForm out;
    bool cut;
  } const cases[] = {
      {{false, "1234567", 1}, 6, {false, "123457", 1}, true},
      {{false, "1234564", 1}, 6, {false, "123456", 1}, true},
      {{true, "9999995", -3}, 6, {true, "1", -2}, true},  // carried out of the first digit
      {{false, "1299999", 0}, 6, {false, "13", 0}, true},
      {{false, "123", 4}, 6, {false, "123", 4}, false},
  };
  for (const Case& c : cases) {
    // RoundToSignificant changes its argument in place, so it works on a copy of the row.
    DigitForm d = c.in;
    EXPECT_EQ(RoundToSignificant(d, c.n), c.cut) << c.in.digits;
    EXPECT_EQ(d.negative, c.out.negative);
    EXPECT_EQ(d.digits, c.out.digits) << c.in.digits;
    EXPECT_EQ(d.exponent, c.out.exponent) << c.in.digits;
  }
}

}  // namespace
}  // namespace tesmira
