/*
 * Builds the list of steps and ties an error to one of them. Report methods set the current phase
 * and go through Append, which stamps that phase on the new step. MarkFailure remembers where a
 * failing condition arose, and Failed turns that index into the error's place when the exception
 * arrives.
 */
#include "trace.h"

#include <optional>
#include <utility>

#include "catalog.h"
#include "errors.h"
#include "utf.h"
#include "words.h"

namespace tesmira {

std::vector<std::string> Trace::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(steps_.size());
  for (const auto& s : steps_) lines.push_back(PhaseWord(s.phase) + ": " + s.line);
  return lines;
}

// The reference points into steps_ and may dangle after the next Append, so a caller finishes the
// step first.
TraceStep& Trace::Append(StepKind kind, std::string line, StepFacts facts) {
  TraceStep& s = steps_.emplace_back();
  s.phase = phase_;
  s.kind = kind;
  s.facts = std::move(facts);
  s.line = std::move(line);
  return s;
}

void Trace::MarkFailure() {
  // The first mark wins, and a report calls this after its Append because the index taken is that
  // of the last step.
  if (failed_at_ < 0) failed_at_ = static_cast<std::ptrdiff_t>(steps_.size()) - 1;
}

std::string Trace::Name(const Extended& x) const {
  // The latest value with those bits: operands are mostly the results just computed.
  for (auto it = names_.rbegin(); it != names_.rend(); ++it)
    if (it->first == x) return it->second;
  return ToHex(x);
}

void Trace::Failed(const Exception& error) {
  facts::Error facts{std::nullopt, phase_, error.ClassName(), ToUtf8(error.Message)};
  if (failed_at_ >= 0 || !steps_.empty()) {
    // Without a mark the last step is named; with no steps at all, facts.at stays empty and the
    // place reads "?".
    const TraceStep& at =
        failed_at_ >= 0 ? steps_[static_cast<std::size_t>(failed_at_)] : steps_.back();
    facts.at = IdOf(at);
    facts.at_phase = at.phase;
  }
  const std::string at = facts.at ? StepName(*facts.at) : "?";
  const std::string line = Fill(Tr("error at the step %1$s (%2$s): %3$s: %4$s"),
                                {at, PhaseWord(facts.at_phase), facts.kind, facts.message});
  Append(StepKind::kError, line, std::move(facts));
}

std::string OutcomeLine(const OperationOutcome& outcome) {
  return Fill(outcome.target == Target::OperandXField
                  ? Tr("outcome: operand x field %1$s, explanation file %2$s")
                  : Tr("outcome: result field %1$s, explanation file %2$s"),
              {Quoted(outcome.text), ToUtf8(outcome.explanation_file)});
}

}  // namespace tesmira
