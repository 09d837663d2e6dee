/*
 * Goes over the steps once and keeps pointers to those that matter, so the vector must stay alive
 * and unchanged while the scan is used. A later match replaces an earlier one, except for the two
 * rounding steps, which are set once. Tracking of the unit's work ends at the result's store.
 */
#include "step_scan.h"

#include <cstdint>

#include "utf.h"

namespace tesmira {

StepScan ScanSteps(const std::vector<TraceStep>& steps) {
  StepScan scan;
  bool loaded_y = false;
  int row = 0;
  x87::Rounding rounding = x87::Rounding::Nearest;
  for (const TraceStep& s : steps) {
    if (const auto* text = FactsOf<facts::Text>(s)) {
      if (s.phase == Phase::kX) scan.text_x = ToUtf8(text->text);
      if (s.phase == Phase::kY) scan.text_y = ToUtf8(text->text);
    }
    if (const auto* store = FactsOf<facts::Store>(s)) {
      if (store->target == WorkingValue::kOperandX && s.phase == Phase::kX) scan.store_x = &s;
      if (store->target == WorkingValue::kOperandY) scan.store_y = &s;
      if (store->target == WorkingValue::kResult) scan.store_result = &s;
    }
    if (s.kind == StepKind::kError) scan.error = &s;
    if (s.phase == Phase::kDraw && s.kind == StepKind::kDraw) scan.draw = &s;
    if (s.phase == Phase::kFormat) {
      if (s.kind == StepKind::kDigits15) scan.digits15 = &s;
      if (s.kind == StepKind::kLayout) scan.layout = &s;
    }
    // store_result is set above in the same turn of the loop, so the store itself is already
    // excluded and before_store keeps the last 80-bit value ahead of it.
    if (s.phase != Phase::kCompute || scan.store_result != nullptr) continue;
    if (const auto* load = FactsOf<facts::Load>(s))
      loaded_y = loaded_y || load->operand == WorkingValue::kOperandY;
    if (const auto* r = FactsOf<facts::Rounding>(s)) rounding = r->rounding;
    if (s.kind == StepKind::kIntegerStore) {
      scan.fistp = &s;
      scan.fistp_rounding = rounding;
    }
    // The constants other than 1 are rounded to 80 bits as they are loaded.
    if (scan.rounded_at == nullptr &&
        (IsInstruction(s, Instruction::fldl2e) || IsInstruction(s, Instruction::fldln2)))
      scan.rounded_at = &s;
    if (const auto* operation = FactsOf<facts::Operation>(s)) row = operation->row;
    if (s.kind == StepKind::kInstruction) {
      scan.computed = true;
      if (std::get<facts::Unit>(s.facts).flags.precision) {
        if (scan.rounded_at == nullptr) {
          scan.rounded_at = &s;
          // The mode is saved at this moment because a later step may change it.
          scan.first_rounding = rounding;
        } else if (scan.rounded_later == nullptr &&
                   scan.rounded_at->kind == StepKind::kInstruction &&
                   IsInstruction(*scan.rounded_at, Instruction::frndint)) {
          scan.rounded_later = &s;
        }
      }
    }
    if (std::holds_alternative<Extended>(s.value)) scan.before_store = &s;
  }
  // A fistp that lost digits becomes the first rounding only when the loop found no other;
  // TellUnit compares the two pointers to choose its sentence.
  if (scan.fistp != nullptr && scan.rounded_at == nullptr &&
      std::get<facts::IntegerStore>(scan.fistp->facts).flags.precision)
    scan.rounded_at = scan.fistp;
  scan.uses_y = loaded_y || (row >= 1 && row <= 4);
  return scan;
}

}  // namespace tesmira
