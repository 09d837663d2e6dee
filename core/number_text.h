// The two conversions between numbers and the text of a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "extended.h"
#include "format_settings.h"

namespace tesmira {

class Observer;  // observer.h; every function below that takes one reports its steps to it

// Where the grammar found the pieces of an operand text, as UTF-16 indexes into it.
struct TextPieces {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  bool negative = false;
  std::size_t sign = kNone;       // the "+" or "-"
  std::size_t digits_begin = 0;   // the integer digits start here ...
  std::size_t separator = kNone;  // ... and end at the separator, when there is one
  std::size_t digits_end = 0;     // end of the fraction digits (or of the integer digits)
  std::int64_t fraction_digits = 0;
  std::size_t exponent_letter = kNone;  // the "E" or "e"
  std::size_t exponent_end = 0;         // end of the exponent's sign and digits as read
  int exponent = 0;                     // signed, |exponent| <= 4999
  std::size_t stop = 0;                 // where reading ended; the text's length if all was read
};

// Computes x * 10^n in Extended with the correctly rounded powers of ten 10^i (i < 32),
// 10^(32 j) (j < 16) and 10^(512 k) (k < 10), one rounded product or quotient per table used.
// ScaleByPowerOfTen(1, 3) -> 1000. From n >= 5120 the result is +infinity, from n <= -5120 zero.
Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n);

// Converts an operand field's whole text to Extended, or throws EConvertError quoting the text.
// Grammar: spaces, one sign, digits, settings.DecimalSeparator and digits, an exponent letter
// with an optional sign and digits (read up to the first digit that takes it to 500 or more),
// spaces. ParseNumber(u"  12.5  ") -> 12.5; ParseNumber(u".") -> 0; ParseNumber(u"1E5000") throws.
Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings);
// The same conversion with every rounded step taken on the x87 unit, each reported to
// `observer` when it is not null. ParseNumber takes the steps in integers where it can; this is
// the reference it must match, and what a trace shows.
Extended ParseNumberOnUnit(std::u16string_view text, const TFormatSettings& settings,
                           Observer* observer = nullptr);

// A number in digit form: |x| = 0.d1 d2 ... x 10^exponent, d1 not zero.
struct DigitForm {
  bool negative = false;
  std::string digits;  // "1" to "999999999999999", no trailing zero
  int exponent = 0;
};

// Rounds a finite non-zero value to at most 15 significant digits as the display does: 18 digits
// from Extended products, then d16 >= 5 rounds d1 ... d15 up. Digits15(1/3) -> {"333333333333333",
// 0}.
DigitForm Digits15(const Extended& x);
// The same with every rounded step on the x87 unit, each reported to `observer` when it is not
// null: the reference Digits15 must match.
DigitForm Digits15OnUnit(const Extended& x, Observer* observer = nullptr);

// Writes a digit form in fixed form for -3 <= exponent <= 15, else in scientific form.
// LayoutNumber({false, "15", 301}, '.') -> "1.5E300".
std::u16string LayoutNumber(const DigitForm& form, char16_t separator);

// Room for the longest text FormatNumberTo writes for any Extended, "-1.23456789012345E-4951".
inline constexpr std::size_t kNumberTextCapacity = 24;

// Writes FormatNumber's text into `out`, without allocating, and returns it as a view of `out`.
// Characters of `out` beyond the text may be overwritten too.
std::u16string_view FormatNumberTo(const Extended& value, const TFormatSettings& settings,
                                   std::span<char16_t, kNumberTextCapacity> out);

// A text FormatNumberTo wrote, held by value: a number's text without an allocation.
class NumberText {
 public:
  NumberText() = default;
  NumberText(const Extended& value, const TFormatSettings& settings)
      : size_(static_cast<std::uint8_t>(FormatNumberTo(value, settings, chars_).size())) {}
  // A copy of a text of at most kNumberTextCapacity characters that was made otherwise (by
  // FormatNumberOnUnit); a longer one is cut there.
  explicit NumberText(std::u16string_view text);

  std::u16string_view view() const { return {chars_, size_}; }
  operator std::u16string_view() const { return view(); }
  friend bool operator==(const NumberText& a, std::u16string_view b) { return a.view() == b; }

 private:
  char16_t chars_[kNumberTextCapacity];
  std::uint8_t size_ = 0;
};

// Writes a value in the general format with 15 significant digits: FormatNumber(0.5, ',') -> "0,5",
// FormatNumber(2^53) -> "9.00719925474099E15", NaN -> "NAN", -infinity -> "-INF". Never fails.
std::u16string FormatNumber(const Extended& value, const TFormatSettings& settings);
// The same with its digits from Digits15OnUnit, every step reported to `observer`.
std::u16string FormatNumberOnUnit(const Extended& value, const TFormatSettings& settings,
                                  Observer* observer = nullptr);

}  // namespace tesmira
