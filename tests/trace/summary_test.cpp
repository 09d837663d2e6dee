// The summary told before the steps: each kind of computation has one, and every number it
// states is one the recorded steps hold, in the separator and the language of the trace.
#include "summary.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog.h"
#include "errors.h"
#include "generator.h"
#include "operations.h"
#include "other_hardware.h"
#include "test_support.h"

namespace tesmira {
namespace {

using testing::kComma;
using testing::kPoint;
using testing::U;

// Gives the kind of a summary sentence, such as "operand" or "store", from the facts the step
// carries. A step that carries other facts gives an empty string, so it shows up as a wrong kind
// in a comparison instead of reading through a null pointer.
std::string About(const TraceStep& s) {
  const auto* summary = FactsOf<facts::Summary>(s);
  return summary != nullptr ? summary->about : std::string();
}

// One run of an operation row and what its summary must say. The kinds are compared as a whole
// list, so an extra or a missing sentence fails. The states are looked up as substrings of the
// joined sentences, in no set order, so they need not cover the whole text.
struct SummaryCase {
  const char* what;
  int row;
  const char* x;  // with a point; a comma run writes it with a comma
  const char* y;
  std::vector<const char*> kinds;   // the sentences, in order
  std::vector<const char*> states;  // pieces of the sentences, with a point, in English
  // Story copies this into GeneratorSeed before the run, so a draw is repeatable. With seed 5 the
  // new seed is 673879066, and 673879066 / 2^32 = 0.15689969..., the value the case expects.
  std::uint32_t seed = 0;
};

// The table is built once, on the first call, and shared by reference. The first entry has to stay
// 0.1 + 0.2, because the Czech test takes it by its index. An example of the digits: the root of 2
// is 1.41421356237309|5..., the 16th digit 5 rounds the 15th up to give 1.41421356237310, and
// without the trailing zero the text is 1.4142135623731.
const std::vector<SummaryCase>& Cases() {
  static const std::vector<SummaryCase> cases = {
      {"a rounding at the store, halfway",
       1,
       "0.1",
       "0.2",
       {"operand", "operand", "unit", "store", "format"},
       {"0.4 ulp above it: 0.1000000000000000055511151231257827021181583404541015625.",
        "rounds it up by half an ulp", "0.3000000000000000444089209850062616169452667236328125.",
        "\"0.3\"", "the 16th is 0 (less than 5); the stored value is not exactly that text"}},
      {"exact",
       3,
       "1",
       "13",
       {"operand", "operand", "unit", "store", "format"},
       {"stored exactly: the double is 13.", "Every step of the computation is exact in 80 bits",
        "The store into ResultValue is exact: 13.", "that text is the stored value exactly"}},
      {"a rounding in the unit, and the 15-digit rounding up",
       6,
       "2",
       "1",
       {"operand", "unit", "store", "format"},
       {"The first rounding, to the 64 significant bits of an 80-bit number, is at the step fsqrt",
        "1.414213562373095048763788073031832936976...E0", "by about 0.435547 ulp",
        "\"1.4142135623731\", rounded to 15 significant digits", "the 16th is 5 (5 or more)"}},
      {"a subnormal result",
       3,
       "1E-300",
       "1E-10",
       {"operand", "operand", "unit", "store", "subnormal", "format"},
       {"rounds it down by about 0.0630798 ulp", "2^-1022 in absolute value",
        "the store reports underflow", "\"9.99999999999997E-311\""}},
      {"a negative subnormal result: smaller in absolute value",
       3,
       "-1E-300",
       "1E-23",
       {"operand", "operand", "unit", "store", "subnormal", "format"},
       {"smaller than 2^-1022 in absolute value"}},
      {"the integer part of a non-integer: frndint rounds to an integer, exactly",
       15,
       "-2.5",
       "1",
       {"operand", "unit", "store", "format"},
       {"The step frndint rounds the value to the integer -2 (toward zero); the other steps are "
        "exact in 80 bits, and the result before the store is -2."}},
      {"the fractional part of a non-integer",
       16,
       "-2.5",
       "1",
       {"operand", "unit", "store", "format"},
       {"the integer -2 (toward zero)", "the result before the store is -0.5."}},
      {"a sine from 2^63 on, computed by the program, not the unit",
       9,
       "1E22",
       "1",
       {"operand", "unit", "store", "format"},
       {"The program computes the sine itself, in integers, at the step sin_exact"}},
      {"fsin near a multiple of pi: the unit's pi named, the exact store not taken for right",
       9,
       "3.141592653589793",
       "1",
       {"operand", "unit", "reduction", "store", "format"},
       {"fsin does not give the true sine here", "π of 66 binary digits",
        "relative error of about 3E-5", "The store into ResultValue is exact"}},
      {"fcos near pi/2",
       10,
       "1.5707963267948966",
       "1",
       {"operand", "unit", "reduction", "store", "format"},
       {"fcos does not give the true cosine here", "relative error of about 3E-5"}},
      {"fsin far from a multiple of pi/2: no such sentence",
       9,
       "1",
       "1",
       {"operand", "unit", "store", "format"},
       {"at the step fsin"}},
      {"a negative zero, shown as 0",
       3,
       "-0",
       "1",
       {"operand", "operand", "unit", "store", "format"},
       {"stored exactly: the double is -0.",
        "\"0\"; the stored value is -0 (the sign bit set), which equals zero."}},
      {"a rounded constant, a row of one operand",
       14,
       "1",
       "1",
       {"operand", "unit", "store", "format"},
       {"is at the step fldln2", "\"0\", which is its exact value."}},
      {"an integer row",
       18,
       "2.5",
       "1",
       {"operand", "integer", "store", "format"},
       {"64-bit integer 2 (toward zero)", "the step fild loads that integer back exactly",
        "is exact: 2."}},
      {"a draw",
       17,
       "1",
       "1",
       {"draw", "format"},
       {"from 5 to 673879066", "0.1568996966816484928131103515625", "\"0.156899696681648\""},
       5},
      {"an error in the unit",
       4,
       "1",
       "0",
       {"operand", "operand", "error", "failed"},
       {"ends at the step fdiv with the error \"Floating point division by zero\".",
        "The record of that step: r1 = fdiv x / y = INF"}},
      {"an error in the text",
       1,
       "abc",
       "1",
       {"error", "failed"},
       {"ends in reading the text of operand x with the error \"'abc' is not a valid floating "
        "point value\"."}},
      {"an error at the store of an operand",
       1,
       "1E400",
       "1",
       {"error", "failed"},
       {"ends at the store of operand x into OperandX with the error \"Floating point overflow\"",
        "overflow"}},
  };
  return cases;
}

// Replaces a point only when a digit stands on both sides of it, so the points that end a sentence
// and the three dots of a shortened number stay. With a comma, "1.4142...E0" becomes
// "1,4142...E0". The text is taken by value, so the caller's string is not changed.
std::string WithSeparator(std::string text, char separator) {
  // The bounds keep text[i - 1] and text[i + 1] inside the text. Writing i + 1 < size() rather
  // than i < size() - 1 matters for an empty text, where the unsigned subtraction would wrap round
  // to a huge number.
  for (std::size_t i = 1; i + 1 < text.size(); ++i)
    if (text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 1])))
      text[i] = separator;
  return text;
}

