// The basic rows computed as SSE computes them: the operation on two binary32 or binary64
// values, its exact result rounded once into that format. Every build takes it through the
// software unit's one rounding step, so it gives the same bits everywhere; beside the row's
// 80-bit result and its store it shows what double rounding costs.
#pragma once

#include <optional>

#include "exact.h"
#include "formats.h"
#include "x87_types.h"

namespace tesmira {

// Whether row `row` has one rounding: + - * / sqr(x) sqrt(x) abs(x) 1/x (rows 1 to 8).
bool HasOneRounding(int row);

struct OneRounded {
  FormatRounding rounding;     // the result's bits, flags and direction from the exact result
  std::optional<Exact> exact;  // the exact result, for + - * sqr(x) abs(x) on finite operands
};

// Row `row` (HasOneRounding) on x and y, patterns of `format` (binary32 or binary64; rows of
// one operand read x only), its result rounded once into `format` under `rounding`. Infinities,
// NaNs, a division by zero and the root of a negative give the IEEE result, with the invalid
// or the division-by-zero flag; a NaN comes out as the default quiet NaN, or the first NaN
// operand made quiet.
OneRounded RoundedOnce(int row, const FormatBits& x, const FormatBits& y,
                       x87::Rounding rounding = x87::Rounding::Nearest);

}  // namespace tesmira
