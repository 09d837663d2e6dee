// What other hardware gives for a basic row, told after its steps: float variables, each
// operation rounded once into binary32 and binary64 as SSE computes it, and where the row's
// 80-bit result and its store differ from that, why; then the row under each rounding direction
// of the unit, with the exact result between the results rounded down and up. Everything here
// is computed beside the row; the row's own result stays the one it stored to nearest.
#pragma once

#include <vector>

#include "step.h"

namespace tesmira {

// The steps of phase "hardware" for a row of + - * / sqr(x) sqrt(x) abs(x) 1/x that stored its
// result; none for any other computation. Numbers are written with a point, as the summary's.
std::vector<TraceStep> HardwareSteps(const std::vector<TraceStep>& steps);

}  // namespace tesmira
