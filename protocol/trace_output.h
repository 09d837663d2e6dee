// tesmira-calc --trace and the batch request {"trace": ...}: every step of one computation, as
// lines for a person and as JSON objects for a program. The steps come from the core's own
// computation (Trace in trace.h); nothing here computes.
#pragma once

#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "format_settings.h"
#include "operations.h"
#include "trace.h"

namespace tesmira::calc {

// The summary's steps and then the steps as a JSON array, one object a step: "step", "phase",
// "value" (the bits in hexadecimal) and "exact" (their exact decimal value, with a point) when
// the step gives a number, the step's own fields, and "line", the step as --trace prints it
// with `separator`.
nlohmann::ordered_json TraceJson(const Trace& trace, char16_t separator);

// Runs `op` with the trace on and prints the summary and each step on `out` as "phase: what was
// done", then the outcome, their numbers written with the settings' separator; on an error, the
// last step names it and `err` gets the text of the error dialog. Returns the exit status: 0, or 1
// for an error or a failed write.
int PrintTrace(const OperationRow& op, std::u16string_view x, std::u16string_view y,
               const TFormatSettings& settings, std::ostream& out, std::ostream& err);

// Prints the anatomy of the double that `text` is stored as, one line a fact; when the text is
// no number or overflows, the step that rejects it, with the error dialog's text on `err`.
// Returns the exit status: 0, or 1 for such a text or a failed write.
int PrintAnatomy(std::u16string_view text, const TFormatSettings& settings, std::ostream& out,
                 std::ostream& err);

// The batch answer to {"anatomy": TEXT}: the fields of the stored double and its lines.
nlohmann::ordered_json AnatomyJson(std::u16string_view text, const TFormatSettings& settings);

}  // namespace tesmira::calc
