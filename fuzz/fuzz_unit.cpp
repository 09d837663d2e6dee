// The software unit beside the x87 itself, on the fuzzer's operands.
//
// Byte 0 chooses the instruction (its low six bits modulo 17, in the order of the table below)
// and, in its top two bits, the rounding; bytes 1-10 are the first operand and bytes 11-20 the
// second, each an Extended in the unit's memory order (significand first, little-endian); bytes
// that are missing are 0. The loads read their double or integer from the first operand's
// significand, and their float from its low 32 bits; a stored float is the result's low 32
// bits. Both units must give the same bits and the same six flags.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "extended.h"
#include "fuzz_support.h"
#include "soft_unit.h"
#include "x87.h"

using namespace tesmira;

namespace {

struct Outcome {
  Extended value;
  std::uint16_t flags;
};

std::uint16_t StatusBits(const x87::Flags& f) {
  return static_cast<std::uint16_t>(f.invalid | f.denormal << 1 | f.zero_divide << 2 |
                                    f.overflow << 3 | f.underflow << 4 | f.precision << 5);
}

Extended Bits(double d) {
  return Extended{std::bit_cast<std::uint64_t>(d), 0};
}
Extended Bits(std::int64_t i) {
  return Extended{static_cast<std::uint64_t>(i), 0};
}
Extended Bits(std::uint32_t f) {
  return Extended{f, 0};
}

// Runs instruction `op` on a unit that has the member names of soft::Session.
template <typename Unit>
Outcome Run(Unit& u, int op, const Extended& a, const Extended& b) {
  const double d = std::bit_cast<double>(a.significand);
  const auto i = static_cast<std::int64_t>(a.significand);
  Extended r;
  switch (op) {
    case 0:
      r = u.Add(a, b);
      break;
    case 1:
      r = u.Subtract(a, b);
      break;
    case 2:
      r = u.Multiply(a, b);
      break;
    case 3:
      r = u.Divide(a, b);
      break;
    case 4:
      r = u.Scale(a, b);
      break;
    case 5:
      r = u.SquareRoot(a);
      break;
    case 6:
      r = u.Absolute(a);
      break;
    case 7:
      r = u.RoundToInteger(a);
      break;
    case 8:
      r = Bits(u.StoreInteger(a));
      break;
    case 9:
      r = Bits(u.Store(a));
      break;
    case 10:
      r = u.Load(d);
      break;
    case 11:
      r = u.LoadInteger(i);
      break;
    case 12:
      r = u.One();
      break;
    case 13:
      r = u.Log2e();
      break;
    case 14:
      r = u.Ln2();
      break;
    case 15:
      r = Bits(u.StoreSingle(a));
      break;
    default:
      r = u.LoadSingle(static_cast<std::uint32_t>(a.significand));
      break;
  }
  return {r, StatusBits(u.TakeFlags())};
}

// The x87 under the member names of soft::Session.
struct Hardware {
  x87::Session session;
  x87::Flags TakeFlags() { return session.TakeFlags(); }
  Extended Add(const Extended& a, const Extended& b) { return x87::Add(a, b); }
  Extended Subtract(const Extended& a, const Extended& b) { return x87::Subtract(a, b); }
  Extended Multiply(const Extended& a, const Extended& b) { return x87::Multiply(a, b); }
  Extended Divide(const Extended& a, const Extended& b) { return x87::Divide(a, b); }
  Extended Scale(const Extended& a, const Extended& b) { return x87::Scale(a, b); }
  Extended SquareRoot(const Extended& x) { return x87::SquareRoot(x); }
  Extended Absolute(const Extended& x) { return x87::Absolute(x); }
  Extended RoundToInteger(const Extended& x) { return x87::RoundToInteger(x); }
  std::int64_t StoreInteger(const Extended& x) { return x87::StoreInteger(x); }
  double Store(const Extended& x) { return x87::Store(x); }
  Extended Load(double d) { return x87::Load(d); }
  Extended LoadInteger(std::int64_t i) { return x87::LoadInteger(i); }
  Extended One() { return x87::One(); }
  Extended Log2e() { return x87::Log2e(); }
  Extended Ln2() { return x87::Ln2(); }
  std::uint32_t StoreSingle(const Extended& x) { return x87::StoreSingle(x); }
  Extended LoadSingle(std::uint32_t bits) { return x87::LoadSingle(bits); }
};

Extended Operand(const std::array<std::uint8_t, 21>& bytes, std::size_t from) {
  Extended x;
  std::uint64_t sig = 0;
  for (int k = 7; k >= 0; --k) sig = sig << 8 | bytes[from + static_cast<std::size_t>(k)];
  x.significand = sig;
  x.sign_exponent = static_cast<std::uint16_t>(bytes[from + 9] << 8 | bytes[from + 8]);
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::array<std::uint8_t, 21> bytes{};
  std::memcpy(bytes.data(), data, size < bytes.size() ? size : bytes.size());
  // The low six bits only, so that the rounding in the top two never changes the instruction.
  const int op = (bytes[0] & 0x3F) % 17;
  const auto rounding = static_cast<x87::Rounding>(bytes[0] >> 6);
  const Extended a = Operand(bytes, 1), b = Operand(bytes, 11);
  fuzz::Context() = "instruction " + std::to_string(op) + ", rounding " +
                    std::to_string(bytes[0] >> 6) + ", " + ToHex(a) + " " + ToHex(b);

  Outcome hard;
  fuzz::UnderStandardSettings([&] {
    Hardware unit;
    unit.session.ReportEachStep();
    unit.session.SetRounding(rounding);
    hard = Run(unit, op, a, b);
  });
  soft::Session s;
  s.ReportEachStep();
  s.SetRounding(rounding);
  const Outcome soft = Run(s, op, a, b);
  fuzz::Context() += ": unit " + ToHex(hard.value) + " flags " + std::to_string(hard.flags) +
                     ", software " + ToHex(soft.value) + " flags " + std::to_string(soft.flags);
  FUZZ_CHECK(soft.value == hard.value);
  FUZZ_CHECK(soft.flags == hard.flags);
  return 0;
}
