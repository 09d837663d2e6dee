/*
 * Gives names to phases, instructions and step kinds, and reads single facts out of a recorded
 * step. The names come from tables indexed by enum value, so their order must follow the enums in
 * the header; the readers ask the step's variant which facts it holds and answer with nothing when
 * these are of another type.
 */
#include "step.h"

#include <array>
#include <cstddef>

namespace tesmira {

std::string_view PhaseName(Phase phase) {
  switch (phase) {
    case Phase::kX:
      return "x";
    case Phase::kY:
      return "y";
    case Phase::kCompute:
      return "compute";
    case Phase::kDraw:
      return "draw";
    case Phase::kFormat:
      return "format";
    case Phase::kHardware:
      return "hardware";
    case Phase::kSummary:
      break;
  }
  return "summary";
}

namespace {

// Each instruction's mnemonic, in the enum's order.
constexpr std::array<std::string_view, kInstructionCount> kMnemonics{
    "fld1", "fldl2e", "fldln2",    "fadd",      "fsub",   "fmul",  "fdiv",   "fsqrt", "fabs",
    "fsin", "fcos",   "sin_exact", "cos_exact", "fpatan", "f2xm1", "fscale", "fyl2x", "frndint",
};

// Each kind's name, in the enum's order; the unit's steps are named by their mnemonic.
constexpr std::array<std::string_view, 29> kKindNames{
    "text",     "grammar",  "digits", "exponent",  "table",    "multiply", "divide",  "scale",
    "negate",   "extended", "store",  "operation", "fld",      "",         "",        "fistp",
    "fild",     "rounding", "draw",   "widen",     "estimate", "round",    "correct", "digits18",
    "digits15", "layout",   "error",  "summary",   "hardware",
};
// kHardware is the last kind, number 28, so the table needs 29 names. A kind inserted before it
// without a name stops the build; a wrong order does not.
static_assert(static_cast<std::size_t>(StepKind::kHardware) + 1 == kKindNames.size());

}  // namespace

std::string_view Mnemonic(Instruction instruction) {
  return kMnemonics[static_cast<std::size_t>(instruction)];
}

std::string StepName(StepId id) {
  // These two kinds have empty names in the table, so the instruction must name them.
  if (id.kind == StepKind::kConstant || id.kind == StepKind::kInstruction)
    return std::string(Mnemonic(id.instruction));
  return std::string(kKindNames[static_cast<std::size_t>(id.kind)]);
}

StepId IdOf(const TraceStep& s) {
  StepId id{s.kind};
  // Other steps keep the default fld1, so their ids compare equal by kind alone.
  if (const auto* unit = FactsOf<facts::Unit>(s)) id.instruction = unit->instruction;
  return id;
}

bool IsInstruction(const TraceStep& s, Instruction instruction) {
  const auto* unit = FactsOf<facts::Unit>(s);
  return unit != nullptr && unit->instruction == instruction;
}

bool HasValue(const TraceStep& s) {
  return !std::holds_alternative<std::monostate>(s.value);
}

std::optional<double> DoubleValue(const TraceStep& s) {
  if (const auto* d = std::get_if<double>(&s.value)) return *d;
  return std::nullopt;
}

const x87::Flags* FlagsOf(const TraceStep& s) {
  // A loaded constant holds Unit facts too, so it must be turned away before they are read. The
  // pointers returned below point into s and last no longer than it does.
  if (s.kind == StepKind::kConstant) return nullptr;
  if (const auto* unit = FactsOf<facts::Unit>(s)) return &unit->flags;
  if (const auto* store = FactsOf<facts::Store>(s)) return &store->flags;
  if (const auto* fistp = FactsOf<facts::IntegerStore>(s)) return &fistp->flags;
  return nullptr;
}

}  // namespace tesmira
