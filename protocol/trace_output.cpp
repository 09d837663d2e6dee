/*
 * Turns the recorded steps of a computation into output, either as text lines with an exit status
 * or as JSON. PrintTrace and PrintAnatomy write to one stream and put error texts on a second;
 * TraceJson and AnatomyJson return their result to the caller. AnatomyJson takes the error, the
 * stored double and its formats from the steps of one traced store, and PrintAnatomy runs such a
 * store when it needs the error's message.
 */
#include "trace_output.h"

#include <bit>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include "anatomy.h"
#include "anatomy_text.h"
#include "catalog.h"
#include "errors.h"
#include "formats.h"
#include "summary.h"
#include "utf.h"

namespace tesmira::calc {

nlohmann::ordered_json TraceJson(const Trace& trace, char16_t separator) {
  auto steps = nlohmann::ordered_json::array();
  for (const TraceStep& s : StorySteps(trace, separator)) {
    nlohmann::ordered_json o;
    o["step"] = StepName(IdOf(s));
    o["phase"] = PhaseName(s.phase);
    if (HasValue(s)) o["value"] = ValueHex(s);
    if (!s.exact.empty()) o["exact"] = s.exact;
    // A field's value is a variant; the generic lambda assigns whichever alternative it holds, so
    // the JSON value takes its type from that alternative.
    for (const TraceField& f : FieldsOf(s))
      std::visit([&](const auto& v) { o[f.name] = v; }, f.value);
    o["line"] = s.line;
    steps.push_back(std::move(o));
  }
  return steps;
}

int PrintTrace(const OperationRow& op, std::u16string_view x, std::u16string_view y,
               const TFormatSettings& settings, std::ostream& out, std::ostream& err) {
  // Declared outside the try block so that the steps recorded before an exception are still there
  // to print.
  Trace trace;
  int status = 0;
  OperationOutcome outcome;
  try {
    outcome = TraceOperation(op.row, x, y, settings, trace);
  } catch (const Exception& error) {
    err << ToUtf8(ErrorDialogText(error.Message)) << '\n';
    status = 1;
  }
  for (const std::string& line : StoryLines(trace, settings.DecimalSeparator)) out << line << '\n';
  if (status == 0)
    out << InPupilFormat(OutcomeLine(outcome), settings.DecimalSeparator,
                         {Quote(ToUtf8(outcome.text))})
        << '\n';
  out.flush();
  // Buffered output may fail as late as the flush, so the stream is tested after it. A failed
  // write gives 1 whatever the computation's own status was.
  if (!out) {
    err << "tesmira-calc: cannot write to standard output\n";
    return 1;
  }
  return status;
}

namespace {

// The error that ended a store, from its recorded step.
const facts::Error* ErrorOf(const Trace& trace) {
  // The first error step is taken; nullptr means that the trace holds none.
  for (const TraceStep& s : trace.steps())
    if (const auto* error = FactsOf<facts::Error>(s)) return error;
  return nullptr;
}

const char* ClassName(NumberClass kind) {
  switch (kind) {
    case NumberClass::kZero:
      return "zero";
    case NumberClass::kNegativeZero:
      return "negative zero";
    case NumberClass::kSubnormal:
      return "subnormal";
    case NumberClass::kNormal:
      return "normal";
    case NumberClass::kInfinity:
      return "infinity";
    default:
      return "nan";
  }
}

// The format's class, a zero with its sign.
const char* ClassName(FormatClass kind, bool negative) {
  return kind == FormatClass::kZero && negative ? "negative zero" : tesmira::ClassName(kind);
}

const char* RangeName(FormatRange range) {
  switch (range) {
    case FormatRange::kExact:
      return "exact";
    case FormatRange::kRounded:
      return "rounded";
    case FormatRange::kSubnormal:
      return "subnormal";
    case FormatRange::kZero:
      return "zero";
    case FormatRange::kOverflow:
      break;
  }
  return "overflow";
}

// One format's fields of an operand; for the formats the row computes in, whether they are the
// text's value rounded once, and the pattern that would be when not.
nlohmann::ordered_json FormatJson(const FormatAnatomy& f, const Exact& text) {
  nlohmann::ordered_json o;
  o["bits"] = HexOf(f.bits);
  o["sign"] = Negative(f.bits) ? 1 : 0;
  o["exponent_bits"] = ExponentField(f.bits);
  if (f.exponent) o["exponent"] = *f.exponent;
  const int fraction_bits = InfoOf(f.bits.format).fraction_bits;
  // The fraction is written as the bits of a double to get a fixed width, then cut to the digits
  // that the format's fraction needs, rounded up. 52 bits take (52 + 3) / 4 = 13 digits, so 16 -
  // 13 = 3 leading digits go; 23 bits would take 6, so 10 would go.
  o["significand"] =
      HexOf({BinaryFormat::kDouble, FractionField(f.bits), 0}).substr(16 - (fraction_bits + 3) / 4);
  o["class"] = ClassName(f.kind, Negative(f.bits));
  o["range"] = RangeName(f.range);
  if (f.value) o["exact"] = DecimalText(*f.value);
  if (f.error_ulp) o["error_ulp"] = DecimalText(*f.error_ulp);
  if (f.bits.format == BinaryFormat::kDouble || f.bits.format == BinaryFormat::kExtended) {
    const FormatBits nearest = RoundOnce(text, f.bits.format).bits;
    o["correctly_rounded"] = nearest == f.bits;
    if (nearest != f.bits) o["nearest"] = HexOf(nearest);
  }
  return o;
}

}  // namespace

int PrintAnatomy(std::u16string_view text, const TFormatSettings& settings, std::ostream& out,
                 std::ostream& err) {
  bool ok = false;
  for (const std::string& line : TextAnatomyLines(text, settings, ok)) out << line << '\n';
  out.flush();
  if (!out) {
    err << "tesmira-calc: cannot write to standard output\n";
    return 1;
  }
  if (!ok) {
    // The flag does not carry the dialog's message, so the store is run with a trace and the
    // message read from its error step.
    const Trace trace = TextStoreTrace(text, settings);
    if (const facts::Error* e = ErrorOf(trace))
      err << ToUtf8(ErrorDialogText(FromUtf8(e->message))) << '\n';
    return 1;
  }
  return 0;
}

nlohmann::ordered_json AnatomyJson(std::u16string_view text, const TFormatSettings& settings) {
  const Trace trace = TextStoreTrace(text, settings);
  nlohmann::ordered_json a;
  const TraceStep* store = nullptr;
  // There is no break, so the last matching step is kept should there be several.
  for (const TraceStep& s : trace.steps())
    if (s.kind == StepKind::kStore && s.phase == Phase::kX) store = &s;
  if (const facts::Error* e = ErrorOf(trace)) {
    a["error"] = e->kind;
    a["message"] = e->message;
    return a;
  }
  // Nothing has been assigned to the answer yet, so without a stored double it is returned as JSON
  // null.
  if (store == nullptr || !DoubleValue(*store)) return a;
  const double d = *DoubleValue(*store);
  const std::optional<Exact> value = OperandTextValue(trace.steps(), Phase::kX);
  const DoubleAnatomy an = value ? AnatomyOf(d, *value) : AnatomyOf(d);
  a["double"] = DoubleToHex(d);
  a["class"] = ClassName(an.kind);
  a["sign"] = an.negative ? 1 : 0;
  a["exponent_bits"] = an.exponent_field;
  if (an.exponent) a["exponent"] = *an.exponent;
  // The 52 fraction bits sit at the low end of a 64-bit pattern, so its top 12 bits, three
  // hexadecimal digits, are zero and are dropped. For 0.1 this leaves 999999999999A.
  a["fraction"] = DoubleToHex(std::bit_cast<double>(an.fraction)).substr(3);
  a["exact"] = an.exact;
  const auto neighbour = [](const std::optional<DoubleNeighbour>& n) {
    // Stays null when there is no neighbour, so a stored double's answer has both keys, "below"
    // and "above", in either case.
    nlohmann::ordered_json o;
    if (n) {
      o["double"] = DoubleToHex(n->value);
      o["exact"] = n->exact;
    }
    return o;
  };
  a["below"] = neighbour(an.below);
  a["above"] = neighbour(an.above);
  if (an.ulp) a["ulp"] = *an.ulp;
  if (an.text_ulp) a["text_ulp"] = DecimalText(*an.text_ulp);
  if (const auto formats = OperandFormats(trace.steps(), Phase::kX, d)) {
    nlohmann::ordered_json all;
    for (const FormatAnatomy& f : *formats)
      all[std::string(InfoOf(f.bits.format).name)] = FormatJson(f, *value);
    a["formats"] = std::move(all);
  }
  bool ok = false;
  // The call needs the flag, but it is not read here: a text with an error step has already
  // returned above.
  a["lines"] = TextAnatomyLines(text, settings, ok);
  return a;
}

}  // namespace tesmira::calc
