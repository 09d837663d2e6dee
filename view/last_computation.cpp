/*
 * Runs an operation while recording its trace, turns the record into panel texts, and compares a
 * displayed number with the stored double exactly. RunRecorded fills the record that StepsText and
 * AnatomyText later read without changing it. Texts are put together in UTF-8 and converted to
 * UTF-16 at the end.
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
  // Cleared first, so that a failure leaves nothing of the previous computation. The operand views
  // must not point into `record`, whose strings are released here.
  record = LastComputation{};
  record.separator = settings.DecimalSeparator;
  if (const OperationRow* op = FindOperation(row))
    record.explanation_file = std::u16string(op->explanation_file);
  // May throw: the trace then keeps the steps recorded so far and `outcome` stays empty, while the
  // separator and the explanation file are already set.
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
  // A failed computation has no outcome, so its text ends with the trace's own lines.
  if (record.outcome) {
    if (!text.empty()) text += "\r\n";
    text += InPupilFormat(OutcomeLine(*record.outcome), separator,
                          {Quote(ToUtf8(record.outcome->text))});
  }
  return FromUtf8(text);
}

std::u16string AnatomyText(const LastComputation& record) {
  std::string text;
  // Needs only the recorded steps, so a failed computation has an anatomy text too.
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
      // Leading zeros are not stored, but those after the separator still count in `fraction`:
      // "0,05" gives digits "5" and fraction 2, which is 5 · 10^-2.
      if (!digits.empty() || c != u'0') digits += static_cast<char>(c);
      if (after) ++fraction;
    } else {
      // The first letter of "NAN" or "INF" ends up here.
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
  // The digits are read as a whole number, so the fraction's length comes off the exponent:
  // "1,5E-7" is 15 · 10^-8.
  return ExactFromDigits(negative, digits, exponent - fraction);
}

}  // namespace

std::u16string StoredValueText(std::u16string_view shown, double value, char16_t separator) {
  const Extended wide = Widen(value);
  const std::string text = ToUtf8(shown);
  const std::string bits = DoubleToHex(value);
  const auto stored_as = [&](const std::string& exact) {
    return FromUtf8(Fill(Tr("Shown %1$s; stored %2$s (%3$s)"), {text, exact, bits}));
  };
  // A NaN or an infinity has no exact value to compare, so it leaves before ExactOf.
  if (!wide.IsFiniteNumber()) return stored_as(ExactDecimal(value));
  const Exact stored = ExactOf(wide);
  const std::optional<Exact> shown_value = ShownValue(shown, separator);
  // Compares exact values instead of parsing the text to a double: "0,3" would round to the stored
  // double and seem equal, though that double is 0.29999999999999998889… The sign bit keeps "0"
  // from passing as exact for a stored -0.0.
  if (shown_value && Compare(*shown_value, stored) == 0 &&
      std::signbit(value) == (shown.starts_with(u'-')))
    return FromUtf8(Fill(Tr("Shown %1$s; that is exactly the stored value (%2$s)"), {text, bits}));
  // Every digit: positional while that takes at most 60, else all significant digits and "E".
  std::string exact = DecimalText(DigitFormOf(stored), 60, 800);
  // A whole number has no point to replace.
  if (const auto point = exact.find('.'); point != std::string::npos)
    exact.replace(point, 1, ToUtf8(std::u16string(1, separator)));
  return stored_as(exact);
}

std::u16string WrappedToColumns(std::u16string_view text, std::size_t columns) {
  // With 0 columns and no space in the text, `cut` would be 0 and the loop would never end.
  columns = std::max<std::size_t>(columns, 1);
  std::u16string out;
  while (text.size() > columns) {
    // After the last space that fits, which ends its line, else within the digits.
    const std::size_t space = text.rfind(u' ', columns - 1);
    // The space stays on the line it ends: ("a bcdef", 4) cuts "a ", then "bcde" for want of a
    // space, and leaves "f".
    const std::size_t cut = space != std::u16string_view::npos ? space + 1 : columns;
    out.append(text.substr(0, cut));
    out += u'\n';
    text.remove_prefix(cut);
  }
  // What is left fits on one line, so the result never gains a trailing break.
  out.append(text);
  return out;
}

}  // namespace tesmira
