// The anatomy in words: each line states what core/anatomy found, for the doubles whose reading
// is easy to get wrong, and a computation's numbers are those its steps recorded.
#include "anatomy_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "errors.h"
#include "extended.h"
#include "operations.h"
#include "test_support.h"

namespace tesmira {
namespace {

using testing::kComma;
using testing::kPoint;

// Compares whole lines, so an expected line must carry its leading spaces and all its digits; a
// fragment does not match. Position and repeats are ignored, and the tests that care about order
// check it themselves.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Used for failure messages only: the complete output shows which line came out instead of the
// expected one.
std::string All(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Each case pins only the lines that its double makes interesting, and the other lines go
// unchecked. The cases sit at the edges: a power of two, both zeros, the smallest subnormal with
// either sign, the largest finite double and an infinity.
TEST(AnatomyText, StatesTheBitsValueAndNeighboursOfEachKindOfDouble) {
  // The top exponent is 1023 and the fraction has 52 bits, so the ulp here is 2^(1023 - 52) =
  // 2^971.
  const double max = std::numeric_limits<double>::max();
  // This is 2^-1074: the exponent field is 0 and only the last fraction bit is set. The value line
  // therefore shows 51 zeros and a 1 after the point, scaled by 2^-1022, since 2^-52 x 2^-1022 =
  // 2^-1074.
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double d;
    std::vector<std::string> lines;  // each must be among the lines
  } const cases[] = {
      {1.0,
       {"x: double 3FF0000000000000 (normal)", "  sign bit 0: plus",
        "  exponent bits 01111111111 = 1023: the exponent 1023 - 1023 = 0", "  value: 1 x 2^0",
        // A power of two: the gap below is half the gap above.
        "  the double below: 0.99999999999999988897769753748434595763683319091796875 "
        "(3FEFFFFFFFFFFFFF), 2^-53 = about 1.11022E-16 lower",
        "  the double above: 1.0000000000000002220446049250313080847263336181640625 "
        "(3FF0000000000001), 2^-52 = about 2.22045E-16 higher",
        "  ulp at this value: 2^-52 = about 2.22045E-16"}},
      {0.0,
       {"x: double 0000000000000000 (zero)", "  value: 0",
        "  exponent bits 00000000000: zero or a subnormal, the exponent -1022",
        "  the double below: -4.940656458412465441765687928682213723650...E-324 "
        "(8000000000000001), 2^-1074 = about 4.94066E-324 lower"}},
      {-0.0, {"x: double 8000000000000000 (negative zero)", "  sign bit 1: minus", "  value: -0"}},
      // A negative value has its sign in the binary value too.
      {-2.5,
       {"x: double C004000000000000 (normal)", "  sign bit 1: minus", "  value: -1.01 x 2^1"}},
      {-tiny,
       {"x: double 8000000000000001 (subnormal)",
        "  value: -0.0000000000000000000000000000000000000000000000000001 x 2^-1022"}},
      {tiny,
       {"x: double 0000000000000001 (subnormal)",
        "  value: 0.0000000000000000000000000000000000000000000000000001 x 2^-1022",
        "  the double below: 0 (0000000000000000), 2^-1074 = about 4.94066E-324 lower"}},
      {max,
       {"x: double 7FEFFFFFFFFFFFFF (normal)",
        "  the double above: INF (7FF0000000000000), beyond the finite doubles",
        "  ulp at this value: 2^971 = about 1.99584E292"}},
      {-std::numeric_limits<double>::infinity(),
       {"x: double FFF0000000000000 (infinity)", "  sign bit 1: minus",
        "  exponent bits 11111111111: all ones, an infinity or a NaN, no exponent",
        "  value: -INF"}},
  };
  for (const Case& c : cases) {
    // The first argument is the label that opens the first line, as in "x: double ...".
    const std::vector<std::string> lines = DoubleAnatomyLines("x", AnatomyOf(c.d));
    SCOPED_TRACE(All(lines));
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(lines, line)) << line;
  }
}

// The bits line and the neighbours' bits are the stored bits and nextafter's, for doubles of
// every binade.
TEST(AnatomyText, BitsAndNeighboursAreTheDoublesOwn) {
  // A fixed start makes every run test the same 200 bit patterns, so a failure can be repeated.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 200; ++i) {
    // A linear congruential step modulo 2^64. It relies on unsigned arithmetic wrapping, which the
    // language defines.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Taking the raw bits as a double spreads the samples over signs and exponents, where evenly
    // spaced reals would crowd into the largest binades.
    const double d = std::bit_cast<double>(state);
    // NaNs and infinities have no finite neighbours to compare. The largest magnitude is left out
    // as well, because one of its neighbours is an infinity and that line is worded differently;
    // the test above has that case.
    if (!std::isfinite(d) || std::fabs(d) == std::numeric_limits<double>::max()) continue;
    const std::vector<std::string> lines = DoubleAnatomyLines("x", AnatomyOf(d));
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    std::string fraction;
    // Goes from the top fraction bit, 51, down to 0. A space follows bits 48, 44 and so on to 4,
    // but not bit 0, which gives 13 groups of four with no trailing space, as the expected line
    // needs.
    for (int b = 51; b >= 0; --b) {
      fraction += ((bits >> b) & 1) ? '1' : '0';
      if (b % 4 == 0 && b > 0) fraction += ' ';
    }
    EXPECT_TRUE(Has(lines, "  significand bits after the point (52): " + fraction)) << All(lines);
    // Below and above go by value, not by magnitude: for a negative double the one below is
    // farther from zero.
    const std::string below = "(" + DoubleToHex(std::nextafter(d, -INFINITY)) + ")";
    const std::string above = "(" + DoubleToHex(std::nextafter(d, INFINITY)) + ")";
    // The neighbours are looked for at fixed positions, 6 and 7, so a line added or removed before
    // them in the output must be followed here. Only the bits in parentheses are sought, since the
    // rest of the line holds the decimal value and the distance.
    EXPECT_NE(lines[6].find(below), std::string::npos) << lines[6];
    EXPECT_NE(lines[7].find(above), std::string::npos) << lines[7];
  }
}

