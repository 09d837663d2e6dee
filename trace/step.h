// One recorded step of a computation as facts: what kind of step it was and the values, flags
// and rounding the core reported for it, typed as the core gave them.
//
// The summary and the anatomy read these facts; the words for a program (the named fields and
// the hexadecimal bits of step_fields.h) are made from them only where a program asks. The line
// for a person is written as the step is recorded, since it names values by what the trace has
// seen before ("x + y", "r2").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "exact.h"
#include "extended.h"
#include "number_parts.h"
#include "observer.h"
#include "x87_types.h"

namespace tesmira {

// The part of the computation a step belongs to: reading operand x or y, the unit's work, the
// draw, writing the result, the summary told before the steps, or what other hardware gives,
// told after them.
enum class Phase : std::uint8_t { kX, kY, kCompute, kDraw, kFormat, kSummary, kHardware };
// "x", "y", "compute", "draw", "format", "summary", "hardware".
std::string_view PhaseName(Phase phase);

enum class StepKind : std::uint8_t {
  kText,          // an operand's text
  kGrammar,       // its pieces as the grammar read them
  kDigits,        // M put together from the significant digits
  kExponent,      // n = e - f
  kTable,         // a power-of-ten table entry
  kMultiply,      // the value multiplied by that entry
  kDivide,        // the value divided by it
  kScale,         // scaling without the tables
  kNegate,        // the sign applied
  kExtended,      // the operand's 80-bit value
  kStore,         // a store into a working value
  kOperation,     // the row begins
  kLoad,          // fld of a stored double
  kConstant,      // fld1, fldl2e, fldln2
  kInstruction,   // one of the unit's computing instructions
  kIntegerStore,  // fistp
  kIntegerLoad,   // fild
  kRounding,      // the rounding switched
  kDraw,          // the generator's draw
  kWiden,         // the double to be written, widened
  kEstimate,      // the decimal exponent estimated
  kRound,         // S rounded to an integer
  kCorrect,       // the estimate corrected
  kDigits18,      // the 18 digits
  kDigits15,      // rounded to 15
  kLayout,        // the text's form
  kError,         // the error that ended the computation
  kSummary,       // a sentence of the summary
  kHardware,      // the row in another format or another rounding direction
};

// Which step a step is: its kind and, for the unit's own steps, the instruction.
struct StepId {
  StepKind kind = StepKind::kText;
  Instruction instruction = Instruction::fld1;
  bool operator==(const StepId&) const = default;
};
// The step's name, as the error step and the fields call it: "grammar", "fdiv", ...
std::string StepName(StepId id);
// "fld1", "fadd", "sin_exact", ...
std::string_view Mnemonic(Instruction instruction);

// How a step's value relates to the exact one it stands for.
enum class Rounded : std::uint8_t { kExact, kUp, kDown, kNone, kOverflow };

// The layout of the written text.
enum class TextForm : std::uint8_t { kFixed, kSpecial, kScientific };

namespace facts {

struct Text {
  std::u16string text;
};
struct Grammar {
  std::u16string text;
  TextPieces pieces;
  bool valid = false;
};
struct Digits {
  std::int64_t significant = 0;
  std::int64_t rounded_from = 0;  // the first digit whose step rounded; 0 when M is exact
};
struct Exponent {
  int e = 0;
  std::int64_t f = 0, n = 0;
};
// A table entry (with its power) or a multiplication or division by one.
struct PowerOfTen {
  char table = 'A';
  std::int64_t index = 0;
  std::int64_t power = 0;
  Rounded rounding = Rounded::kExact;
};
struct Scale {
  std::int64_t n = 0;
};
struct Store {
  WorkingValue target = WorkingValue::kResult;
  x87::Flags flags;
  std::optional<Rounded> rounding;  // none for an infinity or a NaN
  std::optional<Exact> error;       // stored - exact, for finite values
  std::optional<Exact> error_ulp;   // the same in ulp of the stored double
  std::optional<Exact> text_ulp;    // for an operand: the distance from its text, in ulp
};
struct Operation {
  int row = 0;
  std::u16string caption;
};
struct Load {
  double d = 0;
  std::optional<WorkingValue> operand;  // the stored operand it is, when it is one
};
// A constant loaded or an instruction computed; a result is named "r" and its number.
struct Unit {
  Instruction instruction = Instruction::fld1;
  x87::Flags flags;
  std::vector<Extended> operands;
  int result = 0;
};
struct IntegerStore {
  std::int64_t integer = 0;
  x87::Flags flags;
};
struct IntegerLoad {
  std::int64_t integer = 0;
  int result = 0;
};
struct Rounding {
  x87::Rounding rounding = x87::Rounding::Nearest;
};
struct Draw {
  std::uint32_t seed_before = 0, seed_after = 0;
};
struct Widen {
  std::string name;
};
struct Estimate {
  int e = 0, d = 0;
};
struct Correct {
  int d = 0;
};
struct Digits15 {
  DigitRounding rounding;
  DigitForm form;
};
struct Layout {
  TextForm form = TextForm::kFixed;
  std::u16string text;
};
struct Error {
  std::optional<StepId> at;  // the step that raised it; none when there was no step
  Phase at_phase = Phase::kX;
  std::string kind;     // the exception's class name
  std::string message;  // in UTF-8
};
struct Summary {
  std::string about;  // "operand", "store", "error", ...
  std::optional<std::string> text;
  std::optional<std::string> message;
};

// The row computed as other hardware computes it: `about` is "heading", "float" (float
// variables on this unit), "once" (rounded once, as SSE does), "double_rounding" (why the
// row's result differs from one rounding), "direction" (the row under a rounding direction) or
// "between" (where the exact result lies).
struct Hardware {
  std::string about;
  std::string format;                     // "binary32", "binary64"; empty for a sentence
  std::optional<x87::Rounding> rounding;  // of a result
  std::string bits;                       // the result's pattern in hexadecimal
  std::optional<x87::Flags> flags;        // what computing it raised
  std::string extended;  // for float variables: the 80-bit result before the store, in hex
};

}  // namespace facts

using StepFacts =
    std::variant<std::monostate, facts::Text, facts::Grammar, facts::Digits, facts::Exponent,
                 facts::PowerOfTen, facts::Scale, facts::Store, facts::Operation, facts::Load,
                 facts::Unit, facts::IntegerStore, facts::IntegerLoad, facts::Rounding, facts::Draw,
                 facts::Widen, facts::Estimate, facts::Correct, facts::Digits15, facts::Layout,
                 facts::Error, facts::Summary, facts::Hardware>;

// The value a step gave: an 80-bit value, a double, or none.
using StepValue = std::variant<std::monostate, Extended, double>;

struct TraceStep {
  Phase phase = Phase::kX;
  StepKind kind = StepKind::kText;
  StepFacts facts;
  StepValue value;
  std::string exact;  // the exact decimal of `value`, as its line shows it
  std::string line;   // the whole step as one line for a person, without the phase
};

// The facts of a step when they are of that type, else null.
template <typename Facts>
const Facts* FactsOf(const TraceStep& s) {
  return std::get_if<Facts>(&s.facts);
}

StepId IdOf(const TraceStep& s);
// Whether the step is the unit's `instruction`, computed or loaded.
bool IsInstruction(const TraceStep& s, Instruction instruction);
bool HasValue(const TraceStep& s);
// The value as a double, when it is one.
std::optional<double> DoubleValue(const TraceStep& s);
// The flags a store, an instruction or a fistp raised; none for other steps.
const x87::Flags* FlagsOf(const TraceStep& s);

}  // namespace tesmira
