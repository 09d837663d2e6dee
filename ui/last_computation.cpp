#include "last_computation.h"

#include "errors.h"
#include "exact.h"
#include "extended.h"
#include "summary.h"
#include "utf.h"

namespace tesmira {

OperationOutcome RunRecorded(int row, std::u16string_view x_text, std::u16string_view y_text,
                             const TFormatSettings& settings, LastComputation& record) {
  record = LastComputation{};
  record.separator = settings.DecimalSeparator;
  if (const OperationRow* op = FindOperation(row))
    record.explanation_file = std::u16string(op->explanation_file);
  record.outcome = TraceOperation(row, x_text, y_text, settings, record.trace);
  return *record.outcome;
}

std::u16string StepsText(const LastComputation& record) {
  const char16_t separator = record.separator;
  std::string text;
  for (const std::string& line : StoryLines(record.trace, separator)) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  if (record.outcome) {
    if (!text.empty()) text += "\r\n";
    text += InPupilFormat(OutcomeLine(*record.outcome), separator,
                          {"\"" + ToUtf8(record.outcome->text) + "\""});
  }
  return FromUtf8(text);
}

std::u16string ExactValueText(std::string_view name, double value, char16_t separator) {
  std::u16string exact = FromUtf8(ExactDecimal(value));
  // Only the decimal point: a long value goes on with "..." before its exponent.
  if (const auto point = exact.find(u'.'); point != std::u16string::npos) exact[point] = separator;
  return FromUtf8(name) + u" = " + exact + u" (" + FromUtf8(DoubleToHex(value)) + u")";
}

}  // namespace tesmira
