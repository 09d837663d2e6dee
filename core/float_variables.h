// A basic row on float variables, as x87 code for `float` computes it: the operands loaded
// from 32 bits (flds), the row's instructions in the 80-bit registers, the result stored to
// 32 bits (fstps), all on the build's unit to nearest. Shown beside the row's one rounding into
// binary32, which it always matches on these rows.
#pragma once

#include <cstdint>

#include "extended.h"
#include "x87_types.h"

namespace tesmira {

struct FloatVariables {
  Extended extended;         // the unit's 80-bit result, before the store
  std::uint32_t stored = 0;  // the binary32 pattern the store gave
  x87::Flags flags;          // what the loads, the instructions and the store raised
};

// Row `row` (1 to 8: + - * / sqr(x) sqrt(x) abs(x) 1/x) on the binary32 patterns x and y (rows
// of one operand read x only).
FloatVariables OnFloatVariables(int row, std::uint32_t x, std::uint32_t y);

}  // namespace tesmira