// The 80-bit sum ends in 9C00. A double keeps the top 53 of the 64 significand bits, and the 11
// dropped bits are 400 hex, exactly half of 800. The store is thus a tie, and the last kept bit is
// 1, so it goes up to the even neighbour ending in 334.
TEST(AnatomyText, TheComputationsNumbersInTheFieldsSeparator) {
  Trace trace;
  TraceOperation(1, u"0,1", u"0,2", kComma, trace);
  // The lines are built from the recorded steps alone. The separator is passed separately because
  // the steps are the only other input.
  const std::vector<std::string> lines = ComputationAnatomyLines(trace.steps(), u',');
  SCOPED_TRACE(All(lines));
  for (const char* line :
       {"Operand x, stored from the text \"0,1\": double 3FB999999999999A (normal)",
        "  distance from the text's exact value: +0,4 ulp",
        "Operand y, stored from the text \"0,2\": double 3FC999999999999A (normal)",
        "The 80-bit result before the store: 80-bit value 3FFD9999999999999C00 (normal)",
        "  significand bits, the integer bit first (64): 1001 1001 1001 1001 1001 1001 1001 1001 "
        "1001 1001 1001 1001 1001 1100 0000 0000",
        "ResultValue, the stored result: double 3FD3333333333334 (normal)",
        "  exact decimal value: 0,3000000000000000444089209850062616169452667236328125"})
    EXPECT_TRUE(Has(lines, line)) << line;
}

// The computation throws, and the anatomy is then built from whatever steps were recorded before
// the error.
TEST(AnatomyText, AfterAnErrorTheNumbersBeforeItAndWhatIsMissing) {
  struct Case {
    int row;
    const char16_t* x;
    const char16_t* y;
    const char* first;
    // Null when only the first line is checked.
    const char* last;
  } const cases[] = {
      {4, u"1", u"0", "Operand x, stored from the text \"1\": double 3FF0000000000000 (normal)",
       "Missing: the stored result, since the computation ends at the step fdiv with the error "
       "\"Floating point division by zero\""},
      {1, u"1", u"2.5.", "Operand x, stored from the text \"1\": double 3FF0000000000000 (normal)",
       "Missing: operand y, since the computation ends in reading the text of operand y with the "
       "error \"'2.5.' is not a valid floating point value\""},
      {1, u"1E400", u"1",
       "Missing: operand x, since the computation ends at the store of operand x into OperandX "
       "with the error \"Floating point overflow\"",
       nullptr},
  };
  // 1E400 fits the 80-bit format but not a double, so its text reads well and the error comes at
  // the store. Nothing was stored before that, which makes the notice of what is missing the first
  // line.
  for (const Case& c : cases) {
    Trace trace;
    EXPECT_THROW(TraceOperation(c.row, c.x, c.y, kPoint, trace), Exception);
    // The numbers would take a comma here although the fields were read with a point; the quoted
    // text '2.5.' must still appear as it was typed.
    const std::vector<std::string> lines = ComputationAnatomyLines(trace.steps(), u',');
    SCOPED_TRACE(All(lines));
    // Positions matter in this test: what was computed comes first, and the notice of what is
    // missing closes the output.
    EXPECT_EQ(lines.front(), c.first);
    if (c.last != nullptr) {
      EXPECT_EQ(lines.back(), c.last);
    }
  }
}