// Runs a case and returns the told steps, the summary first. The operands are rewritten to the
// separator of the settings, since the program reads them in that form. The trace belongs to the
// caller, who needs the recorded steps afterwards to compare them with the sentences, and passes a
// new one for each run.
std::vector<TraceStep> Story(const SummaryCase& c, const TFormatSettings& settings, Trace& trace) {
  GeneratorSeed = c.seed;
  const char sep = static_cast<char>(settings.DecimalSeparator);
  // The error cases end in a throw. What was recorded up to then stays in the trace, so the story
  // of a failed computation can still be told from it.
  try {
    TraceOperation(c.row, U(WithSeparator(c.x, sep)), U(WithSeparator(c.y, sep)), settings, trace);
  } catch (const Exception&) {
  }
  return StorySteps(trace, settings.DecimalSeparator);
}

// Each sentence's number is the bits and the exact value of a step it was told from.
void ExpectTheStepsValues(const std::vector<TraceStep>& story, const Trace& trace, char sep) {
  for (const TraceStep& s : story) {
    // Sentences without a value have nothing to look up, and the recorded steps that follow the
    // summary are the source, not the thing under test.
    if (s.phase != Phase::kSummary || !HasValue(s)) continue;
    bool found = false;
    // Both the bits and the exact decimal text must agree in one and the same step; bits from one
    // step and text from another do not count as a match.
    for (const TraceStep& step : trace.steps())
      found = found || (ValueHex(step) == ValueHex(s) && step.exact == s.exact);
    EXPECT_TRUE(found) << s.line;
    // Beyond carrying the right value, the sentence must print it in full. The exact text is held
    // with a point, so it is converted to the separator of the run before the search.
    EXPECT_NE(s.line.find(WithSeparator(s.exact, sep)), std::string::npos) << s.line;
  }
}

