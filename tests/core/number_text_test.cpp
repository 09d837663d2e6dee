/*
 * Checks the conversions between Extended values and number text in both directions, and the
 * scaling by powers of ten used with them. Doubles are widened before formatting, and parsed
 * values are compared either as Extended bits or after a store into a double. The plain routines
 * are also held against their OnUnit counterparts, bit for bit or text for text. The power-of-ten
 * tables are checked against integer arithmetic written out here, which shares no code with them.
 * One test loads other x87 control words and must put the usual one back for the tests after it.
 */
#include "number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "conversions.h"
#include "extended.h"
#include "test_support.h"
#include "x87.h"

namespace tesmira {
namespace {

using testing::kComma;
using testing::kPoint;
using testing::S;
using testing::U;

// Widening a double is exact, so the digits in the text are those of the double itself.
std::string FormatDouble(double d, const TFormatSettings& settings = kPoint) {
  return S(FormatNumber(Widen(d), settings));
}

// The session is declared before the store and so outlives it; its destructor runs once the result
// is computed.
double StoreToDouble(const Extended& x) {
  x87::Session fpu;
  return x87::Store(x);
}

// Two roundings lie behind the result: the parse into 64 significand bits, then the store into 53.
// Expected values must allow for both.
double ParseToDouble(const std::string& text, const TFormatSettings& settings = kPoint) {
  return StoreToDouble(ParseNumber(U(text), settings));
}

// ---- Formatting ----------------------------------------------------------------------------

struct FormatCase {
  double value;
  const char* text;
};

TEST(FormatNumber, WorkedExamples) {
  // At most 15 significant digits are kept and trailing zeros go: the square root of 2 rounds to
  // 1.41421356237310 and loses its last 0. 999999999999999.5 rounds up to 10^15, which needs 16
  // places and so turns scientific. At the small end 0.0001 is still positional and 0.00001 is
  // not. Negative zero and negative NaN lose their sign, while negative infinity keeps it.
  const FormatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {314.159, "314.159"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {std::sqrt(2.0), "1.4142135623731"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.5, "1E15"},
      {1e15, "1E15"},
      {9007199254740992.0, "9.00719925474099E15"},
      {-1e15, "-1E15"},
      {1.5e300, "1.5E300"},
      {0.0001, "0.0001"},
      {0.000123456, "0.000123456"},
      {0.00001, "1E-5"},
      {-0.00001, "-1E-5"},
      {9.98e-206, "9.98E-206"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NAN"},
      // d16 alone decides: %.15g would give 100000000000000.
      {100000000000000.5, "100000000000001"},
      // S comes from rounded Extended products; exact integer digits would end in ...091.
      {7.185390403250915e-65, "7.18539040325092E-65"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {0.001, "0.001"},
      {12.5, "12.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatDouble(c.value), c.text);
  }
}

TEST(FormatNumber, ExtendedValuesBeyondTheDoubles) {
  // The largest finite Extended, then the smallest subnormal; both are far outside the range of a
  // double.
  EXPECT_EQ(S(FormatNumber(Extended{0xFFFFFFFFFFFFFFFF, 0x7FFE}, kPoint)), "1.18973149535723E4932");
  EXPECT_EQ(S(FormatNumber(Extended{1, 0}, kPoint)), "3.64519953188247E-4951");
  // An unnormal is no number to the unit.
  EXPECT_EQ(S(FormatNumber(Extended{0x4000000000000000, 0x3FFF}, kPoint)), "NAN");
}

// The rounding of d16 carries into d8, across the two halves the digits are written in, and out
// of d1 when all fifteen are nines, raising the exponent; one below, it does not. The integers are
// S itself, d = 18. The text and the digit form are each the unit's.
TEST(FormatNumber, RoundingCarriesAcrossTheDigits) {
  // In 123456789999999500 the first 15 digits are 123456789999999 and the 16th is 5, so they
  // become 123456790000000 and print as 1.2345679E17. With ...499 the 16th digit is 4 and they
  // stay. The rows with a point repeat this for positional text, where -0.00999999999999999500
  // must shorten to -0.01.
  const struct {
    Extended value;
    const char* text;
  } cases[] = {
      {FromUnsigned(123456789999999500), "1.2345679E17"},
      {FromUnsigned(123456789999999499), "1.23456789999999E17"},
      {FromUnsigned(100000009999999500), "1.0000001E17"},
      {FromUnsigned(999999999999999500), "1E18"},
      {FromUnsigned(999999999999999499), "9.99999999999999E17"},
      {ParseNumber(u"12345678.99999999500", kPoint), "12345679"},
      {ParseNumber(u"-0.00999999999999999500", kPoint), "-0.01"},
      {ParseNumber(u"9999999.99999999500", kPoint), "10000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(S(FormatNumber(c.value, kPoint)), c.text);
    EXPECT_EQ(FormatNumber(c.value, kPoint), FormatNumberOnUnit(c.value, kPoint));
    // The digits and the exponent are also compared before layout, so a failure shows which of the
    // two is wrong.
    const DigitForm plain = Digits15(c.value), on_unit = Digits15OnUnit(c.value);
    EXPECT_EQ(plain.digits, on_unit.digits);
    EXPECT_EQ(plain.exponent, on_unit.exponent);
  }
}

TEST(FormatNumber, UsesTheSeparatorOfTheSettings) {
  EXPECT_EQ(FormatDouble(0.5, kComma), "0,5");
  // The separator must change in the scientific form as well as in the positional one.
  EXPECT_EQ(FormatDouble(1.5e-7, kComma), "1,5E-7");
  EXPECT_EQ(FormatDouble(-1234.25, kComma), "-1234,25");
}

TEST(FormatNumber, NeverLongerThan22ForDoubles) {
  EXPECT_EQ(FormatDouble(-1.2345678901234567e-300), "-1.23456789012346E-300");
  // Sign, 15 digits, separator, E, minus and three exponent digits: 1 + 15 + 1 + 1 + 1 + 3 = 22.
  EXPECT_EQ(FormatDouble(-1.2345678901234567e-300).size(), 22u);
}

// The buffer form writes what the string form returns, and the longest texts of any Extended,
// 15 digits at either end of the exponent range (the subnormals included) and behind the most
// zeros, fit its buffer.
TEST(FormatNumberTo, WritesTheStringFormsTextIntoTheBuffer) {
  // The longest text here has 23 characters, -3.36210314311209E-4932: an Extended can have a
  // four-digit negative exponent, one digit more than a double.
  const struct {
    Extended value;
    const char* text;
  } cases[] = {
      {Extended{0xFFFFFFFFFFFFFFFF, 0xFFFE}, "-1.18973149535723E4932"},
      {Extended{0x7FFFFFFFFFFFFFFF, 0x8000}, "-3.36210314311209E-4932"},
      {Extended{1, 0x8000}, "-3.64519953188247E-4951"},
      {Widen(-0.000123456789012345), "-0.000123456789012345"},
      {Widen(-123456789012345.0), "-123456789012345"},
      {Extended{0xC000000000000000, 0x7FFF}, "NAN"},
      {Widen(-std::numeric_limits<double>::infinity()), "-INF"},
      {Widen(-0.0), "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char16_t buffer[kNumberTextCapacity];
    const std::u16string_view text = FormatNumberTo(c.value, kPoint, buffer);
    // The view must start at the caller's buffer, so the text lives only as long as the buffer
    // does and is lost when the buffer is written again.
    EXPECT_EQ(text.data(), buffer);
    EXPECT_EQ(S(std::u16string(text)), c.text);
    EXPECT_EQ(std::u16string(text), FormatNumber(c.value, kPoint));
  }
}

TEST(LayoutNumber, FixedAndScientificBoundaries) {
  // The digits stand behind the point, so {"1", 15} is 10^14. These rows fix the edges of the
  // positional form: exponents from -3 to 15 are written out, while -4 and 16 turn scientific. The
  // exponent printed after E is one less than the one in the form.
  const struct {
    DigitForm form;
    const char* text;
  } cases[] = {
      {{false, "1", 15}, "100000000000000"},
      {{false, "1", 16}, "1E15"},
      {{false, "123", 1}, "1.23"},
      {{false, "1", -3}, "0.0001"},
      {{false, "1", -4}, "1E-5"},
      {{true, "25", 0}, "-0.25"},
      {{false, "15", 301}, "1.5E300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(S(LayoutNumber(c.form, u'.')), c.text);
  }
}

// ---- Parsing: the grammar ------------------------------------------------------------------

TEST(ParseNumber, AcceptedTexts) {
  // Spaces around the number are skipped, a lone separator counts as zero, and an exponent letter
  // without digits after it adds nothing. Leading zeros in the exponent do not count towards its
  // size. 1E-400 is still a nonzero Extended and becomes 0 only at the store into a double.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"1", 1},        {"  12.5  ", 12.5},
      {"+3", 3},       {"00.50", 0.5},
      {"5.", 5},       {".5", 0.5},
      {".", 0},        {".E5", 0},
      {"5E", 5},       {"5e+", 5},
      {"5E-", 5},      {"1e3", 1000},
      {"1E-3", 0.001}, {"1E00000000005", 1e5},
      {"0E4999", 0},   {"1E-400", 0},
      {"-2.5", -2.5},  {"1.7976931348623158E308", std::numeric_limits<double>::max()},
      {"0.1", 0.1},    {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing doubles with == takes -0 for 0, so the sign of zero has a test of its own below.
    EXPECT_EQ(ParseToDouble(c.text), c.value);
  }
}

TEST(ParseNumber, MinusOfZeroIsNegativeZero) {
  const Extended v = ParseNumber(u"-.", kPoint);
  EXPECT_TRUE(v.IsZero());
  EXPECT_TRUE(v.Negative());
  // The sign is in the parsed value but not in the formatted text, so the check cannot go through
  // the text alone.
  EXPECT_EQ(FormatNumber(v, kPoint), u"0");
}

TEST(ParseNumber, RejectedTexts) {
  // Some rows break the grammar and others leave the range: the largest Extended is about
  // 1.19E4932, so 1.2E4932 fails although it is well formed. Only plain spaces are skipped, not
  // tabs or no-break spaces. INF and NAN, which the formatter writes, are not read back.
  const char* cases[] = {
      "",        "   ",     "+",      "-",      "E5",     "1,5",      "1 000",  "- 5",
      "+-5",     "1E 3",    "1.2.3",  "1e5.5",  "0x10",   "INF",      "NAN",    "\t1",
      "1\t",     "1D5",     "1E5000", "1E9999", "1E4933", "1.2E4932", "1E4999", "1E+5000",
      "\u00A01", "1\u00A0", "١",      "1..",    "e",      "1E--5",    "++1",    ".5.",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW_KIND_MSG(ParseNumber(U(text), kPoint), EConvertError,
                          std::string("'") + text + "' is not a valid floating point value");
  }
}

TEST(ParseNumber, MessageQuotesTheWholeTextUnchanged) {
  // The spaces skipped by the parse still appear in the message.
  EXPECT_THROW_KIND_MSG(ParseNumber(u" 12x ", kPoint), EConvertError,
                        "' 12x ' is not a valid floating point value");
  EXPECT_THROW_KIND_MSG(ParseNumber(u"", kPoint), EConvertError,
                        "'' is not a valid floating point value");
}

TEST(ParseNumber, SeparatorFollowsTheSettings) {
  EXPECT_EQ(ParseToDouble("1,5", kComma), 1.5);
  EXPECT_EQ(ParseToDouble(",25", kComma), 0.25);
  EXPECT_THROW_KIND_MSG(ParseNumber(u"1.5", kComma), EConvertError,
                        "'1.5' is not a valid floating point value");
}

TEST(ParseNumber, HugeDigitStringsLeaveTheRange) {
  // Too many digits overflow M itself, whatever the exponent says.
  std::string digits(5000, '9');
  // The value itself would be just under 10, well within range, and is rejected all the same.
  EXPECT_THROW(ParseNumber(U(digits + "E-4999"), kPoint), EConvertError);
  // A long fraction of zeros with a one at its end underflows to zero.
  std::string tiny = "0." + std::string(6000, '0') + "1";
  // 10^-6001 is below the smallest subnormal. Unlike overflow, this raises no error and gives
  // zero.
  EXPECT_TRUE(ParseNumber(U(tiny), kPoint).IsZero());
}

// The digits are read up to eight at a time, so a run of every length must end right at each
// kind of character after it: the end of the text, a space, the separator, the exponent letter,
// and the characters either side of "0" to "9" or that only look like digits.
TEST(ParseNumber, DigitRunsOfEveryLengthEndWhereTheyShould) {
  // "/" and ":" are the neighbours of "0" and "9" in the character table. U+0135 and U+3035 have
  // the low byte of "5", so a test of the low byte alone would take them for digits. "x1234567"
  // puts a bad character in front of seven good ones, together eight characters.
  const struct {
    std::u16string after;
    bool valid;
  } endings[] = {{u"", true},        {u" ", true},       {u"E3", true},       {u".5", true},
                 {u"/", false},      {u":", false},      {u"\u0660", false},  {u"\uFF15", false},
                 {u"\u0135", false}, {u"\u3035", false}, {u"x1234567", false}};
  // 26 digits cover three groups of eight and a rest, and go past the 19 digits that are exact in
  // an Extended.
  for (int length = 1; length <= 26; ++length) {
    // The prefixes shift where the run starts, and put leading zeros or the separator before it.
    for (const char* first : {"", "0", "0.", "000.000", "12."}) {
      // Digits whose order matters, so that a lane read twice or left out changes the value.
      std::u16string run = U(first);
      // Gives 4, 2, 9, 7 and so on. The pattern repeats after nine digits, not eight, so
      // consecutive groups of eight differ.
      for (int i = 0; i < length; ++i) run += static_cast<char16_t>(u'1' + (i * 7 + 3) % 9);
      for (const auto& ending : endings) {
        // A second separator would make the text invalid, against what the row says.
        if (ending.after == u".5" && run.find(u'.') != std::u16string::npos) continue;
        const std::u16string text = run + ending.after;
        SCOPED_TRACE(S(text));
        if (!ending.valid) {
          EXPECT_THROW(ParseNumber(text, kPoint), EConvertError);
          continue;
        }
        EXPECT_EQ(ToHex(ParseNumber(text, kPoint)), ToHex(ParseNumberOnUnit(text, kPoint)));
      }
    }
  }
  // Up to 19 digits the value is M exactly.
  EXPECT_EQ(ToHex(ParseNumber(u"1234567890123456789", kPoint)),
            ToHex(FromUnsigned(1234567890123456789ULL)));
  // The two fraction digits cancel the E2, so no power of ten is left to round the value.
  EXPECT_EQ(ToHex(ParseNumber(u"00000000001234567.89E2", kPoint)), ToHex(FromUnsigned(123456789)));
}

// ---- Parsing: exact values -----------------------------------------------------------------

TEST(ParseNumber, ExtendedBitsOfKnownTexts) {
  const struct {
    const char* text;
    const char* extended;
    // Null where the value is too large for a double.
    const char* stored;
  } cases[] = {
      {"1", "3FFF8000000000000000", "3FF0000000000000"},
      {"0.1", "3FFBCCCCCCCCCCCCCCCD", "3FB999999999999A"},
      {"0.3", "3FFD999999999999999A", "3FD3333333333333"},
      {"-2.5", "C000A000000000000000", "C004000000000000"},
      // 19 digits are exact in Extended; the store then rounds to 2^63.
      {"9223372036854775807", "403DFFFFFFFFFFFFFFFE", "43E0000000000000"},
      // Three rounded products: 10^4 x 10^320 x 10^4608.
      {"1E4932", "7FFED72CB2A95C7EF6CD", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Extended v = ParseNumber(U(c.text), kPoint);
    // The full bit pattern is compared, since two neighbouring Extended values can store into the
    // same double.
    EXPECT_EQ(ToHex(v), c.extended);
    if (c.stored != nullptr) {
      EXPECT_EQ(DoubleToHex(StoreToDouble(v)), c.stored);
    }
  }
}

TEST(ParseNumber, FormattedTextParsesToItsFifteenDigitValue) {
  const double sum = 0.1 + 0.2;
  const std::u16string shown = FormatNumber(Widen(sum), kPoint);
  EXPECT_EQ(shown, u"0.3");
  // The text keeps 15 digits, so it reads back as the double nearest 0.3, one below the sum.
  EXPECT_NE(StoreToDouble(ParseNumber(shown, kPoint)), sum);
}

TEST(ParseNumber, LeavesTheControlWordAndFlagsAsTheyWere) {
  // Both words mask the six exceptions; they differ in other bits, so a parse that merely loaded a
  // fixed word at its end would fail on one of them.
  for (std::uint16_t cw : {std::uint16_t{0x037F}, std::uint16_t{0x133F}}) {
    SCOPED_TRACE(cw);
    x87::SetControlWord(cw);
    ParseNumber(u"1E4000", kPoint);
    // The words must also be restored when the parse leaves by an exception.
    EXPECT_THROW(ParseNumber(u"1E4999", kPoint), EConvertError);
    // The reserved bit reads back as set even when the word loaded had it clear.
    EXPECT_EQ(x87::ControlWord(), cw | x87::kReservedOne);
    // The low six bits are the exception flags, and scaling to 1E4000 is inexact, so a flag left
    // behind would show here.
    EXPECT_EQ(x87::StatusWord() & 0x3F, 0);
  }
  // The loop ends with the other word loaded, which later tests on this thread would inherit.
  x87::SetControlWord(0x037F);
}

// ---- The power-of-ten tables ---------------------------------------------------------------

// 10^n rounded to the nearest Extended, from exact integer arithmetic.
Extended ExactPowerOfTen(int n) {
  // The number is kept in 32-bit limbs, lowest first.
  std::vector<std::uint32_t> big{1};
  for (int i = 0; i < n; ++i) {
    std::uint64_t carry = 0;
    for (auto& limb : big) {
      const std::uint64_t v = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    // A limb is added only for a nonzero carry, so the top limb is never zero; the bit count below
    // relies on that.
    if (carry != 0) big.push_back(static_cast<std::uint32_t>(carry));
  }
  const auto bit = [&](long k) -> int {
    // Positions below zero read as 0, which fills up the significand of powers shorter than 64
    // bits.
    return k < 0 ? 0 : (big[static_cast<std::size_t>(k / 32)] >> (k % 32)) & 1;
  };
  // For n = 3 the number is 1000, with 32 - 22 = 10 bits, so the exponent is 9 and the significand
  // FA00000000000000.
  const long bits = static_cast<long>(big.size()) * 32 - std::countl_zero(big.back());
  std::uint64_t significand = 0;
  for (long k = bits - 1; k >= bits - 64; --k) significand = significand << 1 | bit(k);
  int exponent = static_cast<int>(bits - 1);
  const long rest = bits - 64;  // bits below the significand
  // The first bit dropped is worth half a unit in the last place; without it the value rounds
  // down.
  if (rest > 0 && bit(rest - 1)) {
    bool sticky = false;
    for (long k = rest - 2; k >= 0 && !sticky; --k) sticky = bit(k);
    // Above half goes up; exactly half goes up only from an odd significand, which is rounding to
    // even.
    if (sticky || (significand & 1)) {
      // A significand of all ones wraps to 0, meaning 2^64, so it becomes 2^63 with the exponent
      // one higher.
      if (++significand == 0) {
        significand = 0x8000000000000000ULL;
        ++exponent;
      }
    }
  }
  return Extended::FromFields(false, static_cast<std::uint16_t>(exponent + Extended::kBias),
                              significand);
}

TEST(ScaleByPowerOfTen, TableEntriesAreCorrectlyRounded) {
  // Powers split as i + 32j + 512k, as 4932 = 4 + 320 + 4608. The ones listed have a single
  // nonzero part, so scaling 1 by them gives a table entry without the rounding of a further
  // product.
  std::vector<int> powers;
  for (int i = 0; i < 32; ++i) powers.push_back(i);
  for (int j = 1; j < 16; ++j) powers.push_back(32 * j);
  for (int k = 1; k < 10; ++k) powers.push_back(512 * k);
  const Extended one = Widen(1.0);
  for (int n : powers) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ToHex(ScaleByPowerOfTen(one, n)), ToHex(ExactPowerOfTen(n)));
  }
}

TEST(ScaleByPowerOfTen, Limits) {
  const Extended three = Widen(3.0);
  EXPECT_EQ(ScaleByPowerOfTen(three, 0), three);
  // 5120 = 512 · 10 is the first power past the largest split, 31 + 480 + 4608 = 5119.
  EXPECT_TRUE(ScaleByPowerOfTen(three, 5120).IsInfinity());
  EXPECT_TRUE(ScaleByPowerOfTen(three, -5120).IsZero());
  // The negation of this value does not fit in 32 bits, so it is a case apart from -5120.
  EXPECT_TRUE(ScaleByPowerOfTen(three, std::numeric_limits<std::int32_t>::min()).IsZero());
  EXPECT_EQ(StoreToDouble(ScaleByPowerOfTen(three, 3)), 3000.0);
  EXPECT_EQ(StoreToDouble(ScaleByPowerOfTen(Widen(3000.0), -3)), 3.0);
}

}  // namespace
}  // namespace tesmira
