/*
 * Does arithmetic without rounding on signed numbers held as an integer magnitude times 2^p2 times
 * 5^p5, and writes them in decimal. The BigUnsigned functions work on the magnitude, a list of
 * 32-bit words with the lowest first; the Exact functions settle signs and powers and leave the
 * word loops to them. To become text, an Extended goes through ExactOf, then DigitFormOf, which
 * folds the two powers into one power of ten, then DecimalText.
 */
#include "exact.h"

#include <algorithm>

namespace tesmira {

BigUnsigned BigUnsigned::Of(std::uint64_t v) {
  BigUnsigned b;
  for (; v != 0; v >>= 32) b.words.push_back(static_cast<std::uint32_t>(v));
  return b;
}

namespace {

// Keeps the highest word non-zero, and zero as an empty list. Compare judges by word count first,
// so a leftover zero word on top would make a number look larger.
void Trim(BigUnsigned& b) {
  while (!b.words.empty() && b.words.back() == 0) b.words.pop_back();
}

}  // namespace

// Replaces the number by itself times m plus a, in one pass from the lowest word. The largest
// step, (2^32 - 1)^2 + (2^32 - 1), still fits 64 bits.
void BigUnsigned::MultiplyAdd(std::uint32_t m, std::uint32_t a) {
  std::uint64_t carry = a;
  for (auto& x : words) {
    const std::uint64_t t = std::uint64_t{x} * m + carry;
    x = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) words.push_back(static_cast<std::uint32_t>(carry));
}

void BigUnsigned::ShiftLeft(std::int64_t bits) {
  if (IsZero() || bits <= 0) return;
  const int rest = static_cast<int>(bits % 32);
  // A shift by 35 is 3 bits across the words, then one zero word below them. With no odd bits the
  // loop must be skipped, since x >> 32 is undefined for a 32-bit word.
  if (rest != 0) {
    std::uint32_t carry = 0;
    for (auto& x : words) {
      const std::uint32_t out = x >> (32 - rest);
      x = (x << rest) | carry;
      carry = out;
    }
    if (carry != 0) words.push_back(carry);
  }
  words.insert(words.begin(), static_cast<std::size_t>(bits / 32), 0);
}

void BigUnsigned::MultiplyByPowerOfFive(std::int64_t k) {
  if (IsZero()) return;
  for (; k >= 13; k -= 13) MultiplyAdd(1220703125u, 0);  // 5^13, the largest power in a word
  std::uint32_t p = 1;
  for (; k > 0; --k) p *= 5;
  if (p != 1) MultiplyAdd(p, 0);
}

// Long division from the highest word down, leaving the quotient in place and returning the
// remainder. As rem < d, each partial quotient fits one word. d must not be zero.
std::uint32_t BigUnsigned::DivideBySmall(std::uint32_t d) {
  std::uint64_t rem = 0;
  for (std::size_t i = words.size(); i-- > 0;) {
    const std::uint64_t cur = (rem << 32) | words[i];
    words[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  Trim(*this);
  return static_cast<std::uint32_t>(rem);
}

// Splits off nine digits at a time, lowest first: 1234000000005 gives the chunks 5 and 1234,
// written as "1234" and then "000000005".
std::string BigUnsigned::ToDecimal() const {
  if (IsZero()) return "0";
  BigUnsigned q = *this;
  std::vector<std::uint32_t> chunks;
  while (!q.IsZero()) chunks.push_back(q.DivideBySmall(1000000000u));
  std::string out = std::to_string(chunks.back());
  // Each lower chunk is nine digits with its leading zeros, written by hand: snprintf took about a
  // fifth of the time of a traced press.
  std::size_t at = out.size();
  out.resize(at + 9 * (chunks.size() - 1));
  for (std::size_t i = chunks.size() - 1; i-- > 0; at += 9) {
    std::uint32_t chunk = chunks[i];
    for (std::size_t k = 9; k-- > 0; chunk /= 10) out[at + k] = static_cast<char>('0' + chunk % 10);
  }
  return out;
}

int Compare(const BigUnsigned& a, const BigUnsigned& b) {
  if (a.words.size() != b.words.size()) return a.words.size() < b.words.size() ? -1 : 1;
  for (std::size_t i = a.words.size(); i-- > 0;)
    if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
  return 0;
}

BigUnsigned ExactSum(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned r;
  const std::size_t n = std::max(a.words.size(), b.words.size());
  r.words.resize(n);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t t =
        carry + (i < a.words.size() ? a.words[i] : 0) + (i < b.words.size() ? b.words[i] : 0);
    r.words[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) r.words.push_back(static_cast<std::uint32_t>(carry));
  return r;
}

// Needs a >= b: a borrow left after the highest word would be lost. The signed ExactSum compares
// the magnitudes first for this reason.
BigUnsigned ExactDifference(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned r = a;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < r.words.size(); ++i) {
    std::int64_t t = std::int64_t{r.words[i]} - (i < b.words.size() ? b.words[i] : 0) - borrow;
    borrow = t < 0;
    if (t < 0) t += std::int64_t{1} << 32;
    r.words[i] = static_cast<std::uint32_t>(t);
  }
  Trim(r);
  return r;
}

BigUnsigned ExactProduct(const BigUnsigned& a, const BigUnsigned& b) {
  BigUnsigned r;
  if (a.IsZero() || b.IsZero()) return r;
  r.words.assign(a.words.size() + b.words.size(), 0);
  for (std::size_t i = 0; i < a.words.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.words.size(); ++j) {
      // At most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1, so product, earlier sum and carry fit
      // together.
      const std::uint64_t t = std::uint64_t{a.words[i]} * b.words[j] + r.words[i + j] + carry;
      r.words[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    r.words[i + b.words.size()] = static_cast<std::uint32_t>(carry);
  }
  Trim(r);
  return r;
}

// Reads the significand as a 64-bit integer, hence the further 63 taken off the exponent: 1 is
// 2^63 x 2^-63. Only finite values make sense here; ExactDecimal turns the others away beforehand.
Exact ExactOf(const Extended& x) {
  Exact e;
  e.negative = x.Negative();
  e.magnitude = BigUnsigned::Of(x.significand);
  const int biased = x.BiasedExponent();
  // A denormal has the exponent of the smallest normal, without the integer bit.
  e.p2 = (biased == 0 ? 1 : biased) - Extended::kBias - 63;
  return e;
}

Exact ExactPowerOfTen(std::int64_t n) {
  Exact e;
  e.magnitude = BigUnsigned::Of(1);
  e.p2 = e.p5 = n;
  return e;
}

// The digits are an integer times 10^exponent, unlike a DigitForm, whose point stands before the
// first digit. A short last chunk scales by its own length: "1234567890123" is 123456789 x 10^4 +
// 123.
Exact ExactFromDigits(bool negative, std::string_view digits, std::int64_t exponent) {
  Exact e;
  e.negative = negative;
  // Nine digits at a time: 10^9 fits a word.
  for (std::size_t i = 0; i < digits.size(); i += 9) {
    const std::size_t len = std::min<std::size_t>(9, digits.size() - i);
    std::uint32_t chunk = 0, scale = 1;
    for (std::size_t j = 0; j < len; ++j) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i + j] - '0');
      scale *= 10;
    }
    e.magnitude.MultiplyAdd(scale, chunk);
  }
  e.p2 = e.p5 = exponent;
  return e;
}

