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

std::string Quoted(const std::string& text) {
  return Quote(text);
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

// A finite value to the nearest double or so: enough for the size of an error.
double Approximately(const Extended& x) {
  if (!x.IsFinite()) return HUGE_VAL;
  const double m = std::ldexp(static_cast<double>(x.significand),
                              static_cast<int>(x.BiasedExponent()) - Extended::kBias - 63);
  return x.Negative() ? -m : m;
}

// A positive amount to one significant digit, as the fields write numbers: "3E-5".
std::string OneDigit(double v) {
  int exponent = static_cast<int>(std::floor(std::log10(v)));
  long digit = std::lround(v / std::pow(10.0, exponent));
  if (digit == 10) {
    digit = 1;
    ++exponent;
  }
  return std::to_string(digit) + (exponent == 0 ? "" : "E" + std::to_string(exponent));
}

// What the computation did to the value before the store, for the first step that rounded.
// frndint rounds to an integer, which is exact in 80 bits; sin_exact and cos_exact are the
// program's own integer arithmetic, not the unit's.
std::string UnitLine(const TraceStep* rounded_at, const TraceStep* rounded_later,
                     const std::string& before, const std::string& rounding) {
  if (rounded_at == nullptr)
    return Fill(Tr("Every step of the computation is exact in 80 bits; the result before the "
                   "store is %s."),
                {before});
  const std::string& step = rounded_at->step;
  if (step == "frndint") {
    const char* way =
        rounding == "toward zero" ? Tr("toward zero") : Tr("to nearest, ties to even");
    if (rounded_later == nullptr)
      return Fill(Tr("The step frndint rounds the value to the integer %1$s (%2$s); the other "
                     "steps are exact in 80 bits, and the result before the store is %3$s."),
                  {rounded_at->exact, way, before});
    return Fill(Tr("The step frndint rounds the value to the integer %1$s (%2$s); the first "
                   "rounding to 80 bits follows at the step %3$s, and the result before the store "
                   "is %4$s."),
                {rounded_at->exact, way, rounded_later->step, before});
  }
  if (step == "sin_exact" || step == "cos_exact")
    return Fill(step == "sin_exact"
                    ? Tr("The program computes the sine itself, in integers, at the step "
                         "sin_exact: it takes away multiples of the exact π and rounds once to 80 "
                         "bits; the result before the store is %s.")
                    : Tr("The program computes the cosine itself, in integers, at the step "
                         "cos_exact: it takes away multiples of the exact π and rounds once to 80 "
                         "bits; the result before the store is %s."),
                {before});
  return Fill(Tr("The first rounding, to the 64 significant bits of an 80-bit number, is at the "
                 "step %1$s; the result before the store is %2$s."),
              {step, before});
}

// fsin and fcos take away multiples of π/2 with the unit's π of 66 binary digits, π - π' =
// 4.0445e-21, so the argument they reduce is off by d = n (π - π') / 2 for n multiples taken
// away, and their result r by about d sqrt(1 - r^2). Where that is more than a few ulp of the
// result, the exact store does not make the result right.
void TellArgumentReduction(Story& story, const std::vector<TraceStep>& steps,
                           const TraceStep* store_result) {
  constexpr double kHalfPiGap = 4.0445e-21 / 2;
  for (const TraceStep& s : steps) {
    if (&s == store_result) break;
    if (s.phase != "compute" || (s.step != "fsin" && s.step != "fcos")) continue;
    const auto* operands = [&]() -> const std::vector<std::string>* {
      for (const TraceField& f : s.fields)
        if (f.name == "operands") return std::get_if<std::vector<std::string>>(&f.value);
      return nullptr;
    }();
    Extended argument, result;
    if (operands == nullptr || operands->empty() || !ExtendedFromHex(operands->front(), argument) ||
        !ExtendedFromHex(s.value, result))
      continue;
    const double a = Approximately(argument), r = Approximately(result);
    const double n = std::nearbyint(a / 1.5707963267948966);
    if (n == 0 || r == 0 || !std::isfinite(a)) continue;
    const double relative =
        std::fabs(n) * kHalfPiGap * std::sqrt(std::max(0.0, 1 - r * r)) / std::fabs(r);
    // Four ulp of a double, so that what the sentence tells is not the store's own rounding.
    if (relative < 0x1p-51) continue;
    story.Say("reduction",
              Fill(s.step == "fsin"
                       ? Tr("The step fsin does not give the true sine here: it takes away "
                            "multiples of π/2 with the unit's π of 66 binary digits, about "
                            "4 * 10^-21 less than π, which for this argument is a relative error "
                            "of about %s; an exact store keeps that error.")
                       : Tr("The step fcos does not give the true cosine here: it takes away "
                            "multiples of π/2 with the unit's π of 66 binary digits, about "
                            "4 * 10^-21 less than π, which for this argument is a relative error "
                            "of about %s; an exact store keeps that error."),
                   {OneDigit(relative)}));
    return;
  }
}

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
                   "between two doubles, and the one that ends in the bit 0 is kept: %2$s."),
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
                  ? Tr("It is a subnormal double: smaller than 2^-1022 in absolute value, it "
                       "holds fewer significant bits than a normal double, and the store reports "
                       "underflow, which is no error.")
                  : Tr("It is a subnormal double: smaller than 2^-1022 in absolute value, it "
                       "holds fewer significant bits than a normal double."));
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
  const TraceStep* rounded_at = nullptr;     // the first unit step that rounded
  const TraceStep* rounded_later = nullptr;  // the first one after a frndint that did
  bool computed = false, loaded_y = false;
  std::int64_t row = 0;
  // The rounding in force at a fistp and at the first step that rounded.
  std::string integer_rounding = "nearest", fistp_rounding, first_rounding;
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
      if (HasFlag(s, "PE")) {
        if (rounded_at == nullptr) {
          rounded_at = &s;
          first_rounding = integer_rounding;
        } else if (rounded_later == nullptr && rounded_at->step == "frndint")
          rounded_later = &s;
      }
    }
    if (!s.value.empty()) before_store = &s;
  }
  if (fistp != nullptr && rounded_at == nullptr && HasFlag(*fistp, "PE")) rounded_at = fistp;

  if (draw != nullptr) {
    TraceStep& s = story.Say(
        "draw", Fill(Tr("The draw takes GeneratorSeed from %1$s to %2$s and writes "
                        "the fraction %2$s * 2^-32 into OperandX: %3$s, and a double "
                        "holds it exactly."),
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
              Fill(Tr("The step fistp stores the value as the 64-bit integer %s exactly, and the "
                      "step fild loads that integer back."),
                   {std::to_string(NumberField(*fistp, "integer").value_or(0))}));
  } else if (fistp != nullptr && !HasFlag(*fistp, "IE")) {
    story.Say("integer", Fill(Tr("The step fistp rounds the value to the 64-bit integer %2$s "
                                 "(%1$s), and the step fild loads that integer back exactly."),
                              {fistp_rounding == "toward zero" ? Tr("toward zero")
                                                               : Tr("to nearest, ties to even"),
                               std::to_string(NumberField(*fistp, "integer").value_or(0))}));
  } else if (computed && before_store != nullptr && store_result != nullptr) {
    TraceStep& s =
        story.Say("unit", UnitLine(rounded_at, rounded_later, before_store->exact, first_rounding));
    s.value = before_store->value;
    s.exact = before_store->exact;
    TellArgumentReduction(story, steps, store_result);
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
    TraceStep& s = story.Say("error", Fill(Tr("The computation ends %1$s with the error %2$s."),
                                           {FailurePlace(*error), Quoted(message)}));
    s.fields.push_back({"message", message});
    const TraceStep* failed = nullptr;
    for (const TraceStep& step : steps) {
      if (&step == error) break;
      if (step.step == at && step.phase == at_phase) failed = &step;
    }
    if (failed != nullptr) {
      TraceStep& w = story.Say("failed", Fill(Tr("The record of that step: %s"), {failed->line}));
      for (const TraceField& f : failed->fields)
        if (f.name == "text" || f.name == "message") w.fields.push_back(f);
    }
  }
  return std::move(story.steps);
}

