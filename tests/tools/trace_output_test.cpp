// tesmira-calc --trace and the batch request {"trace": ...}: the answer in process, and the
// built driver as a teacher or a script runs it.
#include "trace_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch.h"
#include "calc_process.h"
#include "operations.h"
#include "summary.h"
#include "test_support.h"
#include "trace.h"

namespace {

using Json = nlohmann::json;
using tesmira::testing::CalcResult;
using tesmira::testing::kPoint;
using tesmira::testing::RunCalc;

// Parsing throws on text that isn't JSON, so a malformed answer fails the calling test. This JSON
// type sorts members by key; tests that check member order parse into ordered_json instead.
Json Answer(const std::string& line) {
  return Json::parse(tesmira::calc::AnswerLine(line, kPoint));
}

// The summary and the steps, as the driver prints them.
std::vector<std::string> CoreLines(int row, const std::u16string& x, const std::u16string& y,
                                   const tesmira::TFormatSettings& settings = kPoint) {
  // Declared outside the try so that the steps recorded before an exception are still there to be
  // turned into lines. Only the core's own exception type is swallowed; anything else reaches the
  // test and fails it.
  tesmira::Trace trace;
  try {
    tesmira::TraceOperation(row, x, y, settings, trace);
  } catch (const tesmira::Exception&) {
  }
  // The separator that the operands were read with is also the one the lines are written with, so
  // a comma run must be compared with lines built from the comma settings.
  return tesmira::StoryLines(trace, settings.DecimalSeparator);
}

// ---- The batch answer --------------------------------------------------------------------------

TEST(TraceBatch, LeadsWithTheStepsThenAnswersAsARun) {
  const std::string line =
      tesmira::calc::AnswerLine(R"({"trace": "+", "x": "0.1", "y": "0.2"})", kPoint);
  // ordered_json keeps the members in the order of the text, which both the check for the first
  // key and the final comparison of dumps depend on.
  const auto a = nlohmann::ordered_json::parse(line);
  ASSERT_TRUE(a.is_object()) << line;
  ASSERT_TRUE(a.begin().key() == "trace") << "the steps come first";
  const auto& steps = a["trace"];
  ASSERT_TRUE(steps.is_array());

  // The summary first, then every step of the core's, in order, each with its line.
  const auto lines = CoreLines(1, u"0.1", u"0.2");
  // An ASSERT, because the loop indexes lines with the positions of steps and must not run past a
  // shorter list.
  ASSERT_EQ(steps.size(), lines.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    EXPECT_EQ(s["phase"].get<std::string>() + ": " + s["line"].get<std::string>(), lines[i]);
    EXPECT_TRUE(s["step"].is_string());
    // A number is given as its bits and its exact decimal value, both or neither.
    EXPECT_EQ(s.contains("value"), s.contains("exact")) << s.dump();
  }

  // Gives a copy of the first step with this phase and name. If there is none, it gives a null
  // value, and looking up a member of that gives null again, so the expectation fails instead of
  // the program.
  const auto find = [&](const char* phase, const char* step) {
    for (const auto& s : steps)
      if (s["phase"] == phase && s["step"] == step) return s;
    return nlohmann::ordered_json();
  };
  // The double keeps 53 of the 64 significand bits, so the store drops the low 11. Here they are
  // 4CD hex, 1229 of 2048, which is over half: the stored value is rounded up and ends in 9A.
  EXPECT_EQ(find("x", "extended")["value"], "3FFBCCCCCCCCCCCCCCCD");
  EXPECT_EQ(find("x", "store")["value"], "3FB999999999999A");
  EXPECT_EQ(find("x", "store")["rounding"], "up");
  EXPECT_EQ(find("x", "store")["exact"],
            "0.1000000000000000055511151231257827021181583404541015625");
  // The exact sum of the two doubles needs 55 bits, so it fits the 64-bit significand and fadd
  // raises no flag. The store to 53 bits then meets a tie and goes to the even neighbour, ending
  // in 34 instead of 33.
  EXPECT_EQ(find("compute", "store")["value"], "3FD3333333333334");
  EXPECT_EQ(find("compute", "fadd")["flags"], Json::array());
  // S holds the digits and D places the decimal point in front of them: 0.300000000000000044 times
  // 10 to the power 0.
  EXPECT_EQ(find("format", "digits18")["S"], "300000000000000044");
  EXPECT_EQ(find("format", "digits18")["D"], 0);
  EXPECT_EQ(find("x", "grammar")["valid"], true);

  // Without the steps, the answer is the run answer, member for member.
  auto rest = a;
  // Erased from a copy. The members left keep their order, so comparing the dumps checks order and
  // spelling as well as values.
  rest.erase("trace");
  EXPECT_EQ(rest.dump(),
            tesmira::calc::AnswerLine(R"({"run": "+", "x": "0.1", "y": "0.2"})", kPoint));
}

// Each request is paired with the run request that differs only in its first key. With the steps
// taken out, the two answers must be the same text, whether the operation fails or succeeds.
TEST(TraceBatch, ErrorsAnswerTheStepsAndTheRunsError) {
  struct Case {
    const char* request;
    const char* run;
    const char* at;
    const char* at_phase;
  };
  // The last two columns give the step and phase where the error arises; an empty step marks a
  // request that succeeds. For example, exp of 709.9 is within the 80-bit range but above the
  // largest double, so it fails only at the store.
  const Case cases[] = {
      {R"({"trace": 1, "x": "1E5000"})", R"({"run": 1, "x": "1E5000"})", "grammar", "x"},
      {R"({"trace": "exp", "x": "709.9"})", R"({"run": "exp", "x": "709.9"})", "store", "compute"},
      {R"({"trace": 13, "x": "100000"})", R"({"run": 13, "x": "100000"})", "fscale", "compute"},
      {R"({"trace": 1, "x": "1", "y": "1,5"})", R"({"run": 1, "x": "1", "y": "1,5"})", "grammar",
       "y"},
      {R"({"trace": 18, "x": "2,5", "sep": ","})", R"({"run": 18, "x": "2,5", "sep": ","})", "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto a = nlohmann::ordered_json::parse(tesmira::calc::AnswerLine(c.request, kPoint));
    ASSERT_TRUE(a.contains("trace"));
    // Copied, not referenced, because the next statement erases the member from the answer.
    const auto steps = a["trace"];
    a.erase("trace");
    EXPECT_EQ(a.dump(), tesmira::calc::AnswerLine(c.run, kPoint));
    if (*c.at != '\0') {
      // A failed trace ends with an error step that names the step it happened at and repeats the
      // kind and message of the answer itself.
      const auto& last = steps.back();
      EXPECT_EQ(last["step"], "error");
      EXPECT_EQ(last["at"], c.at);
      EXPECT_EQ(last["at_phase"], c.at_phase);
      EXPECT_EQ(last["kind"], a["error"]);
      EXPECT_EQ(last["message"], a["message"]);
    } else {
      EXPECT_EQ(steps.back()["step"], "layout");
      EXPECT_EQ(steps.back()["text"], "2");
    }
  }
}

// Each request breaks one rule: a row of 0, no x, a member that doesn't belong, trace together
// with run, a number where x must be text, a separator of two characters. The refusal carries no
// steps at all.
TEST(TraceBatch, RejectsMalformedTraceRequests) {
  for (const char* request :
       {R"({"trace": 0, "x": "1"})", R"({"trace": 1})", R"({"trace": 1, "x": "1", "n": 2})",
        R"({"trace": 1, "run": 1, "x": "1"})", R"({"trace": 1, "x": 1})",
        R"({"trace": 1, "x": "1", "sep": "12"})"}) {
    SCOPED_TRACE(request);
    const Json a = Answer(request);
    EXPECT_EQ(a["error"], "request") << a.dump();
    EXPECT_FALSE(a.contains("trace"));
  }
  // Row 17 reads no text, so its trace needs no "x".
  const Json draw = Answer(R"({"trace": 17})");
  EXPECT_EQ(draw["target"], "x");
  EXPECT_EQ(draw["trace"][0]["step"], "summary");
  for (const auto& step : draw["trace"]) {
    // Skips the summary entries, then checks just the first step after them.
    if (step["phase"] == "summary") continue;
    EXPECT_EQ(step["step"], "draw");
    break;
  }
}

// ---- The built driver ----------------------------------------------------------------------

std::string Joined(const std::vector<std::string>& lines) {
  // Every line gets its newline, the last one too, which is how the driver prints them; an empty
  // list gives an empty string.
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(TraceCommandLine, PrintsTheCoresStepsThenTheOutcome) {
  const CalcResult r = RunCalc({"--trace", "+", "0.1", "0.2"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // The outcome line is not among the core's lines: the driver adds it after them, so it is
  // appended here by hand.
  EXPECT_EQ(r.out, Joined(CoreLines(1, u"0.1", u"0.2")) +
                       "outcome: result field \"0.3\", explanation file soucet.txt\n");
  // The lines a teacher reads for why 0.3 shows.
  for (const char* piece :
       {"x: store into OperandX: 0.1000000000000000055511151231257827021181583404541015625 "
        "[3FB999999999999A], rounded up",
        "compute: store into ResultValue: 0.3000000000000000444089209850062616169452667236328125 "
        "[3FD3333333333334]",
        "format: 18 digits: S = 300000000000000044, D = 0\n",
        "format: layout: fixed form (-3 <= D <= 0): \"0.3\"\n"})
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece;

  // The option may stand anywhere among the options before ROW, and the separator applies.
  const CalcResult comma = RunCalc({"--separator", ",", "--trace", "+", "0,1", "0,2"});
  EXPECT_EQ(comma.exit_code, 0);
  EXPECT_EQ(comma.out, Joined(CoreLines(1, u"0,1", u"0,2", tesmira::testing::kComma)) +
                           "outcome: result field \"0,3\", explanation file soucet.txt\n");
  // With a comma, every number is written with it, and what follows a number after a comma is
  // set off by a semicolon; the typed texts stay as they were typed.
  for (const char* piece :
       {"x: operand x text \"0,1\"\n",
        "x: store into OperandX: 0,1000000000000000055511151231257827021181583404541015625 "
        "[3FB999999999999A], rounded up by about 5,54976E-18 (0,39990234375 ulp); distance from "
        "the text's exact value: +0,4 ulp\n",
        "format: 18 digits: S = 300000000000000044; D = 0\n"})
    EXPECT_NE(comma.out.find(piece), std::string::npos) << piece;
}

TEST(TraceBatch, EachLineFollowsTheRequestsSeparatorAndTheFieldsKeepTheirForm) {
  const Json point = Answer(R"({"trace": 1, "x": "0.1", "y": "0.2"})");
  const Json comma = Answer(R"({"trace": 1, "x": "0,1", "y": "0,2", "sep": ","})");
  ASSERT_EQ(point["trace"].size(), comma["trace"].size());
  for (std::size_t i = 0; i < point["trace"].size(); ++i) {
    const Json& p = point["trace"][i];
    const Json& c = comma["trace"][i];
    // Steps without the field give an empty string on both sides, so they compare equal, and a
    // field present in only one of the two traces shows as a difference.
    EXPECT_EQ(p.value("value", ""), c.value("value", ""));
    EXPECT_EQ(p.value("exact", ""), c.value("exact", "")) << "exact keeps its point";
    if (p["step"] == "store") {
      EXPECT_EQ(c["line"].get<std::string>().find("0.1"), std::string::npos) << c["line"];
    }
  }
  EXPECT_EQ(comma["trace"][0]["line"],
            "The text \"0,1\" of operand x cannot be stored exactly: the double stored lies 0,4 "
            "ulp above it: 0,1000000000000000055511151231257827021181583404541015625.");
}

TEST(TraceCommandLine, AnErrorEndsTheTraceAndGoesToStandardErrorAsWithoutTrace) {
  struct Case {
    std::vector<std::string> args;
    const char* last_line;
    const char* err;
  };
  // The arguments start with --trace, which is dropped later for the untraced run. The last line
  // on standard output names the step, phase and error kind, while standard error carries the
  // message alone with a full stop.
  const Case cases[] = {
      {{"--trace", "exp", "709.9"},
       "compute: error at the step store (compute): EOverflow: Floating point overflow\n",
       "Floating point overflow.\n"},
      {{"--trace", "+", "1E5000"},
       "x: error at the step grammar (x): EConvertError: '1E5000' is not a valid floating point "
       "value\n",
       "'1E5000' is not a valid floating point value.\n"},
      {{"--trace", "Round(x)", "9.3e18"},
       "compute: error at the step fistp (compute): EInvalidOp: Invalid floating point operation\n",
       "Invalid floating point operation.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const CalcResult r = RunCalc(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    ASSERT_FALSE(r.out.empty());
    // The output ends with a newline, so the search starts one character before it and finds the
    // end of the line above. For "a\nb\n" it starts at 2, finds 1, and the last line is "b\n". No
    // match means there is only one line.
    const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
    EXPECT_EQ(r.out.substr(last == std::string::npos ? 0 : last + 1), c.last_line);
    // The same error as the untraced run.
    std::vector<std::string> plain(c.args.begin() + 1, c.args.end());
    EXPECT_EQ(RunCalc(plain).err, c.err);
  }
}

// ---- The anatomy of a text ---------------------------------------------------------------------

TEST(Anatomy, BatchAnswerHoldsTheFieldsAndTheDriversLines) {
  const Json a = Answer(R"({"anatomy": "0.1", "sep": "."})");
  EXPECT_EQ(a["double"], "3FB999999999999A");
  EXPECT_EQ(a["class"], "normal");
  EXPECT_EQ(a["sign"], 0);
  // The biased exponent 3FB hex is 1019, and 1019 - 1023 = -4. The ulp below is given as a power
  // of two: -4 - 52 = -56.
  EXPECT_EQ(a["exponent_bits"], 1019);
  EXPECT_EQ(a["exponent"], -4);
  EXPECT_EQ(a["fraction"], "999999999999A");
  EXPECT_EQ(a["exact"], "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(a["below"]["double"], "3FB9999999999999");
  EXPECT_EQ(a["above"]["double"], "3FB999999999999B");
  EXPECT_EQ(a["ulp"], -56);
  EXPECT_EQ(a["text_ulp"], "0.4");
  // Each format by its name: binary16 and binary32 the text rounded once, the others the row's.
  const Json& f = a["formats"];
  // 0.1 is 1.6 times 2 to the power -4, and 0.6 * 1024 = 614.4. The fraction is rounded to 614,
  // 266 hex, which gives the error of -0.4 ulp; the biased exponent is 15 - 4 = 11.
  EXPECT_EQ(f["binary16"]["bits"], "2E66");
  EXPECT_EQ(f["binary16"]["exponent_bits"], 11);
  EXPECT_EQ(f["binary16"]["significand"], "266");
  EXPECT_EQ(f["binary16"]["exact"], "0.0999755859375");
  EXPECT_EQ(f["binary16"]["error_ulp"], "-0.4");
  EXPECT_EQ(f["binary16"]["range"], "rounded");
  EXPECT_EQ(f["binary32"]["bits"], "3DCCCCCD");
  EXPECT_EQ(f["binary64"]["bits"], "3FB999999999999A");
  EXPECT_EQ(f["binary64"]["correctly_rounded"], true);
  EXPECT_EQ(f["80-bit"]["bits"], "3FFBCCCCCCCCCCCCCCCD");
  EXPECT_EQ(f["80-bit"]["exponent"], -4);
  EXPECT_FALSE(f["binary16"].contains("correctly_rounded"));
  // 65520 lies halfway between 65504, the largest finite binary16 value, and 65536. The tie goes
  // to even, which here is infinity, so there is no exact value to give.
  const Json over = Answer(R"({"anatomy": "65520"})")["formats"]["binary16"];
  EXPECT_EQ(over["bits"], "7C00");
  EXPECT_EQ(over["range"], "overflow");
  EXPECT_FALSE(over.contains("exact"));
  // 1E-310 is far below the smallest binary32 subnormal and becomes zero there, is subnormal in
  // binary64, and is normal in the 80-bit format. Where the row's own conversion misses the
  // nearest value, "nearest" gives the bits of that value.
  const Json tiny = Answer(R"({"anatomy": "1E-310"})")["formats"];
  EXPECT_EQ(tiny["binary32"]["range"], "zero");
  EXPECT_EQ(tiny["binary64"]["range"], "subnormal");
  EXPECT_EQ(tiny["80-bit"]["correctly_rounded"], false);
  EXPECT_EQ(tiny["80-bit"]["nearest"], "3BF993445B8731587EA3");
  const CalcResult r = RunCalc({"--anatomy", "0.1"});
  EXPECT_EQ(r.exit_code, 0);
  std::string lines;
  for (const auto& line : a["lines"]) lines += line.get<std::string>() + "\n";
  EXPECT_EQ(r.out, lines);

  // The largest double has infinity above it and no gap to it; -0 has the smallest subnormals
  // around it; with a comma the lines write it, the fields keep their point.
  const Json max = Answer(R"({"anatomy": "1.7976931348623157E308"})");
  EXPECT_EQ(max["above"]["double"], "7FF0000000000000");
  EXPECT_EQ(max["above"]["exact"], "INF");
  const Json zero = Answer(R"({"anatomy": "-0,0", "sep": ","})");
  EXPECT_EQ(zero["class"], "negative zero");
  EXPECT_EQ(zero["below"]["double"], "8000000000000001");
  EXPECT_EQ(zero["above"]["double"], "0000000000000001");
  // Zero and the subnormals share the lowest exponent of the format, -1022, not the -1023 that the
  // bias alone would give.
  EXPECT_EQ(zero["exponent"], -1022);
  const Json comma = Answer(R"({"anatomy": "0,5", "sep": ","})");
  EXPECT_EQ(comma["exact"], "0.5");
  EXPECT_EQ(comma["lines"][5], "  exact decimal value: 0,5");
}

TEST(Anatomy, ErrorsAndUsage) {
  EXPECT_EQ(Answer(R"({"anatomy": "abc"})")["error"], "EConvertError");
  // 1E400 fits the 80-bit range but not a double, so the text is read without error and the
  // overflow comes at the store into OperandX, as the driver's message says.
  EXPECT_EQ(Answer(R"({"anatomy": "1E400"})")["error"], "EOverflow");
  EXPECT_EQ(Answer(R"({"anatomy": 1})")["error"], "request");
  EXPECT_EQ(Answer(R"({"anatomy": "1", "x": "2"})")["error"], "request");
  const CalcResult bad = RunCalc({"--anatomy", "1E400"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "Floating point overflow.\n");
  EXPECT_EQ(bad.out,
            "The text \"1E400\" is not stored: it ends at the store of operand x into OperandX "
            "with the error \"Floating point overflow\"\n");
  // Exit code 2 marks wrong usage, as against 1 for a calculation that ends in an error. --anatomy
  // takes exactly one text and does not combine with --trace or --batch.
  EXPECT_EQ(RunCalc({"--anatomy"}).exit_code, 2);
  EXPECT_EQ(RunCalc({"--anatomy", "1", "2"}).exit_code, 2);
  EXPECT_EQ(RunCalc({"--anatomy", "--trace", "1"}).exit_code, 2);
  EXPECT_EQ(RunCalc({"--anatomy", "--batch"}).exit_code, 2);
}

TEST(TraceCommandLine, BatchAnswersTraceRequestsLineByLine) {
  const std::string input =
      "{\"trace\": \"+\", \"x\": \"0.1\", \"y\": \"0.2\"}\n"
      "{\"run\": 4, \"x\": \"1\", \"y\": \"0\"}\n"
      "{\"trace\": 4, \"x\": \"1\", \"y\": \"0\"}\n";
  const CalcResult r = RunCalc({"--batch"}, input);
  EXPECT_EQ(r.exit_code, 0);
  std::istringstream in(input), out(r.out);
  std::string request, answer;
  int n = 0;
  while (std::getline(in, request)) {
    // Requests and answers are read in step, so the n-th answer must belong to the n-th request. A
    // missing answer stops the test here; the read after the loop catches a surplus one.
    ASSERT_TRUE(std::getline(out, answer)) << "no answer to " << request;
    EXPECT_EQ(answer, tesmira::calc::AnswerLine(request, kPoint));
    ++n;
  }
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(std::getline(out, answer)) << "one answer a request";

  const CalcResult both = RunCalc({"--trace", "--batch"});
  EXPECT_EQ(both.exit_code, 2);
  EXPECT_NE(both.err.find("--help"), std::string::npos);
  EXPECT_NE(RunCalc({"--help"}).out.find("--trace"), std::string::npos);
}

}  // namespace
