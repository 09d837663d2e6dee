#include "repeat_text.h"

#include <bit>
#include <cinttypes>
#include <cstdio>

#include "catalog.h"
#include "number_text.h"
#include "operations.h"
#include "summary.h"
#include "utf.h"

namespace tesmira {

RepeatStepWords WordsOf(const RepeatStep& step, const TFormatSettings& settings) {
  RepeatStepWords w;
  w.x = ToUtf8(NumberText(Widen(step.x), settings).view());
  char bits[17];
  std::snprintf(bits, sizeof bits, "%016" PRIX64, std::bit_cast<std::uint64_t>(step.result));
  w.bits = bits;
  return w;
}

std::vector<std::string> RepeatLines(const RepeatRun& run, const TFormatSettings& settings) {
  std::vector<std::string> lines;
  for (std::size_t i : ShownSteps(run)) {
    const RepeatStepWords w = WordsOf(run.steps[i], settings);
    lines.push_back(std::to_string(run.steps[i].step) + "  " + w.x + "  " + w.bits);
  }
  return lines;
}

}  // namespace tesmira