std::string FailurePlace(const TraceStep& error) {
  const std::string at = FieldOr(error, "at"), phase = FieldOr(error, "at_phase");
  const bool operand = phase == "x" || phase == "y";
  if (operand && at == "grammar") return Fill(Tr("in reading the text of operand %s"), {phase});
  if (operand && at == "digits")
    return Fill(Tr("in putting together the digits of operand %s"), {phase});
  if (operand && (at == "multiply" || at == "divide" || at == "scale"))
    return Fill(Tr("in scaling operand %s by a power of ten"), {phase});
  if (operand && at == "extended") return Fill(Tr("at the 80-bit value of operand %s"), {phase});
  if (operand && at == "store")
    return Fill(phase == "x" ? Tr("at the store of operand x into OperandX")
                             : Tr("at the store of operand y into OperandY"),
                {});
  if (phase == "compute" && at == "store") return Tr("at the store of the result into ResultValue");
  if (phase == "compute") return Fill(Tr("at the step %s"), {at});
  return Fill(Tr("at the step %1$s (%2$s)"), {at, PhaseWord(phase)});
}

// Whether what starts at `at`, after ", ", is a list's next item: a number, or a name given a
// value ("D = 0"). A clause ("0.5, which ...") is not.
bool ListGoesOn(std::string_view line, std::size_t at) {
  const auto digit = [&](std::size_t i) {
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
  };
  if (digit(at) || (at < line.size() && line[at] == '-' && digit(at + 1))) return true;
  const std::size_t space = line.find(' ', at);
  return space != std::string_view::npos && space > at && line.substr(space, 3) == " = ";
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
               i + 1 < line.size() && line[i + 1] == ' ' && ListGoesOn(line, i + 2)) {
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
