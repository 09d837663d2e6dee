// A row repeated as the window and the page run it: the run, the panel's table, the fields'
// texts afterwards, and its last step (or the step that failed) recorded as a press records it,
// so that the steps, the anatomy and the carry afterwards are that step's.
#pragma once

#include <string>
#include <string_view>

#include "format_settings.h"
#include "last_computation.h"
#include "repeat.h"

namespace tesmira {

struct RepeatedRun {
  RepeatRun run;
  std::u16string table;  // the summary and the table, the lines joined by CR LF
  // Operand x afterwards: the carry text of the last step's x (of the failing step's where one
  // failed); the typed text where step 1's texts did not read.
  std::u16string x_text;
  std::u16string result_text;  // the result field afterwards: the last step's; empty on failure
};

// Runs `row` `count` times on the two texts (RepeatOperation) and records the last step, or the
// one that failed, into `record` as RunRecorded does. Never throws a step's error: the caller
// shows the table, then raises run.failure (std::rethrow_exception) as a press's error.
// Throws std::invalid_argument for the draw or a count outside 1 ... 100000, as RepeatOperation.
RepeatedRun RunRepeated(int row, std::u16string_view x_text, std::u16string_view y_text, int count,
                        const TFormatSettings& settings, LastComputation& record);

}  // namespace tesmira
