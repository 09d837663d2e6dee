// The conversions' entries beyond number_text.h, for the operations and the tests: each
// conversion with every rounded step on the x87 unit, the reference that the fast paths must
// match and what a trace shows, optionally reporting every step to an observer; and the
// stages' own entries.
#pragma once

#include <string>
#include <string_view>

#include "extended.h"
#include "format_settings.h"
#include "number_parts.h"
#include "number_text.h"
#include "observer.h"

namespace tesmira {

// ParseNumber with every rounded step on the unit.
Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings);
Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings,
                           Observer& observer);

// Rounds a finite non-zero value to at most 15 significant digits as the display does: 18 digits
// from Extended products, then d16 >= 5 rounds d1 ... d15 up. Digits15(1/3) -> {"333333333333333",
// 0}. Its steps are in integers where they can be.
DigitForm Digits15(const Extended& x);
// The same with every rounded step on the unit: the reference Digits15 must match.
DigitForm Digits15OnUnit(const Extended& x);

// Writes a digit form in fixed form for -3 <= exponent <= 15, else in scientific form.
// LayoutNumber({false, "15", 301}, '.') -> "1.5E300".
std::u16string LayoutNumber(const DigitForm& form, char16_t separator);

// FormatNumber with its digits from Digits15OnUnit.
std::u16string FormatNumberOnUnit(const Extended& value, const TFormatSettings& settings);
std::u16string FormatNumberOnUnit(const Extended& value, const TFormatSettings& settings,
                                  Observer& observer);

}  // namespace tesmira
