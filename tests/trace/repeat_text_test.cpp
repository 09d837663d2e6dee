/*
 * Runs a row's operation many times over, each step taking the stored result of the one before,
 * and checks the sentences and table rows that describe the run. RepeatOperation makes the run and
 * RepeatLines turns it into text; both get the same format settings, so operands are read and
 * numbers printed with one separator. The sum of tenths is checked by line position, in English
 * and in Czech, while the other runs are searched for phrases anywhere in the text. The Czech test
 * changes the locale of the whole process, so it puts back C before its expectations.
 */
#include "repeat_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog.h"
#include "test_support.h"

namespace tesmira {
namespace {

using testing::kComma;
using testing::kPoint;

// With one string a phrase can be sought without knowing its line, and the newlines keep it from
// matching across two lines.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(RepeatText, TenthsSummedTellWhereEachStepRounded) {
  const RepeatRun run = RepeatOperation(1, u"0", u"0.1", 10, kPoint);
  const std::vector<std::string> lines = RepeatLines(run, kPoint);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "0 + 0.1, repeated 10 times, each step on the stored result of the step before, ends "
            "with the stored result 0.9999999999999999 (3FEFFFFFFFFFFFFF).");
  EXPECT_EQ(lines[1],
            "That is 1 ulp below 1, the double nearest the run's exact value on the stored start "
            "values, 1.0000000000000000555\u2026");
  // The row pairs the value before the step, 0.2, with the bits after it. The exact sum of the
  // stored 0.2 and 0.1 lies midway between two doubles, hence 0.5 ulp.
  EXPECT_TRUE(lines[7].starts_with("3    | 0.2 | 3FD3333333333334 | up 0.5")) << lines[7];
  // No single amount is given for steps 4 to 10 because theirs differ: step 4 loses 0.5 ulp and
  // step 5 only 0.25.
  EXPECT_EQ(lines[2],
            "Steps 1 and 2 were exact, step 3 rounded up by 0.5 ulp, and steps 4 to 10 each "
            "rounded down.");
}

// What the summary says of the runs the lessons use, and of the rows without an exact value.
TEST(RepeatText, SummariesSayWhatTheTableShows) {
  struct Case {
    int row;
    const char16_t* x;
    const char16_t* y;
    int count;
    std::vector<std::string> said;
  };
  // Near 1E16 doubles are 2 apart, so each added 1 is a tie that falls back to 1E16, and ten steps
  // lose 10, or 5 ulp. Halving 1 reaches 2^-1023, the first subnormal, at step 1023, and 2^-1074
  // at step 1074; step 1075 is a tie that goes to zero.
  const std::vector<Case> cases = {
      {1,
       u"1E16",
       u"1",
       10,
       {"That is 5 ulp below 10000000000000010,", "Steps 1 to 10 each rounded down by 0.5 ulp."}},
      {3,
       u"1",
       u"0.5",
       1076,
       {"At step 1023 the stored result is subnormal for the first time: "
        "1.1125369292536007E-308, below 2^-1022 in absolute value and held with fewer "
        "significant bits, stored exactly and with no flag.",
        "The unit first reports underflow at step 1075:", "step 1075 rounded down by 0.5 ulp",
        "| down 0.5 ulp, underflow |", "it leaves out 1036 steps."}},
      {3,
       u"1",
       u"2",
       2000,
       {"the run ends at step 1024 with the error \"Floating point overflow\"",
        "Steps 1 to 1023 were exact.", "| fails"}},
      {4,
       u"1",
       u"3",
       5,
       {"A quotient of two doubles is seldom a finite binary fraction",
        "At the store, step 1 rounded down by 0.333 ulp"}},
      {5, u"1.0000001", u"0", 20, {"The run's exact value is followed up to step 14;"}},
      {15, u"-2.5", u"0", 3, {"No step of this row rounds"}},
      {1,
       u"1",
       u"1E-16",
       100,
       {"At 100 steps the 80-bit result had already rounded before the store", "| down 0.45 ulp*"}},
      {1,
       u"abc",
       u"1",
       3,
       {"The button \"+\", repeated 3 times, ends at step 1 with the error \"'abc' is not a "
        "valid floating point value\": the operand texts do not read."}},
  };
  for (const Case& c : cases) {
    const std::string text =
        Joined(RepeatLines(RepeatOperation(c.row, c.x, c.y, c.count, kPoint), kPoint));
    // The output is cut to 2000 characters in the message because a long run's table would bury
    // it.
    for (const std::string& said : c.said)
      EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text.substr(0, 2000);
  }
}

TEST(RepeatText, InCzechUnderTheCzechCatalog) {
  // GNU gettext consults LANGUAGE before the locale's own language when it picks a catalog.
  setenv("LANGUAGE", "cs", 1);
  if (std::setlocale(LC_ALL, "cs_CZ.UTF-8") == nullptr) GTEST_SKIP() << "no Czech locale";
  BindCatalog(TESMIRA_LOCALE_DIR);
  const std::vector<std::string> lines =
      RepeatLines(RepeatOperation(1, u"0", u"0,1", 10, kComma), kComma);
  std::setlocale(LC_ALL, "C");
  unsetenv("LANGUAGE");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "0 + 0,1, opakováno 10krát, každý krok na uloženém výsledku kroku předchozího, skončí "
            "s uloženým výsledkem 0,9999999999999999 (3FEFFFFFFFFFFFFF).");
  EXPECT_EQ(lines[2],
            "Kroky 1 a 2 byly přesné, krok 3 zaokrouhlil nahoru o 0,5 ulp a kroky 4 až 10 "
            "zaokrouhlily každý dolů.");
  EXPECT_TRUE(lines[7].starts_with("3    | 0,2 | 3FD3333333333334 | nahoru 0,5 ulp")) << lines[7];
}

}  // namespace
}  // namespace tesmira
