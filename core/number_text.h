// The two conversions between numbers and the text of a field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "extended.h"
#include "format_settings.h"

namespace tesmira {

class Trace;  // trace.h; every function below that takes one reports its steps to it

// Computes x * 10^n in Extended with the correctly rounded powers of ten 10^i (i < 32),
// 10^(32 j) (j < 16) and 10^(512 k) (k < 10), one rounded product or quotient per table used.
// ScaleByPowerOfTen(1, 3) -> 1000. From n >= 5120 the result is +infinity, from n <= -5120 zero.
Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n);
Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n, Trace* trace);

// Converts an operand field's whole text to Extended, or throws EConvertError quoting the text.
// Grammar: spaces, one sign, digits, settings.DecimalSeparator and digits, an exponent letter
// with an optional sign and digits (read up to the first digit that takes it to 500 or more),
// spaces. ParseNumber(u"  12.5  ") -> 12.5; ParseNumber(u".") -> 0; ParseNumber(u"1E5000") throws.
Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings);
Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings, Trace* trace);
// The same conversion with every rounded step taken on the x87 unit, as a trace shows them.
// ParseNumber takes the steps in integers where it can; this is the reference it must match.
Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings);

// A number in digit form: |x| = 0.d1 d2 ... x 10^exponent, d1 not zero.
struct DigitForm {
  bool negative = false;
  std::string digits;  // "1" to "999999999999999", no trailing zero
  int exponent = 0;
};

// Rounds a finite non-zero value to at most 15 significant digits as the display does: 18 digits
// from Extended products, then d16 >= 5 rounds d1 ... d15 up. Digits15(1/3) -> {"333333333333333",
// 0}.
DigitForm Digits15(const Extended& x);
DigitForm Digits15(const Extended& x, Trace* trace);
// The same with every rounded step on the x87 unit: the reference Digits15 must match.
DigitForm Digits15OnUnit(const Extended& x);

// Writes a digit form in fixed form for -3 <= exponent <= 15, else in scientific form.
// LayoutNumber({false, "15", 301}, '.') -> "1.5E300".
std::u16string LayoutNumber(const DigitForm& form, char16_t separator);

// Writes a value in the general format with 15 significant digits: FormatNumber(0.5, ',') -> "0,5",
// FormatNumber(2^53) -> "9.00719925474099E15", NaN -> "NAN", -infinity -> "-INF". Never fails.
std::u16string FormatNumber(const Extended& value, const TFormatSettings& settings);
std::u16string FormatNumber(const Extended& value, const TFormatSettings& settings, Trace* trace);

}  // namespace tesmira
