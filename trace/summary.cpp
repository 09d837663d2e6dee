#include "summary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "catalog.h"
#include "exact.h"
#include "extended.h"
#include "utf.h"

namespace tesmira {

namespace {

const std::string* TextField(const TraceStep& s, std::string_view name) {
  for (const TraceField& f : s.fields)
    if (f.name == name) return std::get_if<std::string>(&f.value);
  return nullptr;
}

std::optional<std::int64_t> NumberField(const TraceStep& s, std::string_view name) {
  for (const TraceField& f : s.fields)
    if (f.name == name)
      if (const auto* i = std::get_if<std::int64_t>(&f.value)) return *i;
  return std::nullopt;
}

bool HasFlag(const TraceStep& s, std::string_view flag) {
  for (const TraceField& f : s.fields)
    if (f.name == "flags")
      if (const auto* list = std::get_if<std::vector<std::string>>(&f.value))
        for (const std::string& name : *list)
          if (name == flag) return true;
  return false;
}

std::string FieldOr(const TraceStep& s, std::string_view name) {
  const std::string* v = TextField(s, name);
  return v != nullptr ? *v : std::string();
}

// A decimal as the trace's fields write it ("-0.39990234375", "1.234...E-5") shortened for a
// sentence: exact while it is short, else six significant digits after "about".
std::string Brief(const std::string& decimal) {
  DigitForm d;
  std::size_t i = 0;
  if (i < decimal.size() && decimal[i] == '-') {
    d.negative = true;
    ++i;
  }
  std::string all;  // every digit shown, up to a "..." that cuts them
  std::int64_t integer_digits = 0;
  bool point = false, cut = false;
  for (; i < decimal.size() && decimal[i] != 'E'; ++i) {
    const char c = decimal[i];
    if (c == '.') {
      if (i + 1 < decimal.size() && decimal[i + 1] == '.') cut = true;
      point = true;
    } else if (c >= '0' && c <= '9' && !cut) {
      all += c;
      if (!point) ++integer_digits;
    }
  }
  const std::int64_t exponent = i < decimal.size() ? std::stoll(decimal.substr(i + 1)) : 0;
  const std::size_t zeros = std::min(all.find_first_not_of('0'), all.size());
  if (zeros == all.size()) return "0";
  d.digits = all.substr(zeros);
  d.exponent = static_cast<int>(integer_digits - static_cast<std::int64_t>(zeros) + exponent);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  const bool about = RoundToSignificant(d, 6) || cut;
  const std::string text = DecimalText(d, d.exponent >= -5 && d.exponent < 8 ? 60 : 0);
  return about ? Fill(Tr("about %s"), {text}) : text;
}

// "0" and "-0" alike: the fields write a zero difference with the sign of its operands.
bool IsZeroDecimal(const std::string& decimal) {
  return decimal.find_first_not_of("-0.") == std::string::npos;
}

std::string PhaseWord(const std::string& phase) {
  if (phase == "summary") return TrIn("phase", "summary");
  if (phase == "compute") return TrIn("phase", "compute");
  if (phase == "draw") return TrIn("phase", "draw");
  if (phase == "format") return TrIn("phase", "format");
  return phase;
}

bool IsSubnormalDouble(const std::string& hex) {
  double d;
  if (!DoubleFromHex(hex, d)) return false;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  return (bits & 0x7FF0000000000000ULL) == 0 && (bits & 0x000FFFFFFFFFFFFFULL) != 0;
}

// Whether the digits shown, d1 d2 ... x 10^(D - 1), are the stored double's value exactly.
bool ShownIsExact(const std::string& stored_hex, const std::string& digits, std::int64_t d) {
  double v;
  if (!DoubleFromHex(stored_hex, v) || digits.empty()) return false;
  const Extended w = Widen(v);
  if (!w.IsFiniteNumber()) return false;
  const Exact shown =
      ExactFromDigits(std::signbit(v), digits, d - static_cast<std::int64_t>(digits.size()));
  return Compare(shown, ExactOf(w)) == 0;
}

struct Story {
  std::vector<TraceStep> steps;

