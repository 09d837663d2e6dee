#include "float_variables.h"

#include "policy.h"
#include "row_instructions.h"

namespace tesmira {

FloatVariables OnFloatVariables(int row, std::uint32_t x, std::uint32_t y) {
  // A session of its own: to nearest, and the flags of this computation only.
  UnitSession unit;
  FloatVariables r;
  const Extended a = unit.LoadSingle(x);
  const Extended b = row <= 4 ? unit.LoadSingle(y) : Extended{};
  r.extended = RowInstructions(unit, row, a, b);
  r.stored = unit.StoreSingle(r.extended);
  r.flags = unit.TakeFlags();
  return r;
}

}  // namespace tesmira
