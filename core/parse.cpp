// From an operand text to Extended: the grammar and the digits (scan.h), then the value of the
// digits and the scaling by the power of ten (digits.h).
#include <optional>

#include "conversions.h"
#include "digits.h"
#include "errors.h"
#include "number_text.h"
#include "policy.h"
#include "powers_of_ten.h"
#include "scan.h"

namespace tesmira {

namespace {

using namespace conversion;

template <typename Report>
[[gnu::always_inline]] inline Reading Read(std::u16string_view text, char16_t separator,
                                           Report& report) {
  const Reading r = Scan(text, separator);
  report.Grammar(text, separator, r.pieces, r.valid);
  if (!r.valid) [[unlikely]]
    throw InvalidFloatError(text);
  return r;
}

// The value of a reading with every rounded step on the unit: the digits beyond the 19th, then
// the scaling. Throws when the value leaves the Extended range.
template <typename Report>
Extended ValueOnUnit(std::u16string_view text, char16_t separator, const Reading& r,
                     Report& report) {
  UnitSession fpu;
  Policy<UnitArithmetic, Report&> on_unit{UnitArithmetic(fpu), report};
  const Extended m = DigitsValue(text, separator, r, on_unit);
  report.DecimalExponent(r.pieces.exponent, r.pieces.fraction_digits, r.n);
  const std::int64_t n = r.n < -kTableLimit ? -kTableLimit : r.n;  // all of these give zero
  Extended v = TimesPowerOfTen(m, static_cast<std::int32_t>(n), on_unit);
  if (r.pieces.negative) {
    v = v.Negated();
    report.Negated(v);
  }
  report.Parsed(v);

  const x87::Flags flags = on_unit.arithmetic.TakeFlags();
  if (flags.overflow || flags.invalid) throw InvalidFloatError(text);
  return v;
}

// The value of a reading with its steps in integers, into `value`; false where a step leaves
// the normal range. (An out-parameter: returned in an optional, the value costs the fast path a
// copy.)
[[gnu::always_inline]] inline bool ValueInIntegers(std::u16string_view text, char16_t separator,
                                                   const Reading& r, Extended& value) {
  if (r.n <= -kTableLimit) return false;
  // No significant digit: zero. Otherwise M is at least 1, a normal value.
  if (r.leading == 0) {
    value = Extended::FromFields(r.pieces.negative, 0, 0);
    return true;
  }
  Policy<IntegerArithmetic, Unreported> in_integers{};
  const Extended m = DigitsValue(text, separator, r, in_integers);
  const Extended v = TimesPowerOfTen(m, static_cast<std::int32_t>(r.n), in_integers);
  value = r.pieces.negative ? v.Negated() : v;
  return !in_integers.arithmetic.failed;
}

}  // namespace

Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n) {
  UnitSession fpu;
  Policy<UnitArithmetic, Unreported> on_unit{UnitArithmetic(fpu), {}};
  return TimesPowerOfTen(x, n, on_unit);
}

Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings) {
  Unreported nobody;
  const Reading r = Read(text, settings.DecimalSeparator, nobody);
  if (Extended v; ValueInIntegers(text, settings.DecimalSeparator, r, v)) return v;
  return ValueOnUnit(text, settings.DecimalSeparator, r, nobody);
}

Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings) {
  Unreported nobody;
  const Reading r = Read(text, settings.DecimalSeparator, nobody);
  return ValueOnUnit(text, settings.DecimalSeparator, r, nobody);
}

Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings,
                           Observer& observer) {
  const Reading r = Read(text, settings.DecimalSeparator, observer);
  return ValueOnUnit(text, settings.DecimalSeparator, r, observer);
}

}  // namespace tesmira
