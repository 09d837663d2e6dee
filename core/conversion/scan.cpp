/*
 * Sums the first 19 significant digits of a long operand again, apart, and tells where its unread
 * digits begin.
 */
#include "scan.h"

namespace tesmira::conversion {

FirstDigits SumFirstSignificant(std::u16string_view text, const TextPieces& p, std::uint64_t sum) {
  const char16_t* const digits_end = text.data() + p.digits_end;
  const char16_t* const separator_at =
      p.separator != TextPieces::kNone ? text.data() + p.separator : nullptr;
  const char16_t* c = text.data() + p.digits_begin;
  while (c != digits_end && (*c == u'0' || c == separator_at)) ++c;
  // The separator is subtracted only while it lies ahead: "12.5" counts 4 - 1 = 3.
  const std::ptrdiff_t significant =
      (digits_end - c) - (separator_at != nullptr && c < separator_at);
  if (significant <= kExactDigits) return {sum, p.digits_end};
  std::uint64_t leading = 0;
  for (int taken = 0; taken < kExactDigits; ++c) {
    if (c == separator_at) continue;
    leading = leading * 10 + Digit(*c);
    ++taken;
  }
  // A separator right after the 19th digit is skipped, so `rest` points past it.
  if (c == separator_at) ++c;
  return {leading, static_cast<std::size_t>(c - text.data())};
}

}  // namespace tesmira::conversion
