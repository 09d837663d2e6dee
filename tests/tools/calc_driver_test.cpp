// Drives the built tesmira-calc through its arguments and through --batch, as scripts do.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calc_process.h"
#include "extended.h"
#include "format_settings.h"
#include "locales.h"
#include "number_text.h"
#include "operations.h"
#include "utf.h"

namespace {

using Json = nlohmann::json;
using tesmira::testing::CalcOptions;
using tesmira::testing::CalcProcess;
using tesmira::testing::CalcResult;
using tesmira::testing::HasLocale;
using tesmira::testing::RunCalc;

CalcResult RunIn(const std::string& lc_all, const std::vector<std::string>& args) {
  return RunCalc(args, {}, CalcOptions{.lc_all = lc_all});
}

// ---------------------------------------------------------------------------------------------
// The command line.

struct CommandCase {
  std::vector<std::string> args;
  int exit_code;
  std::string out;  // exact standard output
  std::string err;  // exact standard error, or, for usage errors (exit 2), its first words
};

const CommandCase kCommandCases[] = {
    // Rows by number and by caption; Y defaults to 1; negative operands are not options.
    {{"1", "2", "3"}, 0, "5\n", ""},
    {{"+", "0.1", "0.2"}, 0, "0.3\n", ""},
    {{"sqrt(x)", "2"}, 0, "1.4142135623731\n", ""},
    {{"-", "-5", "-3"}, 0, "-2\n", ""},
    {{"/", "2"}, 0, "2\n", ""},
    {{"Round(x)", "-2.7"}, 0, "-2\n", ""},
    {{"Random ---------> x", "2.5"}, 0, "2\n", ""},
    {{"05", "1.5e150", "3"}, 0, "2.25E300\n", ""},
    {{"--", "1", "1", "2"}, 0, "3\n", ""},
    {{"--seed", "0", "--", "17"}, 0, "2.3283064365387E-10\n", ""},
    // The options end at the first operand, as POSIX utilities read them: an option word after
    // ROW is an operand text.
    {{"+", "-h", "1"}, 1, "", "'-h' is not a valid floating point value.\n"},
    {{"+", "1", "--help"}, 1, "", "'--help' is not a valid floating point value.\n"},
    {{"1", "1", "--separator"}, 1, "", "'--separator' is not a valid floating point value.\n"},
    {{"1", "--", "2"}, 1, "", "'--' is not a valid floating point value.\n"},
    {{"1", "1.5", "1", "--separator", ","}, 2, "", "tesmira-calc: too many arguments"},
    // The separator option, in both spellings, for operands and the result.
    {{"--separator", ",", "1", "0,5", "0,25"}, 0, "0,75\n", ""},
    {{"--separator=,", "3", "2"}, 0, "2\n", ""},
    // Row 17 reads no operand; with a seed its draw repeats (2^-32 from seed 0).
    {{"--seed", "0", "Trunc(x)"}, 0, "2.3283064365387E-10\n", ""},
    {{"--seed=0", "17", "abc", "xyz"}, 0, "2.3283064365387E-10\n", ""},
    // Failures show the dialog's text, with its period rule, on standard error.
    {{"/", "1", "0"}, 1, "", "Floating point division by zero.\n"},
    {{"4", "0", "0"}, 1, "", "Invalid floating point operation.\n"},
    {{"1", "1e400"}, 1, "", "Floating point overflow.\n"},
    {{"sqr(x)", "6", "abc"}, 1, "", "'abc' is not a valid floating point value.\n"},
    {{"1", " 12x "}, 1, "", "' 12x ' is not a valid floating point value.\n"},
    {{"1", "\xc4\x8d\xc3\xad"}, 1, "", "'\xc4\x8d\xc3\xad' is not a valid floating point value.\n"},
    {{"1", ""}, 1, "", "'' is not a valid floating point value.\n"},
    // The grammar as the README and the man page give it: any of the digits may be missing,
    // but not everything before the exponent; digits past the 80-bit range fail before the
    // exponent could bring them back.
    {{"+", "5E", "0"}, 0, "5\n", ""},
    {{"+", "5e+", "0"}, 0, "5\n", ""},
    {{"+", ".5", "."}, 0, "0.5\n", ""},
    {{"abs(x)", "-."}, 0, "0\n", ""},
    {{"+", "E5", "0"}, 1, "", "'E5' is not a valid floating point value.\n"},
    {{"+", "-", "0"}, 1, "", "'-' is not a valid floating point value.\n"},
    {{"+", "1" + std::string(4932, '0') + "e-4932", "0"}, 0, "1\n", ""},
    {{"+", "2" + std::string(4932, '0') + "e-4932", "0"},
     1,
     "",
     "'2" + std::string(4932, '0') + "e-4932' is not a valid floating point value.\n"},
    {{"+", "1." + std::string(10000, '3'), "0"},
     1,
     "",
     "'1." + std::string(10000, '3') + "' is not a valid floating point value.\n"},
    // Usage errors.
    {{}, 2, "", "tesmira-calc: missing ROW"},
    {{"20", "1"}, 2, "", "tesmira-calc: unknown row '20'"},
    {{"SIN", "1"}, 2, "", "tesmira-calc: unknown row 'SIN'"},
    {{"sin"}, 2, "", "tesmira-calc: row 9 needs the operand X"},
    {{"1", "2", "3", "4"}, 2, "", "tesmira-calc: too many arguments"},
    {{"--seed", "-1", "17"}, 2, "", "tesmira-calc: --seed needs"},
    {{"--seed", "4294967296", "17"}, 2, "", "tesmira-calc: --seed needs"},
    {{"--separator", "ab", "1", "1"}, 2, "", "tesmira-calc: --separator 'ab'"},
    {{"--separator", "5", "1", "1"}, 2, "", "tesmira-calc: --separator '5'"},
    {{"--separator", "\xff", "1", "1"}, 2, "", "tesmira-calc: --separator"},
    // Digits of other scripts, and characters that cannot be seen: U+0660, U+0085, U+202E.
    {{"--separator", "\xd9\xa0", "1", "1"},
     2,
     "",
     "tesmira-calc: --separator '\xd9\xa0': the separator must not be a digit"},
    {{"--separator", "\xc2\x85", "1", "1"},
     2,
     "",
     "tesmira-calc: --separator '\xc2\x85': the separator must not be a control"},
    {{"--separator", "\xe2\x80\xae", "1", "1"},
     2,
     "",
     "tesmira-calc: --separator '\xe2\x80\xae': the separator must not be a control"},
    {{"--separator"}, 2, "", "tesmira-calc: option '--separator' needs a value"},
    {{"--batch=1"}, 2, "", "tesmira-calc: option '--batch' takes no value"},
    {{"--frobnicate", "1", "1"}, 2, "", "tesmira-calc: unknown option '--frobnicate'"},
    {{"--batch", "1"}, 2, "", "tesmira-calc: --batch takes no ROW"},
    // A link to the page's computation: the row by its number, the operands in the
    // separator of the link's language and encoded for a query, the seed with it.
    {{"--link", "1", "0.1", "0.2"}, 0, "?lang=en&row=1&x=0.1&y=0.2\n", ""},
    {{"--link", "--base", "https://school.example/tesmira/", "sqrt(x)", "2"},
     0,
     "https://school.example/tesmira/?lang=en&row=6&x=2\n",
     ""},
    {{"--link", "--separator", ",", "+", "1,5", "a+b c"},
     0,
     "?lang=en&row=1&x=1.5&y=a%2Bb%20c\n",
     ""},
    {{"--seed", "5", "--link", "17"}, 0, "?lang=en&row=17&seed=5\n", ""},
    {{"--link", "20", "1"}, 2, "", "tesmira-calc: unknown row '20'"},
    {{"--link", "--base", "https://a.example/?x=1", "1", "1"}, 2, "", "tesmira-calc: --base takes"},
    {{"--base", "https://a.example/", "1", "1"}, 2, "", "tesmira-calc: --base goes with --link"},
    {{"--link", "--trace", "1", "1"}, 2, "", "tesmira-calc: --link prints"},
    // A repeated row: the count goes with the link; the draw and a bad count are refused.
    {{"--repeat", "10", "--link", "1", "0", "0.1"}, 0, "?lang=en&row=1&x=0&y=0.1&repeat=10\n", ""},
    {{"--repeat=3", "17"}, 2, "", "tesmira-calc: Trunc(x) cannot be repeated"},
    {{"--repeat", "3", "--link", "17"}, 2, "", "tesmira-calc: Trunc(x) cannot be repeated"},
    {{"--repeat", "0", "1", "0", "1"}, 2, "", "tesmira-calc: --repeat '0': The count must be"},
    {{"--repeat", "100001", "1", "0", "1"}, 2, "", "tesmira-calc: --repeat '100001': The count"},
    {{"--repeat", "abc", "1", "0", "1"}, 2, "", "tesmira-calc: --repeat 'abc': The count"},
    {{"--repeat", "1.5", "1", "0", "1"}, 2, "", "tesmira-calc: --repeat '1.5': The count"},
    {{"--repeat", "-2", "1", "0", "1"}, 2, "", "tesmira-calc: --repeat '-2': The count"},
    {{"--repeat"}, 2, "", "tesmira-calc: option '--repeat' needs a value"},
    {{"--repeat", "2", "--trace", "1", "1"}, 2, "", "tesmira-calc: --repeat runs"},
    {{"--repeat", "2", "--batch"}, 2, "", "tesmira-calc: --repeat runs"},
    {{"--repeat", "2", "sin"}, 2, "", "tesmira-calc: row 9 needs the operand X"},
};

TEST(CalcCommandLine, AnswersEachCase) {
  for (const auto& c : kCommandCases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const CalcResult r = RunCalc(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    if (c.exit_code == 2) {
      EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
      EXPECT_NE(r.err.find("--help"), std::string::npos) << "a usage error points to --help";
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

// The help is what the manual page is written from: it must name every row and option.
TEST(CalcCommandLine, HelpListsEveryRowAndOption) {
  const CalcResult r = RunCalc({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Usage: tesmira-calc"));
  for (const auto& op : tesmira::kOperationTable) {
    const std::string line = (op.row < 10 ? "   " : "  ") + std::to_string(op.row) + "  " +
                             tesmira::ToUtf8(op.caption) + " ";
    EXPECT_NE(r.out.find(line), std::string::npos) << "row " << op.row;
  }
  for (const char* option :
       {"--separator C", "--seed N", "--repeat N", "--batch", "--link", "--base URL", "-h, --help",
        "--version", "{\"run\"", "{\"parse\"", "{\"format\"", "{\"seed\"", "{\"draw\""})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_EQ(RunCalc({"-h"}).out, r.out);

  const CalcResult v = RunCalc({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  EXPECT_TRUE(v.out.starts_with("tesmira-calc ")) << v.out;
}

// The default separator comes from the environment's LC_NUMERIC locale.
TEST(CalcCommandLine, TakesTheSeparatorFromTheLocale) {
  if (!HasLocale("cs_CZ.UTF-8")) GTEST_SKIP() << "locale cs_CZ.UTF-8 is not generated";
  CalcResult r = RunIn("cs_CZ.UTF-8", {"+", "0,5", "1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "1,5\n");
  r = RunIn("cs_CZ.UTF-8", {"+", "0.5", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "'0.5' is not a valid floating point value.\n");
  // The option wins over the locale.
  r = RunIn("cs_CZ.UTF-8", {"--separator", ".", "+", "0.5", "1"});
  EXPECT_EQ(r.out, "1.5\n");
  // A link is in the language of the steps (Czech where the driver has its catalog), its
  // numbers in that language's separator: a number typed with another one is rewritten, any
  // other text kept.
  const bool czech = RunIn("cs_CZ.UTF-8", {"--trace", "1", "1"}).out.starts_with("shrnutí");
  r = RunIn("cs_CZ.UTF-8", {"--link", "1", "0,1", "0,2"});
  EXPECT_EQ(r.out, czech ? "?lang=cs&row=1&x=0,1&y=0,2\n" : "?lang=en&row=1&x=0.1&y=0.2\n");
  r = RunIn("cs_CZ.UTF-8", {"--separator", ".", "--link", "1", "0.1", "0.1.2"});
  EXPECT_EQ(r.out, czech ? "?lang=cs&row=1&x=0,1&y=0.1.2\n" : "?lang=en&row=1&x=0.1&y=0.1.2\n");
}

// --repeat prints the summary and the table, in the separator asked for; its wording is the
// trace's, so only its facts are checked here: the sum of ten stored 0.1s lands one ulp below 1.
TEST(CalcCommandLine, RepeatsARowOnItsOwnResult) {
  const CalcResult r = RunCalc({"--repeat", "10", "+", "0", "0.1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("\n"));
  EXPECT_NE(r.out.find("3FEFFFFFFFFFFFFF"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3FB999999999999A"), std::string::npos) << "step 1's sum, 0.1";
  EXPECT_EQ(RunCalc({"--repeat=10", "+", "0", "0.1"}).out, r.out);
  // A comma separator reads the operands and writes the table's numbers.
  const CalcResult comma = RunCalc({"--separator", ",", "--repeat", "10", "1", "0", "0,1"});
  EXPECT_EQ(comma.exit_code, 0);
  EXPECT_NE(comma.out.find("3FEFFFFFFFFFFFFF"), std::string::npos) << comma.out;
  EXPECT_NE(comma.out.find("0,1"), std::string::npos) << comma.out;
  EXPECT_EQ(RunCalc({"--separator", ",", "--repeat", "10", "1", "0", "0.1"}).err,
            "'0.1' is not a valid floating point value.\n");
  // A run of one step is a press.
  const CalcResult one = RunCalc({"--repeat", "1", "sqrt(x)", "2"});
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_NE(one.out.find("3FF6A09E667F3BCD"), std::string::npos) << one.out;
}

// x * 2 from 1 overflows at step 1024: the table runs up to that step, then standard error
// shows the error as a plain run prints it, with its exit status.
TEST(CalcCommandLine, RepeatStopsAtTheFailingStep) {
  const CalcResult r = RunCalc({"--repeat", "2000", "*", "1", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Floating point overflow.\n");
  EXPECT_NE(r.out.find("7FE0000000000000"), std::string::npos) << "step 1023, 2^1023";
  EXPECT_NE(r.out.find("1024"), std::string::npos) << r.out;
  // Step 1 reads the texts as a plain run does, and fails as one.
  const CalcResult unread = RunCalc({"--repeat", "5", "+", "abc", "1"});
  EXPECT_EQ(unread.exit_code, 1);
  EXPECT_EQ(unread.err, "'abc' is not a valid floating point value.\n");
}

// In Czech the table's numbers take the locale's comma, as the trace's do.
TEST(CalcCommandLine, RepeatsInTheLocalesSeparator) {
  if (!HasLocale("cs_CZ.UTF-8")) GTEST_SKIP() << "locale cs_CZ.UTF-8 is not generated";
  const CalcResult r = RunIn("cs_CZ.UTF-8", {"--repeat", "10", "+", "0", "0,1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("3FEFFFFFFFFFFFFF"), std::string::npos) << r.out;
  EXPECT_TRUE(tesmira::IsValidUtf8(r.out));
  EXPECT_NE(r.out.find("0,1"), std::string::npos) << r.out;
}

// A full disk or a closed standard output must not pass for success, in either mode.
TEST(CalcCommandLine, ReportsAFailedWrite) {
  for (const CalcOptions& options :
       {CalcOptions{.stdout_path = "/dev/full"}, CalcOptions{.stdout_closed = true}}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"1", "2", "3"}, std::vector<std::string>{"--batch"}}) {
      SCOPED_TRACE(args[0] + (options.stdout_closed ? " closed" : " full"));
      const std::string input = args[0] == "--batch" ? "{\"seed\": 1}\n" : "";
      const CalcResult r = RunCalc(args, input, options);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, "tesmira-calc: cannot write to standard output\n");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The batch protocol.

// One running `tesmira-calc --batch`, asked one line at a time: each answer must arrive before
// the next request is written, which is what flushing after every line means.
class BatchSession {
 public:
  explicit BatchSession(std::vector<std::string> args = {}) : driver_(WithBatch(std::move(args))) {}

  bool Started() const { return driver_.Started(); }

  // Sends the bytes and a line break; returns the answer line without its line break.
  std::string Ask(const std::string& line) {
    if (!driver_.Write(line + "\n")) return {};
    return driver_.ReadLine();
  }

  // Ends the input and returns the exit code; anything printed after the last answer fails.
  int Finish() {
    const CalcResult r = driver_.Finish();
    EXPECT_EQ(r.out, "") << "output after the last answer";
    EXPECT_EQ(r.err, "");
    return r.exit_code;
  }

 private:
  static std::vector<std::string> WithBatch(std::vector<std::string> args) {
    args.insert(args.begin(), "--batch");
    return args;
  }

  CalcProcess driver_;
};

// A request line and its answer. An expected {"error": "request"} matches any request error
// with a non-empty message; every other answer must match member for member.
struct BatchCase {
  std::string request;
  std::string answer;
};

std::string Hex(const std::u16string& text) {
  return tesmira::ToHex(tesmira::ParseNumber(text, tesmira::TFormatSettings{}));
}

std::vector<BatchCase> BatchCases() {
  const std::string overflow = R"(", "error": "EOverflow", "message": "Floating point overflow"})";
  return {
      // run
      {R"({"run": 1, "x": "2", "y": "3"})",
       R"({"target": "result", "text": "5", "double": "4014000000000000", "carry": "5",
           "file": "soucet.txt"})"},
      {R"j({"run": "sqrt(x)", "x": "2"})j",
       R"({"target": "result", "text": "1.4142135623731", "double": "3FF6A09E667F3BCD",
           "carry": "1.4142135623730951", "file": "odmocnina.txt"})"},
      {R"({"run": 1, "x": "0,5", "y": "1", "sep": ","})",
       R"({"target": "result", "text": "1,5", "double": "3FF8000000000000", "carry": "1,5",
           "file": "soucet.txt"})"},
      {R"({"run": 4, "x": "1", "y": "-0"})",
       R"({"error": "EZeroDivide", "message": "Floating point division by zero"})"},
      {R"({"run": 5, "x": "6", "y": "abc"})",
       R"({"error": "EConvertError", "message": "'abc' is not a valid floating point value"})"},
      {R"({"run": 1, "x": "1.5", "sep": ","})",
       R"({"error": "EConvertError", "message": "'1.5' is not a valid floating point value"})"},
      // A failing row leaves the rounding to nearest in force for the next line.
      {R"({"run": 18, "x": "9.3e18"})",
       R"({"error": "EInvalidOp", "message": "Invalid floating point operation"})"},
      {R"({"run": 19, "x": "2.5"})",
       R"({"target": "result", "text": "2", "double": "4000000000000000", "carry": "2",
           "file": "f_random.txt"})"},
      // seed and draw: the generator's sequence from 0, shared with row 17.
      {R"({"seed": 0})", R"({"ok": true})"},
      {R"({"draw": "int", "n": 256})", R"({"value": 0})"},
      {R"({"draw": "int", "n": 256})", R"({"value": 8})"},
      {R"({"draw": "int", "n": 256})", R"({"value": 220})"},
      {R"({"draw": "int", "n": 256})", R"({"value": 51})"},
      {R"({"draw": "int", "n": 256})", R"({"value": 69})"},
      {R"({"draw": "int", "n": 256})", R"({"value": 171})"},
      {R"({"seed": 4294967295})", R"({"ok": true})"},
      {R"({"seed": 0})", R"({"ok": true})"},
      {R"({"draw": "fraction"})", R"({"value": "3DF0000000000000"})"},
      {R"({"seed": 0})", R"({"ok": true})"},
      // Row 17 carries the drawn x, 2^-32.
      {R"j({"run": "Trunc(x)"})j",
       R"({"target": "x", "text": "2.3283064365387E-10", "double": "3DF0000000000000",
           "carry": "2.3283064365386963E-10", "file": "f_trunc.txt"})"},
      {R"({"draw": "int", "n": 1})", R"({"value": 0})"},
      // The third draw from seed 0: seed 3698175007, times 2^31 - 1, over 2^32.
      {R"({"draw": "int", "n": 2147483647})", R"({"value": 1849087502})"},
      // The carry text reads back as exactly the stored double where the shown 15 digits do
      // not; it keeps the sign of -0, which the result field drops, and the request's separator.
      {R"({"run": 1, "x": "0.1", "y": "0.2"})",
       R"({"target": "result", "text": "0.3", "double": "3FD3333333333334",
           "carry": "0.30000000000000004", "file": "soucet.txt"})"},
      {R"({"run": 1, "x": "0,1", "y": "0,2", "sep": ","})",
       R"({"target": "result", "text": "0,3", "double": "3FD3333333333334",
           "carry": "0,30000000000000004", "file": "soucet.txt"})"},
      {R"({"run": 3, "x": "-1", "y": "0"})",
       R"({"target": "result", "text": "0", "double": "8000000000000000", "carry": "-0",
           "file": "soucin.txt"})"},
      // Operands as bits: the smallest subnormal, the largest double, in either case of digit.
      {R"j({"run": "abs(x)", "x_bits": "0000000000000001"})j",
       R"({"target": "result", "text": "4.94065645841247E-324", "double": "0000000000000001",
           "carry": "5E-324", "file": "absolut.txt"})"},
      {R"j({"run": "abs(x)", "x_bits": "ffefffffffffffff"})j",
       R"({"target": "result", "text": "1.79769313486232E308", "double": "7FEFFFFFFFFFFFFF",
           "carry": "1.7976931348623157E308", "file": "absolut.txt"})"},
      {R"({"run": 4, "x": "1", "y_bits": "4008000000000000"})",
       R"({"target": "result", "text": "0.333333333333333", "double": "3FD5555555555555",
           "carry": "0.3333333333333333", "file": "podil.txt"})"},
      {R"({"run": 4, "x_bits": "3FF0000000000000", "y_bits": "0000000000000000"})",
       R"({"error": "EZeroDivide", "message": "Floating point division by zero"})"},
      // parse
      {R"({"parse": "1"})",
       R"({"extended": "3FFF8000000000000000", "double": "3FF0000000000000"})"},
      {R"({"parse": "0.1"})",
       R"({"extended": "3FFBCCCCCCCCCCCCCCCD", "double": "3FB999999999999A"})"},
      {R"({"parse": "-.", "sep": "."})",
       R"({"extended": "80000000000000000000", "double": "8000000000000000"})"},
      {R"({"parse": "1,5", "sep": ","})",
       R"({"extended": "3FFFC000000000000000", "double": "3FF8000000000000"})"},
      {R"({"parse": "1E999"})", R"({"extended": ")" + Hex(u"1E999") + overflow},
      {R"({"parse": "1.7976931348623159E308"})",
       R"({"extended": ")" + Hex(u"1.7976931348623159E308") + overflow},
      {R"({"parse": "1E-400"})",
       R"({"extended": ")" + Hex(u"1E-400") + R"(", "double": "0000000000000000"})"},
      {R"({"parse": "1E5000"})",
       R"({"error": "EConvertError", "message": "'1E5000' is not a valid floating point value"})"},
      {R"({"parse": "\t1"})",
       R"({"error": "EConvertError", "message": "'\t1' is not a valid floating point value"})"},
      {R"({"parse": "\u0000"})",
       R"({"error": "EConvertError", "message": "'\u0000' is not a valid floating point value"})"},
      {R"({"parse": "\u010d"})",
       "{\"error\": \"EConvertError\", \"message\": \"'\xc4\x8d' is not a valid floating point "
       "value\"}"},
      // format
      {R"({"format": "3FD3333333333334"})", R"({"text": "0.3"})"},
      {R"({"format": "3fe0000000000000", "sep": ","})", R"({"text": "0,5"})"},
      {R"({"format": "7FEFFFFFFFFFFFFF"})", R"({"text": "1.79769313486232E308"})"},
      {R"({"format": "FFF0000000000000"})", R"({"text": "-INF"})"},
      {R"({"format": "7FF8000000000000"})", R"({"text": "NAN"})"},
      {R"({"format": "8000000000000000"})", R"({"text": "0"})"},
      // request errors: the driver answers and goes on
      {"", R"({"error": "request"})"},
      {"not json", R"({"error": "request"})"},
      {"{\"run\": 1, \"x\": \"1\"", R"({"error": "request"})"},
      {"[1, 2]", R"({"error": "request"})"},
      {"{}", R"({"error": "request"})"},
      {R"({"run": 20, "x": "1"})", R"({"error": "request"})"},
      {R"({"run": 0, "x": "1"})", R"({"error": "request"})"},
      {R"({"run": 1.0, "x": "1"})", R"({"error": "request"})"},
      {R"({"run": "SIN", "x": "1"})", R"({"error": "request"})"},
      {R"({"run": 1})", R"({"error": "request"})"},
      {R"({"run": 1, "x": 2})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "1", "Y": "2"})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "1", "parse": "1"})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "1", "sep": ""})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "1", "x_bits": "3FF0000000000000"})", R"({"error": "request"})"},
      {R"({"trace": 1, "x": "1", "y": "1", "y_bits": "3FF0000000000000"})",
       R"({"error": "request"})"},
      {R"({"run": 1, "y_bits": "3FF0000000000000"})", R"({"error": "request"})"},
      {R"({"run": 1, "x_bits": "7FF8000000000000"})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "1", "y_bits": "FFF0000000000000"})", R"({"error": "request"})"},
      {R"({"run": 1, "x_bits": "3FF000000000000"})", R"({"error": "request"})"},
      {R"({"run": 1, "x_bits": "0x3FF00000000000"})", R"({"error": "request"})"},
      {R"({"run": 1, "x_bits": 1})", R"({"error": "request"})"},
      {R"({"parse": "1", "x_bits": "3FF0000000000000"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": ".."})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "e"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": 46})", R"({"error": "request"})"},
      {R"({"parse": 1})", R"({"error": "request"})"},
      {R"({"format": "3FF000000000000"})", R"({"error": "request"})"},
      {R"({"format": "3FF000000000000G"})", R"({"error": "request"})"},
      {R"({"seed": -1})", R"({"error": "request"})"},
      {R"({"seed": 4294967296})", R"({"error": "request"})"},
      {R"({"seed": "0"})", R"({"error": "request"})"},
      {R"({"draw": "int"})", R"({"error": "request"})"},
      {R"({"draw": "int", "n": 0})", R"({"error": "request"})"},
      {R"({"draw": "int", "n": 2147483648})", R"({"error": "request"})"},
      {R"({"draw": "fraction", "n": 5})", R"({"error": "request"})"},
      {R"({"draw": "dice"})", R"({"error": "request"})"},
      {R"({"parse": "\ud800"})", R"({"error": "request"})"},
      // A repeat's count is a whole number from 1 to 100000; a trace takes none.
      {R"({"run": 1, "x": "0", "repeat": 0})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "0", "repeat": 100001})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "0", "repeat": -1})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "0", "repeat": 2.0})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "0", "repeat": "10"})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "0", "repeat": true})", R"({"error": "request"})"},
      {R"({"run": 1, "x": "0", "repeat": null})", R"({"error": "request"})"},
      {R"({"run": 1, "repeat": 2})", R"({"error": "request"})"},
      {R"({"trace": 1, "x": "0", "repeat": 2})", R"({"error": "request"})"},
      // "-." is minus zero.
      {R"({"parse": "-."})",
       R"({"extended": "80000000000000000000", "double": "8000000000000000"})"},
      // A separator that is a digit of another script, or cannot be seen.
      {R"({"parse": "1", "sep": "\u0660"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\u3000"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\u0085"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\u2028"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\u202e"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\u200b"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\ufeff"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\u00ad"})", R"({"error": "request"})"},
      {R"({"parse": "1", "sep": "\ufffe"})", R"({"error": "request"})"},
      {"{\"parse\": \"\xff\"}", R"({"error": "request"})"},
      {"\xff\xfe\x80 not UTF-8", R"({"error": "request"})"},
      // and still answers after all of them
      {R"({"run": 3, "x": "2", "y": "21"})",
       R"({"target": "result", "text": "42", "double": "4045000000000000", "carry": "42",
           "file": "soucin.txt"})"},
  };
}

TEST(CalcBatch, AnswersEachLineInTurn) {
  BatchSession session;
  ASSERT_TRUE(session.Started());
  for (const auto& c : BatchCases()) {
    SCOPED_TRACE(c.request);
    const std::string line = session.Ask(c.request);
    ASSERT_TRUE(tesmira::IsValidUtf8(line)) << line;
    const Json answer = Json::parse(line, nullptr, false);
    ASSERT_FALSE(answer.is_discarded()) << "not JSON: " << line;
    const Json expected = Json::parse(c.answer);
    if (expected == Json{{"error", "request"}}) {
      EXPECT_EQ(answer.value("error", ""), "request") << line;
      EXPECT_TRUE(answer.contains("message") && answer["message"].is_string() &&
                  !answer["message"].get<std::string>().empty())
          << line;
      EXPECT_EQ(answer.size(), 2u) << line;
    } else {
      EXPECT_EQ(answer, expected) << line;
    }
  }
  EXPECT_EQ(session.Finish(), 0);
}

// The options of the command line set the batch's defaults.
TEST(CalcBatch, TakesSeparatorAndSeedFromTheOptions) {
  BatchSession session({"--separator", ",", "--seed", "0"});
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(Json::parse(session.Ask(R"({"draw": "int", "n": 256})")), Json({{"value", 0}}));
  EXPECT_EQ(Json::parse(session.Ask(R"({"format": "3FE0000000000000"})")), Json({{"text", "0,5"}}));
  EXPECT_EQ(Json::parse(session.Ask(R"({"format": "3FE0000000000000", "sep": "."})")),
            Json({{"text", "0.5"}}));
  EXPECT_EQ(session.Finish(), 0);
}

// Answers keep the documented member order, so that a log reads as the help shows it.
TEST(CalcBatch, WritesMembersInTheDocumentedOrder) {
  BatchSession session;
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(session.Ask(R"({"run": 1, "x": "2", "y": "3"})"),
            R"({"target":"result","text":"5","double":"4014000000000000","carry":"5",)"
            R"("file":"soucet.txt"})");
  EXPECT_EQ(session.Ask(R"({"parse": "1"})"),
            R"({"extended":"3FFF8000000000000000","double":"3FF0000000000000"})");
  EXPECT_TRUE(session.Ask(R"({"parse": "1e999"})").starts_with(R"({"extended":")"));
  EXPECT_EQ(session.Finish(), 0);
}

// A script chains as the window's "Result to x" does: the carry text, or the bits, sent on as x
// go on from exactly the stored double, where the shown 15 digits start from another one.
TEST(CalcBatch, CarriesAStoredResultOnExactly) {
  BatchSession session;
  ASSERT_TRUE(session.Started());
  const Json sum = Json::parse(session.Ask(R"({"run": 1, "x": "0.1", "y": "0.2"})"));
  ASSERT_TRUE(sum.contains("carry")) << sum;
  const auto less_03 = [&](const Json& x) {
    Json request = {{"run", 2}, {"y", "0.3"}};
    request.update(x);
    return Json::parse(session.Ask(request.dump()));
  };
  const Json from_text = less_03({{"x", sum["text"]}});
  const Json from_carry = less_03({{"x", sum["carry"]}});
  const Json from_bits = less_03({{"x_bits", sum["double"]}});
  EXPECT_EQ(from_text.value("double", ""), "0000000000000000") << from_text;
  EXPECT_EQ(from_carry.value("double", ""), "3C90000000000000") << from_carry;  // 2^-54
  EXPECT_EQ(from_bits, from_carry);
  // A trace answers the same members after its steps, and its x is read from the carry text.
  const Json trace = Json::parse(
      session.Ask(R"({"trace": 2, "x_bits": "3FD3333333333334", "y": "0,3", "sep": ","})"));
  ASSERT_TRUE(trace.contains("trace")) << trace;
  EXPECT_EQ(trace.value("double", ""), "3C90000000000000");
  EXPECT_EQ(trace.value("carry", ""), "5,551115123125783E-17");
  EXPECT_NE(trace["trace"].dump().find(R"("text":"0,30000000000000004")"), std::string::npos);
  // Bits no field can hold are refused by name.
  const Json nan = Json::parse(session.Ask(R"({"run": 1, "x_bits": "FFF8000000000001"})"));
  EXPECT_NE(nan.value("message", "").find("\"x_bits\" FFF8000000000001 is a NaN"),
            std::string::npos)
      << nan;
  EXPECT_EQ(session.Finish(), 0);
}

// {"run": ..., "repeat": N} answers the last step as a run does, and the steps the table shows.
TEST(CalcBatch, RepeatsARowOnItsOwnResult) {
  BatchSession session;
  ASSERT_TRUE(session.Started());
  const Json ten = Json::parse(session.Ask(R"({"run": 1, "x": "0", "y": "0.1", "repeat": 10})"));
  EXPECT_EQ(ten.value("target", ""), "result") << ten;
  EXPECT_EQ(ten.value("text", ""), "1");
  EXPECT_EQ(ten.value("double", ""), "3FEFFFFFFFFFFFFF");
  EXPECT_EQ(ten.value("carry", ""), "0.9999999999999999");
  EXPECT_EQ(ten.value("file", ""), "soucet.txt");
  EXPECT_EQ(ten.value("steps_left_out", -1), 0);
  EXPECT_EQ(ten.value("exact_until", -1), 10);
  EXPECT_FALSE(ten.contains("failed_step"));
  ASSERT_EQ(ten["steps"].size(), 10u);
  // Steps 1 and 2 are exact, step 3 rounds up by half an ulp, steps 4 to 10 round down.
  const Json& first = ten["steps"][0];
  EXPECT_EQ(first, Json({{"step", 1},
                         {"x", "0"},
                         {"double", "3FB999999999999A"},
                         {"rounding_ulp", 0},
                         {"direction", "exact"},
                         {"extended_rounded", false},
                         {"from_extended", false},
                         {"underflow", false},
                         {"distance_ulp", 0},
                         {"relative", 0}}));
  EXPECT_EQ(ten["steps"][1]["direction"], "exact");
  EXPECT_EQ(ten["steps"][2]["direction"], "up");
  EXPECT_EQ(ten["steps"][2]["rounding_ulp"], 0.5);
  for (int k = 4; k <= 10; ++k) {
    const Json& step = ten["steps"][k - 1];
    EXPECT_EQ(step["step"], k);
    EXPECT_EQ(step["direction"], "down") << step;
    EXPECT_LT(step["rounding_ulp"].get<double>(), 0) << step;
  }
  const Json& last = ten["steps"][9];
  EXPECT_EQ(last["double"], "3FEFFFFFFFFFFFFF");
  EXPECT_EQ(last["x"], "0.9");
  EXPECT_LT(last["distance_ulp"].get<double>(), -1) << "below the exact sum by more than an ulp";
  EXPECT_LT(last["relative"].get<double>(), 0);
  // The operands as bits run the same steps, in the request's separator.
  const Json bits = Json::parse(session.Ask(
      R"({"run": "+", "x_bits": "0000000000000000", "y_bits": "3FB999999999999A", "repeat": 10})"));
  EXPECT_EQ(bits, ten);
  const Json comma =
      Json::parse(session.Ask(R"({"run": 1, "x": "0", "y": "0,1", "repeat": 10, "sep": ","})"));
  EXPECT_EQ(comma.value("carry", ""), "0,9999999999999999");
  EXPECT_EQ(comma["steps"][9]["x"], "0,9");

  // A long run lists the table's steps and counts the rest.
  const Json hundred =
      Json::parse(session.Ask(R"({"run": 1, "x": "0", "y": "0.1", "repeat": 100})"));
  ASSERT_TRUE(hundred.contains("steps")) << hundred;
  EXPECT_EQ(hundred["steps"].size() + hundred["steps_left_out"].get<std::size_t>(), 100u);
  EXPECT_GT(hundred["steps_left_out"].get<int>(), 0);
  EXPECT_EQ(hundred["steps"].front()["step"], 1);
  EXPECT_EQ(hundred["steps"].back()["step"], 100);

  // A root has no running exact value: its roundings come from the 80-bit result.
  const Json root = Json::parse(session.Ask(R"j({"run": "sqrt(x)", "x": "2", "repeat": 3})j"));
  ASSERT_EQ(root["steps"].size(), 3u) << root;
  EXPECT_EQ(root.value("exact_until", -1), 0);
  EXPECT_EQ(root["steps"][0]["double"], "3FF6A09E667F3BCD");
  EXPECT_TRUE(root["steps"][0]["from_extended"].get<bool>());
  EXPECT_TRUE(root["steps"][0]["distance_ulp"].is_null());
  EXPECT_TRUE(root["steps"][0]["relative"].is_null());

  // x * 2 from 1 overflows at step 1024: a failed run's answer, with the steps up to it.
  const Json overflow =
      Json::parse(session.Ask(R"({"run": 3, "x": "1", "y": "2", "repeat": 2000})"));
  EXPECT_EQ(overflow.value("error", ""), "EOverflow") << overflow;
  EXPECT_EQ(overflow.value("message", ""), "Floating point overflow");
  EXPECT_FALSE(overflow.contains("double"));
  EXPECT_EQ(overflow.value("failed_step", 0), 1024);
  ASSERT_TRUE(overflow.contains("steps"));
  EXPECT_EQ(overflow["steps"].back(),
            Json({{"step", 1024}, {"x", "8.98846567431158E307"}, {"failed", true}}));
  EXPECT_EQ(overflow["steps"].size() + overflow["steps_left_out"].get<std::size_t>(), 1024u);
  EXPECT_EQ(overflow["steps"][overflow["steps"].size() - 2]["double"], "7FE0000000000000");
  // Step 1's texts that do not read fail as a press, before any step.
  const Json unread = Json::parse(session.Ask(R"({"run": 1, "x": "abc", "repeat": 5})"));
  EXPECT_EQ(unread.value("error", ""), "EConvertError") << unread;
  EXPECT_EQ(unread.value("failed_step", 0), 1);
  EXPECT_EQ(unread["steps"], Json::array());

  // The draw is no chain: refused in the words the window uses.
  const Json draw = Json::parse(session.Ask(R"({"run": 17, "repeat": 2})"));
  EXPECT_EQ(draw.value("error", ""), "request");
  EXPECT_TRUE(draw.value("message", "").starts_with("Trunc(x) cannot be repeated")) << draw;
  EXPECT_EQ(session.Finish(), 0);
}

// A last line without a line break is still a request.
TEST(CalcBatch, AnswersAnUnterminatedLastLine) {
  const CalcResult r = RunCalc(
      {"--batch"}, "{\"run\": 2, \"x\": \"5\", \"y\": \"3\"}\n{\"format\": \"4000000000000000\"}");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "{\"target\":\"result\",\"text\":\"2\",\"double\":\"4000000000000000\",\"carry\":\"2\","
            "\"file\":\"rozdil.txt\"}\n{\"text\":\"2\"}\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace

// Lines the parser cannot take whole are bad requests that say why, and the next line is read.
TEST(CalcBatch, RefusesNulAndHugeNumbersAsRequests) {
  using namespace std::string_literals;
  const struct {
    std::string line;
    std::string message_start;
  } cases[] = {
      // The parser would stop at the NUL and answer the first object alone.
      {"{\"run\":1,\"x\":\"1\"}\0{\"run\":2,\"x\":\"9\"} garbage"s,
       "not JSON: a NUL byte at byte 18"},
      {"\0"s, "not JSON: a NUL byte at byte 1"},
      {R"({"run":1e400,"x":"1"})", "number overflow parsing '1e400'"},
      {R"({"seed":-1e309})", "number overflow parsing '-1e309'"},
  };
  BatchSession session;
  ASSERT_TRUE(session.Started());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Json answer = Json::parse(session.Ask(c.line));
    EXPECT_EQ(answer.value("error", ""), "request");
    EXPECT_TRUE(answer.value("message", "").starts_with(c.message_start)) << answer.dump();
  }
  EXPECT_EQ(Json::parse(session.Ask(R"({"run": 1, "x": "2"})")).value("text", ""), "3");
  EXPECT_EQ(session.Finish(), 0);
}

// A line past 16 MiB is skipped unkept and answered as too long; one of exactly 16 MiB is read.
TEST(CalcBatch, SkipsALineTooLongAndReadsOn) {
  constexpr std::size_t kLimit = std::size_t(16) << 20;
  const std::string request = R"({"run": 1, "x": "2"})";
  const std::string at_limit = request + std::string(kLimit - request.size(), ' ');
  const std::string over = std::string(kLimit + 1, 'x');
  const CalcResult r =
      RunCalc({"--batch"}, at_limit + "\n" + over + "\n" + request + "\n" + over, {});
  EXPECT_EQ(r.exit_code, 0);
  const std::string too_long =
      R"({"error":"request","message":"the line was too long: more than 16777216 bytes; it was )"
      R"(skipped to its end"})";
  const std::string sum =
      R"({"target":"result","text":"3","double":"4008000000000000","carry":"3",)"
      R"("file":"soucet.txt"})";
  EXPECT_EQ(r.out, sum + "\n" + too_long + "\n" + sum + "\n" + too_long + "\n");
  EXPECT_EQ(r.err, "");
}

// A standard input that cannot be read is an error, not the end of the requests.
TEST(CalcBatch, ReportsAFailedRead) {
  const struct {
    const char* name;
    CalcOptions options;
    std::string error;
  } cases[] = {
      {"a directory", CalcOptions{.stdin_path = "/"}, "Is a directory"},
      {"closed", CalcOptions{.stdin_closed = true}, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CalcResult r = RunCalc({"--batch"}, {}, c.options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tesmira-calc: cannot read standard input: " + c.error + "\n");
  }
}
