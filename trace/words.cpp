/*
 * Turns values, flags and phases into the text that trace steps carry. Shown and SetValue both go
 * through ExactOnce, so a step that prints a value and then stores it converts it once. Brief and
 * SixDigits work from the digits of an Exact instead and shorten them. Wording for the user passes
 * through the catalog; the flag abbreviations do not.
 */
#include "words.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

#include "catalog.h"
#include "utf.h"

namespace tesmira {

std::string Brief(const Exact& v, bool plus) {
  DigitForm d = DigitFormOf(v);
  const std::string sign = plus && Sign(v) > 0 ? "+" : "";
  // 0.5 has one digit and is written in full; the double nearest 1/3 has over fifty and goes on to
  // the rounding.
  if (d.digits.size() <= 12 && d.exponent >= -5 && d.exponent < 17)
    return sign + DecimalText(d, 60);
  const bool about = RoundToSignificant(d, 6);
  const std::string text = sign + DecimalText(d, d.exponent >= -5 && d.exponent < 8 ? 60 : 0);
  return about ? Fill(Tr("about %s"), {text}) : text;
}

std::string SixDigits(const Exact& v) {
  if (Sign(v) == 0) return "0";
  DigitForm d = DigitFormOf(v);
  // Rounds before the exponent is read below, since a carry can raise it: 9999999 becomes 10000000
  // at six digits.
  const bool about = RoundToSignificant(d, 6);
  const std::string text = DecimalText(d, d.exponent >= -5 && d.exponent < 8 ? 60 : 0);
  return about ? Fill(Tr("about %s"), {text}) : text;
}

namespace {

// The bits that decide a value's exact decimal.
std::pair<std::uint64_t, std::uint16_t> BitsOf(const Extended& x) {
  return {x.significand, x.sign_exponent};
}
std::pair<std::uint64_t, std::uint16_t> BitsOf(double d) {
  // A double's bits fit the first half; the zero only gives both overloads the same type for Once.
  return {std::bit_cast<std::uint64_t>(d), 0};
}

// One entry for each type of value.
template <typename Value>
const std::string& Once(const Value& v) {
  // Each thread has its own slot for each type. The returned reference shows new text after the
  // next call with another value of that type, so copy it to keep it.
  thread_local std::optional<std::pair<std::uint64_t, std::uint16_t>> last_bits;
  thread_local std::string last_exact;
  if (last_bits != BitsOf(v)) {
    // Converted before the bits are recorded: if this throws, the old bits still match the old
    // text.
    last_exact = ExactDecimal(v);
    last_bits = BitsOf(v);
  }
  return last_exact;
}

}  // namespace

const std::string& ExactOnce(const Extended& x) {
  return Once(x);
}
const std::string& ExactOnce(double d) {
  return Once(d);
}

std::string Shown(const Extended& x) {
  return ExactOnce(x) + " [" + ToHex(x) + "]";
}

std::string Shown(double d) {
  return ExactOnce(d) + " [" + DoubleToHex(d) + "]";
}

void SetValue(TraceStep& s, const Extended& x) {
  s.value = x;
  s.exact = ExactOnce(x);
}

void SetValue(TraceStep& s, double d) {
  s.value = d;
  s.exact = ExactOnce(d);
}

bool Fails(const x87::Flags& f) {
  return f.invalid || f.zero_divide || f.overflow;
}

std::vector<std::string> FlagNames(const x87::Flags& f) {
  std::vector<std::string> names;
  if (f.invalid) names.emplace_back("IE");
  if (f.denormal) names.emplace_back("DE");
  if (f.zero_divide) names.emplace_back("ZE");
  if (f.overflow) names.emplace_back("OE");
  if (f.underflow) names.emplace_back("UE");
  if (f.precision) names.emplace_back("PE");
  return names;
}

std::string FlagWords(const x87::Flags& f) {
  std::string out;
  const auto add = [&](bool on, const char* word) {
    if (!on) return;
    // The leading "; " lets callers append the result straight to a number, and no flags add
    // nothing.
    out += out.empty() ? "; " : ", ";
    out += word;
  };
  add(f.invalid, Tr("invalid operation"));
  add(f.denormal, Tr("denormal operand"));
  add(f.zero_divide, Tr("division by zero"));
  add(f.overflow, Tr("overflow"));
  add(f.underflow, Tr("underflow"));
  add(f.precision, Tr("inexact"));
  return out;
}

std::string PhaseWord(Phase phase) {
  switch (phase) {
    case Phase::kSummary:
      return TrIn("phase", "summary");
    case Phase::kCompute:
      return TrIn("phase", "compute");
    case Phase::kDraw:
      return TrIn("phase", "draw");
    case Phase::kFormat:
      return TrIn("phase", "format");
    case Phase::kHardware:
      return TrIn("phase", "hardware");
    case Phase::kX:
    case Phase::kY:
      break;
  }
  // Reached by x and y, and by a phase without a case above, which then shows its untranslated
  // name.
  return std::string(PhaseName(phase));
}

std::string Quoted(std::u16string_view text) {
  return Quote(ToUtf8(text));
}

std::string Numbered(std::string_view name, long long n) {
  std::string out(name);
  out += std::to_string(n);
  return out;
}

}  // namespace tesmira
