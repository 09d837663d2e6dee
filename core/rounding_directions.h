// A basic row under each rounding direction of the unit: the operands as the row stored them
// (to nearest), then the row's instructions and the result's store under the direction, taken
// by the unit with its control word (the x87's own, or the software unit's model of it). The
// row itself always computes to nearest; this is shown beside it.
#pragma once

#include <array>

#include "extended.h"
#include "x87_types.h"

namespace tesmira {

struct DirectedResult {
  x87::Rounding rounding = x87::Rounding::Nearest;
  Extended extended;  // the unit's 80-bit result
  double stored = 0;  // and the double it stored
  x87::Flags flags;   // what the instructions and the store raised
};

inline constexpr std::array<x87::Rounding, 4> kRoundings = {
    x87::Rounding::Nearest, x87::Rounding::Down, x87::Rounding::Up, x87::Rounding::TowardZero};

// Row `row` (1 to 8: + - * / sqr(x) sqrt(x) abs(x) 1/x) on the stored operands, in the order of
// kRoundings.
std::array<DirectedResult, 4> InEachDirection(int row, double x, double y);

}  // namespace tesmira
