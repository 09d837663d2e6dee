#include "carry_text.h"

#include <cstring>
#include <string>

#include "errors.h"
#include "exact.h"
#include "number_text.h"
#include "unit.h"

namespace tesmira {

namespace {

// The digits of 0.d1 d2 ... x 10^exponent rounded to `count` significant digits, to nearest
// with ties to even; a carry may lengthen the exponent ("999" to 2 digits is "1" x 10 more).
DigitForm Rounded(const DigitForm& all, std::size_t count) {
  DigitForm out = all;
  if (all.digits.size() <= count) return out;
  std::string kept = all.digits.substr(0, count);
  const char next = all.digits[count];
  const bool beyond = all.digits.find_first_not_of('0', count + 1) != std::string::npos;
  const bool up = next > '5' || (next == '5' && (beyond || (kept.back() - '0') % 2 == 1));
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
      ++out.exponent;
    } else {
      ++kept[i - 1];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  out.digits = kept;
  return out;
}

// 0.d1 d2 ... x 10^exponent as an operand text: positional where the digits written (zeros
// included) stay within 17, which the parse reads as one integer, else d1.d2... with an
// exponent.
std::u16string Written(const DigitForm& form, char16_t separator) {
  std::u16string out = form.negative ? u"-" : u"";
  const std::string& d = form.digits;
  const int e = form.exponent;
  const int size = static_cast<int>(d.size());
  auto append = [&out](std::string_view ascii) {
    for (const char c : ascii) out += static_cast<char16_t>(c);
  };
  if (e >= size && e <= 17) {  // an integer: 1200
    append(d);
    append(std::string(static_cast<std::size_t>(e - size), '0'));
  } else if (e > 0 && e < size) {  // 12.5
    append(std::string_view(d).substr(0, static_cast<std::size_t>(e)));
    out += separator;
    append(std::string_view(d).substr(static_cast<std::size_t>(e)));
  } else if (e <= 0 && e > -4 && size - e <= 17) {  // 0.00125
    out += u'0';
    out += separator;
    append(std::string(static_cast<std::size_t>(-e), '0'));
    append(d);
  } else {  // 1.25E-300
    append(std::string_view(d).substr(0, 1));
    if (size > 1) {
      out += separator;
      append(std::string_view(d).substr(1));
    }
    out += u'E';
    append(std::to_string(e - 1));
  }
  return out;
}

bool ReadsBackAs(const std::u16string& text, const TFormatSettings& settings, double value) {
  try {
    const Extended parsed = ParseNumber(text, settings);
    Unit session;
    const double stored = session.Store(parsed);
    return std::memcmp(&stored, &value, sizeof value) == 0;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

std::u16string CarryText(double value, const TFormatSettings& settings) {
  const Extended wide = Widen(value);
  const bool negative = (wide.sign_exponent & 0x8000) != 0;
  if (value == 0) return negative ? u"-0" : u"0";
  const DigitForm all = DigitFormOf(ExactOf(wide));
  std::u16string text;
  for (std::size_t count = 1; count <= 17; ++count) {
    text = Written(Rounded(all, count), settings.DecimalSeparator);
    if (ReadsBackAs(text, settings, value)) return text;
  }
  return text;
}

}  // namespace tesmira
