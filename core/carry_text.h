// The carry text of a double: the shortest operand text, in the fields' number format, that the
// calculator reads back as exactly that double (ParseNumber, then the store into a double), so
// that a stored result typed or carried into a field goes on as the same number, not as the
// 15 digits the result field shows.
#pragma once

#include <string>

#include "format_settings.h"

namespace tesmira {

// CarryText(0.1) -> "0.1"; CarryText(0.1 + 0.2) -> "0.30000000000000004";
// CarryText(1e300) -> "1E300"; CarryText(-0.0) -> "-0". For a finite double only; the digits of
// its exact value are rounded to 1, 2, ... 17 significant digits (to nearest, ties to even)
// until one reads back, which 17 always do; positional where that needs no more digits than
// that, else with an exponent.
std::u16string CarryText(double value, const TFormatSettings& settings);

}  // namespace tesmira
