// The story of a computation, told before its steps, and the steps in the pupil's number format.
//
// The summary is read from the steps a Trace recorded, field by field, so it can never tell
// another computation than the one that was made: nothing here computes a result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trace.h"

namespace tesmira {

// Two to six sentences in plain words, each a step of phase "summary" and step "summary": what
// each operand text was stored as, how the unit computed, what the store did, why the result
// shows as it does; for a draw, the fraction drawn; after an error, which step failed and why.
// Numbers are written with a point; StoryLines and StorySteps put them in the pupil's format.
std::vector<TraceStep> SummarySteps(const std::vector<TraceStep>& steps);

// Where a computation failed, in words that fit "The computation ends ... with the error":
// "at the step fdiv", "in reading the text of operand x". `error` is the trace's error step.
std::string FailurePlace(const TraceStep& error);

// The line with its numbers written with `separator` in place of the point, and where that
// separator is a comma, a list after a number separated by "; " instead of ", ". The texts in
// `kept` (a typed operand, an error message) stay as they are, whatever they hold. With a point,
// the line is returned unchanged.
std::string InPupilFormat(std::string_view line, char16_t separator,
                          const std::vector<std::string>& kept = {});

// The summary and then every recorded step, their lines in the pupil's format.
std::vector<TraceStep> StorySteps(const Trace& trace, char16_t separator);
// The same as lines "phase: line", the phase in the user's language.
std::vector<std::string> StoryLines(const Trace& trace, char16_t separator);

}  // namespace tesmira
