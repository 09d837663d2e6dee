// How a computation takes its steps, and who hears of them: one policy object for both.
//
// The conversions and the operations are written once, over a policy that holds an arithmetic
// and a report. UnitArithmetic takes each step on the unit the build chose (unit.h: the x87,
// or the software model of it; the reference, and what a trace shows); IntegerArithmetic takes the
// conversions' steps through the software unit's common case (soft_fast.h), with the same bits on
// either unit and without the flags, which the conversions do not read (the fast path). The report
// is an Observer (observer.h), told every step, or Unreported, whose reports are empty and inline,
// so that a computation nobody watches pays nothing for them.
//
// Every instruction of the unit goes through UnitArithmetic, and every session is a UnitSession,
// so that the unit is exchanged in unit.h alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "extended.h"
#include "number_parts.h"
#include "observer.h"
#include "soft_fast.h"
#include "unit.h"

namespace tesmira {

// When a computation reads the unit's flags: after each step, so that the step that faulted
// raises its error (and a report can show each step's flags), or once at the end, which is
// faster, as reading the status word waits for the unit.
enum class FlagReading { EachStep, AtEnd };

// The unit's working settings for as long as it lives, and the flags its steps raised.
using UnitSession = Unit;

// Every step on the unit, within a session that the caller holds.
class UnitArithmetic {
 public:
  static constexpr bool failed = false;

  explicit UnitArithmetic(UnitSession& unit) : unit_(unit) {}

  Extended Load(double d) { return unit_.Load(d); }
  double Store(const Extended& x) { return unit_.Store(x); }
  Extended LoadInteger(std::int64_t i) { return unit_.LoadInteger(i); }
  std::int64_t StoreInteger(const Extended& x) { return unit_.StoreInteger(x); }
  Extended LoadSingle(std::uint32_t bits) { return unit_.LoadSingle(bits); }
  std::uint32_t StoreSingle(const Extended& x) { return unit_.StoreSingle(x); }
  Extended One() { return unit_.One(); }
  Extended Log2e() { return unit_.Log2e(); }
  Extended Ln2() { return unit_.Ln2(); }
  Extended Add(const Extended& a, const Extended& b) { return unit_.Add(a, b); }
  Extended Subtract(const Extended& a, const Extended& b) { return unit_.Subtract(a, b); }
  Extended Multiply(const Extended& a, const Extended& b) { return unit_.Multiply(a, b); }
  Extended Divide(const Extended& a, const Extended& b) { return unit_.Divide(a, b); }
  Extended Divide(const Extended& a, const soft::fast::Divisor& b) {
    return unit_.Divide(a, b.value);
  }
  Extended SquareRoot(const Extended& x) { return unit_.SquareRoot(x); }
  Extended Absolute(const Extended& x) { return unit_.Absolute(x); }
  Extended Sine(const Extended& x) { return unit_.Sine(x); }
  Extended Cosine(const Extended& x) { return unit_.Cosine(x); }
  Extended ExactSine(const Extended& x) { return unit_.ExactSine(x); }
  Extended ExactCosine(const Extended& x) { return unit_.ExactCosine(x); }
  Extended ArcTangent(const Extended& y, const Extended& x) { return unit_.ArcTangent(y, x); }
  Extended TwoToXMinusOne(const Extended& x) { return unit_.TwoToXMinusOne(x); }
  Extended Scale(const Extended& x, const Extended& n) { return unit_.Scale(x, n); }
  Extended YLog2X(const Extended& y, const Extended& x) { return unit_.YLog2X(y, x); }
  Extended RoundToInteger(const Extended& x) { return unit_.RoundToInteger(x); }
  // The same for a result from 0 up to below 2^64, as an integer.
  std::uint64_t RoundToUnsigned(const Extended& x) { return ToUnsigned(RoundToInteger(x)); }
  // Beyond the tables the result is +infinity, or zero, without a step.
  Extended BeyondTables(bool up) {
    return up ? Extended::FromFields(false, Extended::kMaxExponent, std::uint64_t{1} << 63)
              : Extended{};
  }

