/*
 * Turns doubles, 80-bit values and recorded calculation steps into lines of text that spell out
 * bits, exact value, neighbours and rounding error. The functions outside the anonymous namespace
 * find the store and result steps of a trace and build a block of lines for each number. An
 * operand's exact value is rebuilt from its grammar step, so that the stored bits can be measured
 * against the text. InPupilFormat runs last, over finished lines; DoubleAnatomyLines and
 * ExtendedAnatomyLines leave it to their callers.
 */
#include "anatomy_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "catalog.h"
#include "errors.h"
#include "exact.h"
#include "extended.h"
#include "formats.h"
#include "operations.h"
#include "step_scan.h"
#include "summary.h"
#include "utf.h"
#include "words.h"

namespace tesmira {

namespace {

// `count` bits of `bits`, the highest first.
std::string Bits(std::uint64_t bits, int count) {
  // A count above 64 would shift by 64 or more, which is undefined. The value 5 with count 4 gives
  // 0101.
  std::string out;
  for (int i = count - 1; i >= 0; --i) out += ((bits >> i) & 1) != 0 ? '1' : '0';
  return out;
}

// In groups of four from the left, as a pupil counts them.
std::string Grouped(const std::string& bits) {
  std::string out;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    out += bits[i];
  }
  return out;
}

// [-]lead.fraction x 2^e, without the fraction's trailing zeros; the sign is the value's own.
std::string BinaryValue(bool negative, int lead, std::string fraction, int exponent) {
  // For a fraction of zeros alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the
  // whole string is erased and no point is written: 4.0 gives 1 x 2^2.
  fraction.erase(fraction.find_last_not_of('0') + 1);
  // Appended in turn: GCC 12 warns falsely (-Wrestrict) on "." + fraction.
  std::string value = negative ? "-" : "";
  value += std::to_string(lead);
  if (!fraction.empty()) {
    value += '.';
    value += fraction;
  }
  value += " x 2^";
  value += std::to_string(exponent);
  return value;
}

// 2^e with its decimal value.
std::string PowerOfTwo(int e) {
  // The power is held as the integer 1 with a binary exponent, so e may lie far below what a
  // double can hold, as 80-bit gaps do.
  Exact p;
  p.magnitude.words = {1};
  p.p2 = e;
  return "2^" + std::to_string(e) + " = " + Brief(p);
}

const char* ClassWord(NumberClass kind) {
  switch (kind) {
    case NumberClass::kZero:
      return Tr("zero");
    case NumberClass::kNegativeZero:
      return Tr("negative zero");
    case NumberClass::kSubnormal:
      return Tr("subnormal");
    case NumberClass::kNormal:
      return Tr("normal");
    case NumberClass::kInfinity:
      return Tr("infinity");
    case NumberClass::kNaN:
      return Tr("not a number");
    case NumberClass::kPseudoDenormal:
      return Tr("pseudo-denormal");
    case NumberClass::kUnnormal:
      return Tr("unnormal");
    case NumberClass::kPseudoInfinity:
      return Tr("pseudo-infinity");
    case NumberClass::kPseudoNaN:
      return Tr("pseudo-NaN");
  }
  return "";
}

std::string SignLine(bool negative) {
  return negative ? Tr("  sign bit 1: minus") : Tr("  sign bit 0: plus");
}

// The caller decides all_ones because the field has 11 bits in a double and 15 in an 80-bit value.
// It is tested first and field 0 next, since only the other fields follow the subtraction shown:
// for the double 8.0, 1026 - 1023 = 3.
std::string ExponentLine(const std::string& field_bits, std::uint32_t field, int bias,
                         std::optional<int> exponent, bool all_ones) {
  if (all_ones)
    return Fill(Tr("  exponent bits %s: all ones, an infinity or a NaN, no exponent"),
                {field_bits});
  if (field == 0)
    return Fill(Tr("  exponent bits %1$s: zero or a subnormal, the exponent %2$s"),
                {field_bits, std::to_string(exponent.value_or(0))});
  return Fill(Tr("  exponent bits %1$s = %2$s: the exponent %2$s - %3$s = %4$s"),
              {field_bits, std::to_string(field), std::to_string(bias),
               std::to_string(exponent.value_or(0))});
}

// `beyond` for the infinity above the largest finite number, which lies no gap away.
template <typename Neighbour, typename Hex>
std::string NeighbourLine(const char* which_none, const char* pattern, const char* beyond,
                          const std::optional<Neighbour>& n, std::optional<int> gap, Hex hex) {
  // No neighbour returns which_none, already a whole line. A neighbour without a gap fills beyond
  // with two arguments, and only pattern takes the gap as a third. The gap is an exponent: -52
  // stands for 2^-52.
  if (!n) return which_none;
  if (!gap) return Fill(beyond, {n->exact, hex(*n)});
  return Fill(pattern, {n->exact, hex(*n), PowerOfTwo(*gap)});
}

// Whether a store step stored a finite double.
bool StoredFinite(const TraceStep* store) {
  // std::get throws on facts of another kind, so a step with a finite double must be a store step
  // when it comes here. The rounding is checked besides the value, so a store marked as overflow
  // counts as not stored.
  if (store == nullptr) return false;
  const std::optional<double> d = DoubleValue(*store);
  return d && Widen(*d).IsFiniteNumber() &&
         std::get<facts::Store>(store->facts).rounding != Rounded::kOverflow;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  if (!to.empty()) to.emplace_back();
  to.insert(to.end(), lines.begin(), lines.end());
}

// A pattern in hexadecimal, as many digits as the format has bits.
std::string Padded(std::string s, std::size_t width) {
  // Text already at or over the width comes back unchanged, never cut, so an overlong entry shifts
  // the columns after it.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// One line of the compact table: the format, its bits, and the sign, exponent and significand
// fields; narrow enough for the panel.
std::string FieldsLine(const FormatAnatomy& a) {
  const FormatInfo& f = InfoOf(a.bits.format);
  const std::uint32_t field = ExponentField(a.bits);
  const std::string exponent = a.exponent
                                   ? Numbered(std::to_string(field) + " (2^", *a.exponent) + ")"
                                   : Fill(Tr("%s (all ones)"), {std::to_string(field)});
  // The fraction field is wrapped as a double's bits so that HexOf writes 16 digits whatever the
  // format. substr keeps the last digits the field needs, rounded up: binary16 has 10 fraction
  // bits, (10 + 3) / 4 = 3, so three digits stay.
  FormatBits significand{BinaryFormat::kDouble, FractionField(a.bits), 0};
  std::string digits = HexOf(significand).substr(16 - (f.fraction_bits + 3) / 4);
  // The widest exponent, "0 (2^-16382)" or "32767 (all ones)", leaves a space.
  return "  " + Padded(std::string(f.name), 9) + Padded(HexOf(a.bits), 21) +
         (Negative(a.bits) ? "1  " : "0  ") + Padded(exponent, 17) + digits;
}

// `from` is the line's pattern, naming what the error is counted from.
std::string ValueLine(const FormatAnatomy& a, const char* from) {
  const std::string name(InfoOf(a.bits.format).name);
  if (!a.value)
    return Fill(Tr("  %1$s: %2$s (%3$s)"),
                {name, Negative(a.bits) ? "-INF" : "INF", Tr("overflows to infinity")});
  std::string value = DecimalText(*a.value);
  if (a.value->magnitude.IsZero() && Negative(a.bits)) value = "-0";
  // Exact values return here without touching error_ulp. The other ranges go on to the line that
  // dereferences it, so an anatomy that is not exact must carry an error.
  switch (a.range) {
    case FormatRange::kExact:
      return Fill(Tr("  %1$s: %2$s (%3$s)"),
                  {name, value,
                   a.kind == FormatClass::kSubnormal ? Tr("exact, as a subnormal") : Tr("exact")});
    case FormatRange::kRounded:
    case FormatRange::kSubnormal:
    case FormatRange::kZero:
    case FormatRange::kOverflow:
      break;
  }
  const char* range = a.range == FormatRange::kSubnormal ? Tr("underflows to a subnormal")
                      : a.range == FormatRange::kZero    ? Tr("underflows to zero")
                                                         : Tr("rounded");
  return Fill(from, {name, value, Brief(*a.error_ulp, true), range});
}

std::vector<std::string> FormatLines(std::string title, const std::array<FormatAnatomy, 4>& formats,
                                     const char* from) {
  std::vector<std::string> lines{std::move(title)};
  for (const FormatAnatomy& a : formats) lines.push_back(FieldsLine(a));
  for (const FormatAnatomy& a : formats) lines.push_back(ValueLine(a, from));
  return lines;
}

// The operand's 80-bit value as ParseNumber made it.
std::optional<Extended> ParsedValue(const std::vector<TraceStep>& steps, Phase phase) {
  // The last matching step wins, since each one overwrites the value before it; a phase without
  // one gives no value.
  std::optional<Extended> parsed;
  for (const TraceStep& s : steps)
    if (s.phase == phase && s.kind == StepKind::kExtended)
      if (const auto* x = std::get_if<Extended>(&s.value)) parsed = *x;
  return parsed;
}

// The operand in the four formats: binary16 and binary32 are its text rounded once; the 80-bit
// value and the double are those the row computes with, and the last line says whether they are
// the text rounded once too.
std::vector<std::string> OperandFormatLines(const Exact& text,
                                            const std::array<FormatAnatomy, 4>& formats) {
  std::vector<std::string> lines =
      FormatLines(Tr("  In four formats: the bits, the sign, the exponent field (2^e) and the "
                     "significand field"),
                  formats, Tr("  %1$s: %2$s (%3$s ulp from the text's value, %4$s)"));
  const FormatBits nearest_80 = RoundOnce(text, BinaryFormat::kExtended).bits;
  // The row's double is rounded from its 80-bit value, so it can differ from the text rounded
  // once. Take 1 + 2^-53 + 2^-70: 80 bits keep 1 + 2^-53, a tie between two doubles that goes to
  // the even one, 1, while a single rounding gives 1 + 2^-52. There right_80 holds and right_64
  // does not.
  const FormatBits nearest_64 = RoundOnce(text, BinaryFormat::kDouble).bits;
  // Indices 3 and 2 are the 80-bit value and the double, in the order OperandFormats fills the
  // array.
  const bool right_80 = nearest_80 == formats[3].bits;
  const bool right_64 = nearest_64 == formats[2].bits;
  if (right_80 && right_64)
    lines.emplace_back(
        Tr("  binary16 and binary32 are the text's value rounded once to nearest; the row's 80-bit "
           "value and binary64 are too"));
  else if (right_64)
    lines.push_back(Fill(Tr("  binary16 and binary32 are the text's value rounded once to "
                            "nearest; the row's binary64 is too, but its 80-bit value is not: "
                            "that would be %s"),
                         {HexOf(nearest_80)}));
  else if (right_80)
    lines.push_back(Fill(Tr("  binary16 and binary32 are the text's value rounded once to "
                            "nearest; the row's 80-bit value is too, but its binary64, rounded "
                            "from it, is not: that would be %s"),
                         {HexOf(nearest_64)}));
  else
    lines.push_back(Fill(Tr("  binary16 and binary32 are the text's value rounded once to "
                            "nearest; the row's 80-bit value and binary64 are not: those would "
                            "be %1$s and %2$s"),
                         {HexOf(nearest_80), HexOf(nearest_64)}));
  return lines;
}

// The unit's 80-bit result rounded once into each format.
std::vector<std::string> ResultFormatLines(const Extended& result) {
  // The caller must pass a finite number, as ComputationAnatomyLines checks, because an infinity
  // or a NaN has no exact value to round.
  const Exact exact = ExactOf(result);
  std::array<FormatAnatomy, 4> formats;
  for (std::size_t i = 0; i < formats.size(); ++i)
    formats[i] = RoundedAnatomy(exact, kBinaryFormats[i]);
  return FormatLines(Tr("The 80-bit result rounded into four formats: the bits, the sign, the "
                        "exponent field (2^e) and the significand field"),
                     formats, Tr("  %1$s: %2$s (%3$s ulp from the 80-bit result, %4$s)"));
}

// The store must have passed StoredFinite, since a step without a double would be shown as 0 here.
// An empty title is replaced by one chosen by phase; TextAnatomyLines passes its own.
std::vector<std::string> OperandLines(const std::vector<TraceStep>& steps, const TraceStep& store,
                                      Phase phase, const std::string& text,
                                      std::string title = {}) {
  const double d = DoubleValue(store).value_or(0);
  // Without a text value, as for a text of more than 100000 digits, there is nothing to measure
  // the double against.
  const std::optional<Exact> value = OperandTextValue(steps, phase);
  const DoubleAnatomy a = value ? AnatomyOf(d, *value) : AnatomyOf(d);
  if (title.empty())
    title = Fill(phase == Phase::kX ? Tr("Operand x, stored from the text %s")
                                    : Tr("Operand y, stored from the text %s"),
                 {Quote(text)});
  std::vector<std::string> lines = DoubleAnatomyLines(title, a);
  // OperandFormats reads the same steps and phase and returns nothing when the text value is
  // missing, so inside this branch value is set.
  if (const auto formats = OperandFormats(steps, phase, d)) {
    const std::vector<std::string> more = OperandFormatLines(*value, *formats);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  return lines;
}

}  // namespace

std::vector<std::string> DoubleAnatomyLines(std::string_view title, const DoubleAnatomy& a) {
  std::vector<std::string> lines;
  lines.push_back(Fill(Tr("%1$s: double %2$s (%3$s)"),
                       {title, DoubleToHex(std::bit_cast<double>(a.bits)), ClassWord(a.kind)}));
  lines.push_back(SignLine(a.negative));
  lines.push_back(ExponentLine(Bits(a.exponent_field, 11), a.exponent_field, 1023, a.exponent,
                               a.exponent_field == 0x7FF));
  lines.push_back(
      Fill(Tr("  significand bits after the point (52): %s"), {Grouped(Bits(a.fraction, 52))}));
  // An infinity or a NaN has no finite binary value to write out, so the block ends with the value
  // line, its fifth.
  if (a.kind == NumberClass::kInfinity || a.kind == NumberClass::kNaN) {
    lines.push_back(Fill(Tr("  value: %s"), {a.exact}));
    return lines;
  }
  // The shift drops the sign bit, so both zeros match: 0x8000000000000000 << 1 is 0 in 64 bits.
  // They show their exact text, while other finite values show lead, fraction and exponent; 0.75
  // becomes 1.1 x 2^-1.
  lines.push_back(Fill(Tr("  value: %s"),
                       {a.bits << 1 == 0 ? a.exact
                                         : BinaryValue(a.negative, a.lead, Bits(a.fraction, 52),
                                                       a.exponent.value_or(0))}));
  lines.push_back(Fill(Tr("  exact decimal value: %s"), {a.exact}));
  const auto hex = [](const DoubleNeighbour& n) { return DoubleToHex(n.value); };
  lines.push_back(NeighbourLine(
      Tr("  the double below: none"), Tr("  the double below: %1$s (%2$s), %3$s lower"),
      Tr("  the double below: %1$s (%2$s), beyond the finite doubles"), a.below, a.gap_below, hex));
  lines.push_back(NeighbourLine(
      Tr("  the double above: none"), Tr("  the double above: %1$s (%2$s), %3$s higher"),
      Tr("  the double above: %1$s (%2$s), beyond the finite doubles"), a.above, a.gap_above, hex));
  if (a.ulp) lines.push_back(Fill(Tr("  ulp at this value: %s"), {PowerOfTwo(*a.ulp)}));
  if (a.text_ulp) {
    lines.push_back(Fill(Tr("  distance from the text's exact value: %s ulp"),
                         {Sign(*a.text_ulp) == 0 ? "0" : Brief(*a.text_ulp, true)}));
  }
  return lines;
}

// An 80-bit value stores its integer bit, which a double only implies. So 64 significand bits are
// listed, and BinaryValue gets the integer bit as the lead and the other 63 as the fraction.
std::vector<std::string> ExtendedAnatomyLines(std::string_view title, const ExtendedAnatomy& a) {
  std::vector<std::string> lines;
  lines.push_back(
      Fill(Tr("%1$s: 80-bit value %2$s (%3$s)"), {title, ToHex(a.value), ClassWord(a.kind)}));
  lines.push_back(SignLine(a.negative));
  lines.push_back(ExponentLine(Bits(a.exponent_field, 15), a.exponent_field, 16383, a.exponent,
                               a.exponent_field == 0x7FFF));
  lines.push_back(Fill(Tr("  significand bits, the integer bit first (64): %s"),
                       {Grouped(Bits(a.value.significand, 64))}));
  // The test is for a missing exponent, not for a kind as with doubles, because the lines below
  // dereference the exponent.
  if (!a.exponent) {
    lines.push_back(Fill(Tr("  value: %s"), {a.exact}));
    return lines;
  }
  lines.push_back(Fill(Tr("  value: %s"), {BinaryValue(a.negative, a.integer_bit,
                                                       Bits(a.fraction, 63), *a.exponent)}));
  lines.push_back(Fill(Tr("  exact decimal value: %s"), {a.exact}));
  const auto hex = [](const ExtendedNeighbour& n) { return ToHex(n.value); };
  lines.push_back(NeighbourLine(
      Tr("  the 80-bit value below: none"), Tr("  the 80-bit value below: %1$s (%2$s), %3$s lower"),
      Tr("  the 80-bit value below: %1$s (%2$s), beyond the finite 80-bit values"), a.below,
      a.gap_below, hex));
  lines.push_back(
      NeighbourLine(Tr("  the 80-bit value above: none"),
                    Tr("  the 80-bit value above: %1$s (%2$s), %3$s higher"),
                    Tr("  the 80-bit value above: %1$s (%2$s), beyond the finite 80-bit values"),
                    a.above, a.gap_above, hex));
  if (a.ulp) lines.push_back(Fill(Tr("  ulp at this value: %s"), {PowerOfTwo(*a.ulp)}));
  return lines;
}

// The array order is binary16, binary32, binary64, 80-bit, and OperandFormatLines relies on it.
// The first two are rounded here from the text; the last two take the bits the calculation holds
// and compare them with the same text.
std::optional<std::array<FormatAnatomy, 4>> OperandFormats(const std::vector<TraceStep>& steps,
                                                           Phase phase, double stored) {
  const std::optional<Exact> text = OperandTextValue(steps, phase);
  const std::optional<Extended> parsed = ParsedValue(steps, phase);
  if (!text || !parsed || !parsed->IsFiniteNumber() || !Widen(stored).IsFiniteNumber())
    return std::nullopt;
  return std::array<FormatAnatomy, 4>{
      RoundedAnatomy(*text, BinaryFormat::kHalf), RoundedAnatomy(*text, BinaryFormat::kSingle),
      FormatAnatomyOf(BitsOf(stored), *text), FormatAnatomyOf(BitsOf(*parsed), *text)};
}

// The first grammar step of the phase decides, valid or not. Digits before and after the point are
// joined into one integer, and the exponent drops by the number of fraction digits: 12.50e3 gives
// 1250 and 3 - 2 = 1, so 1250 x 10^1 = 12500.
std::optional<Exact> OperandTextValue(const std::vector<TraceStep>& steps, Phase phase) {
  for (const TraceStep& s : steps) {
    const auto* grammar = FactsOf<facts::Grammar>(s);
    if (s.phase != phase || grammar == nullptr) continue;
    if (!grammar->valid) return std::nullopt;
    const GrammarParts parts = PartsOf(grammar->text, grammar->pieces);
    const std::string& fraction = parts.fraction;
    std::string digits = parts.integer + fraction;
    // Texts of absurd length are read, but not compared digit by digit, as the store does.
    if (digits.size() > 100000) return std::nullopt;
    // For zeros alone find_first_not_of returns npos, and the minimum with the size erases
    // everything, leaving no digits; 007 becomes 7.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // The size is cast before the subtraction so that the result stays signed: exponent 0 with
    // five fraction digits must give -5.
    return ExactFromDigits(parts.sign == "-", digits,
                           grammar->pieces.exponent - static_cast<std::int64_t>(fraction.size()));
  }
  return std::nullopt;
}

// Blocks follow the calculation from the drawn fraction to the result, with the reason for a
// missing number last. Each block has its own condition, so a failed calculation still shows the
// numbers it reached.
std::vector<std::string> ComputationAnatomyLines(const std::vector<TraceStep>& steps,
                                                 char16_t separator) {
  const StepScan scan = ScanSteps(steps);
  std::vector<std::string> lines;
  if (scan.draw != nullptr)
    if (const std::optional<double> d = DoubleValue(*scan.draw))
      Append(lines,
             DoubleAnatomyLines(Tr("OperandX, the fraction drawn into Operand x"), AnatomyOf(*d)));
  if (StoredFinite(scan.store_x))
    Append(lines, OperandLines(steps, *scan.store_x, Phase::kX, scan.text_x));
  // An error in y's phase brings y in even when the scan did not mark it as used, so a stored y is
  // still shown next to the failure.
  const bool y_failed = scan.error != nullptr && scan.error->phase == Phase::kY;
  if ((scan.uses_y || y_failed) && StoredFinite(scan.store_y))
    Append(lines, OperandLines(steps, *scan.store_y, Phase::kY, scan.text_y));
  // This does not depend on the absence of an error, so an 80-bit result whose store failed is
  // still shown.
  if (scan.before_store != nullptr)
    Append(lines, ExtendedAnatomyLines(Tr("The 80-bit result before the store"),
                                       AnatomyOf(std::get<Extended>(scan.before_store->value))));
  if (scan.error == nullptr && StoredFinite(scan.store_result))
    Append(lines, DoubleAnatomyLines(Tr("ResultValue, the stored result"),
                                     AnatomyOf(*DoubleValue(*scan.store_result))));
  if (scan.before_store != nullptr) {
    const auto& result = std::get<Extended>(scan.before_store->value);
    if (result.IsFiniteNumber()) Append(lines, ResultFormatLines(result));
  }
  if (scan.error != nullptr) {
    const auto& error = std::get<facts::Error>(scan.error->facts);
    const char* missing = error.at_phase == Phase::kX   ? Tr("operand x")
                          : error.at_phase == Phase::kY ? Tr("operand y")
                                                        : Tr("the stored result");
    std::vector<std::string> why{
        Fill(Tr("Missing: %1$s, since the computation ends %2$s with the error %3$s"),
             {missing, FailurePlace(*scan.error), Quote(error.message)})};
    Append(lines, why);
  }
  if (lines.empty()) lines.emplace_back(Tr("No number was computed."));
  std::vector<std::string> kept;
  for (const TraceStep& s : steps) {
    if (const auto* text = FactsOf<facts::Text>(s)) kept.push_back(Quoted(text->text));
    if (const auto* error = FactsOf<facts::Error>(s)) kept.push_back(error->message);
  }
  for (std::string& line : lines) line = InPupilFormat(line, separator, kept);
  return lines;
}

// Steps recorded before an exception stay in trace, because TraceOperation fills it by reference.
// The exception is dropped here, and TextAnatomyLines looks for the error among the steps instead.
Trace TextStoreTrace(std::u16string_view text, const TFormatSettings& settings) {
  Trace trace;
  // The store into OperandX is the same for every row; abs(x) cannot fail after it, and its y,
  // "1", is read with any separator.
  try {
    TraceOperation(7, text, u"1", settings, trace);
  } catch (const Exception&) {
  }
  return trace;
}

// ok is set on each normal return and says whether x was stored as a finite double. If not, the
// result is one line with the place and the error, or no line when the scan finds no error.
std::vector<std::string> TextAnatomyLines(std::u16string_view text, const TFormatSettings& settings,
                                          bool& ok) {
  const Trace trace = TextStoreTrace(text, settings);
  const StepScan scan = ScanSteps(trace.steps());
  std::vector<std::string> lines;
  ok = StoredFinite(scan.store_x);
  const std::string message =
      scan.error != nullptr ? std::get<facts::Error>(scan.error->facts).message : "";
  if (ok) {
    lines = OperandLines(trace.steps(), *scan.store_x, Phase::kX, scan.text_x,
                         Fill(Tr("The text %s"), {Quote(ToUtf8(text))}));
  } else if (scan.error != nullptr) {
    lines.push_back(Fill(Tr("The text %1$s is not stored: it ends %2$s with the error %3$s"),
                         {Quote(ToUtf8(text)), FailurePlace(*scan.error), Quote(message)}));
  }
  const std::vector<std::string> kept{Quote(ToUtf8(text)), message};
  for (std::string& line : lines) line = InPupilFormat(line, settings.DecimalSeparator, kept);
  return lines;
}

}  // namespace tesmira
