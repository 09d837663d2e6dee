#include "rounding_directions.h"

#include "policy.h"

namespace tesmira {

namespace {

Extended Computed(UnitSession& unit, int row, double x, double y) {
  const Extended a = unit.Load(x);
  switch (row) {
    case 1:
      return unit.Add(a, unit.Load(y));
    case 2:
      return unit.Subtract(a, unit.Load(y));
    case 3:
      return unit.Multiply(a, unit.Load(y));
    case 4:
      return unit.Divide(a, unit.Load(y));
    case 5:
      return unit.Multiply(a, unit.Load(x));
    case 6:
      return unit.SquareRoot(a);
    case 7:
      return unit.Absolute(a);
    default:
      break;
  }
  return unit.Divide(unit.One(), a);
}

}  // namespace

std::array<DirectedResult, 4> InEachDirection(int row, double x, double y) {
  std::array<DirectedResult, 4> results;
  for (std::size_t i = 0; i < kRoundings.size(); ++i) {
    // A session of its own for each direction: the control word and the flags start afresh.
    UnitSession unit;
    unit.SetRounding(kRoundings[i]);
    DirectedResult& r = results[i];
    r.rounding = kRoundings[i];
    r.extended = Computed(unit, row, x, y);
    r.stored = unit.Store(r.extended);
    r.flags = unit.TakeFlags();
  }
  return results;
}

}  // namespace tesmira