  TraceStep& Say(std::string about, std::string line) {
    TraceStep& s = steps.emplace_back();
    s.phase = "summary";
    s.step = "summary";
    s.line = std::move(line);
    s.fields.push_back({"about", std::move(about)});
    return s;
  }
};

void TellOperand(Story& story, const std::string& name, const std::string& text,
                 const TraceStep& store) {
  const std::string* distance = TextField(store, "text_ulp");
  std::string line;
  if (distance == nullptr)
    line = Fill(Tr("The text %1$s of operand %2$s is stored as the double %3$s."),
                {Quoted(text), name, store.exact});
  else if (IsZeroDecimal(*distance))
    line = Fill(Tr("The text %1$s of operand %2$s is stored exactly: the double is %3$s."),
                {Quoted(text), name, store.exact});
  else
    line = Fill((*distance)[0] == '-'
                    ? Tr("The text %1$s of operand %2$s cannot be stored exactly: the double "
                         "stored lies %4$s ulp below it: %3$s.")
                    : Tr("The text %1$s of operand %2$s cannot be stored exactly: the double "
                         "stored lies %4$s ulp above it: %3$s."),
                {Quoted(text), name, store.exact,
                 Brief((*distance)[0] == '-' ? distance->substr(1) : *distance)});
  TraceStep& s = story.Say("operand", line);
  s.value = store.value;
  s.exact = store.exact;
  s.fields.push_back({"text", text});
}

void TellStore(Story& story, const TraceStep& store) {
  const std::string rounding = FieldOr(store, "rounding");
  std::string ulps = FieldOr(store, "error_ulp");
  if (!ulps.empty() && ulps[0] == '-') ulps.erase(0, 1);
  const char* way = rounding == "up" ? Tr("up") : Tr("down");
  std::string line;
  if (rounding == "exact")
    line = Fill(Tr("The store into ResultValue is exact: %s."), {store.exact});
  else if (ulps == "0.5")
    line = Fill(Tr("The store into ResultValue rounds it %1$s by half an ulp: it lay halfway "
                   "between two doubles, and the one whose last bit is even is kept: %2$s."),
                {way, store.exact});
  else
    line = Fill(Tr("The store into ResultValue rounds it %1$s by %2$s ulp to the nearest "
                   "double: %3$s."),
                {way, Brief(ulps), store.exact});
  TraceStep& s = story.Say("store", line);
  s.value = store.value;
  s.exact = store.exact;
  if (IsSubnormalDouble(store.value))
    story.Say("subnormal",
              HasFlag(store, "UE")
                  ? Tr("It is a subnormal double: smaller than 2^-1022, it holds fewer "
                       "significant bits than a normal double, and the unit reports underflow, "
                       "which is no error.")
                  : Tr("It is a subnormal double: smaller than 2^-1022, it holds fewer "
                       "significant bits than a normal double."));
}

void TellFormat(Story& story, const TraceStep* digits15, const TraceStep& layout,
                const std::string& stored_hex) {
  const std::string shown = FieldOr(layout, "text");
  std::string line;
  if (digits15 == nullptr) {
    const bool zero = FieldOr(layout, "form") == "special" && shown == "0";
    // The display writes -0 as 0; the two are equal, but their bits are not.
    line = zero && stored_hex == "8000000000000000"
               ? Fill(Tr("It shows as %s; the stored value is -0 (the sign bit set), which equals "
                         "zero."),
                      {Quoted(shown)})
           : zero ? Fill(Tr("It shows as %s, which is its exact value."), {Quoted(shown)})
                  : Fill(Tr("It shows as %s."), {Quoted(shown)});
  } else {
    const std::string d16 = std::to_string(NumberField(*digits15, "d16").value_or(0));
    const bool up = d16 >= "5";
    const bool exact = ShownIsExact(stored_hex, FieldOr(*digits15, "digits"),
                                    NumberField(*digits15, "D").value_or(0));
    const char* pattern =
        up      ? exact ? Tr("It shows as %1$s, rounded to 15 significant digits since the 16th is "
                                  "%2$s (5 or more); that text is the stored value exactly.")
                        : Tr("It shows as %1$s, rounded to 15 significant digits since the 16th is "
                                  "%2$s (5 or more); the stored value is not exactly that text.")
             : exact ? Tr("It shows as %1$s: its first 15 significant digits are kept since the "
                               "16th is %2$s (less than 5); that text is the stored value exactly.")
                : Tr("It shows as %1$s: its first 15 significant digits are kept since the "
                     "16th is %2$s (less than 5); the stored value is not exactly that text.");
    line = Fill(pattern, {Quoted(shown), d16});
  }
  TraceStep& s = story.Say("format", line);
  s.fields.push_back({"text", shown});
}

}  // namespace

std::vector<TraceStep> SummarySteps(const std::vector<TraceStep>& steps) {
  Story story;
  // What the steps hold, found in one pass.
  std::string text_x, text_y;
  const TraceStep *store_x = nullptr, *store_y = nullptr, *store_result = nullptr;
  const TraceStep *draw = nullptr, *digits15 = nullptr, *layout = nullptr, *error = nullptr;
  const TraceStep *fistp = nullptr, *before_store = nullptr;
  const TraceStep* rounded_at = nullptr;  // the first unit step that rounded
  bool computed = false, loaded_y = false;
  std::int64_t row = 0;
  std::string integer_rounding = "nearest", fistp_rounding;
  for (const TraceStep& s : steps) {
    if (s.step == "text" && s.phase == "x") text_x = FieldOr(s, "text");
    if (s.step == "text" && s.phase == "y") text_y = FieldOr(s, "text");
    if (s.step == "store") {
      const std::string target = FieldOr(s, "target");
      if (target == "OperandX" && s.phase == "x") store_x = &s;
      if (target == "OperandY") store_y = &s;
      if (target == "ResultValue") store_result = &s;
    }
    if (s.step == "error") error = &s;
    if (s.phase == "draw" && s.step == "draw") draw = &s;
    if (s.phase == "format") {
      if (s.step == "digits15") digits15 = &s;
      if (s.step == "layout") layout = &s;
    }
    if (s.phase != "compute" || store_result != nullptr) continue;
    if (s.step == "fld" && FieldOr(s, "operand") == "y") loaded_y = true;
    if (s.step == "rounding") integer_rounding = FieldOr(s, "rounding");
    if (s.step == "fistp") {
      fistp = &s;
      fistp_rounding = integer_rounding;
    }
    // The constants other than 1 are rounded to 80 bits as they are loaded.
    if (rounded_at == nullptr && (s.step == "fldl2e" || s.step == "fldln2")) rounded_at = &s;
    if (s.step == "operation") row = NumberField(s, "row").value_or(0);
    if (TextField(s, "name") != nullptr && s.step != "fild") {
      computed = true;
      if (rounded_at == nullptr && HasFlag(s, "PE")) rounded_at = &s;
    }
    if (!s.value.empty()) before_store = &s;
  }
  if (fistp != nullptr && rounded_at == nullptr && HasFlag(*fistp, "PE")) rounded_at = fistp;

  if (draw != nullptr) {
    TraceStep& s = story.Say(
        "draw", Fill(Tr("The draw takes GeneratorSeed from %1$s to %2$s and writes "
                        "the fraction %2$s * 2^-32 into OperandX: %3$s, which a "
                        "double holds exactly."),
                     {std::to_string(NumberField(*draw, "seed_before").value_or(0)),
                      std::to_string(NumberField(*draw, "seed_after").value_or(0)), draw->exact}));
    s.value = draw->value;
    s.exact = draw->exact;
  }
  if (store_x != nullptr && !FieldOr(*store_x, "error_ulp").empty())
    TellOperand(story, "x", text_x, *store_x);
  // Every row reads y, but only rows 1 to 4 compute with it; a y with the bits of x is loaded
  // under the name x.
  const bool uses_y = loaded_y || (row >= 1 && row <= 4);
  if (store_y != nullptr && !FieldOr(*store_y, "error_ulp").empty() &&
      (uses_y || (store_result == nullptr && error != nullptr && error->phase == "y")))
    TellOperand(story, "y", text_y, *store_y);

  if (fistp != nullptr && fistp != rounded_at && !HasFlag(*fistp, "IE")) {
    story.Say("integer",
              Fill(Tr("The unit stores the value as the 64-bit integer %s exactly and loads it "
                      "back."),
                   {std::to_string(NumberField(*fistp, "integer").value_or(0))}));
  } else if (fistp != nullptr && !HasFlag(*fistp, "IE")) {
    story.Say("integer", Fill(Tr("The unit rounds the value to the 64-bit integer %2$s (%1$s) and "
                                 "loads it back exactly."),
                              {fistp_rounding == "toward zero" ? Tr("toward zero")
                                                               : Tr("to nearest, ties to even"),
                               std::to_string(NumberField(*fistp, "integer").value_or(0))}));
  } else if (computed && before_store != nullptr && store_result != nullptr) {
    TraceStep& s =
        story.Say("unit", rounded_at == nullptr
                              ? Fill(Tr("Every step in the unit is exact in 80 bits; the result "
                                        "before the store is %s."),
                                     {before_store->exact})
                              : Fill(Tr("The unit rounds to 80 bits, the first time at the step "
                                        "%1$s; the result before the store is %2$s."),
                                     {rounded_at->step, before_store->exact}));
    s.value = before_store->value;
    s.exact = before_store->exact;
  }
  if (store_result != nullptr && error == nullptr) TellStore(story, *store_result);
  if (layout != nullptr && error == nullptr)
    TellFormat(story, digits15, *layout,
               store_result != nullptr ? store_result->value
               : draw != nullptr       ? draw->value
                                       : std::string());

  if (error != nullptr) {
    const std::string at = FieldOr(*error, "at"), at_phase = FieldOr(*error, "at_phase");
    const std::string message = FieldOr(*error, "message");
    TraceStep& s = story.Say(
        "error", Fill(Tr("The computation fails at the step %1$s (%2$s) with %3$s: %4$s."),
                      {at, PhaseWord(at_phase), FieldOr(*error, "kind"), message}));
    s.fields.push_back({"message", message});
    const TraceStep* failed = nullptr;
    for (const TraceStep& step : steps) {
      if (&step == error) break;
      if (step.step == at && step.phase == at_phase) failed = &step;
    }
    if (failed != nullptr) {
      TraceStep& w = story.Say("failed", Fill(Tr("That step reads: %s"), {failed->line}));
      for (const TraceField& f : failed->fields)
        if (f.name == "text" || f.name == "message") w.fields.push_back(f);
    }
  }
  return std::move(story.steps);
}

std::string InPupilFormat(std::string_view line, char16_t separator,
                          const std::vector<std::string>& kept) {
  if (separator == u'.') return std::string(line);
  std::vector<bool> keep(line.size(), false);
  for (const std::string& k : kept) {
    if (k.empty()) continue;
    for (auto at = line.find(k); at != std::string_view::npos; at = line.find(k, at + 1))
      for (std::size_t i = at; i < at + k.size(); ++i) keep[i] = true;
  }
  const std::string sep = ToUtf8(std::u16string_view(&separator, 1));
  const auto digit = [&](std::size_t i) {
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
  };
  std::string out;
  out.reserve(line.size() + 8);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!keep[i] && c == '.' && i > 0 && digit(i - 1) && digit(i + 1)) {
      out += sep;
    } else if (!keep[i] && separator == u',' && c == ',' && i > 0 && digit(i - 1) &&
               i + 1 < line.size() && line[i + 1] == ' ') {
      out += ';';
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<TraceStep> StorySteps(const Trace& trace, char16_t separator) {
  std::vector<TraceStep> story = SummarySteps(trace.steps());
  story.insert(story.end(), trace.steps().begin(), trace.steps().end());
  for (TraceStep& s : story) {
    std::vector<std::string> kept;
    for (const TraceField& f : s.fields) {
      const auto* v = std::get_if<std::string>(&f.value);
      if (v == nullptr) continue;
      // What a person typed, and the messages that quote it, are shown as they were.
      if (f.name == "text" || f.name == "caption") kept.push_back(Quoted(*v));
      if (f.name == "message") kept.push_back(*v);
    }
    s.line = InPupilFormat(s.line, separator, kept);
  }
  return story;
}

std::vector<std::string> StoryLines(const Trace& trace, char16_t separator) {
  std::vector<std::string> lines;
  for (const TraceStep& s : StorySteps(trace, separator))
    lines.push_back(PhaseWord(s.phase) + ": " + s.line);
  return lines;
}

}  // namespace tesmira
