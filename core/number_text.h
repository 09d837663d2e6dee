// The two conversions between numbers and the text of a field.
//
// Their stages have a file each: the powers of ten (powers_of_ten.h), scanning the text by the
// grammar (scan.*), the decimal digits, from the text's digits to the value and from a value to
// its 18 and 15 digits (digits.h), and the layout (layout.*); parse.cpp and format.cpp put them
// together. Each conversion takes its steps in integers where they give the unit's bits, and on
// the unit where they do not; conversions.h has the paths on the unit alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "extended.h"
#include "format_settings.h"

namespace tesmira {

// Computes x * 10^n in Extended with the correctly rounded powers of ten 10^i (i < 32),
// 10^(32 j) (j < 16) and 10^(512 k) (k < 10), one rounded product or quotient per table used.
// ScaleByPowerOfTen(1, 3) -> 1000. From n >= 5120 the result is +infinity, from n <= -5120 zero.
Extended ScaleByPowerOfTen(const Extended& x, std::int32_t n);

// Converts an operand field's whole text to Extended, or throws EConvertError quoting the text.
// Grammar: spaces, one sign, digits, settings.DecimalSeparator and digits, an exponent letter
// with an optional sign and digits (read up to the first digit that takes it to 500 or more),
// spaces. ParseNumber(u"  12.5  ") -> 12.5; ParseNumber(u".") -> 0; ParseNumber(u"1E5000") throws.
Extended ParseNumber(std::u16string_view text, const TFormatSettings& settings);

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

}  // namespace tesmira
