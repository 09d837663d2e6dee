/*
 * Writes the bits of Extended and double values as fixed-width hexadecimal and reads them back,
 * with no decimal step that could round.
 */
#include "extended.h"

#include <bit>
#include <cstdio>

namespace tesmira {

std::string ToHex(const Extended& x) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04X%016llX", static_cast<unsigned>(x.sign_exponent),
                static_cast<unsigned long long>(x.significand));
  return buf;
}

// Takes the most significant digit first, in either case. It does not check bounds: the caller
// must ensure that from + count fits the text, and that count is at most 16, or leading digits are
// shifted out.
static bool ParseHexDigits(const std::string& hex, std::size_t from, std::size_t count,
                           std::uint64_t& out) {
  out = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const char c = hex[i];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      return false;
    out = out << 4 | static_cast<std::uint64_t>(v);
  }
  return true;
}

bool ExtendedFromHex(const std::string& hex, Extended& out) {
  std::uint64_t se, sig;
  // The size test must come first, as it keeps both reads inside the text. On failure `out` stays
  // untouched.
  if (hex.size() != 20 || !ParseHexDigits(hex, 0, 4, se) || !ParseHexDigits(hex, 4, 16, sig))
    return false;
  out = Extended{sig, static_cast<std::uint16_t>(se)};
  return true;
}

std::string DoubleToHex(double d) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llX",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d)));
  return buf;
}

bool DoubleFromHex(const std::string& hex, double& out) {
  std::uint64_t bits;
  if (hex.size() != 16 || !ParseHexDigits(hex, 0, 16, bits)) return false;
  out = std::bit_cast<double>(bits);
  return true;
}

}  // namespace tesmira
