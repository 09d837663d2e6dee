/*
 * Turns a finished repeated run into UTF-8 lines: sentences on how it ended and rounded, then a
 * padded table of chosen steps, then notes. RepeatLines drives it: Summary builds the sentences
 * with help from Computation, Roundings and NoExactValue, and WordsOf words each shown step for
 * the table. Sentences are composed with a decimal point and converted to the pupil's format at
 * the end of Summary, while table numbers get their separator one by one through InSeparator.
 * Nothing is computed anew about the run except the ulp distance of its end from the nearest
 * double.
 */
#include "repeat_text.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "carry_text.h"
#include "catalog.h"
#include "errors.h"
#include "extended.h"
#include "number_text.h"
#include "operations.h"
#include "summary.h"
#include "utf.h"

namespace tesmira {

namespace {

// The settings with a point, for the sentences: InPupilFormat puts them in the pupil's format.
TFormatSettings WithPoint(const TFormatSettings& settings) {
  // The change is made on a copy, so the caller's settings keep their own separator for the later
  // conversion.
  TFormatSettings point = settings;
  point.DecimalSeparator = u'.';
  return point;
}

// v with `decimals` digits after a point. Not to_chars, which the page's C++ library lacks for
// a double; the locale's decimal comma, which printf may write, is put back to the point.
std::string Fixed(double v, int decimals) {
  // The buffer is ample for what Amount passes: values under a million with at most five decimals,
  // or a mantissa with two.
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
  // snprintf returns the length it wanted to write, so a negative value or one that does not fit
  // gives an empty string instead of a cut number.
  std::string s(text, n > 0 && n < static_cast<int>(sizeof text) ? n : 0);
  const char* point = std::localeconv()->decimal_point;
  // The locale's point may be longer than one byte, so it is searched for and skipped as a string.
  // One replacement is enough, as "%.*f" writes a single point and no grouping.
  if (point && *point && std::string_view(point) != ".") {
    if (const auto at = s.find(point); at != std::string::npos) {
      std::string swapped = s.substr(0, at);
      swapped += '.';
      swapped += s.substr(at + std::strlen(point));
      s = std::move(swapped);
    }
  }
  return s;
}

// A measured amount for a person, to three significant digits with a point: 0.5, 1.5, 1234,
// 1.23E7, 5.55E-17.
std::string Amount(double v) {
  if (v == 0) return "0";
  const double a = std::fabs(v);
  if (a >= 1e-3 && a < 1e6) {
    // The decimals follow from the place of the leading digit: 0.00123456 has floor(log10) = -3,
    // so 2 + 3 = 5 decimals and "0.00123"; 1234 would give -1, which is raised to 0, so whole
    // digits are never rounded away.
    const int decimals = std::max(0, 2 - static_cast<int>(std::floor(std::log10(a))));
    std::string s = Fixed(v, decimals);
    // Zeros are trimmed only behind a point: 120 is written without one and must not become "12",
    // while "0.500" becomes "0.5".
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  }
  int exponent = static_cast<int>(std::floor(std::log10(a)));
  double mantissa = v / std::pow(10.0, exponent);
  // Rounding to two decimals can carry the mantissa to 10. For 9.999E-5 it is 9.999, which rounds
  // to 10.00, so the exponent goes to -4 and the mantissa to 0.9999, and the text is "1E-4"
  // instead of "10E-5".
  if (std::fabs(std::round(mantissa * 100) / 100) >= 10) {
    ++exponent;
    mantissa /= 10;
  }
  // Two decimals always bring a point, so the trimming below stops there at the latest: "1.00"
  // becomes "1".
  std::string s = Fixed(mantissa, 2);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "E" + std::to_string(exponent);
}

// Only a positive amount gets a sign added; a negative one already has its minus from Amount, and
// zero stays a bare "0".
std::string Signed(double v) {
  const std::string a = Amount(v);
  if (v <= 0) return a;
  std::string plus = "+";
  plus += a;
  return plus;
}

// An exact value cut to 20 significant digits, with "…" where digits follow.
std::string Cut(const Exact& v) {
  // The digits are cut off, not rounded, so the ones shown are the true leading digits and the "…"
  // says that more follow.
  DigitForm d = DigitFormOf(v);
  const bool cut = d.digits.size() > 20;
  if (cut) d.digits.resize(20);
  // Positional near 1, as the panel's other values are; else with an exponent.
  const bool positional = d.exponent >= -5 && d.exponent < 22;
  // Appended, as GCC 12 warns falsely (-Wrestrict) on "-" + a string.
  std::string text = Sign(v) < 0 ? "-" : "";
  text += DecimalText(d, positional ? 60 : 0);
  if (cut) text += "\u2026";
  return text;
}

// Only the sign of the number counts, so zero stands for a step that stored its exact result.
std::string Direction(int direction) {
  return direction > 0 ? Tr("up") : direction < 0 ? Tr("down") : Tr("exact");
}

// "1 and 2", "4 to 10", "3".
std::string Steps(int first, int last) {
  if (first == last) return std::to_string(first);
  return Fill(last == first + 1 ? Tr("%1$s and %2$s") : Tr("%1$s to %2$s"),
              {std::to_string(first), std::to_string(last)});
}

// What the row does, for the summary's first sentence: "0 + 0.1", "sqr(x) from x = 1.1".
std::string Computation(const RepeatRun& run, const TFormatSettings& point) {
  // The result is used without a null check, so run.row must be a row that FindOperation knows.
  const OperationRow* op = FindOperation(run.row);
  const std::string caption = ToUtf8(op->caption);
  // The first step's x is the start value of the whole run. Summary calls this before it looks at
  // failures, so a run without steps must still give some text, here the letter "x".
  const std::string x = run.steps.empty() ? "x" : ToUtf8(CarryText(run.steps.front().x, point));
  // Rows up to 4 take two operands and are written with the caption between them; the others
  // depend on x alone and name it after the caption.
  if (run.row <= 4) return x + " " + caption + " " + ToUtf8(CarryText(run.y, point));
  return Fill(Tr("%1$s from x = %2$s"), {caption, x});
}

// The runs of steps that rounded the same way, in words: "steps 1 and 2 were exact, step 3
// rounded up by 0.5 ulp, and steps 4 to 10 each rounded down".
std::string Roundings(const std::vector<RepeatStep>& steps) {
  // A stretch of neighbouring steps with one direction. The amount is that of its first step, and
  // same stays true while the later steps match it, which decides whether the sentence may say
  // "each ... by" one figure.
  struct Group {
    int first, last, direction;
    double amount;
    bool same;
  };
  std::vector<Group> groups;
  for (const RepeatStep& s : steps) {
    // A failed step has no rounding to tell, so the groups end before it.
    if (s.failed) break;
    if (!groups.empty() && groups.back().direction == s.direction) {
      Group& g = groups.back();
      g.last = s.step;
      g.same = g.same && g.amount == std::fabs(s.rounding_ulp);
    } else {
      groups.push_back({s.step, s.step, s.direction, std::fabs(s.rounding_ulp), true});
    }
  }
  if (groups.empty()) return {};
  // A run that keeps changing direction would give an endless sentence, so beyond six groups only
  // totals are told. Each group adds last - first + 1 steps: one from 4 to 10 adds 7.
  if (groups.size() > 6) {
    std::int64_t exact = 0, up = 0, down = 0;
    for (const Group& g : groups)
      (g.direction == 0 ? exact : g.direction > 0 ? up : down) += g.last - g.first + 1;
    return Fill(Tr("Steps exact: %1$s, rounded up: %2$s, rounded down: %3$s."),
                {std::to_string(exact), std::to_string(up), std::to_string(down)});
  }
  std::vector<std::string> parts;
  for (const Group& g : groups) {
    const std::string which = Steps(g.first, g.last);
    const bool one = g.first == g.last;
    if (g.direction == 0)
      parts.push_back(Fill(one ? Tr("step %s was exact") : Tr("steps %s were exact"), {which}));
    else if (one)
      parts.push_back(Fill(Tr("step %1$s rounded %2$s by %3$s ulp"),
                           {which, Direction(g.direction), Amount(g.amount)}));
    else if (g.same)
      parts.push_back(Fill(Tr("steps %1$s each rounded %2$s by %3$s ulp"),
                           {which, Direction(g.direction), Amount(g.amount)}));
    else
      parts.push_back(Fill(Tr("steps %1$s each rounded %2$s"), {which, Direction(g.direction)}));
  }
  std::string text = parts.front();
  // The last part is joined with ", and ", the ones before it with a plain comma; a single part
  // skips the loop.
  for (std::size_t i = 1; i < parts.size(); ++i)
    text += std::string(i + 1 == parts.size() ? Tr(", and ") : ", ") + parts[i];
  text += ".";
  // The parts begin in lower case, since any of them may stand in mid-sentence. The cast to
  // unsigned char is needed because toupper is undefined for a negative char, as a byte of UTF-8
  // can be.
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// Why a row has no running exact value.
std::string NoExactValue(RunExactness exactness) {
  // Summary asks for this only when exact_until is 0, after rows whose steps are all exact have
  // had their own sentence.
  switch (exactness) {
    case RunExactness::kQuotient:
      return Tr(
          "A quotient of two doubles is seldom a finite binary fraction, so the run has no "
          "exact value that the table could follow; it gives each step's rounding at the "
          "store, from the unit's 80-bit result, which rounded first wherever it is marked "
          "*.");
    case RunExactness::kRoot:
      return Tr(
          "The square root of a double is seldom a finite binary fraction, so the run has "
          "no exact value that the table could follow; it gives each step's rounding at "
          "the store, from the unit's 80-bit result, which rounded first wherever it is "
          "marked *.");
    default:
      return Tr(
          "This row's results are irrational for almost every operand, so the run has no "
          "exact value that the table could follow; it gives each step's rounding at the "
          "store, from the unit's 80-bit result, which rounded first wherever it is marked "
          "*.");
  }
}

// The summary: what the run ended with, how far from its exact value, how its steps rounded.
std::vector<std::string> Summary(const RepeatRun& run, const TFormatSettings& settings) {
  const TFormatSettings point = WithPoint(settings);
  std::vector<std::string> lines;
  std::vector<std::string> kept;
  const std::string what = Computation(run, point);
  const std::string times =
      Fill(TrCount("repeated once", "repeated %s times", static_cast<std::uint64_t>(run.count)),
           {std::to_string(run.count)});
  // The last step that stored a result; it stays null when there is none, and the sentences on the
  // end of the run are measured from it.
  const RepeatStep* last = nullptr;
  for (const RepeatStep& s : run.steps)
    if (!s.failed) last = &s;
  // With no step recorded there is neither an end nor a distance to describe, so one sentence is
  // the whole summary. It is converted to the pupil's format here, because this return passes by
  // the loop at the end.
  if (run.failure && run.steps.empty()) {
    std::string message;
    try {
      // A stored exception can be read only by throwing it again; the handler takes its message as
      // a quoted text.
      std::rethrow_exception(run.failure);
    } catch (const Exception& e) {
      message = Quote(e.what());
    }
    const std::string caption = Quote(ToUtf8(FindOperation(run.row)->caption));
    kept = {message, caption};
    lines.push_back(InPupilFormat(
        Fill(Tr("The button %1$s, %2$s, ends at step 1 with the error %3$s: the operand texts do "
                "not read."),
             {caption, times, message}),
        settings.DecimalSeparator, kept));
    return lines;
  }
  // Here some steps were recorded before the error, so the sentence names the step that failed and
  // the summary can go on with the last good one.
  if (run.failure) {
    std::string message;
    try {
      std::rethrow_exception(run.failure);
    } catch (const Exception& e) {
      message = Quote(e.what());
    }
    kept.push_back(message);
    lines.push_back(Fill(Tr("%1$s, %2$s, each step on the stored result of the step before: the "
                            "run ends at step %3$s with the error %4$s, and the table shows the "
                            "steps up to it."),
                         {what, times, std::to_string(run.failed_step), message}));
  } else if (last != nullptr) {
    lines.push_back(
        Fill(Tr("%1$s, %2$s, each step on the stored result of the step before, "
                "ends with the stored result %3$s (%4$s)."),
             {what, times, ToUtf8(CarryText(last->result, point)), DoubleToHex(last->result)}));
  }
  if (last == nullptr) return lines;
  // How far the end lies from the run's exact value.
  if (run.exactness == RunExactness::kEveryStepExact) {
    lines.push_back(
        Tr("No step of this row rounds: its result is a double itself, so the stored "
           "result is the run's exact value."));
  } else if (run.exact_until == 0) {
    lines.push_back(NoExactValue(run.exactness));
  } else {
    // When the exact value was given up before the last step, there is nothing to compare the end
    // with, so this sentence takes the place of the distance.
    if (run.exactness == RunExactness::kProduct && run.exact_until < last->step)
      lines.push_back(Fill(Tr("The run's exact value is followed up to step %s; beyond it, it "
                              "would need more than 2^16 bits, so the later steps give their own "
                              "rounding only."),
                           {std::to_string(run.exact_until)}));
    else if (!run.failure && run.exact && run.nearest) {
      const std::string exact = Cut(*run.exact);
      // From the best case to the worst: equal to the exact value, then the double nearest to it,
      // then some distance from that double.
      if (last->distance_sign == 0) {
        lines.push_back(Tr("That is exactly the run's exact value on the stored start values."));
      } else if (*run.nearest == last->result) {
        lines.push_back(Fill(Tr("That is the double nearest the run's exact value on the stored "
                                "start values, %s."),
                             {exact}));
      } else {
        // The unit is the gap from the absolute result to the next double above it. For a result
        // of 1 that is 2^-52, so a nearest double of 1 + 3 * 2^-52 gives 3 ulp, and one of 1 -
        // 2^-53, where doubles lie twice as close, gives 0.5 ulp.
        const double r = std::fabs(last->result);
        const double ulp = std::fabs(last->result - *run.nearest) /
                           (std::nextafter(r, std::numeric_limits<double>::infinity()) - r);
        lines.push_back(Fill(Tr("That is %1$s ulp %2$s %3$s, the double nearest the run's exact "
                                "value on the stored start values, %4$s."),
                             {Amount(ulp), last->result < *run.nearest ? Tr("below") : Tr("above"),
                              ToUtf8(CarryText(*run.nearest, point)), exact}));
      }
    }
  }
  if (run.exactness != RunExactness::kEveryStepExact) {
    std::string roundings = Roundings(run.steps);
    if (run.exact_until == 0 && !roundings.empty()) {
      // Measured from the 80-bit result: say so where the sentence starts.
      roundings[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(roundings[0])));
      roundings = Fill(Tr("At the store, %s"), {roundings});
    }
    lines.push_back(roundings);
  }
  int twice = 0;
  // Steps with from_extended set are left out of this count, though WordsOf marks them * as well
  // whenever extended_rounded is set; the number told here can therefore be smaller than the
  // number of stars.
  for (const RepeatStep& s : run.steps) twice += s.extended_rounded && !s.from_extended ? 1 : 0;
  if (twice > 0)
    lines.push_back(Fill(TrCount("At %s step the 80-bit result had already rounded before the "
                                 "store (marked * in the table).",
                                 "At %s steps the 80-bit result had already rounded before the "
                                 "store (marked * in the table).",
                                 static_cast<std::uint64_t>(twice)),
                         {std::to_string(twice)}));
  // Only the first such step is told. Zero is not classed as subnormal, so a run that drops
  // straight to zero gives no sentence here, but may still give the one on underflow.
  const auto subnormal = std::find_if(run.steps.begin(), run.steps.end(), [](const RepeatStep& s) {
    return !s.failed && std::fpclassify(s.result) == FP_SUBNORMAL;
  });
  if (subnormal != run.steps.end())
    lines.push_back(
        Fill(subnormal->direction == 0 && !subnormal->underflow
                 ? Tr("At step %1$s the stored result is subnormal for the first time: "
                      "%2$s, below 2^-1022 in absolute value and held with fewer "
                      "significant bits, stored exactly and with no flag.")
                 : Tr("At step %1$s the stored result is subnormal for the first time: "
                      "%2$s, below 2^-1022 in absolute value and held with fewer "
                      "significant bits."),
             {std::to_string(subnormal->step), ToUtf8(CarryText(subnormal->result, point))}));
  // Searched for separately, as a subnormal result that stores exactly raises no underflow; the
  // two sentences may name different steps or the same one.
  const auto underflow = std::find_if(run.steps.begin(), run.steps.end(),
                                      [](const RepeatStep& s) { return s.underflow; });
  if (underflow != run.steps.end())
    lines.push_back(
        Fill(Tr("The unit first reports underflow at step %1$s: the result, tiny, "
                "does not store exactly and becomes %2$s."),
             {std::to_string(underflow->step), ToUtf8(CarryText(underflow->result, point))}));
  for (std::string& line : lines) {
    // A cut value already ends the sentence.
    if (line.ends_with("\u2026.")) line.pop_back();
    // Converted once, after the sentences are complete, so whatever is added above must write its
    // numbers with a point.
    line = InPupilFormat(line, settings.DecimalSeparator, kept);
  }
  return lines;
}

// The decimal point of a table's number in the pupil's format.
std::string InSeparator(std::string text, char16_t separator) {
  // The separator is put in as one byte, so it has to be an ASCII character such as a comma. Each
  // point in the text is replaced, which suits a lone number but not a sentence.
  if (separator != u'.')
    for (char& c : text)
      if (c == '.') c = static_cast<char>(separator);
  return text;
}

}  // namespace

std::string RepeatRefused() {
  return Tr(kRepeatRefusedMessage);
}
std::string RepeatBadCount() {
  return Tr(kRepeatBadCountMessage);
}

RepeatStepWords WordsOf(const RepeatStep& step, const TFormatSettings& settings) {
  RepeatStepWords w;
  w.x = ToUtf8(NumberText(Widen(step.x), settings).view());
  // A failed step stored nothing, so bits, direction, distance and relative stay empty.
  if (step.failed) {
    w.rounding = Tr("fails");
    return w;
  }
  w.bits = DoubleToHex(step.result);
  w.direction = Direction(step.direction);
  // The direction word carries the sign, so the amount is given without one. The marks follow in a
  // fixed order: with a decimal comma a step may read "down 0,25 ulp*, underflow".
  w.rounding =
      step.direction == 0
          ? Tr("exact")
          : Fill(Tr("%1$s %2$s ulp"),
                 {Direction(step.direction),
                  InSeparator(Amount(std::fabs(step.rounding_ulp)), settings.DecimalSeparator)});
  if (step.extended_rounded) w.rounding += "*";
  if (step.underflow) w.rounding += std::string(", ") + Tr("underflow");
  // A distance that is not followed shows as a dash, not as an empty field, and so does the
  // relative error below; a known one keeps its sign, as in "+1.5 ulp".
  w.distance = step.distance_ulp
                   ? InSeparator(Signed(*step.distance_ulp), settings.DecimalSeparator) + " ulp"
                   : "\u2014";
  w.relative =
      step.relative ? InSeparator(Signed(*step.relative), settings.DecimalSeparator) : "\u2014";
  return w;
}

std::vector<std::string> RepeatLines(const RepeatRun& run, const TFormatSettings& settings) {
  std::vector<std::string> lines = Summary(run, settings);
  if (run.steps.empty()) return lines;
  // These are indices into run.steps, counted from 0, not step numbers; the gaps below are worked
  // out from them.
  const std::vector<std::size_t> shown = ShownSteps(run);
  std::vector<std::vector<std::string>> rows;
  // The heading is row 0 and fixes the number of columns. Each later row needs the same number of
  // cells, since widths is sized from this one.
  rows.push_back({Tr("step"), "x", Tr("stored result"), Tr("rounding of the step"),
                  Tr("from the run's exact value"), Tr("relative")});
  for (std::size_t i : shown) {
    const RepeatStepWords w = WordsOf(run.steps[i], settings);
    rows.push_back(
        {std::to_string(run.steps[i].step), w.x, w.bits, w.rounding, w.distance, w.relative});
  }
  // Columns padded to their widths, counted in code points, for a panel in a fixed font.
  const auto width = [](const std::string& s) {
    // Bytes of the form 10xxxxxx only continue a character and are not counted. A dash takes three
    // bytes in UTF-8 but one column, so its byte length would leave the column two spaces short.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width(row[c]));
  lines.push_back("");
  std::size_t previous = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Row r shows step shown[r - 1], because the heading comes first.
    if (r > 0 && r - 1 < shown.size()) {
      const std::size_t index = shown[r - 1];
      // A jump in the indices gets its own line: after index 19, index 25 leaves out 25 - 19 - 1 =
      // 5 steps. The first shown step has none before it to compare with, hence r > 1.
      if (r > 1 && index > previous + 1)
        lines.push_back(Fill(TrCount("\u2026 %s step left out \u2026",
                                     "\u2026 %s steps left out \u2026", index - previous - 1),
                             {std::to_string(index - previous - 1)}));
      previous = index;
    }
    std::string line;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) line += " | ";
      line += rows[r][c];
      // The last column is not padded, which keeps lines free of trailing spaces. The subtraction
      // cannot wrap, as widths holds the largest width of its column.
      if (c + 1 < rows[r].size()) line.append(widths[c] - width(rows[r][c]), ' ');
    }
    lines.push_back(line);
  }
  lines.push_back("");
  // The sentence repeats in words the choice that ShownSteps makes, so the two must be changed
  // together.
  if (shown.size() < run.steps.size())
    lines.push_back(Fill(Tr("The table shows the first 20 steps, every step where the error "
                            "changed its order of magnitude, and the last 20; it leaves out %s "
                            "steps."),
                         {std::to_string(run.steps.size() - shown.size())}));
  lines.push_back(
      Tr("ulp: a unit in the last place of the stored result. Rounding of the step: "
         "from the exact result on the step's stored operands to the stored result. "
         "From the run's exact value: the stored result minus the exact value of the "
         "whole run on the stored start values, in ulp and relative to it; \u2014 "
         "where it is not followed."));
  return lines;
}

}  // namespace tesmira
