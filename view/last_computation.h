// What the window keeps of the last button's computation: the steps the core reported while it
// computed, to show in the explanation panel, and the exact value of what it wrote into a field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format_settings.h"
#include "operations.h"
#include "trace.h"

namespace tesmira {

struct LastComputation {
  Trace trace;                              // every step, up to the error when it failed
  std::optional<OperationOutcome> outcome;  // empty when it failed
  std::u16string explanation_file;          // of its row, also when it failed
  char16_t separator = u'.';                // the fields' separator it was computed with
};

// Runs a row as RunOperation does, with the steps recorded into `record` as it computes; an
// error is recorded as the last step and then thrown on unchanged.
OperationOutcome RunRecorded(int row, std::u16string_view x_text, std::u16string_view y_text,
                             const TFormatSettings& settings, LastComputation& record);

// The steps as the panel shows them: the summary, then one line a step as "phase: what was
// done", then the outcome, their numbers written with the separator the fields used, the lines
// joined by CR LF as in any panel text.
std::u16string StepsText(const LastComputation& record);

// The anatomy of the computation's numbers as the panel shows them (anatomy_text.h), the lines
// joined by CR LF, the numbers written with the separator the fields used.
std::u16string AnatomyText(const LastComputation& record);

// The tooltip of the field a computation wrote, in the user's language: whether the text shown
// is the stored double, "Shown 0.3; stored 0.3000000000000000444089209850062616169452667236328125
// (3FD3333333333334)", or "Shown 0.75; that is exactly the stored value (3FE8000000000000)".
// Every digit of the stored value is given, on one line (the tooltip breaks it to the screen).
std::u16string StoredValueText(std::u16string_view shown, double value, char16_t separator);

// The text in lines of at most `columns` units, each broken after its last space that fits, or
// within a word longer than a line, so that taking out the "\n" gives the text back:
// ("ab cd", 3) -> "ab \ncd"; ("abcd", 3) -> "abc\nd".
std::u16string WrappedToColumns(std::u16string_view text, std::size_t columns);

}  // namespace tesmira
