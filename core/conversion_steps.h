// The two kinds of rounded steps that the conversions between text and numbers take.
//
// The scaling by powers of ten and the rounding to 18 digits are written once, over a `Steps`
// template parameter: UnitSteps takes each step on the x87 unit (the reference, and what a trace
// shows), IntegerSteps the same steps in integers with the same bits (the fast path).
#pragma once

#include <cstdint>
#include <optional>

#include "extended.h"
#include "x87.h"
#include "x87_integer.h"

namespace tesmira {

struct UnitSteps {
  static constexpr bool failed = false;

  Extended Add(const Extended& a, const Extended& b) { return x87::Add(a, b); }
  Extended Multiply(const Extended& a, const Extended& b) { return x87::Multiply(a, b); }
  Extended Divide(const Extended& a, const x87_integer::Divisor& b) {
    return x87::Divide(a, b.value);
  }
  Extended RoundToInteger(const Extended& x) { return x87::RoundToInteger(x); }
  // The same for a result from 0 up to below 2^64, as an integer.
  std::uint64_t RoundToUnsigned(const Extended& x) { return ToUnsigned(RoundToInteger(x)); }
  // Beyond the tables the result is +infinity, or zero, without a step.
  Extended BeyondTables(bool up) {
    return up ? Extended::FromFields(false, Extended::kMaxExponent, std::uint64_t{1} << 63)
              : Extended{};
  }
};

// For positive normal operands (and a zero second addend). A step these cannot take with the unit's
// bits (a result outside the normal range, beyond the tables, or no integer below 2^64) sets
// `failed`; it gives 1, a harmless operand for the steps after it, and the caller takes the whole
// computation again on the unit.
struct IntegerSteps {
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

}  // namespace tesmira
