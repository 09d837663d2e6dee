#include "other_hardware.h"

#include <bit>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "anatomy_text.h"
#include "catalog.h"
#include "exact.h"
#include "float_variables.h"
#include "formats.h"
#include "one_rounding.h"
#include "rounding_directions.h"
#include "step_scan.h"
#include "words.h"

namespace tesmira {

namespace {

// The exact decimal of a binary32 or binary64 pattern, as the steps show values.
std::string Decimal(const FormatBits& b) {
  if (b.format == BinaryFormat::kDouble) return ExactDecimal(DoubleOf(b));
  if (const std::optional<Exact> v = ExactOf(b)) return DecimalText(*v);
  if (ClassOf(b) == FormatClass::kNaN) return "NAN";
  return Negative(b) ? "-INF" : "INF";
}

std::string Shown(const FormatBits& b) {
  return Decimal(b) + " [" + HexOf(b) + "]";
}

const char* DirectionWord(x87::Rounding rounding) {
  switch (rounding) {
    case x87::Rounding::Down:
      return Tr("down");
    case x87::Rounding::Up:
      return Tr("up");
    case x87::Rounding::TowardZero:
      return Tr("toward zero");
    case x87::Rounding::Nearest:
      break;
  }
  return Tr("to nearest");
}

struct Told {
  std::vector<TraceStep> steps;

