/*
 * Runs one operation row while recording its trace, then turns that record into text. RunRecorded
 * fills the LastComputation that StepsText and AnatomyText read, so both use the decimal separator
 * in force when the row ran. StoredValueText stands apart from the record: it compares a displayed
 * number exactly with the double behind it, and WrappedToColumns breaks long text into lines.
 */
#include "last_computation.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "anatomy_text.h"
#include "catalog.h"
#include "errors.h"
#include "exact.h"
#include "extended.h"
#include "summary.h"
#include "utf.h"

namespace tesmira {

OperationOutcome RunRecorded(int row, std::u16string_view x_text, std::u16string_view y_text,
                             const TFormatSettings& settings, LastComputation& record) {
  // Emptied first, so that nothing of an earlier run is mixed into this one.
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
  // A record that has not been run has no outcome, and the text then ends with the story lines.
  if (record.outcome) {
    if (!text.empty()) text += "\r\n";
    text += InPupilFormat(OutcomeLine(*record.outcome), separator,
                          {Quote(ToUtf8(record.outcome->text))});
  }
  return FromUtf8(text);
}

std::u16string AnatomyText(const LastComputation& record) {
  std::string text;
  for (const std::string& line : ComputationAnatomyLines(record.trace.steps(), record.separator)) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return FromUtf8(text);
}

namespace {

// The value of a text the display wrote ("-0,3", "9,99999999999997E-311"), exactly; none for
// "NAN" and "INF".
std::optional<Exact> ShownValue(std::u16string_view shown, char16_t separator) {
  bool negative = false;
  std::size_t i = 0;
  if (i < shown.size() && shown[i] == u'-') {
    negative = true;
    ++i;
  }
  std::string digits;
  std::int64_t exponent = 0, fraction = 0;
  bool after = false;
  for (; i < shown.size() && shown[i] != u'E'; ++i) {
    const char16_t c = shown[i];
    if (c == separator) {
      after = true;
    } else if (c >= u'0' && c <= u'9') {
      // Leading zeros are dropped from the digits but still count as decimals: "0,05" gives digits
      // "5" and fraction 2, hence 5 times 10^-2. A shown zero leaves the digits empty.
      if (!digits.empty() || c != u'0') digits += static_cast<char>(c);
      if (after) ++fraction;
    } else {
      return std::nullopt;
    }
  }
  if (i < shown.size()) {
    const std::u16string_view e = shown.substr(i + 1);
    bool minus = false;
    for (std::size_t k = 0; k < e.size(); ++k) {
      if (k == 0 && (e[k] == u'-' || e[k] == u'+')) {
        minus = e[k] == u'-';
        continue;
      }
      if (e[k] < u'0' || e[k] > u'9') return std::nullopt;
      exponent = exponent * 10 + (e[k] - u'0');
    }
    if (minus) exponent = -exponent;
  }
  // The decimals lower the written exponent: "9,99E-311" becomes digits "999" with exponent -311 -
  // 2 = -313.
  return ExactFromDigits(negative, digits, exponent - fraction);
}

}  // namespace

std::u16string StoredValueText(std::u16string_view shown, double value, char16_t separator) {
  const Extended wide = Widen(value);
  const std::u16string bits = u" (" + FromUtf8(DoubleToHex(value)) + u")";
  if (!wide.IsFiniteNumber())
    return u"Zobrazeno " + std::u16string(shown) + u"; uloženo " + FromUtf8(ExactDecimal(value)) +
           bits;
  const Exact stored = ExactOf(wide);
  const std::optional<Exact> text = ShownValue(shown, separator);
  // The sign bit is tested besides the value, so a negative zero shown without its minus is not
  // reported as exact.
  if (text && Compare(*text, stored) == 0 && std::signbit(value) == (shown.starts_with(u'-')))
    return u"Zobrazeno " + std::u16string(shown) + u"; to je přesně uložená hodnota" + bits;
  // Every digit: positional while that takes at most 60, else all significant digits and "E".
  std::u16string exact = FromUtf8(DecimalText(DigitFormOf(stored), 60, 800));
  if (const auto point = exact.find(u'.'); point != std::u16string::npos) exact[point] = separator;
  return u"Zobrazeno " + std::u16string(shown) + u"; uloženo " + exact + bits;
}

std::u16string WrappedToColumns(std::u16string_view text, std::size_t columns) {
  // With zero columns a text without spaces would be cut at 0 and the loop would never end.
  columns = std::max<std::size_t>(columns, 1);
  std::u16string out;
  while (text.size() > columns) {
    // After the last space that fits, which ends its line, else within the digits.
    const std::size_t space = text.rfind(u' ', columns - 1);
    // The space stays on the line it ends and counts towards its width: "ab cde" in 4 columns
    // gives "ab " and "cde".
    const std::size_t cut = space != std::u16string_view::npos ? space + 1 : columns;
    out.append(text.substr(0, cut));
    out += u'\n';
    text.remove_prefix(cut);
  }
  out.append(text);
  return out;
}

}  // namespace tesmira
