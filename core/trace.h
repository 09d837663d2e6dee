// Every step of a computation, as the core takes it.
//
// The conversions and the operations take an optional `Trace*`; when it is given they report
// each step to it as they go, and when it is null (the normal path) they skip the reports and
// compute exactly as they always do. So a trace is never a second computation that could drift
// from the real one: it is the real one, watched. The trace itself works in integers only and
// leaves the x87 unit alone, so watching changes no bit of the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors.h"
#include "extended.h"
#include "format_settings.h"
#include "number_text.h"
#include "operations.h"
#include "x87.h"

namespace tesmira {

// Where the grammar found the pieces of an operand text, as UTF-16 indexes into it.
struct TextPieces {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  bool negative = false;
  std::size_t sign = kNone;       // the "+" or "-"
  std::size_t digits_begin = 0;   // the integer digits start here ...
  std::size_t separator = kNone;  // ... and end at the separator, when there is one
  std::size_t digits_end = 0;     // end of the fraction digits (or of the integer digits)
  std::int64_t fraction_digits = 0;
  std::size_t exponent_letter = kNone;  // the "E" or "e"
  std::size_t exponent_end = 0;         // end of the exponent's sign and digits as read
  int exponent = 0;                     // signed, |exponent| <= 4999
  std::size_t stop = 0;                 // where reading ended; the text's length if all was read
};

// One named detail of a step: a text, a whole number, a yes or no, or a list of texts.
struct TraceField {
  using Value = std::variant<std::string, std::int64_t, bool, std::vector<std::string>>;
  std::string name;
  Value value;
};

struct TraceStep {
  std::string phase;  // "x", "y", "compute", "draw" or "format"
  std::string step;   // what was done: "grammar", "divide", "store", "fadd", "layout", ...
  std::string value;  // the value it gave as hexadecimal bits (20 digits for an 80-bit value,
                      // 16 for a double); empty when the step gives no number
  std::string exact;  // the exact decimal value of those bits
  std::vector<TraceField> fields;
  std::string line;  // the whole step as one line for a person, without the phase
};

// Collects the steps of one computation. The core calls the reporting functions below; a
// reader uses steps() or Lines().
class Trace {
 public:
  const std::vector<TraceStep>& steps() const { return steps_; }
  // Each step as "phase: line".
  std::vector<std::string> Lines() const;

  // ---- Reports, in the order the core makes them ----
  // Reading an operand text.
  void BeginOperand(std::string_view name, std::u16string_view text);
  void Grammar(std::u16string_view text, char16_t separator, const TextPieces& pieces, bool valid);
  // One rounded step M := M * 10 + digit, for each digit beyond the 19 that are summed exactly;
  // `index` is where that digit stands in the text.
  void Accumulate(std::size_t index, const Extended& m);
  void Accumulated(const Extended& m);
  void DecimalExponent(int e, std::int64_t f, std::int64_t n);
  // One table entry applied by ScaleByPowerOfTen.
  void Scaled(char table, std::int64_t index, bool multiply, const Extended& before,
              const Extended& entry, const Extended& result);
  // ScaleByPowerOfTen with n = 0, or beyond the tables (|n| >= 5120).
  void ScaledWithoutTables(std::int64_t n, const Extended& result);
  void Negated(const Extended& v);
  void Parsed(const Extended& v);
  // A store into one of the working values; `flags` are those the store raised.
  void Stored(std::string_view target, const Extended& from, double to, const x87::Flags& flags);

  // The operation's x87 steps.
  void BeginCompute(int row, std::u16string_view caption);
  void Loaded(double d, const Extended& r);
  void Constant(std::string_view instruction, const Extended& r);
  void Instruction(std::string_view instruction, const Extended& result, const x87::Flags& flags,
                   std::initializer_list<Extended> operands);
  void IntegerStored(const Extended& from, std::int64_t i, const x87::Flags& flags);
  void IntegerLoaded(std::int64_t i, const Extended& r);
  // Called from a destructor while an error may be unwinding: it never throws.
  void RoundingSwitched(x87::Rounding rounding) noexcept;
  void Drawn(std::uint32_t seed_before, std::uint32_t seed_after, double fraction);

