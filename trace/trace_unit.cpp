// The steps of the unit: the row, the loads, the constants, each instruction with its formula,
// the integer round trip, the rounding switches and the draw.
#include <array>
#include <bit>
#include <optional>
#include <utility>

#include "catalog.h"
#include "trace.h"
#include "utf.h"
#include "words.h"

namespace tesmira {

namespace {

// What each step of the unit computes, with {a} and {b} standing for the names of its operands;
// for a constant, the value it loads.
struct InstructionWords {
  // Read only by InEnumOrder; the lookups go by position alone.
  Instruction instruction;
  // Must view a null-terminated string, as the literals here do: Computed hands its data() to Tr,
  // which gets no length.
  std::string_view formula;
};

// An instruction's enum value is its index here, so a new instruction needs its entry at the
// matching place.
constexpr std::array<InstructionWords, kInstructionCount> kInstructionWords{{
    {Instruction::fld1, "1"},
    {Instruction::fldl2e, "log2(e)"},
    {Instruction::fldln2, "ln(2)"},
    {Instruction::fadd, "{a} + {b}"},
    {Instruction::fsub, "{a} - {b}"},
    {Instruction::fmul, "{a} * {b}"},
    {Instruction::fdiv, "{a} / {b}"},
    {Instruction::fsqrt, "sqrt({a})"},
    {Instruction::fabs, "|{a}|"},
    {Instruction::fsin, "sin({a})"},
    {Instruction::fcos, "cos({a})"},
    {Instruction::sin_exact,
     TESMIRA_MESSAGE("sin({a}) with |x| >= 2^63 reduced exactly and rounded correctly")},
    {Instruction::cos_exact,
     TESMIRA_MESSAGE("cos({a}) with |x| >= 2^63 reduced exactly and rounded correctly")},
    {Instruction::fpatan, "arctan({a} / {b})"},
    {Instruction::f2xm1, "2^{a} - 1"},
    {Instruction::fscale, "{a} * 2^trunc({b})"},
    {Instruction::fyl2x, "{a} * log2({b})"},
    {Instruction::frndint, TESMIRA_MESSAGE("{a} rounded to the nearest integer")},
}};

// Also catches a missing entry: the array would fill its tail with zeroed elements, whose
// instruction 0 differs from every later index, so the build stops at the assertion.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kInstructionWords.size(); ++i)
    if (static_cast<std::size_t>(kInstructionWords[i].instruction) != i) return false;
  return true;
}
static_assert(InEnumOrder(), "kInstructionWords lists the instructions in the enum's order");

// The index is not range-checked, so the argument must be a real enumerator below
// kInstructionCount.
const InstructionWords& WordsOf(Instruction instruction) {
  return kInstructionWords[static_cast<std::size_t>(instruction)];
}

// The pattern with {a} and {b} replaced by the operands' names.
std::string Filled(std::string_view pattern, const std::string& a, const std::string& b) {
  // One pass over the pattern, appending to a separate string, so an operand's name is never
  // searched for placeholders itself. "{a} / {b}" with "x" and "r2" gives "x / r2".
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.substr(i, 3) == "{a}") {
      out += a;
      // Two here and one from the loop step over the three characters of the placeholder.
      i += 2;
    } else if (pattern.substr(i, 3) == "{b}") {
      out += b;
      i += 2;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

void Trace::BeginCompute(int row, std::u16string_view caption) {
  phase_ = Phase::kCompute;
#if defined(TESMIRA_SOFTWARE_UNIT)
  const char* heading =
      Tr("row %1$s %2$s on the stored doubles, in Tesmira's software model of the x87 unit");
#else
  const char* heading = Tr("row %1$s %2$s on the stored doubles, in the x87 unit");
#endif
  Append(StepKind::kOperation, Fill(heading, {std::to_string(row), Quoted(caption)}),
         facts::Operation{row, std::u16string(caption)});
}

// Recognises an operand by its value, as the caller passes no name: x is tried first, so when both
// operands hold the same bits the load is reported as x. Any other double is shown by its hex
// pattern and load.operand stays empty.
void Trace::Loaded(double d, const Extended& r) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  facts::Load load{d, std::nullopt};
  std::string label;
  // Bits are compared, not values: == would take 0.0 for -0.0 and would never match a NaN with
  // itself.
  if (have_x_ && bits == std::bit_cast<std::uint64_t>(operand_x_)) {
    label = "x";
    load.operand = WorkingValue::kOperandX;
  } else if (have_y_ && bits == std::bit_cast<std::uint64_t>(operand_y_)) {
    label = "y";
    load.operand = WorkingValue::kOperandY;
  }
  // Names the extended value, which is what later steps receive as an operand. A double that is
  // neither x nor y adds no name here.
  if (!label.empty()) names_.emplace_back(r, label);
  TraceStep& s = Append(
      StepKind::kLoad,
      Fill(Tr("fld %1$s: %2$s, exact"), {label.empty() ? DoubleToHex(d) : label, Shown(r)}), load);
  SetValue(s, r);
}

// The formula itself becomes the value's name, so a later step can read "x / ln(2)". A constant
// takes no number from results_, and its facts carry 0 in that place, with no flags and no
// operands.
void Trace::Constant(Instruction instruction, const Extended& r) {
  const InstructionWords& words = WordsOf(instruction);
  const std::string mnemonic(Mnemonic(instruction));
  const std::string label(words.formula);
  names_.emplace_back(r, label);
  // 1 is exact in 80 bits; the logarithms are irrational, so their line says that they were
  // rounded.
  TraceStep& s =
      Append(StepKind::kConstant,
             Fill(label == "1" ? Tr("%1$s %2$s: %3$s") : Tr("%1$s %2$s rounded to 80 bits: %3$s"),
                  {mnemonic, label, Shown(r)}),
             facts::Unit{instruction, {}, {}, 0});
  SetValue(s, r);
}

// Call it after RoundingSwitched when the mode has changed, since frndint's wording follows
// rounding_. The operands' names are collected before the result joins names_, so a formula cannot
// refer to the result of its own step.
void Trace::Computed(Instruction instruction, const Extended& result, const x87::Flags& flags,
                     std::initializer_list<Extended> operands) {
  std::vector<std::string> names;
  for (const Extended& op : operands) names.push_back(Name(op));
  const InstructionWords& words = WordsOf(instruction);
  const std::string mnemonic(Mnemonic(instruction));
  // Formulas that hold words are in the catalog; the others are left as they are.
  const std::string_view pattern =
      instruction == Instruction::frndint && rounding_ == x87::Rounding::TowardZero
          ? Tr("{a} rounded to an integer toward zero")
          : Tr(words.formula.data());
  // A missing operand becomes an empty name. The formula has room for two; the facts are given the
  // whole list.
  const std::string formula =
      Filled(pattern, names.empty() ? "" : names[0], names.size() < 2 ? "" : names[1]);
  // Computed and IntegerLoaded share this counter, so the r numbers run on across both. Raised
  // before the facts are built, it gives them the number in the name: from 4, the step is r5 and
  // its facts hold 5.
  const std::string name = Numbered("r", ++results_);
  TraceStep& s = Append(StepKind::kInstruction,
                        Fill(Tr("%1$s = %2$s %3$s = %4$s%5$s"),
                             {name, mnemonic, formula, Shown(result), FlagWords(flags)}),
                        facts::Unit{instruction, flags, operands, results_});
  names_.emplace_back(result, name);
  SetValue(s, result);
  // Comes last, when the failing step is already in the trace with its value and name. Inexact,
  // underflow and denormal flags do not count as failure.
  if (Fails(flags)) MarkFailure();
}

// Stores no 80-bit value and takes no r number; the integer gets its name when IntegerLoaded
// brings it back.
void Trace::IntegerStored(const Extended& from, std::int64_t i, const x87::Flags& flags) {
  // On an invalid store the reason replaces the number and the other flags in the line, while the
  // facts still carry i and all flags. A valid inexact store of 3 reads "3; inexact".
  const std::string value =
      flags.invalid ? Tr("invalid operation: outside -2^63 ... 2^63 - 1 (the integer indefinite)")
                    : std::to_string(i) + FlagWords(flags);
  Append(StepKind::kIntegerStore,
         Fill(rounding_ == x87::Rounding::TowardZero
                  ? Tr("fistp %1$s to a 64-bit integer toward zero: %2$s")
                  : Tr("fistp %1$s to a 64-bit integer to nearest: %2$s"),
              {Name(from), value}),
         facts::IntegerStore{i, flags});
  if (Fails(flags)) MarkFailure();
}

// The line can always say "exact", because the 80-bit format has a 64-bit significand and holds
// every 64-bit integer.
void Trace::IntegerLoaded(std::int64_t i, const Extended& r) {
  const std::string name = Numbered("r", ++results_);
  TraceStep& s = Append(StepKind::kIntegerLoad,
                        Fill(Tr("%1$s = fild %2$s back to 80 bits: %3$s, exact"),
                             {name, std::to_string(i), Shown(r)}),
                        facts::IntegerLoad{i, results_});
  names_.emplace_back(r, name);
  SetValue(s, r);
}

void Trace::RoundingSwitched(x87::Rounding rounding) noexcept {
  // Set before anything that can throw, so the wording of later steps follows the right mode even
  // if this step is lost.
  rounding_ = rounding;
  try {
    const bool toward_zero = rounding == x87::Rounding::TowardZero;
    Append(StepKind::kRounding,
           toward_zero ? Tr("rounding switched to toward zero for the next step")
                       : Tr("rounding switched back to nearest, ties to even"),
           facts::Rounding{rounding});
  } catch (...) {
    // Out of memory while an error unwinds: the step is lost, the computation is not.
  }
}

// Only reports: the caller supplies both seeds and the fraction. For example, seed 1 gives
// 134775814, and that times 2^-32 is about 0.03138. The new seed is printed twice because the
// fraction comes from it, not from the old one.
void Trace::Drawn(std::uint32_t seed_before, std::uint32_t seed_after, double fraction) {
  phase_ = Phase::kDraw;
  TraceStep& s = Append(StepKind::kDraw,
                        Fill(Tr("GeneratorSeed %1$s -> %2$s (seed * 134775813 + 1, modulo "
                                "2^32); fraction = %3$s * 2^-32 = %4$s, stored in OperandX"),
                             {std::to_string(seed_before), std::to_string(seed_after),
                              std::to_string(seed_after), Shown(fraction)}),
                        facts::Draw{seed_before, seed_after});
  SetValue(s, fraction);
}

}  // namespace tesmira
