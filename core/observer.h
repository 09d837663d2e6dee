// What the core reports, step by step, to whoever watches a computation.
//
// A traced computation's policy (policy.h) holds an Observer and tells it every step as the core
// takes it; the plain one tells nobody. So watching is never a second computation that could
// drift from the real one, and an observer works in integers only, so that it changes no flag and
// no bit of the unit's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "extended.h"
#include "number_parts.h"
#include "x87_types.h"

namespace tesmira {

class Exception;  // errors.h

// The working values a store goes to.
enum class WorkingValue : std::uint8_t { kOperandX, kOperandY, kResult };
// "OperandX", "OperandY", "ResultValue".
constexpr std::string_view NameOf(WorkingValue value) {
  switch (value) {
    case WorkingValue::kOperandX:
      return "OperandX";
    case WorkingValue::kOperandY:
      return "OperandY";
    case WorkingValue::kResult:
      break;
  }
  return "ResultValue";
}

// The unit's steps that an operation takes, each named by its mnemonic; sin_exact and cos_exact
// are the sine and cosine reduced exactly, for |x| >= 2^63, which fsin and fcos leave alone.
enum class Instruction : std::uint8_t {
  fld1,
  fldl2e,
  fldln2,
  fadd,
  fsub,
  fmul,
  fdiv,
  fsqrt,
  fabs,
  fsin,
  fcos,
  sin_exact,
  cos_exact,
  fpatan,
  f2xm1,
  fscale,
  fyl2x,
  frndint,
};
inline constexpr std::size_t kInstructionCount = 18;

class Observer {
 public:
  virtual ~Observer() = default;

  // ---- Reading an operand text ----
  virtual void BeginOperand(std::string_view name, std::u16string_view text) = 0;
  virtual void Grammar(std::u16string_view text, char16_t separator, const TextPieces& pieces,
                       bool valid) = 0;
  // One rounded step M := M * 10 + digit, for each digit beyond the 19 that are summed exactly;
  // `index` is where that digit stands in the text.
  virtual void Accumulate(std::size_t index, const Extended& m) = 0;
  virtual void Accumulated(const Extended& m) = 0;
  virtual void DecimalExponent(int e, std::int64_t f, std::int64_t n) = 0;
  // One table entry applied in scaling by a power of ten.
  virtual void PowerOfTenApplied(const PowerOfTenStep& step) = 0;
  // Scaling with n = 0, or beyond the tables (|n| >= 5120).
  virtual void PowerOfTenWithoutTables(std::int64_t n, const Extended& result) = 0;
  virtual void Negated(const Extended& v) = 0;
  virtual void Parsed(const Extended& v) = 0;
  // A store into one of the working values; `flags` are those the store raised.
  virtual void Stored(WorkingValue target, const Extended& from, double to,
                      const x87::Flags& flags) = 0;

  // ---- The operation's x87 steps ----
  virtual void BeginCompute(int row, std::u16string_view caption) = 0;
  virtual void Loaded(double d, const Extended& r) = 0;
  virtual void Constant(Instruction instruction, const Extended& r) = 0;
  virtual void Computed(Instruction instruction, const Extended& result, const x87::Flags& flags,
                        std::initializer_list<Extended> operands) = 0;
  virtual void IntegerStored(const Extended& from, std::int64_t i, const x87::Flags& flags) = 0;
  virtual void IntegerLoaded(std::int64_t i, const Extended& r) = 0;
  // Called from a destructor while an error may be unwinding: it must not throw.
  virtual void RoundingSwitched(x87::Rounding rounding) noexcept = 0;
  virtual void Drawn(std::uint32_t seed_before, std::uint32_t seed_after, double fraction) = 0;

  // ---- Writing the result as text ----
  virtual void BeginFormat(std::string_view name, double value, const Extended& widened) = 0;
  virtual void Estimate(int e, int d) = 0;
  virtual void EighteenDigits(const Extended& s) = 0;
  virtual void TooManyDigits(const Extended& s, int d) = 0;
  virtual void TooFewDigits(int d) = 0;
  virtual void FifteenDigits(const DigitRounding& rounding, const DigitForm& form) = 0;
  // The final text; `form` is null for NAN, INF and zero, which need no digits.
  virtual void Formatted(std::u16string_view text, const DigitForm* form) = 0;

  // The error that ended the computation.
  virtual void Failed(const Exception& error) = 0;
};

}  // namespace tesmira
