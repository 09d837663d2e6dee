#include "last_computation.h"

#include <algorithm>

#include "errors.h"
#include "exact.h"
#include "extended.h"
#include "utf.h"

namespace tesmira {

OperationOutcome RunRecorded(int row, std::u16string_view x_text, std::u16string_view y_text,
                             const TFormatSettings& settings, LastComputation& record) {
  record = LastComputation{};
  if (const OperationRow* op = FindOperation(row))
    record.explanation_file = std::u16string(op->explanation_file);
  record.outcome = TraceOperation(row, x_text, y_text, settings, record.trace);
  return *record.outcome;
}

std::u16string StepsText(const LastComputation& record) {
  std::string text;
  for (const std::string& line : record.trace.Lines()) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  if (record.outcome) {
    if (!text.empty()) text += "\r\n";
    text += OutcomeLine(*record.outcome);
  }
  return FromUtf8(text);
}

std::u16string ExactValueText(std::string_view name, double value, char16_t separator) {
  const Extended wide = Widen(value);
  // Every digit: a double has at most 767 significant ones. Past 60 places it is written with
  // an exponent, so that a tiny value does not lead with hundreds of zeros.
  std::u16string exact = FromUtf8(
      wide.IsFiniteNumber() ? DecimalText(DigitFormOf(ExactOf(wide)), 60, std::string::npos)
                            : ExactDecimal(wide));
  if (const auto point = exact.find(u'.'); point != std::u16string::npos) exact[point] = separator;
  return FromUtf8(name) + u" = " + exact + u" (" + FromUtf8(DoubleToHex(value)) + u")";
}

std::u16string WrappedToColumns(std::u16string_view text, std::size_t columns) {
  columns = std::max<std::size_t>(columns, 1);
  std::u16string out;
  while (text.size() > columns) {
    // After the last space that fits, which ends its line, else within the digits.
    const std::size_t space = text.rfind(u' ', columns - 1);
    const std::size_t cut = space != std::u16string_view::npos ? space + 1 : columns;
    out.append(text.substr(0, cut));
    out += u'\n';
    text.remove_prefix(cut);
  }
  out.append(text);
  return out;
}

}  // namespace tesmira