int Sign(const Exact& a) {
  return a.magnitude.IsZero() ? 0 : a.negative ? -1 : 1;
}

Exact Negate(Exact a) {
  a.negative = !a.negative;
  return a;
}

Exact Magnitude(Exact a) {
  a.negative = false;
  return a;
}

// Brings both magnitudes to the smaller of each power, so the scaling only multiplies and stays in
// integers. For 10 + 0.1 the powers become -1: 1 turns into 4 x 25 = 100, and the sum is 101 x
// 10^-1.
Exact ExactSum(const Exact& a, const Exact& b) {
  if (a.magnitude.IsZero()) return b;
  if (b.magnitude.IsZero()) return a;
  Exact r;
  r.p2 = std::min(a.p2, b.p2);
  r.p5 = std::min(a.p5, b.p5);
  BigUnsigned am = a.magnitude, bm = b.magnitude;
  am.ShiftLeft(a.p2 - r.p2);
  am.MultiplyByPowerOfFive(a.p5 - r.p5);
  bm.ShiftLeft(b.p2 - r.p2);
  bm.MultiplyByPowerOfFive(b.p5 - r.p5);
  if (a.negative == b.negative) {
    r.negative = a.negative;
    r.magnitude = ExactSum(am, bm);
  } else if (Compare(am, bm) >= 0) {
    r.negative = a.negative;
    r.magnitude = ExactDifference(am, bm);
  } else {
    r.negative = b.negative;
    r.magnitude = ExactDifference(bm, am);
  }
  return r;
}

