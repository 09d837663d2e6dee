// Every step of a computation, as the core takes it, as typed facts and a line.
//
// A Trace is the observer that the core reports to when a computation is watched (see
// observer.h); it records each step as the facts the core reported (step.h), with a line for a
// person; step_fields.h words the facts for a program.
// It works in integers only and leaves the x87 unit alone, so watching changes no bit of the
// result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extended.h"
#include "number_parts.h"
#include "observer.h"
#include "operations.h"
#include "step.h"
#include "step_fields.h"
#include "x87_types.h"

namespace tesmira {

// Collects the steps of one computation. The core calls the reports of Observer; a reader
// uses steps() or Lines().
class Trace final : public Observer {
 public:
  const std::vector<TraceStep>& steps() const { return steps_; }
  // Each step as "phase: line".
  std::vector<std::string> Lines() const;

  void BeginOperand(std::string_view name, std::u16string_view text) override;
  void Grammar(std::u16string_view text, char16_t separator, const TextPieces& pieces,
               bool valid) override;
  void Accumulate(std::size_t index, const Extended& m) override;
  void Accumulated(const Extended& m) override;
  void DecimalExponent(int e, std::int64_t f, std::int64_t n) override;
  void PowerOfTenApplied(const PowerOfTenStep& step) override;
  void PowerOfTenWithoutTables(std::int64_t n, const Extended& result) override;
  void Negated(const Extended& v) override;
  void Parsed(const Extended& v) override;
  void Stored(WorkingValue target, const Extended& from, double to,
              const x87::Flags& flags) override;

  void BeginCompute(int row, std::u16string_view caption) override;
  void Loaded(double d, const Extended& r) override;
  void Constant(Instruction instruction, const Extended& r) override;
  void Computed(Instruction instruction, const Extended& result, const x87::Flags& flags,
                std::initializer_list<Extended> operands) override;
  void IntegerStored(const Extended& from, std::int64_t i, const x87::Flags& flags) override;
  void IntegerLoaded(std::int64_t i, const Extended& r) override;
  void RoundingSwitched(x87::Rounding rounding) noexcept override;
  void Drawn(std::uint32_t seed_before, std::uint32_t seed_after, double fraction) override;

  void BeginFormat(std::string_view name, double value, const Extended& widened) override;
  void Estimate(int e, int d) override;
  void EighteenDigits(const Extended& s) override;
  void TooManyDigits(const Extended& s, int d) override;
  void TooFewDigits(int d) override;
  void FifteenDigits(const DigitRounding& rounding, const DigitForm& form) override;
  void Formatted(std::u16string_view text, const DigitForm* form) override;

  // Ties the error to the step that raised it.
  void Failed(const Exception& error) override;

 private:
  // Appends a step of the current phase.
  TraceStep& Append(StepKind kind, std::string line, StepFacts facts = {});
  std::string Name(const Extended& x) const;
  void MarkFailure();

  std::vector<TraceStep> steps_;
  Phase phase_ = Phase::kX;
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

// The line that ends the steps of a computation that succeeded: which field got which text, and
// the explanation file, as "outcome: result field "0.3", explanation file soucet.txt".
std::string OutcomeLine(const OperationOutcome& outcome);

}  // namespace tesmira
