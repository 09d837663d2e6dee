/*
 * Tells a computation as sentences, each one a step of kind kSummary. ScanSteps finds the steps of
 * interest, and the Tell functions read their typed facts and append to a shared Story, in the
 * order draw, operands, unit, store, format, error. StorySteps puts these sentences before the
 * recorded steps and those of other hardware, then rewrites the numbers in the lines for the
 * wanted separator. That rewriting comes last because a summary sentence can repeat the line of a
 * recorded step.
 */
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
#include "other_hardware.h"
#include "step_scan.h"
#include "utf.h"
#include "words.h"

namespace tesmira {

namespace {

std::string Quoted(const std::string& text) {
  return Quote(text);
}

// Subnormal means exponent bits all zero with a fraction that is not: the bits 0x0000000000000001
// qualify, 0x0010000000000000 (2^-1022) does not, and neither does zero. The sign bit is in
// neither mask, so negative values count too.
bool IsSubnormalDouble(std::optional<double> value) {
  if (!value) return false;
  const auto bits = std::bit_cast<std::uint64_t>(*value);
  return (bits & 0x7FF0000000000000ULL) == 0 && (bits & 0x000FFFFFFFFFFFFFULL) != 0;
}

// Whether the digits shown, d1 d2 ... x 10^(D - 1), are the stored double's value exactly.
bool ShownIsExact(std::optional<double> stored, const std::string& digits, std::int64_t d) {
  if (!stored || digits.empty()) return false;
  const double v = *stored;
  const Extended w = Widen(v);
  if (!w.IsFiniteNumber()) return false;
  // The digits are taken as one whole number, so the power of ten drops by their count: "25" with
  // d = 0 is 25 * 10^-2 = 0.25, which a double holds exactly. The sign comes from the stored
  // value.
  const Exact shown =
      ExactFromDigits(std::signbit(v), digits, d - static_cast<std::int64_t>(digits.size()));
  return Compare(shown, ExactOf(w)) == 0;
}

struct Story {
  std::vector<TraceStep> steps;

