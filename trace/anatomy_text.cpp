#include "anatomy_text.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "catalog.h"
#include "errors.h"
#include "exact.h"
#include "extended.h"
#include "operations.h"
#include "summary.h"
#include "utf.h"

namespace tesmira {

namespace {

const std::string* TextField(const TraceStep& s, std::string_view name) {
  for (const TraceField& f : s.fields)
    if (f.name == name) return std::get_if<std::string>(&f.value);
  return nullptr;
}

std::string FieldOr(const TraceStep& s, std::string_view name) {
  const std::string* v = TextField(s, name);
  return v != nullptr ? *v : std::string();
}

std::optional<std::int64_t> NumberField(const TraceStep& s, std::string_view name) {
  for (const TraceField& f : s.fields)
    if (f.name == name)
      if (const auto* i = std::get_if<std::int64_t>(&f.value)) return *i;
  return std::nullopt;
}

// `count` bits of `bits`, the highest first.
std::string Bits(std::uint64_t bits, int count) {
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

// Exact while short, else six significant digits after "about", as the steps write amounts;
// with `plus`, a positive amount has its sign, after the word ("about +0.008").
std::string Short(const Exact& v, bool plus = false) {
  DigitForm d = DigitFormOf(v);
  const std::string sign = plus && Sign(v) > 0 ? "+" : "";
  if (d.digits.size() <= 12 && d.exponent >= -5 && d.exponent < 17)
    return sign + DecimalText(d, 60);
  const bool about = RoundToSignificant(d, 6);
  const std::string text = sign + DecimalText(d, d.exponent >= -5 && d.exponent < 8 ? 60 : 0);
  return about ? Fill(Tr("about %s"), {text}) : text;
}

// 2^e with its decimal value.
std::string PowerOfTwo(int e) {
  Exact p;
  p.magnitude.words = {1};
  p.p2 = e;
  return "2^" + std::to_string(e) + " = " + Short(p);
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
  if (!n) return which_none;
  if (!gap) return Fill(beyond, {n->exact, hex(*n)});
  return Fill(pattern, {n->exact, hex(*n), PowerOfTwo(*gap)});
}

struct Scan {
  const TraceStep *store_x = nullptr, *store_y = nullptr, *store_result = nullptr;
  const TraceStep *draw = nullptr, *before_store = nullptr, *error = nullptr;
  bool uses_y = false;
};

Scan ScanOf(const std::vector<TraceStep>& steps) {
  Scan scan;
  std::int64_t row = 0;
  bool loaded_y = false;
  for (const TraceStep& s : steps) {
    if (s.step == "store") {
      const std::string target = FieldOr(s, "target");
      if (target == "OperandX" && s.phase == "x") scan.store_x = &s;
      if (target == "OperandY") scan.store_y = &s;
      if (target == "ResultValue") scan.store_result = &s;
    }
    if (s.step == "error") scan.error = &s;
    if (s.phase == "draw" && s.step == "draw") scan.draw = &s;
    if (s.phase != "compute" || scan.store_result != nullptr) continue;
    if (s.step == "fld" && FieldOr(s, "operand") == "y") loaded_y = true;
    if (s.step == "operation") row = NumberField(s, "row").value_or(0);
    if (s.value.size() == 20) scan.before_store = &s;
  }
  // Every row reads y, but only rows 1 to 4 compute with it; a y with the bits of x is loaded
  // under the name x.
  scan.uses_y = loaded_y || (row >= 1 && row <= 4);
  return scan;
}

bool StoredFinite(const TraceStep* store, double& out) {
  if (store == nullptr || !DoubleFromHex(store->value, out)) return false;
  return Widen(out).IsFiniteNumber() && FieldOr(*store, "rounding") != "overflow";
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  if (!to.empty()) to.emplace_back();
  to.insert(to.end(), lines.begin(), lines.end());
}

std::vector<std::string> OperandLines(const std::vector<TraceStep>& steps, const TraceStep& store,
                                      const std::string& name, std::string title = {}) {
  double d = 0;
  DoubleFromHex(store.value, d);
  std::string text;
  for (const TraceStep& s : steps)
    if (s.step == "text" && s.phase == name) text = FieldOr(s, "text");
  const std::optional<Exact> value = OperandTextValue(steps, name);
  const DoubleAnatomy a = value ? AnatomyOf(d, *value) : AnatomyOf(d);
  if (title.empty())
    title = Fill(name == "x" ? Tr("Operand x, stored from the text %s")
                             : Tr("Operand y, stored from the text %s"),
                 {Quote(text)});
  return DoubleAnatomyLines(title, a);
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
  if (a.kind == NumberClass::kInfinity || a.kind == NumberClass::kNaN) {
    lines.push_back(Fill(Tr("  value: %s"), {a.exact}));
    return lines;
  }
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
                         {Sign(*a.text_ulp) == 0 ? "0" : Short(*a.text_ulp, true)}));
  }
  return lines;
}