Exact ExactDifference(const Exact& a, const Exact& b) {
  return ExactSum(a, Negate(b));
}

Exact ExactProduct(const Exact& a, const Exact& b) {
  Exact r;
  r.negative = a.negative != b.negative;
  r.magnitude = ExactProduct(a.magnitude, b.magnitude);
  r.p2 = a.p2 + b.p2;
  r.p5 = a.p5 + b.p5;
  return r;
}

int Compare(const Exact& a, const Exact& b) {
  return Sign(ExactDifference(a, b));
}

// Zero comes back with no digits but keeps its sign. 3 x 2^-2 becomes 75 x 10^-2, that is digits
// "75" and exponent -2 + 2 = 0.
DigitForm DigitFormOf(const Exact& v) {
  DigitForm d;
  d.negative = v.negative;
  if (v.magnitude.IsZero()) return d;
  // 2^p2 5^p5 = 5^(p5 - p2) 10^p2 = 2^(p2 - p5) 10^p5: an integer times a power of ten.
  BigUnsigned m = v.magnitude;
  std::int64_t t;
  if (v.p5 >= v.p2) {
    m.MultiplyByPowerOfFive(v.p5 - v.p2);
    t = v.p2;
  } else {
    m.ShiftLeft(v.p2 - v.p5);
    t = v.p5;
  }
  d.digits = m.ToDecimal();
  // Far inside an int: the exponents of the numbers a trace shows stay within some 10^6.
  d.exponent = static_cast<int>(t + static_cast<std::int64_t>(d.digits.size()));
  // Dropping trailing zeros leaves the exponent alone, because it counts from the point before the
  // first digit.
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  return d;
}

// Looks at digit n + 1 alone, so a half goes away from zero. Returns false, with d untouched, when
// there is nothing to cut.
bool RoundToSignificant(DigitForm& d, std::size_t n) {
  if (n == 0 || d.digits.size() <= n) return false;
  const bool up = d.digits[n] >= '5';
  d.digits.resize(n);
  if (up) {
    // The carry runs left through the nines: "1996" cut to three digits goes from "199" to "200",
    // then loses its zeros and ends as "2".
    std::size_t i = n;
    for (; i > 0 && d.digits[i - 1] == '9'; --i) d.digits[i - 1] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');  // 999999|5 -> 1000000
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  return true;
}

std::string DecimalText(const DigitForm& d, std::int64_t limit, std::size_t shown) {
  if (d.digits.empty()) return d.negative ? "-0" : "0";
  std::string out = d.negative ? "-" : "";
  const auto len = static_cast<std::int64_t>(d.digits.size());
  // The exponent of d1.d2 d3 ...
  const std::int64_t e = std::int64_t{d.exponent} - 1;
  // Counts the digits written out, padding zeros included but not sign or point: {"15", -1} has e
  // = -2 and takes 2 + 2 = 4, as in "0.015".
  const std::int64_t positional = e >= len - 1 ? e + 1 : e >= 0 ? len : len - e;
  if (positional <= limit) {
    if (e >= len - 1) {
      // {"15", 4} -> "1500"
      out += d.digits;
      out.append(static_cast<std::size_t>(e - len + 1), '0');
    } else if (e >= 0) {
      // {"15", 1} -> "1.5"
      out += d.digits.substr(0, static_cast<std::size_t>(e + 1));
      out += '.';
      out += d.digits.substr(static_cast<std::size_t>(e + 1));
    } else {
      // {"15", -1} -> "0.015"
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += d.digits;
    }
    return out;
  }
  // {"15", 100} -> "1.5E99"; more than `shown` digits end in "..."
  out += d.digits[0];
  if (len > 1) {
    out += '.';
    // `shown` includes the digit before the point. The digits past it are cut off, not rounded.
    out += d.digits.substr(1, shown - 1);
    if (d.digits.size() > shown) out += "...";
  }
  out += 'E';
  out += std::to_string(e);
  return out;
}

std::string DecimalText(const Exact& v) {
  return DecimalText(DigitFormOf(v), 60);
}

std::string ExactDecimal(const Extended& x) {
  if (x.IsInfinity()) return x.Negative() ? "-INF" : "INF";
  if (!x.IsFiniteNumber()) return "NAN";
  return DecimalText(ExactOf(x));
}

std::string ExactDecimal(double d) {
  return ExactDecimal(Widen(d));
}

}  // namespace tesmira
