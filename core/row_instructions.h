// The unit's instructions of a basic row on operands already loaded: fadd, fsub, fmul, fdiv;
// x² as fmul of x by itself, √x as fsqrt, |x| as fabs, 1/x as fld1 then fdiv. Shared by what
// the steps show beside the row (the row under each rounding direction, the row on float
// variables), so that each takes the row's own instructions.
#pragma once

#include "extended.h"
#include "policy.h"

namespace tesmira {

// Row `row` (1 to 8: + - * / sqr(x) sqrt(x) abs(x) 1/x) on x and y (rows of one operand read
// x only), its 80-bit result under the session's control word.
inline Extended RowInstructions(UnitSession& unit, int row, const Extended& x, const Extended& y) {
  switch (row) {
    case 1:
      return unit.Add(x, y);
    case 2:
      return unit.Subtract(x, y);
    case 3:
      return unit.Multiply(x, y);
    case 4:
      return unit.Divide(x, y);
    case 5:
      return unit.Multiply(x, x);
    case 6:
      return unit.SquareRoot(x);
    case 7:
      return unit.Absolute(x);
    default:
      break;
  }
  return unit.Divide(unit.One(), x);
}

}  // namespace tesmira
