/*
 * Turns a sign, digits and a decimal exponent into text through one advancing pointer, with d
 * alone choosing between fixed and scientific form.
 */
#include "layout.h"

namespace tesmira::conversion {

// Needs at least one digit and writes no terminator, so the length comes only from the returned
// end.
char16_t* Layout(char16_t* out, bool negative, const char* digits, std::size_t count, int d,
                 char16_t separator) {
  const auto put = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) *out++ = static_cast<char16_t>(digits[i]);
  };
  if (negative) *out++ = u'-';
  if (d >= 1 && d <= 15) {
    const auto whole = static_cast<std::size_t>(d);
    // Equality belongs here, so "12" with d = 2 ends without a separator.
    if (count <= whole) {
      // "12", 4 -> "1200"
      put(0, count);
      for (std::size_t i = count; i < whole; ++i) *out++ = u'0';
    } else {
      // "125", 1 -> "1.25"
      put(0, whole);
      *out++ = separator;
      put(whole, count);
    }
  } else if (d >= -3 && d <= 0) {
    // "25", -2 -> "0.0025"
    *out++ = u'0';
    *out++ = separator;
    for (int i = d; i < 0; ++i) *out++ = u'0';
    put(0, count);
  } else {
    // "15", 301 -> "1.5E300", "1", -4 -> "1E-5"
    *out++ = static_cast<char16_t>(digits[0]);
    if (count > 1) {
      *out++ = separator;
      put(1, count);
    }
    *out++ = u'E';
    // The point moves behind d1: 0.15 x 10^301 is 1.5 x 10^300.
    const int exponent = d - 1;
    if (exponent < 0) *out++ = u'-';
    const unsigned magnitude =
        exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    // At most 4951, the exponent of the smallest Extended.
    out += magnitude >= 1000 ? 4 : magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
    // PutDigits fills backwards from its end, so out must already be past the exponent's full
    // width, three places for 300.
    PutDigits(out, magnitude);
  }
  return out;
}

}  // namespace tesmira::conversion
