// How a computation takes its steps, and who hears of them: one policy object for both.
//
// The conversions and the operations are written once, over a policy that holds an arithmetic
// and a report. UnitArithmetic takes each step on the x87 unit (the reference, and what a trace
// shows); IntegerArithmetic takes the conversions' steps in integers with the same bits (the
// fast path). The report is an Observer (observer.h), told every step, or Unreported, whose
// reports are empty and inline, so that a computation nobody watches pays nothing for them.
//
// Every instruction of the unit goes through UnitArithmetic, and every session is a UnitSession,
// so that the unit can be exchanged in this one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "extended.h"
#include "number_parts.h"
#include "observer.h"
#include "x87.h"
#include "x87_integer.h"

namespace tesmira {

// When a computation reads the unit's flags: after each step, so that the step that faulted
// raises its error (and a report can show each step's flags), or once at the end, which is
// faster, as reading the status word waits for the unit.
enum class FlagReading { EachStep, AtEnd };

// The unit's working settings for as long as it lives, and the flags its steps raised.
using UnitSession = x87::Session;

// Every step on the x87 unit, within a session that the caller holds.
class UnitArithmetic {
 public:
  static constexpr bool failed = false;

  explicit UnitArithmetic(UnitSession& unit) : unit_(unit) {}

  Extended Load(double d) { return x87::Load(d); }
  double Store(const Extended& x) { return x87::Store(x); }
  Extended LoadInteger(std::int64_t i) { return x87::LoadInteger(i); }
  std::int64_t StoreInteger(const Extended& x) { return x87::StoreInteger(x); }
  Extended One() { return x87::One(); }
  Extended Log2e() { return x87::Log2e(); }
  Extended Ln2() { return x87::Ln2(); }
  Extended Add(const Extended& a, const Extended& b) { return x87::Add(a, b); }
  Extended Subtract(const Extended& a, const Extended& b) { return x87::Subtract(a, b); }
  Extended Multiply(const Extended& a, const Extended& b) { return x87::Multiply(a, b); }
  Extended Divide(const Extended& a, const Extended& b) { return x87::Divide(a, b); }
  Extended Divide(const Extended& a, const x87_integer::Divisor& b) {
    return x87::Divide(a, b.value);
  }
  Extended SquareRoot(const Extended& x) { return x87::SquareRoot(x); }
  Extended Absolute(const Extended& x) { return x87::Absolute(x); }
  Extended Sine(const Extended& x) { return x87::Sine(x); }
  Extended Cosine(const Extended& x) { return x87::Cosine(x); }
  Extended ReducedSine(const Extended& x) { return x87::ReducedSine(x); }
  Extended ReducedCosine(const Extended& x) { return x87::ReducedCosine(x); }
  Extended ArcTangent(const Extended& y, const Extended& x) { return x87::ArcTangent(y, x); }
  Extended TwoToXMinusOne(const Extended& x) { return x87::TwoToXMinusOne(x); }
  Extended Scale(const Extended& x, const Extended& n) { return x87::Scale(x, n); }
  Extended YLog2X(const Extended& y, const Extended& x) { return x87::YLog2X(y, x); }
  Extended RoundToInteger(const Extended& x) { return x87::RoundToInteger(x); }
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

  Extended Add(const Extended& a, const Extended& b) { return Taken(x87_integer::Add(a, b)); }
  Extended Multiply(const Extended& a, const Extended& b) {
    return Taken(x87_integer::Multiply(a, b));
  }
  Extended Divide(const Extended& a, const x87_integer::Divisor& b) {
    return Taken(x87_integer::Divide(a, b));
  }
  Extended RoundToInteger(const Extended& x) {
    const std::optional<std::uint64_t> i = x87_integer::RoundToInteger(x);
    return i ? FromUnsigned(*i) : Taken(std::nullopt);
  }
  // Without building an Extended of the integer only to take it apart again.
  std::uint64_t RoundToUnsigned(const Extended& x) {
    const std::optional<std::uint64_t> i = x87_integer::RoundToInteger(x);
    if (i) return *i;
    failed = true;
    return 1;
  }
  Extended BeyondTables(bool) { return Taken(std::nullopt); }

 private:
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