std::vector<std::string> ExtendedAnatomyLines(std::string_view title, const ExtendedAnatomy& a) {
  std::vector<std::string> lines;
  lines.push_back(
      Fill(Tr("%1$s: 80-bit value %2$s (%3$s)"), {title, ToHex(a.value), ClassWord(a.kind)}));
  lines.push_back(SignLine(a.negative));
  lines.push_back(ExponentLine(Bits(a.exponent_field, 15), a.exponent_field, 16383, a.exponent,
                               a.exponent_field == 0x7FFF));
  lines.push_back(Fill(Tr("  significand bits, the integer bit first (64): %s"),
                       {Grouped(Bits(a.value.significand, 64))}));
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

std::optional<Exact> OperandTextValue(const std::vector<TraceStep>& steps, std::string_view phase) {
  for (const TraceStep& s : steps) {
    if (s.phase != phase || s.step != "grammar") continue;
    for (const TraceField& f : s.fields)
      if (f.name == "valid" && !std::get<bool>(f.value)) return std::nullopt;
    const std::string fraction = FieldOr(s, "fraction");
    std::string digits = FieldOr(s, "integer") + fraction;
    // Texts of absurd length are read, but not compared digit by digit, as the store does.
    if (digits.size() > 100000) return std::nullopt;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return ExactFromDigits(
        FieldOr(s, "sign") == "-", digits,
        NumberField(s, "exponent").value_or(0) - static_cast<std::int64_t>(fraction.size()));
  }
  return std::nullopt;
}

std::vector<std::string> ComputationAnatomyLines(const std::vector<TraceStep>& steps,
                                                 char16_t separator) {
  const Scan scan = ScanOf(steps);
  std::vector<std::string> lines;
  double d = 0;
  if (scan.draw != nullptr && DoubleFromHex(scan.draw->value, d))
    Append(lines,
           DoubleAnatomyLines(Tr("OperandX, the fraction drawn into Operand x"), AnatomyOf(d)));
  if (StoredFinite(scan.store_x, d)) Append(lines, OperandLines(steps, *scan.store_x, "x"));
  const bool y_failed = scan.error != nullptr && scan.error->phase == "y";
  if ((scan.uses_y || y_failed) && StoredFinite(scan.store_y, d))
    Append(lines, OperandLines(steps, *scan.store_y, "y"));
  if (scan.before_store != nullptr) {
    Extended x;
    if (ExtendedFromHex(scan.before_store->value, x))
      Append(lines, ExtendedAnatomyLines(Tr("The 80-bit result before the store"), AnatomyOf(x)));
  }
  if (scan.error == nullptr && StoredFinite(scan.store_result, d))
    Append(lines, DoubleAnatomyLines(Tr("ResultValue, the stored result"), AnatomyOf(d)));
  if (scan.error != nullptr) {
    const std::string phase = FieldOr(*scan.error, "at_phase");
    const char* missing = phase == "x"   ? Tr("operand x")
                          : phase == "y" ? Tr("operand y")
                                         : Tr("the stored result");
    std::vector<std::string> why{
        Fill(Tr("Missing: %1$s, since the computation ends %2$s with the error %3$s"),
             {missing, FailurePlace(*scan.error), Quote(FieldOr(*scan.error, "message"))})};
    Append(lines, why);
  }
  if (lines.empty()) lines.emplace_back(Tr("No number was computed."));
  std::vector<std::string> kept;
  for (const TraceStep& s : steps) {
    if (s.step == "text") kept.push_back(Quote(FieldOr(s, "text")));
    if (s.step == "error") kept.push_back(FieldOr(s, "message"));
  }
  for (std::string& line : lines) line = InPupilFormat(line, separator, kept);
  return lines;
}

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

std::vector<std::string> TextAnatomyLines(std::u16string_view text, const TFormatSettings& settings,
                                          bool& ok) {
  const Trace trace = TextStoreTrace(text, settings);
  const Scan scan = ScanOf(trace.steps());
  std::vector<std::string> lines;
  double d = 0;
  ok = StoredFinite(scan.store_x, d);
  if (ok) {
    lines = OperandLines(trace.steps(), *scan.store_x, "x",
                         Fill(Tr("The text %s"), {Quote(ToUtf8(text))}));
  } else if (scan.error != nullptr) {
    lines.push_back(Fill(
        Tr("The text %1$s is not stored: it ends %2$s with the error %3$s"),
        {Quote(ToUtf8(text)), FailurePlace(*scan.error), Quote(FieldOr(*scan.error, "message"))}));
  }
  const std::vector<std::string> kept{Quote(ToUtf8(text)),
                                      scan.error ? FieldOr(*scan.error, "message") : ""};
  for (std::string& line : lines) line = InPupilFormat(line, settings.DecimalSeparator, kept);
  return lines;
}

}  // namespace tesmira
