/*
 * Drives RunOperation by row number with the operands as text, and compares the text or the
 * exception kind that comes back. The two large tables go through Check; the other tests look at
 * what a call leaves behind: the globals OperandX, OperandY and ResultValue, and the x87 control
 * and status words. The draws depend on the global GeneratorSeed, so each test that expects a
 * drawn value sets the seed first. The last tests exercise the table lookups and the generator
 * directly.
 */
#include "operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "errors.h"
#include "generator.h"
#include "number_text.h"
#include "test_support.h"
#include "x87.h"

namespace tesmira {
namespace {

using testing::kPoint;
using testing::S;
using testing::U;

// The values are the row numbers RunOperation takes, so the order matters: inserting a name shifts
// the rows after it. Go by the expected results for the last three: kTrunc (17) draws from the
// generator, kRound (18) drops the fraction, and kRandom (19) rounds to nearest with ties to even.
enum Row {
  kPlus = 1,
  kMinus,
  kTimes,
  kDivide,
  kSqr,
  kSqrt,
  kAbs,
  kReciprocal,
  kSin,
  kCos,
  kArcTan,
  kTan,
  kExp,
  kLn,
  kInt,
  kFrac,
  kTrunc,
  kRound,
  kRandom
};

// In each table line exactly one of text and error is set; Check takes the null one as the sign of
// which outcome to expect.
struct Case {
  int row;
  const char* x;
  const char* y;
  const char* text;   // expected result text, or nullptr when an error is expected
  const char* error;  // expected kind
};

// Fails in both directions: on a result where an error was due, and on an error where a result was
// due. Each null test returns before the comparison that would read the null pointer. The catch is
// by base class, so ClassName is what tells one error kind from another.
void Check(const Case& c) {
  SCOPED_TRACE(std::string("row ") + std::to_string(c.row) + " x=" + c.x + " y=" + c.y);
  try {
    const OperationOutcome outcome = RunOperation(c.row, U(c.x), U(c.y), kPoint);
    if (c.text == nullptr) {
      ADD_FAILURE() << "expected " << c.error << ", got " << S(outcome.text);
      return;
    }
    EXPECT_EQ(S(outcome.text), c.text);
  } catch (const Exception& e) {
    if (c.error == nullptr) {
      ADD_FAILURE() << "unexpected " << e.ClassName() << ": " << e.what();
      return;
    }
    EXPECT_STREQ(e.ClassName(), c.error);
  }
}

// Texts carry at most 15 significant digits without trailing zeros: the root of 2,
// 1.414213562373095, rounds to 1.41421356237310 and shows as 1.4142135623731. A result too small
// for a double becomes 0 without an error, as 1e-300 / 1e300 does. kTrunc is absent because its
// result depends on the seed.
TEST(RunOperation, ResultsOfEveryRow) {
  const Case cases[] = {
      {kPlus, "1", "1", "2", nullptr},
      {kPlus, "0.1", "0.2", "0.3", nullptr},
      {kMinus, "1", "3", "-2", nullptr},
      {kTimes, "1e154", "1e154", "1E308", nullptr},
      {kDivide, "6", "3", "2", nullptr},
      {kDivide, "1e-300", "1e300", "0", nullptr},
      {kDivide, "1", "3", "0.333333333333333", nullptr},
      {kSqr, "1e154", "1", "1E308", nullptr},
      {kSqr, "-3", "1", "9", nullptr},
      {kSqrt, "2", "1", "1.4142135623731", nullptr},
      {kSqrt, "-0", "1", "0", nullptr},
      {kAbs, "-2.5", "1", "2.5", nullptr},
      {kReciprocal, "4", "1", "0.25", nullptr},
      {kReciprocal, "1e-400", "1", nullptr, "EZeroDivide"},
      {kSin, "0", "1", "0", nullptr},
      {kSin, "1", "1", "0.841470984807897", nullptr},
      // The unit's own fsin reduces by its 66-bit pi.
      {kSin, "3.141592653589793", "1", "1.22460635382238E-16", nullptr},
      // From 2^63 on the argument is reduced exactly.
      {kSin, "1e19", "1", "-0.92706316604865", nullptr},
      {kSin, "1e22", "1", "-0.852200849767189", nullptr},
      {kCos, "0", "1", "1", nullptr},
      {kCos, "1e22", "1", "0.523214785395139", nullptr},
      {kArcTan, "1", "1", "0.785398163397448", nullptr},
      {kArcTan, "1e308", "1", "1.5707963267949", nullptr},
      {kTan, "1", "1", "1.5574077246549", nullptr},
      {kTan, "1e22", "1", "-1.6287782256069", nullptr},  // -1.628778225606898...
      {kExp, "1", "1", "2.71828182845905", nullptr},
      {kExp, "709", "1", "8.21840746155497E307", nullptr},
      {kExp, "-1000", "1", "0", nullptr},
      {kExp, "0", "1", "1", nullptr},
      {kLn, "1", "1", "0", nullptr},
      {kLn, "2.718281828459045", "1", "1", nullptr},
      {kInt, "-2.5", "1", "-2", nullptr},
      {kInt, "2.7", "1", "2", nullptr},
      {kInt, "1e300", "1", "1E300", nullptr},
      {kFrac, "-2.5", "1", "-0.5", nullptr},
      {kFrac, "3", "1", "0", nullptr},
      {kFrac, "2.75", "1", "0.75", nullptr},
      {kRound, "2.7", "1", "2", nullptr},
      {kRound, "-2.7", "1", "-2", nullptr},
      {kRound, "-9223372036854775808", "1", "-9.22337203685478E18", nullptr},
      {kRandom, "0.5", "1", "0", nullptr},
      {kRandom, "1.5", "1", "2", nullptr},
      {kRandom, "2.5", "1", "2", nullptr},
      {kRandom, "3.5", "1", "4", nullptr},
      {kRandom, "-2.5", "1", "-2", nullptr},
  };
  for (const auto& c : cases) Check(c);
}

// Many lines sit just past a limit. 1.7976931348623159E308 is slightly above the largest double,
// and 2e154 squared is 4e308. The integer rows need a value that fits 64 signed bits:
// -9223372036854777856 is the next double below -2^63, while -2^63 itself is accepted in the table
// of results.
TEST(RunOperation, FailureTable) {
  const Case cases[] = {
      {kSqr, "6", "abc", nullptr, "EConvertError"},   // y is parsed although unused
      {kPlus, "1e400", "abc", nullptr, "EOverflow"},  // x fails before y is looked at
      {kPlus, "1E999", "1", nullptr, "EOverflow"},
      {kPlus, "1E4932", "1", nullptr, "EOverflow"},
      {kPlus, "1.7976931348623159E308", "1", nullptr, "EOverflow"},
      {kAbs, "1", "1e400", nullptr, "EOverflow"},
      {kPlus, "1e308", "1e308", nullptr, "EOverflow"},
      {kMinus, "-1e308", "1e308", nullptr, "EOverflow"},
      {kTimes, "1e200", "1e200", nullptr, "EOverflow"},
      {kSqr, "2e154", "1", nullptr, "EOverflow"},
      {kDivide, "1", "0", nullptr, "EZeroDivide"},
      {kDivide, "1", "-0", nullptr, "EZeroDivide"},
      {kDivide, "0", "0", nullptr, "EInvalidOp"},
      {kDivide, "1e300", "1e-300", nullptr, "EOverflow"},
      {kSqrt, "-4", "1", nullptr, "EInvalidOp"},
      {kReciprocal, "0", "1", nullptr, "EZeroDivide"},
      {kReciprocal, "-0", "1", nullptr, "EZeroDivide"},
      {kReciprocal, "1e-310", "1", nullptr, "EOverflow"},
      {kExp, "710", "1", nullptr, "EOverflow"},
      {kExp, "100000", "1", nullptr, "EOverflow"},
      {kLn, "0", "1", nullptr, "EZeroDivide"},
      {kLn, "-1", "1", nullptr, "EInvalidOp"},
      {kRound, "9.3e18", "1", nullptr, "EInvalidOp"},
      {kRound, "9223372036854775807", "1", nullptr, "EInvalidOp"},  // stores as 2^63
      {kRandom, "9.3e18", "1", nullptr, "EInvalidOp"},
      {kRandom, "-9223372036854777856", "1", nullptr, "EInvalidOp"},
  };
  for (const auto& c : cases) Check(c);
}

// In the first call neither text is a number; the message must quote x, which is read first.
TEST(RunOperation, MessagesOfTheErrors) {
  EXPECT_THROW_KIND_MSG(RunOperation(kPlus, u"abc", u"xyz", kPoint), EConvertError,
                        "'abc' is not a valid floating point value");
  EXPECT_THROW_KIND_MSG(RunOperation(kDivide, u"1", u"0", kPoint), EZeroDivide,
                        "Floating point division by zero");
  EXPECT_THROW_KIND_MSG(RunOperation(kDivide, u"0", u"0", kPoint), EInvalidOp,
                        "Invalid floating point operation");
  EXPECT_THROW_KIND_MSG(RunOperation(kPlus, u"1e400", u"1", kPoint), EOverflow,
                        "Floating point overflow");
}

// The x87 trigonometric instructions accept only magnitudes below 2^63, about 9.22e18, so 1e19
// lies just beyond them.
TEST(RunOperation, UnreducedArgumentsKeepTangentSound) {
  // tg(x) from 2^63 on is the quotient of the reduced sine and cosine, not 1.
  const auto tangent = RunOperation(kTan, u"1e19", u"1", kPoint);
  EXPECT_NE(tangent.text, u"1");
  // Sine is odd, so this is the result for 1e19 in the table with its sign turned.
  EXPECT_EQ(S(RunOperation(kSin, u"-1e19", u"1", kPoint).text), "0.92706316604865");
}

// The sign is read from ResultValue because the text is "0" for a negative zero too.
TEST(RunOperation, SignsOfZeroResults) {
  RunOperation(kInt, u"-0.5", u"1", kPoint);
  EXPECT_TRUE(std::signbit(ResultValue));
  RunOperation(kFrac, u"-3", u"1", kPoint);
  EXPECT_FALSE(std::signbit(ResultValue));
  RunOperation(kSqrt, u"-0", u"1", kPoint);
  EXPECT_TRUE(std::signbit(ResultValue));
}

// kRound fails here while it needs truncation. Were that mode left on, the last line would give 3
// instead of 4.
TEST(RunOperation, RoundingToNearestIsBackAfterAFault) {
  EXPECT_THROW(RunOperation(kRound, u"9.3e18", u"1", kPoint), EInvalidOp);
  EXPECT_EQ(RunOperation(kRandom, u"2.5", u"1", kPoint).text, u"2");
  EXPECT_EQ(RunOperation(kInt, u"2.5", u"1", kPoint).text, u"2");
  EXPECT_EQ(RunOperation(kRandom, u"3.5", u"1", kPoint).text, u"4");
}

TEST(RunOperation, WorkingValuesAndTargets) {
  const auto sum = RunOperation(kPlus, u"1.5", u"2", kPoint);
  EXPECT_EQ(sum.target, Target::ResultField);
  EXPECT_EQ(sum.explanation_file, u"soucet.txt");
  EXPECT_EQ(OperandX, 1.5);
  EXPECT_EQ(OperandY, 2.0);
  EXPECT_EQ(ResultValue, 3.5);
  // A failing y leaves the x already stored.
  EXPECT_THROW(RunOperation(kPlus, u"7", u"?", kPoint), EConvertError);
  EXPECT_EQ(OperandX, 7.0);
}

// Seed 0 advances to 1, and the draw is the new seed over 2^32, hence 2^-32. It lands in x, so the
// target is the x field and not the result field.
TEST(RunOperation, RandomDrawReadsNoText) {
  GeneratorSeed = 0;
  const auto outcome = RunOperation(kTrunc, u"", u"", kPoint);
  EXPECT_EQ(outcome.target, Target::OperandXField);
  EXPECT_EQ(outcome.explanation_file, u"f_trunc.txt");
  EXPECT_EQ(OperandX, 0x1p-32);
  EXPECT_EQ(S(outcome.text), "2.3283064365387E-10");
}

// 0 and 20 are the neighbours of the valid range 1 to 19.
TEST(RunOperation, RowsOutsideTheTableAreRefused) {
  EXPECT_THROW(RunOperation(0, u"1", u"1", kPoint), std::out_of_range);
  EXPECT_THROW(RunOperation(20, u"1", u"1", kPoint), std::out_of_range);
}

// Mixes calls that succeed with calls that fail in conversion or in arithmetic, since the state
// must be restored on either way out. The second control word has reserved bit 6 clear, which the
// unit reads back as one; hence the OR in the comparison. The mask 0x3F covers the six exception
// flags.
TEST(RunOperation, LeavesTheControlWordAndFlagsAsTheyWere) {
  const std::pair<int, const char*> calls[] = {
      {kPlus, "1"}, {kDivide, "0"}, {kRound, "9.3e18"}, {kInt, "2.5"},   {kExp, "1e5"},
      {kPlus, "x"}, {kTrunc, ""},   {kLn, "-1"},        {kSin, "1e300"}, {kSqrt, "-1"},
  };
  for (std::uint16_t cw : {std::uint16_t{0x037F}, std::uint16_t{0x133F}}) {
    for (const auto& [row, x] : calls) {
      SCOPED_TRACE(std::to_string(cw) + " row " + std::to_string(row) + " x=" + x);
      x87::SetControlWord(cw);
      try {
        RunOperation(row, U(x), row == kDivide ? u"0" : u"1", kPoint);
      } catch (const Exception&) {
      }
      EXPECT_EQ(x87::ControlWord(), cw | x87::kReservedOne);
      EXPECT_EQ(x87::StatusWord() & 0x3F, 0);
    }
  }
  // The control word outlives the test, so later tests in the same process need the usual one
  // back.
  x87::SetControlWord(0x037F);
}

// Looking a caption up must return the same row object, so two rows with one caption would fail
// here.
TEST(OperationTable, RowsAndCaptions) {
  for (int row = 1; row <= kOperationCount; ++row) {
    const OperationRow* op = FindOperation(row);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->row, row);
    EXPECT_EQ(FindOperationByCaption(op->caption), op);
  }
  EXPECT_EQ(FindOperationByCaption(u"Random ---------> x")->row, 19);
  EXPECT_EQ(FindOperationByCaption(u"Trunc(x)")->explanation_file, u"f_trunc.txt");
  EXPECT_EQ(FindOperationByCaption(u"nope"), nullptr);
}

TEST(Generator, SequencesFromSeedZero) {
  GeneratorSeed = 0;
  const int expected[] = {0, 8, 220, 51, 69, 171};
  for (int v : expected) EXPECT_EQ(RandomInt(256), v);
  GeneratorSeed = 0;
  EXPECT_EQ(RandomFraction(), 0x1p-32);
  // The seed that advances to 0xFFFFFFFF gives the largest fraction, still below 1.
  GeneratorSeed = 0xFFFFFFFEu * 0xD94FA8CDu;  // 0xD94FA8CD is the inverse of the multiplier
  // The product wraps modulo 2^32: multiplying this seed by the multiplier gives 0xFFFFFFFE, and
  // the added 1 makes 0xFFFFFFFF.
  EXPECT_EQ(RandomFraction(), 1.0 - 0x1p-32);
}

// The fraction uses up the second step of the sequence 0, 8, 220, so the next integer is 220 and
// not 8.
TEST(Generator, DrawsShareOneSeed) {
  GeneratorSeed = 0;
  EXPECT_EQ(RandomInt(256), 0);
  RandomFraction();
  EXPECT_EQ(RandomInt(256), 220);
}

}  // namespace
}  // namespace tesmira