  // Writing the result as text.
  void BeginFormat(std::string_view name, double value, const Extended& widened);
  void Estimate(int e, int d);
  void EighteenDigits(const Extended& s);
  void TooManyDigits(const Extended& s, int d);
  void TooFewDigits(int d);
  void FifteenDigits(std::uint64_t s, const DigitForm& form);
  // The final text; `form` is null for NAN, INF and zero, which need no digits.
  void Formatted(std::u16string_view text, const DigitForm* form);

  // The error that ended the computation, tied to the step that raised it.
  void Failed(const Exception& error);

 private:
  TraceStep& Add(std::string step, std::string line);
  std::string Name(const Extended& x) const;
  void MarkFailure();

  std::vector<TraceStep> steps_;
  std::string phase_;
  // The operand text being read, for its exact decimal value and the exactness of M.
  std::u16string text_;
  char16_t separator_ = u'.';
  TextPieces pieces_;
  std::string significant_;      // its significant digits, leading zeros dropped
  std::int64_t exponent10_ = 0;  // n = e - f: the text's value is significant_ x 10^n
  // M's accumulation beyond 19 digits, compared with the exact digits until the first rounding.
  std::vector<std::uint32_t> prefix_;
  std::size_t prefix_end_ = 0;      // text index up to which prefix_ holds the digits
  std::int64_t prefix_digits_ = 0;  // significant digits taken so far
  std::int64_t inexact_from_ = 0;   // first digit whose step was rounded
  std::int64_t infinite_from_ = 0;  // digit with which M left the Extended range
  // Names of values the unit loaded ("x", "log2(e)"), so that steps read "x + y", not bits.
  std::vector<std::pair<Extended, std::string>> names_;
  int results_ = 0;  // the unit's results are named r1, r2, ... in order
  double operand_x_ = 0, operand_y_ = 0;
  bool have_x_ = false, have_y_ = false;
  x87::Rounding rounding_ = x87::Rounding::Nearest;
  // The step that raised the condition the computation failed on; -1 before any.
  std::ptrdiff_t failed_at_ = -1;
};

// Stands in for a Trace on the normal path. Its reports are empty inline functions, so the
// compiler drops them together with the values made only for them: the conversions are
// templates over the observer, and with this one they compile to the code they would be
// without any trace.
struct NoTrace {
  template <typename... Args>
  void BeginOperand(const Args&...) {}
  template <typename... Args>
  void Grammar(const Args&...) {}
  template <typename... Args>
  void Accumulate(const Args&...) {}
  template <typename... Args>
  void Accumulated(const Args&...) {}
  template <typename... Args>
  void DecimalExponent(const Args&...) {}
  template <typename... Args>
  void Scaled(const Args&...) {}
  template <typename... Args>
  void ScaledWithoutTables(const Args&...) {}
  template <typename... Args>
  void Negated(const Args&...) {}
  template <typename... Args>
  void Parsed(const Args&...) {}
  template <typename... Args>
  void Stored(const Args&...) {}
  template <typename... Args>
  void BeginCompute(const Args&...) {}
  template <typename... Args>
  void Drawn(const Args&...) {}
  template <typename... Args>
  void BeginFormat(const Args&...) {}
  template <typename... Args>
  void Estimate(const Args&...) {}
  template <typename... Args>
  void EighteenDigits(const Args&...) {}
  template <typename... Args>
  void TooManyDigits(const Args&...) {}
  template <typename... Args>
  void TooFewDigits(const Args&...) {}
  template <typename... Args>
  void FifteenDigits(const Args&...) {}
  template <typename... Args>
  void Formatted(const Args&...) {}
};

// Runs a row as RunOperation does, on the same code path, and records every step in `trace`.
// On failure the last step recorded names the error, which is then thrown on unchanged.
OperationOutcome TraceOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                                const TFormatSettings& settings, Trace& trace);

// The line that ends the steps of a computation that succeeded: which field got which text, and
// the explanation file, as "outcome: result field "0.3", explanation file soucet.txt".
std::string OutcomeLine(const OperationOutcome& outcome);

// The exact decimal value of a finite binary number: all digits while the positional form
// needs at most 60, else the first 40 and the decimal exponent ("1.000...E-1"). Infinities
// and NaNs give "INF", "-INF" and "NAN".
std::string ExactDecimal(const Extended& x);
std::string ExactDecimal(double d);

}  // namespace tesmira
