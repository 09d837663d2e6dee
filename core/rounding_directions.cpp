#include "rounding_directions.h"

#include "policy.h"
#include "row_instructions.h"

namespace tesmira {

std::array<DirectedResult, 4> InEachDirection(int row, double x, double y) {
  std::array<DirectedResult, 4> results;
  for (std::size_t i = 0; i < kRoundings.size(); ++i) {
    // A session of its own for each direction: the control word and the flags start afresh.
    UnitSession unit;
    unit.SetRounding(kRoundings[i]);
    DirectedResult& r = results[i];
    r.rounding = kRoundings[i];
    const Extended a = unit.Load(x);
    const Extended b = row <= 4 ? unit.Load(y) : Extended{};
    r.extended = RowInstructions(unit, row, a, b);
    r.stored = unit.Store(r.extended);
    r.flags = unit.TakeFlags();
  }
  return results;
}

}  // namespace tesmira
