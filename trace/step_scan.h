// What the summary and the anatomy look for in a computation's steps, found in one pass: the
// operands' texts and stores, the result before and after its store, the draw, the digits and
// the layout of the written text, the error, and where the unit first rounded.
#pragma once

#include <string>
#include <vector>

#include "step.h"
#include "x87_types.h"

namespace tesmira {

struct StepScan {
  std::string text_x, text_y;  // the operand texts, in UTF-8
  const TraceStep *store_x = nullptr, *store_y = nullptr, *store_result = nullptr;
  const TraceStep *draw = nullptr, *digits15 = nullptr, *layout = nullptr, *error = nullptr;
  const TraceStep* fistp = nullptr;
  const TraceStep* before_store = nullptr;   // the last 80-bit value before the result's store
  const TraceStep* rounded_at = nullptr;     // the first unit step that rounded
  const TraceStep* rounded_later = nullptr;  // the first one after a frndint that did
  bool computed = false;                     // whether the unit computed anything
  // Every row reads y, but only rows 1 to 4 compute with it; a y with the bits of x is loaded
  // under the name x.
  bool uses_y = false;
  // The rounding in force at a fistp and at the first step that rounded.
  x87::Rounding fistp_rounding = x87::Rounding::Nearest;
  x87::Rounding first_rounding = x87::Rounding::Nearest;
};

StepScan ScanSteps(const std::vector<TraceStep>& steps);

}  // namespace tesmira