// Runs the whole table twice, once with a point and once with a comma, and expects the same kinds
// of sentences both times. Only the separator inside the numbers may differ.
TEST(Summary, EachKindIsToldFromItsStepsWithEitherSeparator) {
  for (const SummaryCase& c : Cases()) {
    for (const TFormatSettings* settings : {&kPoint, &kComma}) {
      const char sep = static_cast<char>(settings->DecimalSeparator);
      SCOPED_TRACE(std::string(c.what) + ", separator " + sep);
      Trace trace;
      const std::vector<TraceStep> story = Story(c, *settings, trace);
      // The expected kinds are copied into std::string, so that the comparison below looks at the
      // characters and not at the addresses of the literals.
      std::vector<std::string> kinds, wanted(c.kinds.begin(), c.kinds.end());
      std::string all;
      for (const TraceStep& s : story) {
        // The summary must stand in front. A summary sentence told after the first recorded step
        // would not be counted here, but would still be part of story.size(), and the equality at
        // the end of the loop would fail.
        if (s.phase != Phase::kSummary) break;
        kinds.push_back(About(s));
        all += s.line + "\n";
      }
      EXPECT_EQ(kinds, wanted) << all;
      // The shortest summaries in the table have two sentences, for a draw or an error in the
      // text, and the longest have six, for a subnormal result.
      EXPECT_GE(kinds.size(), 2u);
      EXPECT_LE(kinds.size(), 6u);
      for (const char* piece : c.states) {
        // The pieces are written with a point. For the comma run "0.4 ulp above it" is looked up
        // as "0,4 ulp above it".
        std::string p = sep == '.' ? std::string(piece) : WithSeparator(piece, sep);
        // The sentences were joined with line breaks, so a piece has to lie inside one sentence
        // and cannot be matched across two.
        EXPECT_NE(all.find(p), std::string::npos) << p << "\n" << all;
      }
      ExpectTheStepsValues(story, trace, sep);
      // Every recorded step follows the summary, none left out.
      // and what other hardware gives after them.
      EXPECT_EQ(story.size(),
                kinds.size() + trace.steps().size() + HardwareSteps(trace.steps()).size());
    }
  }
}

// Tells the sum 0.1 + 0.2 in Czech with a decimal comma and checks its wording. Language and
// locale are set and the catalog bound before the story is told, since the sentences are built at
// that point.
TEST(Summary, InCzechUnderTheCzechCatalog) {
  setenv("LANGUAGE", "cs", 1);
  if (std::setlocale(LC_ALL, "cs_CZ.UTF-8") == nullptr) GTEST_SKIP() << "no Czech locale";
  BindCatalog(TESMIRA_LOCALE_DIR);
  Trace trace;
  const std::vector<TraceStep> story = Story(Cases()[0], kComma, trace);
  const std::vector<std::string> lines = StoryLines(trace, u',');
  // The locale and the language go back before the first assertion. ASSERT_GE leaves the function
  // when it fails, and later tests in the same process would otherwise run in Czech.
  std::setlocale(LC_ALL, "C");
  unsetenv("LANGUAGE");
  // Guards the fixed indexes below. The kinds of this case are operand, operand, unit, store,
  // format, so lines[3] is the store and lines[4] the format.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "shrnutí: Text „0,1“ operandu x nelze uložit přesně: uložené číslo double leží 0,4 "
            "ulp nad ním: 0,1000000000000000055511151231257827021181583404541015625.");
  EXPECT_NE(lines[3].find("zaokrouhlí nahoru o půl ulp"), std::string::npos) << lines[3];
  // The sentence about a tie, which goes to the neighbour whose last bit is 0. The sum
  // 3FFD9999999999999C00 lies exactly between the doubles 3FD3333333333333 and 3FD3333333333334,
  // and the second is the even one.
  EXPECT_NE(lines[3].find("zůstane to, které končí bitem 0"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("„0,3“"), std::string::npos) << lines[4];
  ExpectTheStepsValues(story, trace, ',');
}

