// The x87 unit's own rules, where IEEE arithmetic leaves the choice to the processor: which
// encodings are operands at all, which NaN comes out, and when the denormal flag is raised.
#pragma once

#include <bit>
#include <cstdint>

#include "extended.h"
#include "soft_rounding.h"
#include "x87_types.h"

namespace tesmira::soft {

enum class Kind {
  kZero,
  kDenormal,  // exponent field 0, significand not 0; a pseudo-denormal (integer bit set) too
  kNormal,
  kInfinity,
  kQuietNaN,
  kSignalingNaN,
  kUnsupported,  // an unnormal, a pseudo-infinity or a pseudo-NaN: the integer bit clear
};

constexpr Kind Classify(const Extended& x) {
  const std::uint16_t e = x.BiasedExponent();
  const bool integer_bit = (x.significand >> 63) != 0;
  if (e == 0) return x.significand == 0 ? Kind::kZero : Kind::kDenormal;
  if (!integer_bit) return Kind::kUnsupported;
  if (e != Extended::kMaxExponent) return Kind::kNormal;
  if ((x.significand << 1) == 0) return Kind::kInfinity;
  return (x.significand >> 62 & 1) != 0 ? Kind::kQuietNaN : Kind::kSignalingNaN;
}

constexpr bool IsNaN(Kind k) {
  return k == Kind::kQuietNaN || k == Kind::kSignalingNaN;
}

// The unit's answer to an invalid operation: the negative quiet NaN with no payload.
inline constexpr Extended kIndefinite{0xC000000000000000ULL, 0xFFFF};
// fistp's answer to an invalid operation or a value out of range.
inline constexpr std::int64_t kIntegerIndefinite = INT64_MIN;
// fstp qword's answer to an operand the unit does not support.
inline constexpr std::uint64_t kDoubleIndefinite = 0xFFF8000000000000ULL;
// fstp dword's.
inline constexpr std::uint32_t kSingleIndefinite = 0xFFC00000U;

// A finite non-zero operand (normal or denormal) as a value. A denormal's significand is worth
// 2^-16445 a unit, with the integer bit set (a pseudo-denormal) or not: it is read as if its
// exponent field were 1.
constexpr Unpacked Unpack(const Extended& x) {
  if (x.BiasedExponent() != 0)
    return Unpacked{x.Negative(), x.BiasedExponent() - Extended::kBias, x.significand};
  const int shift = std::countl_zero(x.significand);
  return Unpacked{x.Negative(), 1 - Extended::kBias - shift, x.significand << shift};
}

// The bit that tells a quiet NaN from a signalling one.
inline constexpr std::uint64_t kQuietBit = 1ULL << 62;

constexpr Extended Quiet(const Extended& x) {
  return Extended{x.significand | kQuietBit, x.sign_exponent};
}

// An invalid operation: the flag, and the indefinite value as its result.
inline Extended Invalid(std::uint16_t& status) {
  status |= x87::kStatusInvalid;
  return kIndefinite;
}

// The result of an instruction with one operand that is a NaN: quieted, invalid if it signalled.
Extended PropagateNaN(const Extended& x, std::uint16_t& status);
// The same for two operands, at least one of them a NaN, none unsupported.
Extended PropagateNaN(const Extended& a, Kind ka, const Extended& b, Kind kb,
                      std::uint16_t& status);

// What every instruction does first: an unsupported encoding is invalid, then a NaN passes
// through. True when `result` is the answer already. Inline: every instruction asks.
inline bool TakeSpecialOperand(const Extended& x, Kind kx, std::uint16_t& status,
                               Extended& result) {
  if (kx == Kind::kUnsupported) {
    result = Invalid(status);
    return true;
  }
  if (IsNaN(kx)) {
    result = PropagateNaN(x, status);
    return true;
  }
  return false;
}

// The same for two operands: an unsupported one is invalid whatever the other is.
inline bool TakeSpecialOperands(const Extended& a, Kind ka, const Extended& b, Kind kb,
                                std::uint16_t& status, Extended& result) {
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) {
    result = Invalid(status);
    return true;
  }
  if (IsNaN(ka) || IsNaN(kb)) {
    result = PropagateNaN(a, ka, b, kb, status);
    return true;
  }
  return false;
}

// The denormal flag for a denormal operand, which each instruction raises where the unit does.
inline void NoteDenormal(Kind k, std::uint16_t& status) {
  if (k == Kind::kDenormal) status |= x87::kStatusDenormal;
}

inline void NoteDenormals(Kind ka, Kind kb, std::uint16_t& status) {
  if (ka == Kind::kDenormal || kb == Kind::kDenormal) status |= x87::kStatusDenormal;
}

}  // namespace tesmira::soft