  x87::Flags TakeFlags() { return unit_.TakeFlags(); }
  void ReportEachStep() { unit_.ReportEachStep(); }
  void SetRounding(x87::Rounding rounding) { unit_.SetRounding(rounding); }

 private:
  UnitSession& unit_;
};

// The conversions' steps in integers, for positive normal operands (and a zero second addend). A
// step these cannot take with the unit's bits (a result outside the normal range, beyond the
// tables, or no integer below 2^64) sets `failed`; it gives 1, a harmless operand for the steps
// after it, and the caller takes the whole computation again on the unit.
class IntegerArithmetic {
 public:
  bool failed = false;

  Extended Add(const Extended& a, const Extended& b) {
    return Taken(soft::fast::Add(a, b, inexact_));
  }
  Extended Multiply(const Extended& a, const Extended& b) {
    return Taken(soft::fast::Multiply(a, b, inexact_));
  }
  Extended Divide(const Extended& a, const soft::fast::Divisor& b) {
    return Taken(soft::fast::Divide(a, b, inexact_));
  }
  Extended RoundToInteger(const Extended& x) {
    const std::optional<std::uint64_t> i = soft::fast::RoundToInteger(x, inexact_);
    return i ? FromUnsigned(*i) : Taken(std::nullopt);
  }
  // Without building an Extended of the integer only to take it apart again.
  std::uint64_t RoundToUnsigned(const Extended& x) {
    const std::optional<std::uint64_t> i = soft::fast::RoundToInteger(x, inexact_);
    if (i) return *i;
    failed = true;
    return 1;
  }
  Extended BeyondTables(bool) { return Taken(std::nullopt); }

 private:
  bool inexact_ = false;  // what each step says of its rounding, which the conversions never read

  Extended Taken(const std::optional<Extended>& r) {
    if (r) return *r;
    failed = true;
    return FromUnsigned(1);
  }
};

// The reports of Observer, each doing nothing: the report of a computation nobody watches.
struct Unreported {
  void BeginOperand(std::string_view, std::u16string_view) {}
  void Grammar(std::u16string_view, char16_t, const TextPieces&, bool) {}
  void Accumulate(std::size_t, const Extended&) {}
  void Accumulated(const Extended&) {}
  void DecimalExponent(int, std::int64_t, std::int64_t) {}
  void PowerOfTenApplied(const PowerOfTenStep&) {}
  void PowerOfTenWithoutTables(std::int64_t, const Extended&) {}
  void Negated(const Extended&) {}
  void Parsed(const Extended&) {}
  void Stored(WorkingValue, const Extended&, double, const x87::Flags&) {}
  void BeginCompute(int, std::u16string_view) {}
  void Loaded(double, const Extended&) {}
  void Constant(Instruction, const Extended&) {}
  void Computed(Instruction, const Extended&, const x87::Flags&, std::initializer_list<Extended>) {}
  void IntegerStored(const Extended&, std::int64_t, const x87::Flags&) {}
  void IntegerLoaded(std::int64_t, const Extended&) {}
  void RoundingSwitched(x87::Rounding) noexcept {}
  void Drawn(std::uint32_t, std::uint32_t, double) {}
  void BeginFormat(std::string_view, double, const Extended&) {}
  void Estimate(int, int) {}
  void EighteenDigits(const Extended&) {}
  void TooManyDigits(const Extended&, int) {}
  void TooFewDigits(int) {}
  void FifteenDigits(const DigitRounding&, const DigitForm&) {}
  void Formatted(std::u16string_view, const DigitForm*) {}
};

// An arithmetic and a report: the policy the conversions' stages are written over. `Report` is
// Unreported, or Observer& to tell an observer every step.
template <typename Arithmetic, typename Report>
struct Policy {
  Arithmetic arithmetic;
  Report report;
};

}  // namespace tesmira
