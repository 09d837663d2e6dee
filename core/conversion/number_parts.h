// What the stages of the conversions hand on, to the next stage and to whoever watches them
// (observer.h): where the pieces of a text are, a step of the scaling, how 18 digits became 15,
// and a number in digit form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "extended.h"

namespace tesmira {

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

// One table entry applied in scaling by a power of ten: before x entry, or before / entry.
struct PowerOfTenStep {
  char table;          // 'A' (10^i), 'B' (10^(32 j)) or 'C' (10^(512 k))
  std::int64_t index;  // i, j or k
  std::int64_t power;  // the power of ten the entry stands for
  bool multiply;
  Extended before;
  Extended entry;
  Extended result;
};

// How the 18 digits S of |x| = 0.S x 10^(d - 18) were rounded to 15.
struct DigitRounding {
  std::uint64_t s = 0;        // d1 ... d18
  int d = 0;                  // the decimal exponent of the 18 digits
  int d16 = 0;                // the digit that decides: 5 or more rounds d1 ... d15 up
  std::uint64_t fifteen = 0;  // d1 ... d15 after the rounding, trailing zeros kept
  bool carried = false;       // all fifteen were nines and went up: the digit 1 and d + 1
};

// A number in digit form: |x| = 0.d1 d2 ... x 10^exponent, d1 not zero.
struct DigitForm {
  bool negative = false;
  std::string digits;  // "1" to "999999999999999", no trailing zero
  int exponent = 0;
};

}  // namespace tesmira