  // The reference points into steps, and the next Say may move them, so a caller must finish with
  // it before telling more. The facts are set to facts::Summary here, which is what lets callers
  // use std::get on them.
  TraceStep& Say(std::string about, std::string line) {
    TraceStep& s = steps.emplace_back();
    s.phase = Phase::kSummary;
    s.kind = StepKind::kSummary;
    s.line = std::move(line);
    s.facts = facts::Summary{std::move(about), std::nullopt, std::nullopt};
    return s;
  }
};

// A finite value to the nearest double or so: enough for the size of an error.
double Approximately(const Extended& x) {
  if (!x.IsFinite()) return HUGE_VAL;
  // The significand counts units of 2^-63, hence the 63: the value 1 has the significand 2^63 and
  // a biased exponent of kBias, and ldexp(2^63, -63) gives 1.
  const double m = std::ldexp(static_cast<double>(x.significand),
                              static_cast<int>(x.BiasedExponent()) - Extended::kBias - 63);
  return x.Negative() ? -m : m;
}

// A positive amount to one significant digit, as the fields write numbers: "3E-5".
std::string OneDigit(double v) {
  // v must be above zero, or the logarithm has no finite value. With v = 0.00096 the logarithm is
  // about -3.02 and the exponent -4.
  int exponent = static_cast<int>(std::floor(std::log10(v)));
  long digit = std::lround(v / std::pow(10.0, exponent));
  // Rounding can carry into a second digit: 0.00096 / 10^-4 = 9.6 rounds to 10, which becomes 1
  // with the exponent -3.
  if (digit == 10) {
    digit = 1;
    ++exponent;
  }
  return exponent == 0 ? std::to_string(digit) : std::to_string(digit) + Numbered("E", exponent);
}

// What the computation did to the value before the store, for the first step that rounded.
// frndint rounds to an integer, which is exact in 80 bits; sin_exact and cos_exact are the
// program's own integer arithmetic, not the unit's.
std::string UnitLine(const TraceStep* rounded_at, const TraceStep* rounded_later,
                     const std::string& before, x87::Rounding rounding) {
  if (rounded_at == nullptr)
    return Fill(Tr("Every step of the computation is exact in 80 bits; the result before the "
                   "store is %s."),
                {before});
  const std::string step = StepName(IdOf(*rounded_at));
  if (rounded_at->kind == StepKind::kInstruction &&
      IsInstruction(*rounded_at, Instruction::frndint)) {
    // Only the frndint sentences read rounding. When the first rounding came with the load of a
    // constant, ScanSteps leaves that mode at its default, so the other sentences must not rely on
    // it.
    const char* way =
        rounding == x87::Rounding::TowardZero ? Tr("toward zero") : Tr("to nearest, ties to even");
    if (rounded_later == nullptr)
      return Fill(Tr("The step frndint rounds the value to the integer %1$s (%2$s); the other "
                     "steps are exact in 80 bits, and the result before the store is %3$s."),
                  {rounded_at->exact, way, before});
    return Fill(Tr("The step frndint rounds the value to the integer %1$s (%2$s); the first "
                   "rounding to 80 bits follows at the step %3$s, and the result before the store "
                   "is %4$s."),
                {rounded_at->exact, way, StepName(IdOf(*rounded_later)), before});
  }
  const bool sine = IsInstruction(*rounded_at, Instruction::sin_exact);
  if (sine || IsInstruction(*rounded_at, Instruction::cos_exact))
    return Fill(sine ? Tr("The program computes the sine itself, in integers, at the step "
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
    const bool sine = IsInstruction(s, Instruction::fsin);
    if (s.phase != Phase::kCompute || s.kind != StepKind::kInstruction ||
        (!sine && !IsInstruction(s, Instruction::fcos)))
      continue;
    const auto& operands = std::get<facts::Unit>(s.facts).operands;
    const auto* result = std::get_if<Extended>(&s.value);
    if (operands.empty() || result == nullptr) continue;
    const double a = Approximately(operands.front()), r = Approximately(*result);
    // The number of multiples of π/2 nearest the argument: 10^6 / 1.5708 gives n = 636620.
    const double n = std::nearbyint(a / 1.5707963267948966);
    // With n = 0 nothing was taken away, so the unit's π brings in no error, and r = 0 would make
    // the division below meaningless.
    if (n == 0 || r == 0 || !std::isfinite(a)) continue;
    // Carrying on with 10^6, whose sine is about -0.35: 636620 * 2.022E-21 * 0.937 / 0.35 is about
    // 3.4E-15, above the limit of 2^-51 (about 4.4E-16), so the sentence is told with one digit of
    // it, 3. std::max keeps the root real if r comes out a hair beyond 1 in absolute value.
    const double relative =
        std::fabs(n) * kHalfPiGap * std::sqrt(std::max(0.0, 1 - r * r)) / std::fabs(r);
    // Four ulp of a double, so that what the sentence tells is not the store's own rounding.
    if (relative < 0x1p-51) continue;
    story.Say("reduction",
              Fill(sine ? Tr("The step fsin does not give the true sine here: it takes away "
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
  // The distance is signed, negative where the double lies below the text: for 0.1 the nearest
  // double lies 0.4 ulp above, so the sign is positive. Without a distance the sentence only names
  // the stored double.
  const std::optional<Exact>& distance = std::get<facts::Store>(store.facts).text_ulp;
  std::string line;
  if (!distance)
    line = Fill(Tr("The text %1$s of operand %2$s is stored as the double %3$s."),
                {Quoted(text), name, store.exact});
  else if (Sign(*distance) == 0)
    line = Fill(Tr("The text %1$s of operand %2$s is stored exactly: the double is %3$s."),
                {Quoted(text), name, store.exact});
  else
    line = Fill(Sign(*distance) < 0
                    ? Tr("The text %1$s of operand %2$s cannot be stored exactly: the double "
                         "stored lies %4$s ulp below it: %3$s.")
                    : Tr("The text %1$s of operand %2$s cannot be stored exactly: the double "
                         "stored lies %4$s ulp above it: %3$s."),
                {Quoted(text), name, store.exact, SixDigits(Magnitude(*distance))});
  // The summary step takes over the store's value, so ValueHex gives the same bits for both. The
  // text is recorded as well, because KeptTexts uses it to shield the quoted text from the change
  // of separator.
  TraceStep& s = story.Say("operand", line);
  s.value = store.value;
  s.exact = store.exact;
  std::get<facts::Summary>(s.facts).text = text;
}

void TellStore(Story& story, const TraceStep& store) {
  const auto& facts = std::get<facts::Store>(store.facts);
  const Exact ulps = facts.error_ulp ? Magnitude(*facts.error_ulp) : Exact{};
  // Builds 1 * 2^-1, that is 0.5, as an exact number, so the test for a tie is free of
  // floating-point rounding: an error of -0.5 ulp matches by its magnitude, one of 0.4999999 does
  // not.
  Exact half;
  half.magnitude.words = {1};
  half.p2 = -1;
  const char* way = facts.rounding == Rounded::kUp ? Tr("up") : Tr("down");
  std::string line;
  if (facts.rounding == Rounded::kExact)
    line = Fill(Tr("The store into ResultValue is exact: %s."), {store.exact});
  else if (Compare(ulps, half) == 0)
    line = Fill(Tr("The store into ResultValue rounds it %1$s by half an ulp: it lay halfway "
                   "between two doubles, and the one that ends in the bit 0 is kept: %2$s."),
                {way, store.exact});
  else
    line = Fill(Tr("The store into ResultValue rounds it %1$s by %2$s ulp to the nearest "
                   "double: %3$s."),
                {way, SixDigits(ulps), store.exact});
  TraceStep& s = story.Say("store", line);
  s.value = store.value;
  s.exact = store.exact;
  if (IsSubnormalDouble(DoubleValue(store)))
    story.Say("subnormal",
              facts.flags.underflow
                  ? Tr("It is a subnormal double: smaller than 2^-1022 in absolute value, it "
                       "holds fewer significant bits than a normal double, and the store reports "
                       "underflow, which is no error.")
                  : Tr("It is a subnormal double: smaller than 2^-1022 in absolute value, it "
                       "holds fewer significant bits than a normal double."));
}

void TellFormat(Story& story, const TraceStep* digits15, const TraceStep& layout,
                std::optional<double> stored) {
  const auto& form = std::get<facts::Layout>(layout.facts);
  const std::string shown = ToUtf8(form.text);
  std::string line;
  if (digits15 == nullptr) {
    const bool zero = form.form == TextForm::kSpecial && shown == "0";
    // The display writes -0 as 0; the two are equal, but their bits are not.
    line = zero && stored && std::bit_cast<std::uint64_t>(*stored) == 0x8000000000000000ULL
               ? Fill(Tr("It shows as %s; the stored value is -0 (the sign bit set), which equals "
                         "zero."),
                      {Quoted(shown)})
           : zero ? Fill(Tr("It shows as %s, which is its exact value."), {Quoted(shown)})
                  : Fill(Tr("It shows as %s."), {Quoted(shown)});
  } else {
    const auto& digits = std::get<facts::Digits15>(digits15->facts);
    const std::string d16 = std::to_string(digits.rounding.d16);
    const bool up = digits.rounding.d16 >= 5;
    // Two separate answers pick one of four sentences. For the double nearest 0.1 the 16th digit
    // is 0, so the first 15 are kept, yet the double exceeds 0.1 by about 5.6E-18 and the text is
    // not its exact value.
    const bool exact = ShownIsExact(stored, digits.form.digits, digits.form.exponent);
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
  std::get<facts::Summary>(s.facts).text = shown;
}

void TellDraw(Story& story, const TraceStep& draw) {
  const auto& seeds = std::get<facts::Draw>(draw.facts);
  TraceStep& s = story.Say(
      "draw",
      Fill(Tr("The draw takes GeneratorSeed from %1$s to %2$s and writes "
              "the fraction %2$s * 2^-32 into OperandX: %3$s, and a double "
              "holds it exactly."),
           {std::to_string(seeds.seed_before), std::to_string(seeds.seed_after), draw.exact}));
  s.value = draw.value;
  s.exact = draw.exact;
}

// An operand store that has an error to tell, one that was finite.
bool StoredFinitely(const TraceStep* store) {
  return store != nullptr && std::get<facts::Store>(store->facts).error_ulp.has_value();
}

void TellOperands(Story& story, const StepScan& scan) {
  if (StoredFinitely(scan.store_x)) TellOperand(story, "x", scan.text_x, *scan.store_x);
  // y needs more than a finite store: it must have been used in the computation, or the error must
  // have come in its own phase before a result was stored. Otherwise the story leaves it out.
  if (StoredFinitely(scan.store_y) &&
      (scan.uses_y ||
       (scan.store_result == nullptr && scan.error != nullptr && scan.error->phase == Phase::kY)))
    TellOperand(story, "y", scan.text_y, *scan.store_y);
}

// How the unit came to the result before the store: through a 64-bit integer, or its steps.
void TellUnit(Story& story, const StepScan& scan, const std::vector<TraceStep>& steps) {
  const auto* fistp =
      scan.fistp != nullptr ? &std::get<facts::IntegerStore>(scan.fistp->facts) : nullptr;
  // A fistp that raised invalid fails both integer tests and falls through to the test for the
  // sentence about the unit's steps.
  if (fistp != nullptr && scan.fistp != scan.rounded_at && !fistp->flags.invalid) {
    story.Say("integer",
              Fill(Tr("The step fistp stores the value as the 64-bit integer %s exactly, and the "
                      "step fild loads that integer back."),
                   {std::to_string(fistp->integer)}));
  } else if (fistp != nullptr && !fistp->flags.invalid) {
    story.Say("integer", Fill(Tr("The step fistp rounds the value to the 64-bit integer %2$s "
                                 "(%1$s), and the step fild loads that integer back exactly."),
                              {scan.fistp_rounding == x87::Rounding::TowardZero
                                   ? Tr("toward zero")
                                   : Tr("to nearest, ties to even"),
                               std::to_string(fistp->integer)}));
  } else if (scan.computed && scan.before_store != nullptr && scan.store_result != nullptr) {
    // s must be filled in before TellArgumentReduction, which may append another step and so move
    // this one.
    TraceStep& s = story.Say("unit", UnitLine(scan.rounded_at, scan.rounded_later,
                                              scan.before_store->exact, scan.first_rounding));
    s.value = scan.before_store->value;
    s.exact = scan.before_store->exact;
    TellArgumentReduction(story, steps, scan.store_result);
  }
}

// The error, and the record of the step that raised it: the last one of that name before it.
void TellError(Story& story, const TraceStep& error, const std::vector<TraceStep>& steps) {
  const auto& facts = std::get<facts::Error>(error.facts);
  TraceStep& s = story.Say("error", Fill(Tr("The computation ends %1$s with the error %2$s."),
                                         {FailurePlace(error), Quoted(facts.message)}));
  std::get<facts::Summary>(s.facts).message = facts.message;
  // Each match overwrites the one before, so the last one ahead of the error remains. The phase is
  // compared along with the id, which keeps a step of one operand from being taken for that of the
  // other.
  const TraceStep* failed = nullptr;
  for (const TraceStep& step : steps) {
    if (&step == &error) break;
    if (facts.at && IdOf(step) == *facts.at && step.phase == facts.at_phase) failed = &step;
  }
  if (failed == nullptr) return;
  TraceStep& w = story.Say("failed", Fill(Tr("The record of that step: %s"), {failed->line}));
  auto& told = std::get<facts::Summary>(w.facts);
  // The failed line is repeated inside the new one, so the text it quotes has to be recorded here
  // too; KeptTexts then leaves its points and commas alone.
  if (const auto* text = FactsOf<facts::Text>(*failed)) told.text = ToUtf8(text->text);
  if (const auto* layout = FactsOf<facts::Layout>(*failed)) told.text = ToUtf8(layout->text);
}

}  // namespace

// With an error the sentences on the store and the format are left out, even where those steps
// were recorded, and TellError closes the story.
std::vector<TraceStep> SummarySteps(const std::vector<TraceStep>& steps) {
  const StepScan scan = ScanSteps(steps);
  Story story;
  if (scan.draw != nullptr) TellDraw(story, *scan.draw);
  TellOperands(story, scan);
  TellUnit(story, scan, steps);
  if (scan.store_result != nullptr && scan.error == nullptr) TellStore(story, *scan.store_result);
  // The value behind the shown text is the result if one was stored, else the draw's; with
  // neither, ShownIsExact answers false.
  if (scan.layout != nullptr && scan.error == nullptr)
    TellFormat(story, scan.digits15, *scan.layout,
               scan.store_result != nullptr ? DoubleValue(*scan.store_result)
               : scan.draw != nullptr       ? DoubleValue(*scan.draw)
                                            : std::nullopt);
  if (scan.error != nullptr) TellError(story, *scan.error, steps);
  // A member of a local object is not moved on return by itself; without std::move the whole
  // vector would be copied.
  return std::move(story.steps);
}

// The tests go from the particular to the general, so their order matters: a store in the compute
// phase has to be caught before the test for that phase alone. The name of the phase serves as the
// operand's name in the sentences for x and y.
std::string FailurePlace(const TraceStep& error) {
  const auto& facts = std::get<facts::Error>(error.facts);
  const std::string at = facts.at ? StepName(*facts.at) : "?";
  const std::string phase(PhaseName(facts.at_phase));
  // An empty optional equals none of the kinds, so an error without a step id fails every test on
  // kind and is placed by its phase, with "?" for the step.
  const auto kind = facts.at ? std::optional<StepKind>(facts.at->kind) : std::nullopt;
  const bool operand = facts.at_phase == Phase::kX || facts.at_phase == Phase::kY;
  if (operand && kind == StepKind::kGrammar)
    return Fill(Tr("in reading the text of operand %s"), {phase});
  if (operand && kind == StepKind::kDigits)
    return Fill(Tr("in putting together the digits of operand %s"), {phase});
  if (operand &&
      (kind == StepKind::kMultiply || kind == StepKind::kDivide || kind == StepKind::kScale))
    return Fill(Tr("in scaling operand %s by a power of ten"), {phase});
  if (operand && kind == StepKind::kExtended)
    return Fill(Tr("at the 80-bit value of operand %s"), {phase});
  if (operand && kind == StepKind::kStore)
    return Fill(facts.at_phase == Phase::kX ? Tr("at the store of operand x into OperandX")
                                            : Tr("at the store of operand y into OperandY"),
                {});
  if (facts.at_phase == Phase::kCompute && kind == StepKind::kStore)
    return Tr("at the store of the result into ResultValue");
  if (facts.at_phase == Phase::kCompute) return Fill(Tr("at the step %s"), {at});
  return Fill(Tr("at the step %1$s (%2$s)"), {at, PhaseWord(facts.at_phase)});
}

// Whether what starts at `at`, after ", ", is a list's next item: a number, or a name given a
// value ("D = 0"). A clause ("0.5, which ...") is not.
bool ListGoesOn(std::string_view line, std::size_t at) {
  const auto digit = [&](std::size_t i) {
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
  };
  if (digit(at) || (at < line.size() && line[at] == '-' && digit(at + 1))) return true;
  // A name has to be at least one character long, without spaces, and followed by " = ": in "1.5,
  // D = 0" the list goes on, while in "0.5, which is" the name test finds " is" and fails.
  const std::size_t space = line.find(' ', at);
  return space != std::string_view::npos && space > at && line.substr(space, 3) == " = ";
}

std::string InPupilFormat(std::string_view line, char16_t separator,
                          const std::vector<std::string>& kept) {
  if (separator == u'.') return std::string(line);
  // One mark for each byte of the line; a marked byte is copied as it is. The search starts again
  // at at + 1, not past the match, so overlapping occurrences are marked whole.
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
    // Both neighbours must be digits, so the full stop that ends a sentence stays. With a comma as
    // separator, "0.5, 1.25." becomes "0,5; 1,25.": once points are commas, a list's comma has to
    // become a semicolon to stay distinct. The tests read line, never out, so earlier changes
    // cannot affect them.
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

namespace {

// What a person typed, and the messages that quote it, are shown as they were.
std::vector<std::string> KeptTexts(const TraceStep& s) {
  // The texts are kept in the form Quote gives them, as the sentences hold them, so a typed 1.5 is
  // shielded where it is quoted and the same digits standing bare elsewhere in the line still
  // change.
  std::vector<std::string> kept;
  if (const auto* text = FactsOf<facts::Text>(s)) kept.push_back(Quote(ToUtf8(text->text)));
  if (const auto* layout = FactsOf<facts::Layout>(s)) kept.push_back(Quote(ToUtf8(layout->text)));
  if (const auto* operation = FactsOf<facts::Operation>(s))
    kept.push_back(Quote(ToUtf8(operation->caption)));
  if (const auto* error = FactsOf<facts::Error>(s)) kept.push_back(error->message);
  if (const auto* summary = FactsOf<facts::Summary>(s)) {
    if (summary->text) kept.push_back(Quote(*summary->text));
    if (summary->message) kept.push_back(*summary->message);
  }
  return kept;
}

}  // namespace

std::vector<TraceStep> StorySteps(const Trace& trace, char16_t separator) {
  // Summary and hardware steps are both made from the trace's own steps, and the recorded steps
  // are copied in between, so the rewriting below leaves the trace as it was.
  std::vector<TraceStep> story = SummarySteps(trace.steps());
  story.insert(story.end(), trace.steps().begin(), trace.steps().end());
  std::vector<TraceStep> hardware = HardwareSteps(trace.steps());
  story.insert(story.end(), std::make_move_iterator(hardware.begin()),
               std::make_move_iterator(hardware.end()));
  for (TraceStep& s : story) {
    s.line = InPupilFormat(s.line, separator, KeptTexts(s));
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
