// The x87 unit's settings and flags, as every model of the unit uses them.
//
// Apart from x87.h, which only builds where the unit is, so that a model of the unit in software
// can share them on any machine.
#pragma once

#include <cstdint>

namespace tesmira::x87 {

// Invalid operation, division by zero and overflow unmasked; underflow, denormal operand and
// precision masked; 64-bit significand; round to nearest, ties to even; infinity control set.
inline constexpr std::uint16_t kStandardControl = 0x1332;
inline constexpr std::uint16_t kExceptionMasks = 0x003F;
// The standard settings with every exception masked: what the program computes under, testing
// the flags instead of taking traps.
inline constexpr std::uint16_t kWorkingControl = kStandardControl | kExceptionMasks;

// Bit 6 of the control word is reserved and always reads as 1.
inline constexpr std::uint16_t kReservedOne = 0x0040;

enum class Rounding : std::uint16_t { Nearest = 0, Down = 1, Up = 2, TowardZero = 3 };

// The exception bits of the status word, as the unit raises them and a software unit accumulates
// them.
inline constexpr std::uint16_t kStatusInvalid = 0x01;
inline constexpr std::uint16_t kStatusDenormal = 0x02;
inline constexpr std::uint16_t kStatusZeroDivide = 0x04;
inline constexpr std::uint16_t kStatusOverflow = 0x08;
inline constexpr std::uint16_t kStatusUnderflow = 0x10;
inline constexpr std::uint16_t kStatusPrecision = 0x20;

// The exception flags of the status word, one by one.
struct Flags {
  bool invalid = false;      // IE (a stack fault included)
  bool denormal = false;     // DE
  bool zero_divide = false;  // ZE
  bool overflow = false;     // OE
  bool underflow = false;    // UE
  bool precision = false;    // PE

  // The six flags as they stand in the low bits of the unit's status word.
  static constexpr Flags FromStatus(std::uint16_t status) {
    Flags f;
    f.invalid = (status & kStatusInvalid) != 0;
    f.denormal = (status & kStatusDenormal) != 0;
    f.zero_divide = (status & kStatusZeroDivide) != 0;
    f.overflow = (status & kStatusOverflow) != 0;
    f.underflow = (status & kStatusUnderflow) != 0;
    f.precision = (status & kStatusPrecision) != 0;
    return f;
  }
  constexpr std::uint16_t ToStatus() const {
    return static_cast<std::uint16_t>(
        (invalid ? kStatusInvalid : 0) | (denormal ? kStatusDenormal : 0) |
        (zero_divide ? kStatusZeroDivide : 0) | (overflow ? kStatusOverflow : 0) |
        (underflow ? kStatusUnderflow : 0) | (precision ? kStatusPrecision : 0));
  }
  // The three that the standard settings trap on, and the program turns into errors.
  bool Fault() const { return invalid || zero_divide || overflow; }
};

}  // namespace tesmira::x87