  TraceStep& Say(std::string about, std::string line) {
    TraceStep& s = steps.emplace_back();
    s.phase = Phase::kHardware;
    s.kind = StepKind::kHardware;
    s.line = std::move(line);
    s.facts = facts::Hardware{std::move(about), {}, std::nullopt, {}, std::nullopt, {}};
    return s;
  }
  TraceStep& Result(std::string about, const FormatBits& b, std::optional<x87::Rounding> rounding,
                    const x87::Flags& flags, std::string line) {
    TraceStep& s = Say(std::move(about), std::move(line));
    auto& f = std::get<facts::Hardware>(s.facts);
    f.format = std::string(InfoOf(b.format).name);
    f.rounding = rounding;
    f.bits = HexOf(b);
    f.flags = flags;
    if (b.format == BinaryFormat::kDouble) SetValue(s, DoubleOf(b));
    return s;
  }
};

// An operand in binary32: its text's exact value rounded once, as a compiler reads a float
// constant; without a text that reads exactly, the stored double rounded again.
FormatBits SingleOf(const std::vector<TraceStep>& steps, Phase phase, double stored) {
  const std::optional<Exact> text = OperandTextValue(steps, phase);
  const Exact v = text ? *text : *ExactOf(BitsOf(stored));
  return RoundOnce(v, BinaryFormat::kSingle).bits;
}

// Whether a value lies exactly halfway between two neighbours of `format`.
bool Halfway(const Exact& v, BinaryFormat format) {
  const FormatRounding down = RoundOnce(v, format, x87::Rounding::Down);
  const FormatRounding up = RoundOnce(v, format, x87::Rounding::Up);
  if (down.bits == up.bits) return false;
  const std::optional<Exact> low = ExactOf(down.bits), high = ExactOf(up.bits);
  return low && high && Compare(ExactSum(*low, *high), ExactSum(v, v)) == 0;
}

bool HalfwayBetweenDoubles(const Extended& x) {
  const std::optional<Exact> v = ExactOf(BitsOf(x));
  return v && Halfway(*v, BinaryFormat::kDouble);
}

}  // namespace

std::vector<TraceStep> HardwareSteps(const std::vector<TraceStep>& steps) {
  int row = 0;
  for (const TraceStep& s : steps)
    if (const auto* operation = FactsOf<facts::Operation>(s)) row = operation->row;
  const StepScan scan = ScanSteps(steps);
  if (!HasOneRounding(row) || scan.error != nullptr || scan.store_x == nullptr ||
      scan.store_result == nullptr || scan.before_store == nullptr)
    return {};
  const std::optional<double> x = DoubleValue(*scan.store_x);
  const std::optional<double> y =
      scan.store_y != nullptr ? DoubleValue(*scan.store_y) : std::optional<double>(0.0);
  const std::optional<double> stored = DoubleValue(*scan.store_result);
  const Extended* extended = std::get_if<Extended>(&scan.before_store->value);
  if (!x || !y || !stored || extended == nullptr) return {};
  const bool two = row <= 4;

  Told told;
  told.Say("heading", Tr("What other hardware gives"));

  // Float variables: the texts rounded once into binary32, the operation rounded once.
  const FormatBits x32 = SingleOf(steps, Phase::kX, *x);
  const FormatBits y32_bits =
      two ? SingleOf(steps, Phase::kY, *y) : FormatBits{BinaryFormat::kSingle, 0, 0};
  told.Say("float", two ? Fill(Tr("in float: x is %1$s, y is %2$s, the texts rounded once into "
                                  "binary32 to nearest"),
                               {Shown(x32), Shown(y32_bits)})
                        : Fill(Tr("in float: x is %1$s, the text rounded once into binary32 to "
                                  "nearest"),
                               {Shown(x32)}));
  // x87 code for float: flds, the row's instructions in 80 bits, fstps, on this build's unit.
  const FloatVariables on_unit = OnFloatVariables(row, static_cast<std::uint32_t>(x32.low),
                                                  static_cast<std::uint32_t>(y32_bits.low));
  const FormatBits float32{BinaryFormat::kSingle, on_unit.stored, 0};
  TraceStep& in_float = told.Result(
      "float", float32, x87::Rounding::Nearest, on_unit.flags,
      Fill(Tr("on float variables on this unit (32-bit loads, the operation in 80 bits: %1$s, a "
              "32-bit store): %2$s%3$s"),
           {::tesmira::Shown(on_unit.extended), Shown(float32), FlagWords(on_unit.flags)}));
  std::get<facts::Hardware>(in_float.facts).extended = HexOf(BitsOf(on_unit.extended));
  const OneRounded once32 = RoundedOnce(row, x32, y32_bits);
  told.Result("once", once32.rounding.bits, x87::Rounding::Nearest, once32.rounding.flags,
              Fill(Tr("rounded once into binary32, as SSE computes a float: %1$s%2$s"),
                   {Shown(once32.rounding.bits), FlagWords(once32.rounding.flags)}));
  if (float32 == once32.rounding.bits)
    told.Say("float", Tr("the x87 with float variables gives the same bits as one rounding: "
                         "64 bits between the load and the store are at least 2 · 24 + 2, so "
                         "rounding twice cannot differ from rounding once on this row"));
  else
    told.Say("float", Fill(Tr("the x87 with float variables gives other bits than one rounding: "
                              "%1$s against %2$s"),
                           {HexOf(float32), HexOf(once32.rounding.bits)}));

  // The stored doubles, as SSE would compute with them.
  const FormatBits x64 = BitsOf(*x), y64 = BitsOf(*y);
  const OneRounded once64 = RoundedOnce(row, x64, y64);
  told.Result("once", once64.rounding.bits, x87::Rounding::Nearest, once64.rounding.flags,
              Fill(Tr("rounded once into binary64, as SSE computes a double: %1$s%2$s"),
                   {Shown(once64.rounding.bits), FlagWords(once64.rounding.flags)}));
  if (once64.rounding.bits == BitsOf(*stored)) {
    told.Say("double_rounding",
             Tr("the row's result is the same: its 80-bit result rounded again at the store "
                "gives what one rounding gives"));
  } else {
    // Each rounding that met a tie is named: a double rounding goes wrong only through one.
    const std::string exact = once64.exact ? " " + DecimalText(*once64.exact) : std::string();
    const std::string tie64 =
        once64.exact && Halfway(*once64.exact, BinaryFormat::kExtended)
            ? Tr(", a tie between two 80-bit values that goes to the even one")
            : std::string();
    const std::string tie_store = HalfwayBetweenDoubles(*extended)
                                      ? Tr(", a tie between two doubles that goes to the even one")
                                      : std::string();
    told.Say("double_rounding",
             Fill(Tr("the row's result differs: %1$s. The unit rounded the exact result%2$s to "
                     "64 bits%3$s: %4$s; the store rounded that again to a double%5$s: %1$s; "
                     "rounded once, the exact result goes to %6$s"),
                  {::tesmira::Shown(*stored), exact, tie64, ::tesmira::Shown(*extended), tie_store,
                   Shown(once64.rounding.bits)}));
  }

  // The unit itself under each direction.
  told.Say("heading", Tr("the row under each rounding direction of the unit, the operands stored "
                         "to nearest:"));
  const auto directed = InEachDirection(row, *x, *y);
  for (const DirectedResult& r : directed)
    told.Result("direction", BitsOf(r.stored), r.rounding, r.flags,
                Fill(Tr("rounding %1$s: %2$s%3$s"),
                     {DirectionWord(r.rounding), ::tesmira::Shown(r.stored), FlagWords(r.flags)}));
  const double down = directed[1].stored, up = directed[2].stored;
  const bool same = std::bit_cast<std::uint64_t>(down) == std::bit_cast<std::uint64_t>(up);
  if (once64.exact) {
    const std::string exact = DecimalText(*once64.exact);
    told.Say("between",
             same ? Fill(Tr("the exact result %1$s is a double: every direction gives it"), {exact})
                  : Fill(Tr("the exact result %1$s lies between the results rounded down and up"),
                         {exact}));
  } else {
    told.Say("between", same ? Tr("the result is exact: every direction gives it")
                             : Tr("the exact result lies strictly between the results rounded "
                                  "down and up"));
  }
  told.Say("between", Tr("the row's own result stays the one rounded to nearest"));
  return std::move(told.steps);
}

}  // namespace tesmira
