// From a value to its text: the 18 and the 15 digits (digits.h), then the layout (layout.h).
#include <algorithm>
#include <optional>
#include <span>

#include "conversions.h"
#include "digits.h"
#include "layout.h"
#include "number_text.h"
#include "policy.h"

namespace tesmira {

namespace {

using namespace conversion;

std::u16string_view Written(std::span<char16_t, kNumberTextCapacity> out, const char16_t* end) {
  return std::u16string_view(out.data(), static_cast<std::size_t>(end - out.data()));
}

// The fast path to S and d of |x| = 0.S x 10^(d - 18): the 18-digit steps in integers. Nothing
// when |x| is not normal or a step cannot give the unit's bits; the caller then takes the unit's
// path whole.
[[gnu::always_inline]] inline std::optional<EighteenDigitsOf> EighteenDigitsInIntegers(
    const Extended& a) {
  if (!a.IsNormal()) return std::nullopt;
  Policy<IntegerArithmetic, Unreported> in_integers{};
  const EighteenDigitsOf e = EighteenDigits(a, DecimalExponentEstimate(a), in_integers);
  if (in_integers.arithmetic.failed) return std::nullopt;
  return e;
}

// The digit form with every rounded step on the unit, each told to `report`.
template <typename Report>
DigitForm DigitFormOnUnit(const Extended& x, Report& report) {
  const Extended a = x.Abs();
  const int estimate = DecimalExponentEstimate(a);
  report.Estimate(a.BinaryExponent(), estimate);
  const EighteenDigitsOf e = [&] {
    UnitSession fpu;
    Policy<UnitArithmetic, Report&> on_unit{UnitArithmetic(fpu), report};
    return EighteenDigits(a, estimate, on_unit);
  }();
  FifteenDigitsOf f = FifteenDigits(x.Negative(), e.s, e.d);
  report.FifteenDigits(f.rounding, f.form);
  return std::move(f.form);
}

template <typename Report>
std::u16string FormatOnUnit(const Extended& value, const TFormatSettings& settings,
                            Report& report) {
  if (const char16_t* special = SpecialText(value)) {
    report.Formatted(special, nullptr);
    return special;
  }
  const DigitForm form = DigitFormOnUnit(value, report);
  std::u16string text = LayoutNumber(form, settings.DecimalSeparator);
  report.Formatted(text, &form);
  return text;
}

// FormatNumberTo for the values the fast path does not take: the special values, the subnormals,
// and any value whose steps the integers cannot take. Out of line, so that its string and frame
// cost the fast path nothing.
[[gnu::noinline]] std::u16string_view FormatNumberToOffThePath(
    const Extended& value, const TFormatSettings& settings,
    std::span<char16_t, kNumberTextCapacity> out) {
  if (const char16_t* special = SpecialText(value)) {
    char16_t* end = out.data();
    while (*special != u'\0') *end++ = *special++;
    return Written(out, end);
  }
  return Written(out, LayoutForm(out.data(), Digits15OnUnit(value), settings.DecimalSeparator));
}

}  // namespace

DigitForm Digits15(const Extended& x) {
  if (const std::optional<EighteenDigitsOf> e = EighteenDigitsInIntegers(x.Abs()))
    return FifteenDigits(x.Negative(), e->s, e->d).form;
  return Digits15OnUnit(x);
}

DigitForm Digits15OnUnit(const Extended& x) {
  Unreported nobody;
  return DigitFormOnUnit(x, nobody);
}

NumberText::NumberText(std::u16string_view text)
    : size_(static_cast<std::uint8_t>(std::min(text.size(), kNumberTextCapacity))) {
  std::copy_n(text.begin(), size_, chars_);
}

std::u16string_view FormatNumberTo(const Extended& value, const TFormatSettings& settings,
                                   std::span<char16_t, kNumberTextCapacity> out) {
  // Not normal covers the special values too.
  if (const std::optional<EighteenDigitsOf> e = EighteenDigitsInIntegers(value.Abs())) [[likely]]
    return Written(
        out, LayoutDigits(out.data(), value.Negative(), e->s, e->d, settings.DecimalSeparator));
  return FormatNumberToOffThePath(value, settings, out);
}

std::u16string FormatNumber(const Extended& value, const TFormatSettings& settings) {
  char16_t buffer[kNumberTextCapacity];
  return std::u16string(FormatNumberTo(value, settings, buffer));
}

std::u16string FormatNumberOnUnit(const Extended& value, const TFormatSettings& settings) {
  Unreported nobody;
  return FormatOnUnit(value, settings, nobody);
}

std::u16string FormatNumberOnUnit(const Extended& value, const TFormatSettings& settings,
                                  Observer& observer) {
  return FormatOnUnit(value, settings, observer);
}

std::u16string LayoutNumber(const DigitForm& form, char16_t separator) {
  char16_t buffer[kNumberTextCapacity];
  return std::u16string(buffer, LayoutForm(buffer, form, separator));
}

}  // namespace tesmira