// The program's Czech: no identifiers or English step names in a sentence, Czech quotation
// marks, and a comma before a clause kept a comma.
TEST(Summary, CzechSentencesAsAPupilReadsThem) {
  struct Case {
    // The kinds and states inside it stay empty, as this test reads neither of them; the Czech
    // pieces are in the member below, already written with a comma.
    SummaryCase run;
    std::vector<const char*> states;
    std::vector<const char*> never;
  };
  const Case cases[] = {
      {{"division by zero", 4, "1", "0", {}, {}},
       {"Výpočet skončí v kroku fdiv chybou „Floating point division by zero“.", "Záznam kroku: "},
       {"EZeroDivide", "(výpočet)", "\""}},
      {{"a text that is no number", 1, "abc", "1", {}, {}},
       {"Výpočet skončí při rozboru textu operandu x chybou „'abc' is not a valid floating point "
        "value“."},
       {"grammar (x)", "EConvertError"}},
      {{"an operand too large", 1, "1E400", "1", {}, {}},
       {"při uložení operandu x do OperandX chybou „Floating point overflow“"},
       {"store (x)", "EOverflow"}},
      {{"Round(x)", 18, "2.5", "1", {}, {}},
       {"Krok fistp zaokrouhlí hodnotu na 64bitové celé číslo 2 (směrem k nule) a krok fild to "
        "celé číslo přesně načte zpět."},
       {"ji načte"}},
      {{"Int(x) of a non-integer", 15, "-2.5", "1", {}, {}},
       {"Krok frndint zaokrouhlí hodnotu na celé číslo -2 (směrem k nule); ostatní kroky jsou v "
        "80 bitech přesné"},
       {"na 80 bitů, poprvé"}},
      {{"the draw", 17, "1", "1", {}, {}, 5},
       {"0,1568996966816484928131103515625, a ten lze jako double uložit přesně."},
       {"; a ten", "drží"}},
      {{"the summary names no x87 for a step", 6, "2", "1", {}, {}},
       {"Poprvé se zaokrouhluje v kroku fsqrt"},
       {"x87"}},
  };
  setenv("LANGUAGE", "cs", 1);
  if (std::setlocale(LC_ALL, "cs_CZ.UTF-8") == nullptr) GTEST_SKIP() << "no Czech locale";
  BindCatalog(TESMIRA_LOCALE_DIR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.what);
    Trace trace;
    // The returned steps are not needed; the call is made to fill the trace, from which StoryLines
    // then builds the lines.
    Story(c.run, kComma, trace);
    std::string summary;
    // Keeps the summary lines and drops those of the recorded steps, so the forbidden words are
    // looked for in the sentences alone.
    for (const std::string& line : StoryLines(trace, u','))
      if (line.starts_with("shrnutí: ")) summary += line + "\n";
    // These checks also keep the next loop meaningful: with an empty summary no forbidden word
    // could be found, but each case has at least one piece that must be there.
    for (const char* piece : c.states)
      EXPECT_NE(summary.find(piece), std::string::npos) << piece << "\n" << summary;
    for (const char* piece : c.never)
      EXPECT_EQ(summary.find(piece), std::string::npos) << piece << "\n" << summary;
  }
  // Reached even after a failed check, since the loop above uses EXPECT and does not leave the
  // function.
  std::setlocale(LC_ALL, "C");
  unsetenv("LANGUAGE");
}

TEST(PupilFormat, CommasForPointsAndSemicolonsForListsButTypedTextsKept) {
  struct Case {
    const char* line;
    char16_t separator;
    // Texts to be left as they were typed. With "2.5" in quotes listed here, the quoted number
    // keeps its point while the bare 2.5 after it becomes 2,5.
    std::vector<std::string> kept;
    const char* expected;
  } const cases[] = {
      {"S = 300000000000000044, D = 0 and 0.5 ulp",
       u',',
       {},
       "S = 300000000000000044; D = 0 and 0,5 ulp"},
      {"S = 3, D = 0.5", u'.', {}, "S = 3, D = 0.5"},
      {"1.5...E-1 [3FF], rounded", u',', {}, "1,5...E-1 [3FF], rounded"},
      {"text \"2.5\" is 2.5", u',', {"\"2.5\""}, "text \"2.5\" is 2,5"},
      {"d1 ... d15 = 3", u',', {}, "d1 ... d15 = 3"},
      {"x = 1.25", u'/', {}, "x = 1/25"},
      // Only a list's items are parted by "; ": a clause after a number keeps its comma.
      {"x = 1, y = 2.5, -3", u',', {}, "x = 1; y = 2,5; -3"},
      {"0.0625, which a double holds", u',', {}, "0,0625, which a double holds"},
      {"exact through digit 3, rounded from digit 4 on",
       u',',
       {},
       "exact through digit 3, rounded from digit 4 on"},
  };
  // With a point as separator the line must come back unchanged, the commas between list items
  // included.
  for (const Case& c : cases) EXPECT_EQ(InPupilFormat(c.line, c.separator, c.kept), c.expected);
}

}  // namespace
}  // namespace tesmira