// A text that cannot be read is reported through the flag and a line of output, not by an
// exception.
TEST(AnatomyText, OfATextAsTheDriverGivesIt) {
  bool ok = false;
  std::vector<std::string> lines = TextAnatomyLines(u"0,1", kComma, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(lines.front(), "The text \"0,1\": double 3FB999999999999A (normal)");
  // The flag is still true from the call before, so this also checks that a failure clears it.
  lines = TextAnatomyLines(u"0.1", kComma, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(lines.front(),
            "The text \"0.1\" is not stored: it ends in reading the text of operand x with the "
            "error \"'0.1' is not a valid floating point value\"");
  // A distance given roughly has its sign after the word, on the number.
  lines = TextAnatomyLines(u"4.9E-324", kPoint, ok);
  // Both this text and 5E-324 store as 2^-1074, about 4.94066E-324. That is above 4.9E-324 and
  // below 5E-324, hence the opposite signs: (4.94066 - 4.9) / 4.94066 is about 0.0082 ulp.
  EXPECT_TRUE(Has(lines, "  distance from the text's exact value: about +0.00822896 ulp"))
      << All(lines);
  lines = TextAnatomyLines(u"5E-324", kPoint, ok);
  EXPECT_TRUE(Has(lines, "  distance from the text's exact value: about -0.0120113 ulp"))
      << All(lines);
}

// Each operand in binary16, binary32, binary64 and 80 bits: the bits and fields, the exact value,
// the error in the format's ulp and the range, at the edges of the small formats.
TEST(AnatomyText, EachOperandInTheFourFormats) {
  // In the binade of 65504 a binary16 ulp is 32, so 65520 lies half an ulp above it. The tie goes
  // to the even side, which is past the largest finite value, and the result is infinity. An
  // exponent field of 0 is shown with the format's smallest normal exponent, 2^-14 or 2^-126, the
  // scale that subnormals use. The 80-bit significand field includes the integer bit, unlike those
  // of the other formats.
  struct Case {
    const char16_t* text;
    std::vector<std::string> lines;  // each must be among the lines
  } const cases[] = {
      {u"0.1",
       {"  binary16 2E66                 0  11 (2^-4)        266",
        "  binary32 3DCCCCCD             0  123 (2^-4)       4CCCCD",
        "  binary64 3FB999999999999A     0  1019 (2^-4)      999999999999A",
        "  80-bit   3FFBCCCCCCCCCCCCCCCD 0  16379 (2^-4)     CCCCCCCCCCCCCCCD",
        "  binary16: 0.0999755859375 (-0.4 ulp from the text's value, rounded)",
        "  binary32: 0.100000001490116119384765625 (+0.2 ulp from the text's value, rounded)",
        "  binary64: 0.1000000000000000055511151231257827021181583404541015625 (+0.4 ulp "
        "from the text's value, rounded)",
        "  binary16 and binary32 are the text's value rounded once to nearest; the row's 80-bit "
        "value and binary64 are too"}},
      // The largest binary16, and the first text that rounds past it.
      {u"65504",
       {"  binary16 7BFF                 0  30 (2^15)        3FF", "  binary16: 65504 (exact)"}},
      {u"65520",
       {"  binary16 7C00                 0  31 (all ones)    000",
        "  binary16: INF (overflows to infinity)", "  binary32: 65520 (exact)"}},
      {u"-65520", {"  binary16: -INF (overflows to infinity)"}},
      // A tie in binary32 goes to the even neighbour; binary64 holds it.
      {u"16777217",
       {"  binary32 4B800000             0  151 (2^24)       000000",
        "  binary32: 16777216 (-0.5 ulp from the text's value, rounded)",
        "  binary64: 16777217 (exact)"}},
      // Subnormal in binary32, zero in binary16.
      {u"1E-40",
       {"  binary16 0000                 0  0 (2^-14)        000",
        "  binary32 000116C2             0  0 (2^-126)       0116C2",
        "  binary16: 0 (about -1.67772E-33 ulp from the text's value, underflows to zero)",
        "  binary32: 9.999946101114759581525919052273499496042...E-41 (about -0.384635 ulp "
        "from the text's value, underflows to a subnormal)"}},
      // 2^-24 is binary16's smallest subnormal, held exactly.
      {u"0.000000059604644775390625",
       {"  binary16: 0.000000059604644775390625 (exact, as a subnormal)"}},
      {u"-0", {"  binary16 8000                 1  0 (2^-14)        000", "  80-bit: -0 (exact)"}},
      // ParseNumber's 80-bit value of this text is not the nearest one.
      {u"1E-310",
       {"  80-bit   3BF993445B8731587EA4 0  15353 (2^-1030)  93445B8731587EA4",
        "  binary16 and binary32 are the text's value rounded once to nearest; the row's "
        "binary64 is too, but its 80-bit value is not: that would be 3BF993445B8731587EA3"}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    const std::vector<std::string> lines = TextAnatomyLines(c.text, kPoint, ok);
    SCOPED_TRACE(All(lines));
    // True even for 65520 and -65520: an overflow in one of the small formats does not make the
    // text a failed one.
    EXPECT_TRUE(ok);
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(lines, line)) << line;
  }
}

// A computed result: the unit's 80-bit result rounded once into each format, after the stored
// result, with the fields' separator.
TEST(AnatomyText, TheResultInTheFourFormats) {
  Trace trace;
  TraceOperation(1, u"0,1", u"0,2", kComma, trace);
  const std::vector<std::string> lines = ComputationAnatomyLines(trace.steps(), u',');
  SCOPED_TRACE(All(lines));
  // The iterator is kept because the order of the sections and the lines right after this heading
  // are both checked from it.
  const auto at = std::find(lines.begin(), lines.end(),
                            "The 80-bit result rounded into four formats: the bits, the sign, the "
                            "exponent field (2^e) and the significand field");
  // Must stop the test, since the loop below reads the lines after this position.
  ASSERT_NE(at, lines.end());
  // Checks presence as well as order: were the stored result's line absent, the search would give
  // the end, which is not before the heading.
  EXPECT_LT(std::find(lines.begin(), lines.end(),
                      "ResultValue, the stored result: double 3FD3333333333334 (normal)"),
            at);
  // These errors are measured from the 80-bit result, not from a text. The binary16 value is about
  // 0.0000488 above it, and one ulp there is 2^-12, about 0.000244, which gives +0,2.
  const std::vector<std::string> expected{
      "  binary16 34CD                 0  13 (2^-2)        0CD",
      "  binary32 3E99999A             0  125 (2^-2)       19999A",
      "  binary64 3FD3333333333334     0  1021 (2^-2)      3333333333334",
      "  80-bit   3FFD9999999999999C00 0  16381 (2^-2)     9999999999999C00",
      "  binary16: 0,300048828125 (about +0,2 ulp from the 80-bit result, rounded)",
  };
  // The added 1 steps over the heading, so the lines must follow it directly and in this order.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(at[static_cast<std::ptrdiff_t>(i) + 1], expected[i]);
  EXPECT_TRUE(
      Has(lines, "  80-bit: 0,3000000000000000166533453693773481063544750213623046875 (exact)"));
}

// The unit's result is -2, so the sign has to show in the 80-bit lines too. C000 is sign bit 1
// with exponent field 16384, and 16384 - 16383 = 1.
TEST(AnatomyText, TheNegativeResultOfTheUnitHasItsSign) {
  Trace trace;
  TraceOperation(15, u"-2.5", u"1", kPoint, trace);
  const std::vector<std::string> lines = ComputationAnatomyLines(trace.steps(), u'.');
  EXPECT_TRUE(Has(lines,
                  "The 80-bit result before the store: 80-bit value C0008000000000000000 "
                  "(normal)"))
      << All(lines);
  EXPECT_TRUE(Has(lines, "  value: -1 x 2^1")) << All(lines);
  // Operand x: -2.5 is -10.1 in binary.
  EXPECT_TRUE(Has(lines, "  value: -1.01 x 2^1")) << All(lines);
}

}  // namespace
}  // namespace tesmira
