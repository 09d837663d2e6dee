/*
 * Renders a recorded calculation trace either as a JSON array of story steps or as text lines on a
 * stream. The text path runs the operation first; a caught calculation error goes to the error
 * stream, and the steps the trace holds are still printed, but without an outcome line.
 */
#include "trace_output.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <variant>

#include "errors.h"
#include "summary.h"
#include "utf.h"

namespace tesmira::calc {

nlohmann::ordered_json TraceJson(const Trace& trace, char16_t separator) {
  auto steps = nlohmann::ordered_json::array();
  for (const TraceStep& s : StorySteps(trace, separator)) {
    nlohmann::ordered_json o;
    o["step"] = s.step;
    o["phase"] = s.phase;
    if (!s.value.empty()) o["value"] = s.value;
    if (!s.exact.empty()) o["exact"] = s.exact;
    for (const TraceField& f : s.fields) std::visit([&](const auto& v) { o[f.name] = v; }, f.value);
    o["line"] = s.line;
    steps.push_back(std::move(o));
  }
  return steps;
}

int PrintTrace(const OperationRow& op, std::u16string_view x, std::u16string_view y,
               const TFormatSettings& settings, std::ostream& out, std::ostream& err) {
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
                         {"\"" + ToUtf8(outcome.text) + "\""})
        << '\n';
  // Flushing before the test brings a failed write of buffered text to light, so the status
  // becomes 1 even after a successful calculation.
  out.flush();
  if (!out) {
    err << "tesmira-calc: cannot write to standard output\n";
    return 1;
  }
  return status;
}

}  // namespace tesmira::calc
