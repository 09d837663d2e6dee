/*
 * Runs x87 instructions through short inline assembly sequences that load operands from memory,
 * compute, store the result and leave the register stack as they found it. A Session brackets such
 * work: it clears stale flags, loads the working control word if needed, and puts the caller's
 * word back at the end. Its current_ mirrors the word in the unit, while raised_ holds flags from
 * the sines and cosines computed in integers, which TakeFlags merges with the unit's status.
 */
#include "x87.h"

#include <cstddef>

#include "soft_transcendental.h"

namespace tesmira::x87 {

// fldt and fstpt move ten bytes, significand first, so reordering the fields would corrupt every
// operand and result.
static_assert(offsetof(Extended, significand) == 0 && offsetof(Extended, sign_exponent) == 8,
              "Extended must have the unit's TBYTE memory layout");

std::uint16_t ControlWord() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void SetControlWord(std::uint16_t control) {
  asm volatile("fldcw %0" : : "m"(control));
}

// The fn forms do not wait for pending unmasked exceptions, so a Session can read and clear flags
// while the caller's control word is still in force.
std::uint16_t StatusWord() {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

void ClearFlags() {
  asm volatile("fnclex");
}

namespace {

// The flags that fnclex clears: the six exception flags and the stack fault.
constexpr std::uint16_t kFlagBits = 0x007F;
// Infinity control has no effect on the unit; a caller whose word differs from the working one
// only there already computes under the working settings.
constexpr std::uint16_t kInfinityControl = 0x1000;

// A control word change stalls the unit and fnclex is slow, so each is done only when needed.
void ClearFlagsIfRaised(std::uint16_t status) {
  if ((status & kFlagBits) != 0) ClearFlags();
}

}  // namespace

// Flags left by earlier code are cleared first, or the first TakeFlags would report them.
Session::Session() : saved_(ControlWord()), current_(saved_) {
  ClearFlagsIfRaised(StatusWord());
  const std::uint16_t working = kWorkingControl | kReservedOne;
  // When only infinity control differs, current_ stays equal to saved_, so the destructor has
  // nothing to reload.
  if ((saved_ | kInfinityControl) != working) {
    current_ = working;
    SetControlWord(current_);
  }
}

// Flags go before the old word returns: if that word unmasks an exception still flagged, the next
// waiting x87 instruction would trap.
Session::~Session() {
  ClearFlagsIfRaised(StatusWord());
  if (current_ != saved_) SetControlWord(saved_);
}

Flags Session::TakeFlags() {
  const std::uint16_t unit = StatusWord();
  const std::uint16_t status = unit | raised_;
  constexpr std::uint16_t kFaultBits = 0x004D;  // invalid, zero divide, overflow, stack fault
  // Benign flags accumulate until a fault clears everything. For example, precision (0x20)
  // followed by zero divide (0x04) returns 0x24, and the next call starts from nothing.
  if ((status & kFaultBits) != 0 || each_step_) {
    ClearFlagsIfRaised(unit);
    raised_ = 0;
  }
  return Flags::FromStatus(status);
}

// Replaces bits 10 and 11 only, so 0x037F with rounding value 3 becomes 0x0F7F. CurrentRounding
// reads current_, so a direct SetControlWord call during a session would go unnoticed.
void Session::SetRounding(Rounding rounding) {
  current_ =
      static_cast<std::uint16_t>((current_ & ~0x0C00) | (static_cast<unsigned>(rounding) << 10));
  SetControlWord(current_);
}

Extended Load(double d) {
  Extended r;
  asm volatile("fldl %1\n\tfstpt %0" : "=m"(r) : "m"(d));
  return r;
}

double Store(const Extended& x) {
  double d;
  asm volatile("fldt %1\n\tfstpl %0" : "=m"(d) : "m"(x));
  return d;
}

Extended LoadInteger(std::int64_t i) {
  Extended r;
  asm volatile("fildll %1\n\tfstpt %0" : "=m"(r) : "m"(i));
  return r;
}

std::int64_t StoreInteger(const Extended& x) {
  std::int64_t i;
  asm volatile("fldt %1\n\tfistpll %0" : "=m"(i) : "m"(x));
  return i;
}

Extended LoadSingle(std::uint32_t bits) {
  Extended r;
  asm volatile("flds %1\n\tfstpt %0" : "=m"(r) : "m"(bits));
  return r;
}

std::uint32_t StoreSingle(const Extended& x) {
  std::uint32_t bits;
  asm volatile("fldt %1\n\tfstps %0" : "=m"(bits) : "m"(x));
  return bits;
}

Extended One() {
  Extended r;
  asm volatile("fld1\n\tfstpt %0" : "=m"(r));
  return r;
}

Extended Log2e() {
  Extended r;
  asm volatile("fldl2e\n\tfstpt %0" : "=m"(r));
  return r;
}

Extended Ln2() {
  Extended r;
  asm volatile("fldln2\n\tfstpt %0" : "=m"(r));
  return r;
}

// The two-operand forms load b, then a, so that a is on top: the register form with the top as
// destination then reads the same in either assembler syntax.
#define TESMIRA_X87_BINARY(name, insn)                                                      \
  Extended name(const Extended& a, const Extended& b) {                                     \
    Extended r;                                                                             \
    asm volatile("fldt %2\n\tfldt %1\n\t" insn " %%st(1), %%st\n\tfstpt %0\n\tfstp %%st(0)" \
                 : "=m"(r)                                                                  \
                 : "m"(a), "m"(b));                                                         \
    return r;                                                                               \
  }

// With a on top, Subtract(5, 3) gives 2. The closing fstp drops b, which would otherwise pile up
// in the eight-register stack.
TESMIRA_X87_BINARY(Add, "fadd")
TESMIRA_X87_BINARY(Subtract, "fsub")
TESMIRA_X87_BINARY(Multiply, "fmul")
TESMIRA_X87_BINARY(Divide, "fdiv")
#undef TESMIRA_X87_BINARY

#define TESMIRA_X87_UNARY(name, insn)                                   \
  Extended name(const Extended& x) {                                    \
    Extended r;                                                         \
    asm volatile("fldt %1\n\t" insn "\n\tfstpt %0" : "=m"(r) : "m"(x)); \
    return r;                                                           \
  }

TESMIRA_X87_UNARY(SquareRoot, "fsqrt")
TESMIRA_X87_UNARY(Absolute, "fabs")
TESMIRA_X87_UNARY(Sine, "fsin")
TESMIRA_X87_UNARY(Cosine, "fcos")
TESMIRA_X87_UNARY(TwoToXMinusOne, "f2xm1")
TESMIRA_X87_UNARY(RoundToInteger, "frndint")
#undef TESMIRA_X87_UNARY

Extended ArcTangent(const Extended& y, const Extended& x) {
  Extended r;
  // fpatan divides the second register by the top and pops once, so y is loaded first and no extra
  // pop follows.
  asm volatile("fldt %1\n\tfldt %2\n\tfpatan\n\tfstpt %0" : "=m"(r) : "m"(y), "m"(x));
  return r;
}

Extended Scale(const Extended& x, const Extended& n) {
  Extended r;
  // fscale keeps n on the stack, hence the final pop. Scale(3, 2.7) gives 3 * 2^2 = 12.
  asm volatile("fldt %2\n\tfldt %1\n\tfscale\n\tfstpt %0\n\tfstp %%st(0)"
               : "=m"(r)
               : "m"(x), "m"(n));
  return r;
}

Extended YLog2X(const Extended& y, const Extended& x) {
  Extended r;
  // x must be on top; fyl2x pops it and leaves the product, so y = 1, x = 8 gives 3.
  asm volatile("fldt %1\n\tfldt %2\n\tfyl2x\n\tfstpt %0" : "=m"(r) : "m"(y), "m"(x));
  return r;
}

// Integer code does not see the control word, so the rounding is passed explicitly.
Extended Session::ExactSine(const Extended& x) {
  return soft::ExactSine(x, raised_, CurrentRounding());
}

Extended Session::ExactCosine(const Extended& x) {
  return soft::ExactCosine(x, raised_, CurrentRounding());
}

}  // namespace tesmira::x87
