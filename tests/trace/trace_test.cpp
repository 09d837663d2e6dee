/*
 * Runs operations with a trace and checks the recorded steps: one sum line by line, selected steps
 * of many other computations, the separator, and that a traced run gives the same as an untraced
 * one. TraceOf runs a row and hands back its steps, and Field turns a typed field into text, so
 * the tables can hold plain strings. The operands, the result, the generator seed and the x87
 * control word and flags are shared by the whole program. For that reason RunOnce sets them before
 * a run and reads them back after it, and KnownSteps sets the seed for each case.
 */
#include "trace.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "errors.h"
#include "extended.h"
#include "generator.h"
#include "operations.h"
#include "test_support.h"
#include "x87.h"

namespace tesmira {
namespace {

using testing::kComma;
using testing::kPoint;
using testing::S;
using testing::U;

// Turns a field of any type into the text the tables compare with. A bool gives true or false, and
// a list is joined by commas without spaces, so OE and PE give "OE,PE" and an empty list gives an
// empty text. The last std::get throws if the variant holds a type not handled above it.
std::string FieldText(const TraceField::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  std::string out;
  for (const auto& item : std::get<std::vector<std::string>>(v))
    out += (out.empty() ? "" : ",") + item;
  return out;
}

// Returns the first field of that name. A missing field gives nullopt, which differs from a field
// whose text is empty, so a table entry that expects "" still requires the field to be there.
std::optional<std::string> Field(const TraceStep& step, const std::string& name) {
  for (const auto& f : FieldsOf(step))
    if (f.name == name) return FieldText(f.value);
  return std::nullopt;
}

// Runs a row with the trace on; an error is recorded and swallowed.
std::vector<TraceStep> TraceOf(int row, const std::string& x, const std::string& y,
                               const TFormatSettings& settings = kPoint) {
  Trace trace;
  try {
    TraceOperation(row, U(x), U(y), settings, trace);
  } catch (const Exception&) {
  }
  // Returned by value, so the steps outlive the local trace, and they include those recorded
  // before an error.
  return trace.steps();
}

// ---- The whole trace of 0.1 + 0.2, line by line --------------------------------------------

TEST(Trace, SumOfOneTenthAndTwoTenthsLineByLine) {
  // Follows one sum through its four parts: reading x, reading y, computing and formatting. Any
  // change in the wording, the order or the number of steps shows up here.
  Trace trace;
  const OperationOutcome outcome = TraceOperation(1, u"0.1", u"0.2", kPoint, trace);
  EXPECT_EQ(S(outcome.text), "0.3");

  // Adjacent literals without a comma between them form one line. Two numbers traced: the 80-bit
  // value of 0.1 ends in CCCD, whose low 11 bits are 1229, so rounding up to a double adds (2048 -
  // 1229) / 2048 = 0.39990234375 ulp. In the format part D = floor(-0.602) + 1 = 0, so the value
  // is multiplied by 10^18, giving 300000000000000044.4; the first 15 digits are kept because the
  // 16th is 0.
  std::vector<std::string> expected = {
    R"(x: operand x text "0.1")",
    R"(x: grammar: no sign; integer digits "0"; separator ".", fraction digits "1"; no exponent; read to the end)",
    "x: digits: M = 1 [3FFF8000000000000000], exact (1 significant digit)",
    "x: exponent: n = e - f = 0 - 1 = -1",
    "x: table A[1] = 10^1: 10 [4002A000000000000000], exact",
    "x: divide by A[1]: 1.000000000000000000013552527156068805425...E-1 [3FFBCCCCCCCCCCCCCCCD], "
    "rounded up",
    "x: 80-bit value: 1.000000000000000000013552527156068805425...E-1 [3FFBCCCCCCCCCCCCCCCD]",
    "x: store into OperandX: 0.1000000000000000055511151231257827021181583404541015625 "
    "[3FB999999999999A], rounded up by about 5.54976E-18 (0.39990234375 ulp); distance from "
    "the text's exact value: +0.4 ulp",
    R"(y: operand y text "0.2")",
    R"(y: grammar: no sign; integer digits "0"; separator ".", fraction digits "2"; no exponent; read to the end)",
    "y: digits: M = 2 [40008000000000000000], exact (1 significant digit)",
    "y: exponent: n = e - f = 0 - 1 = -1",
    "y: table A[1] = 10^1: 10 [4002A000000000000000], exact",
    "y: divide by A[1]: 2.000000000000000000027105054312137610850...E-1 [3FFCCCCCCCCCCCCCCCCD], "
    "rounded up",
    "y: 80-bit value: 2.000000000000000000027105054312137610850...E-1 [3FFCCCCCCCCCCCCCCCCD]",
    "y: store into OperandY: 0.200000000000000011102230246251565404236316680908203125 "
    "[3FC999999999999A], rounded up by about 1.10995E-17 (0.39990234375 ulp); distance from "
    "the text's exact value: +0.4 ulp",
#if defined(TESMIRA_SOFTWARE_UNIT)
    R"(compute: row 1 "+" on the stored doubles, in Tesmira's software model of the x87 unit)",
#else
    R"(compute: row 1 "+" on the stored doubles, in the x87 unit)",
#endif
    "compute: fld x: 0.1000000000000000055511151231257827021181583404541015625 "
    "[3FFBCCCCCCCCCCCCD000], exact",
    "compute: fld y: 0.200000000000000011102230246251565404236316680908203125 "
    "[3FFCCCCCCCCCCCCCD000], exact",
    "compute: r1 = fadd x + y = 0.3000000000000000166533453693773481063544750213623046875 "
    "[3FFD9999999999999C00]",
    "compute: store into ResultValue: 0.3000000000000000444089209850062616169452667236328125 "
    "[3FD3333333333334], rounded up by about 2.77556E-17 (0.5 ulp)",
    "format: widen ResultValue 3FD3333333333334 exactly to 80 bits: "
    "0.3000000000000000444089209850062616169452667236328125 [3FFD999999999999A000]",
    "format: e = -2 (2^e <= |x| < 2^(e+1)); D = floor(-2 * 19728 / 65536) + 1 = 0; |x| is "
    "scaled by 10^(18 - D) = 10^18",
    "format: table A[18] = 10^18: 1000000000000000000 [403ADE0B6B3A76400000], exact",
    "format: multiply by A[18]: 300000000000000044.40625 [4039853A0D2313C0058D], rounded down",
    "format: frndint to the nearest integer: S = 300000000000000044 [4039853A0D2313C00580]",
    "format: 18 digits: S = 300000000000000044, D = 0",
    "format: 15 digits: d1 ... d15 = 300000000000000, d16 = 0 < 5: d1 ... d15 stay (d17 and "
    "d18 are not looked at); without trailing zeros: 3",
    R"(format: layout: fixed form (-3 <= D <= 0): "0.3")",
  };
  std::vector<std::string> lines = trace.Lines();
  // Must stop the test when the count differs, since lines[17], lines[18] and the loop below index
  // both lists. Both branches of the #if hold one line, so the indexes are the same in either
  // build.
  ASSERT_EQ(lines.size(), expected.size());
  // The two loads are the arguments of one call, whose order of evaluation is the compiler's.
  if (lines[17].rfind("compute: fld y", 0) == 0) std::swap(lines[17], lines[18]);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

// ---- Known steps of other computations -----------------------------------------------------

struct StepExpectation {
  // The phase and the step are compared with the texts PhaseName and StepName give, so a renamed
  // step has to be changed here too.
  const char* phase;
  const char* step;
  const char* value;  // hexadecimal bits, or "" for any
  // Only the fields listed are compared; others the step may have are ignored, so an expectation
  // can name just what its case is about.
  std::vector<std::pair<const char*, const char*>> fields;
};

struct TraceCase {
  // Names the case in the failure message, through SCOPED_TRACE.
  const char* what;
  int row;
  const char* x;
  const char* y;
  // Each found after the one before; the last one must be the last step.
  std::vector<StepExpectation> steps;
  // Put into GeneratorSeed before the run. With seed 0 the draw moves the seed to 1, and 1 / 2^32
  // is the double 3DF0000000000000 expected there.
  std::uint32_t seed = 0;
};

// Looks for each case's expectations in order among the recorded steps and passes over the steps
// in between. A new step in a computation therefore does not break a case, but a changed order
// does.
TEST(Trace, KnownSteps) {
  const std::string zeros(5000, '0');
  // A 1 followed by 5000 zeros has 5001 digits and is larger than an 80-bit number can hold, which
  // ends near 1.19E4932. The string must live as long as the table, which keeps only its c_str()
  // pointer.
  const std::string huge = "1" + zeros;
  // Numbers behind some cases. 4999 = 7 + 12 * 32 + 4608, hence A[7], B[12] and the power 4608.
  // For 9.98E-206, e = -681 gives floor(-204.998) + 1 = -204, one above the right -205; after the
  // correction the scale is 10^(18 + 205) = 10^223, and 223 = 6 * 32 + 31 leads to A[31]. For 10,
  // e = 3 gives D = 1, so S = 10 * 10^17 has 19 digits and D becomes 2.
  const TraceCase cases[] = {
      {"0.1 is stored rounding up, 0.4 ulp above the text",
       7,
       "0.1",
       "1",
       {{"x", "grammar", "", {{"integer", "0"}, {"fraction", "1"}, {"valid", "true"}}},
        {"x", "extended", "3FFBCCCCCCCCCCCCCCCD", {}},
        {"x",
         "store",
         "3FB999999999999A",
         {{"rounding", "up"}, {"error_ulp", "0.39990234375"}, {"text_ulp", "0.4"}}},
        {"format", "layout", "", {{"form", "fixed"}, {"text", "0.1"}}}}},
      {"0.1 + 0.2: the extended sum, its store, 18 digits and the text",
       1,
       "0.1",
       "0.2",
       {{"compute", "fadd", "3FFD9999999999999C00", {{"flags", ""}}},
        {"compute", "store", "3FD3333333333334", {{"rounding", "up"}, {"error_ulp", "0.5"}}},
        {"format", "digits18", "", {{"S", "300000000000000044"}, {"D", "0"}}},
        {"format", "digits15", "", {{"d16", "0"}, {"digits", "3"}}},
        {"format", "layout", "", {{"text", "0.3"}}}}},
      {"1E5000 stops at the exponent's 500 with a digit left over",
       1,
       "1E5000",
       "1",
       {{"x", "grammar", "", {{"exponent", "500"}, {"stop", "5"}, {"valid", "false"}}},
        {"x",
         "error",
         "",
         {{"at", "grammar"},
          {"kind", "EConvertError"},
          {"message", "'1E5000' is not a valid floating point value"}}}}},
      {"exp(709.9) overflows at the store into ResultValue",
       13,
       "709.9",
       "1",
       {{"compute", "fscale", "43FF8FEDB8FC99ADCF6C", {{"flags", ""}}},
        {"compute",
         "store",
         "7FF0000000000000",
         {{"target", "ResultValue"}, {"rounding", "overflow"}}},
        {"compute",
         "error",
         "",
         {{"at", "store"}, {"at_phase", "compute"}, {"kind", "EOverflow"}}}}},
      {"exp(100000) overflows at the scaling already",
       13,
       "100000",
       "1",
       {{"compute", "frndint", "40108CE3800000000000", {}},
        {"compute", "fscale", "7FFF8000000000000000", {{"flags", "OE,PE"}}},
        {"compute",
         "error",
         "",
         {{"at", "fscale"}, {"kind", "EOverflow"}, {"message", "Floating point overflow"}}}}},
      {"1E4999 leaves the Extended range at the product with C[9]",
       1,
       "1E4999",
       "1",
       {{"x", "exponent", "", {{"n", "4999"}}},
        {"x", "table", "", {{"table", "A"}, {"index", "7"}, {"rounding", "exact"}}},
        {"x",
         "table",
         "44FAC4C5E310AEF8AA17",
         {{"table", "B"}, {"index", "12"}, {"rounding", "down"}}},
        {"x", "table", "7BCAAE3511626ED559F0", {{"table", "C"}, {"power", "4608"}}},
        {"x", "multiply", "7FFF8000000000000000", {{"rounding", "overflow"}}},
        {"x", "error", "", {{"at", "multiply"}, {"at_phase", "x"}, {"kind", "EConvertError"}}}}},
      {"1e400 is a number but no double: the store into OperandX overflows",
       5,
       "1e400",
       "1",
       {{"x", "extended", "", {}},
        {"x", "store", "7FF0000000000000", {{"target", "OperandX"}, {"rounding", "overflow"}}},
        {"x", "error", "", {{"at", "store"}, {"at_phase", "x"}, {"kind", "EOverflow"}}}}},
      {"an invalid y fails a row of x alone, at y's grammar",
       5,
       "6",
       "abc",
       {{"x", "store", "4018000000000000", {}},
        {"y", "grammar", "", {{"stop", "0"}, {"valid", "false"}}},
        {"y", "error", "", {{"at", "grammar"}, {"at_phase", "y"}, {"kind", "EConvertError"}}}}},
      {"M is exact through 20 digits of 30",
       7,
       "123456789012345678901234567890",
       "1",
       {{"x",
         "digits",
         "405FC77487FB61B9F076",
         {{"significant_digits", "30"}, {"m_exact", "false"}, {"rounded_from", "21"}}}}},
      {"M leaves the Extended range while the digits are summed",
       7,
       huge.c_str(),
       "1",
       {{"x", "digits", "7FFF8000000000000000", {{"significant_digits", "5001"}}},
        {"x", "error", "", {{"at", "digits"}, {"kind", "EConvertError"}}}}},
      {"Round(x) of 9.3e18 is invalid toward zero, and the rounding is switched back",
       18,
       "9.3e18",
       "1",
       {{"compute", "rounding", "", {{"rounding", "toward zero"}}},
        {"compute", "fistp", "", {{"integer", "-9223372036854775808"}}},
        {"compute", "rounding", "", {{"rounding", "nearest"}}},
        {"compute", "error", "", {{"at", "fistp"}, {"kind", "EInvalidOp"}}}}},
      {"frac(-2.5): the integer part toward zero, then the exact difference",
       16,
       "-2.5",
       "1",
       {{"compute", "rounding", "", {{"rounding", "toward zero"}}},
        {"compute", "frndint", "C0008000000000000000", {}},
        {"compute", "rounding", "", {{"rounding", "nearest"}}},
        {"compute", "fsub", "BFFE8000000000000000", {{"flags", ""}}},
        {"format", "layout", "", {{"text", "-0.5"}}}}},
      {"exp(1) in its five steps",
       13,
       "1",
       "1",
       {{"compute", "fmul", "", {}},
        {"compute", "frndint", "3FFF8000000000000000", {}},
        {"compute", "fsub", "", {}},
        {"compute", "f2xm1", "", {}},
        {"compute", "fadd", "", {}},
        {"compute", "fscale", "4000ADF85458A2BB4A9B", {}},
        {"compute", "store", "4005BF0A8B145769", {{"rounding", "down"}}},
        {"format", "layout", "", {{"text", "2.71828182845905"}}}}},
      {"sin(1e19): the sine reduced exactly, which fsin would not reduce",
       9,
       "1e19",
       "1",
       {{"compute", "sin_exact", "", {}},
        {"format", "layout", "", {{"text", "-0.92706316604865"}}}}},
      {"10: S has 19 digits and D goes up",
       7,
       "10",
       "1",
       {{"format", "estimate", "", {{"e", "3"}, {"D", "1"}}},
        {"format", "correct", "", {{"D", "2"}}},
        {"format", "digits18", "", {{"S", "100000000000000000"}, {"D", "2"}}},
        {"format", "layout", "", {{"text", "10"}}}}},
      {"9.98E-206: D is one too high, so S is computed again",
       7,
       "9.98e-206",
       "1",
       {{"format", "estimate", "", {{"e", "-681"}, {"D", "-204"}}},
        {"format", "round", "", {}},
        {"format", "correct", "", {{"D", "-205"}}},
        {"format", "table", "", {{"table", "A"}, {"index", "31"}}},
        {"format", "round", "", {}},
        {"format", "digits18", "", {{"S", "998000000000000067"}}},
        {"format", "layout", "", {{"form", "scientific"}, {"text", "9.98E-206"}}}}},
      {"10^15 - 0.5: d16 = 5 rounds up and carries out of d1",
       7,
       "999999999999999.5",
       "1",
       {{"format",
         "digits15",
         "",
         {{"d16", "5"}, {"rounded_up", "true"}, {"digits", "1"}, {"D", "16"}}},
        {"format", "layout", "", {{"text", "1E15"}}}}},
      {"1e-400 is stored as 0 without error, and 1/x divides by zero",
       8,
       "1e-400",
       "1",
       {{"x", "table", "", {{"table", "B"}, {"index", "12"}}},
        {"x", "store", "0000000000000000", {{"rounding", "down"}}},
        {"compute", "fdiv", "7FFF8000000000000000", {{"flags", "ZE"}}},
        {"compute", "error", "", {{"at", "fdiv"}, {"kind", "EZeroDivide"}}}}},
      {"the random row draws, stores and formats, and reads no text",
       17,
       "abc",
       "",
       {{"draw", "draw", "3DF0000000000000", {{"seed_before", "0"}, {"seed_after", "1"}}},
        {"format", "widen", "3FDF8000000000000000", {{"name", "OperandX"}}},
        {"format", "layout", "", {{"text", "2.3283064365387E-10"}}}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the run because the draw both reads and advances the seed; without it a case
    // would depend on the ones before it.
    GeneratorSeed = c.seed;
    const std::vector<TraceStep> steps = TraceOf(c.row, c.x, c.y);
    ASSERT_FALSE(steps.empty());
    // The position where the next search starts. It only moves forward, which is what enforces the
    // order of the expectations.
    std::size_t at = 0;
    for (const auto& e : c.steps) {
      // A step matches when its phase and name agree, its bits agree unless the expected value is
      // empty, and each listed field has the expected text.
      const auto matches = [&](const TraceStep& s) {
        if (PhaseName(s.phase) != e.phase || StepName(IdOf(s)) != e.step) return false;
        // The bits are compared as hexadecimal text: 16 digits for a double, 20 for an 80-bit
        // number. An expected double therefore cannot match an 80-bit step of equal value.
        if (*e.value != '\0' && ValueHex(s) != e.value) return false;
        for (const auto& [name, value] : e.fields)
          if (Field(s, name) != std::optional<std::string>(value)) return false;
        return true;
      };
      // Kept for the failure message, since the search below moves at to the end when nothing
      // matches.
      const std::size_t from = at;
      while (at < steps.size() && !matches(steps[at])) ++at;
      if (at == steps.size()) {
        std::string seen;
        // Collects the steps of the same name the search passed over, so the message shows the
        // actual bits and fields next to the expected ones.
        for (std::size_t i = from; i < steps.size(); ++i)
          if (StepName(IdOf(steps[i])) == e.step) seen += "\n  " + steps[i].line;
        ADD_FAILURE() << "no step " << e.phase << " " << e.step << " " << e.value
                      << " with the fields expected; steps of that name:" << seen;
        // Ends this case, because the search has used up the steps and the remaining expectations
        // would fail as well. The next case still runs.
        break;
      }
      // Goes past the matched step, so one step cannot satisfy two expectations. Round(x) expects
      // two rounding steps, one toward zero and one back to nearest, and needs both recorded.
      ++at;
    }
    // An error ends the trace.
    if (!c.steps.empty() && std::string(c.steps.back().step) == "error") {
      // Since at stands one past the last match, it equals the size exactly when the error found
      // is the final step.
      EXPECT_EQ(at, steps.size()) << "the error is not the last step";
    }
  }
}

// The separator of the settings is used both for reading and for writing: "0,5" is read and comes
// back as "0,5". With the same settings "0.5" is not a number, and the trace ends in an error.
TEST(Trace, SeparatorOfTheSettings) {
  const auto steps = TraceOf(7, "0,5", "1", kComma);
  ASSERT_GE(steps.size(), 2u);
  // The second step is the grammar of x, after the step that shows the operand's text.
  EXPECT_EQ(Field(steps[1], "separator"), std::optional<std::string>(","));
  EXPECT_EQ(Field(steps.back(), "text"), std::optional<std::string>("0,5"));
  EXPECT_EQ(TraceOf(7, "0.5", "1", kComma).back().kind, StepKind::kError);
}

// ---- The trace changes nothing -------------------------------------------------------------

struct Observed {
  // All that a caller could notice of one run, taken as plain values so that two runs can be
  // compared member by member.
  std::string outcome;  // target, text and file, or the error's kind and message
  // Held as bits, because comparing doubles would take 0 and -0 for equal and a NaN for different
  // from itself.
  std::uint64_t x, y, result;
  std::uint16_t control;
  std::uint16_t flags;
  std::uint32_t seed;
};

// Runs one row from a fixed starting state, traced or not, and reports what it left behind. The
// pointer steps is written only in a traced run, so an untraced caller may pass nullptr.
Observed RunOnce(int row, const std::string& x, const std::string& y, bool traced,
                 std::vector<TraceStep>* steps) {
  // A marker value, so that a variable the run does not write is seen to be untouched, and nothing
  // left by the previous row can hide a difference.
  OperandX = OperandY = ResultValue = -1.0;
  // The same seed for both runs; otherwise the random row would draw two different numbers and the
  // comparison would fail without the trace being at fault.
  GeneratorSeed = 20240601;
  // The caller expects this same word after the run, so a row that switches precision or rounding
  // must put it back, also when it ends in an error.
  x87::SetControlWord(0x037F);
  x87::ClearFlags();
  Observed r;
  try {
    OperationOutcome o;
    if (traced) {
      Trace trace;
      // The trace is local to this block and is destroyed when an error leaves it. The steps are
      // therefore copied out first, and the error is thrown on to the outer handler, which turns
      // it into the outcome.
      try {
        o = TraceOperation(row, U(x), U(y), kPoint, trace);
      } catch (...) {
        *steps = trace.steps();
        throw;
      }
      *steps = trace.steps();
    } else {
      o = RunOperation(row, U(x), U(y), kPoint);
    }
    // Target, text and file are parted by single spaces. The last check of the test below relies
    // on the text having a space on both sides.
    r.outcome = std::string(o.target == Target::ResultField ? "result " : "x ") + S(o.text) + " " +
                S(o.explanation_file);
  } catch (const Exception& e) {
    // The same form, class name, colon and message, is put together below from the fields of the
    // error step, so the two can be compared as strings.
    r.outcome = std::string(e.ClassName()) + ": " + S(e.Message);
  }
  // Read after the try block, so a failed run is compared too, including an operand it had stored
  // before the error.
  r.x = std::bit_cast<std::uint64_t>(OperandX);
  r.y = std::bit_cast<std::uint64_t>(OperandY);
  r.result = std::bit_cast<std::uint64_t>(ResultValue);
  r.control = x87::ControlWord();
  // Keeps the six exception flags in the low bits of the x87 status word. The condition codes and
  // the stack top in the higher bits are left out, as they are no part of what is compared.
  r.flags = x87::StatusWord() & 0x3F;
  r.seed = GeneratorSeed;
  // The word was set to a test value above, so the working one is put back for the tests that
  // follow, after the run's own word has been read.
  x87::SetControlWord(x87::kWorkingControl);
  return r;
}

// Runs each row with each pair of operands twice and compares the two results. Tracing may add
// records but must not change a result, an error, the seed or the state of the unit.
TEST(Trace, EveryRowGivesTheSameOutcomeTracedOrNot) {
  // Besides ordinary numbers, the pairs cover signed zeros, texts that are no numbers, values too
  // large or too small for a double, and both ends of the 64-bit integer range. A row that uses x
  // alone still gets a y, since an invalid y fails it as well.
  const std::pair<const char*, const char*> operands[] = {
      {"0.1", "0.2"},
      {"-2.5", "3"},
      {"0", "0"},
      {"-0", "1"},
      {"2.5", "-0"},
      {"1e400", "1"},
      {"1e-400", "2"},
      {"abc", "xyz"},
      {"1", "xyz"},
      {"  12.5  ", "-."},
      {"5E", "+3"},
      {"9.3e18", "1"},
      {"-9223372036854775808", "1"},
      {"9223372036854775807", "1"},
      {"1e19", "1"},
      {"1e22", "7"},
      {"709.9", "1"},
      {"100000", "1"},
      {"-1000", "1"},
      {"-4", "1"},
      {"2.7", "1"},
      {"1E5000", "1"},
      {"1E4999", "1"},
      {"123456789012345678901234567890", "1e-300"},
      {"1.7976931348623158E308", "1.7976931348623158E308"},
      {"1e308", "1e308"},
      {"4.94e-324", "0.5"},
      {"3.14159265358979", "1E-5"},
  };
  // Rows are numbered from 1, so the last one, kOperationCount, is included.
  for (int row = 1; row <= kOperationCount; ++row) {
    for (const auto& [x, y] : operands) {
      SCOPED_TRACE("row " + std::to_string(row) + " x=" + x + " y=" + y);
      std::vector<TraceStep> steps;
      // Each call sets up its own starting state, so the order of the two runs does not matter.
      const Observed plain = RunOnce(row, x, y, false, nullptr);
      const Observed traced = RunOnce(row, x, y, true, &steps);
      EXPECT_EQ(traced.outcome, plain.outcome);
      EXPECT_EQ(traced.x, plain.x);
      EXPECT_EQ(traced.y, plain.y);
      EXPECT_EQ(traced.result, plain.result);
      EXPECT_EQ(traced.seed, plain.seed);
      // Both runs are checked against the fixed word, not against each other, since two runs that
      // failed to restore it in the same way would look equal.
      EXPECT_EQ(traced.control, 0x037F);
      EXPECT_EQ(plain.control, 0x037F);
      // The flags were cleared before the run and must be clear after it, even for rows that
      // overflow or divide by zero.
      EXPECT_EQ(traced.flags, 0);
      EXPECT_EQ(plain.flags, 0);
      // The trace ends with what the caller gets: the error, or the text.
      ASSERT_FALSE(steps.empty());
      // A step's own fields sit beside these members in the batch answer's objects.
      for (const auto& step : steps)
        for (const auto& f : FieldsOf(step))
          EXPECT_TRUE(f.name != "step" && f.name != "phase" && f.name != "value" &&
                      f.name != "exact" && f.name != "line")
              << f.name << " in " << step.line;
      const TraceStep& last = steps.back();
      if (last.kind == StepKind::kError) {
        // A missing field becomes an empty text, so it fails the comparison instead of throwing
        // from an empty optional.
        EXPECT_EQ(Field(last, "kind").value_or("") + ": " + Field(last, "message").value_or(""),
                  plain.outcome);
      } else {
        // Built in place: GCC 12 warns falsely (-Wrestrict) on " " + std::string at -O3.
        std::string text = " ";
        // If the last step has no text the search is for "?", which makes the check fail with that
        // step's line in the message.
        text += Field(last, "text").value_or("?");
        text += ' ';
        // The spaces on both sides make the whole text match: a step with 0.3 is not accepted for
        // an outcome with 10.3 or 0.31.
        EXPECT_NE(plain.outcome.find(text), std::string::npos) << last.line;
      }
    }
  }
}

}  // namespace
}  // namespace tesmira
