#include "repeated_run.h"

#include <string>

#include "carry_text.h"
#include "errors.h"
#include "repeat_text.h"
#include "utf.h"

namespace tesmira {

RepeatedRun RunRepeated(int row, std::u16string_view x_text, std::u16string_view y_text, int count,
                        const TFormatSettings& settings, LastComputation& record) {
  RepeatedRun r;
  r.run = RepeatOperation(row, x_text, y_text, count, settings);
  std::string table;
  for (const std::string& line : RepeatLines(r.run, settings)) {
    if (!table.empty()) table += "\r\n";
    table += line;
  }
  r.table = FromUtf8(table);
  // The last step, or the failing one, again as a press: its x's carry text reads back as the
  // same double, so the recorded steps are that step's.
  r.x_text =
      r.run.steps.empty() ? std::u16string(x_text) : CarryText(r.run.steps.back().x, settings);
  try {
    r.result_text =
        std::u16string(RunRecorded(row, r.x_text, y_text, settings, record).text.view());
  } catch (const Exception&) {
    r.result_text.clear();  // recorded as the step's error; the caller raises run.failure
  }
  return r;
}

}  // namespace tesmira
