// The x87 floating-point unit, one instruction per function.
//
// This is the only place in the program that contains assembly. Every value crosses it as an
// `Extended` in memory, so each function is one fixed sequence of unit instructions that the
// compiler can neither move nor fold, and its rounding is the unit's own under the control word
// in force. Faults are never trapped: the caller runs its work inside a `Session`, which masks
// every exception, and reads the flags each step raised with `Session::TakeFlags`.
#pragma once

#include <cstdint>

#include "extended.h"
#include "x87_types.h"

#if !defined(__x86_64__)
#error "the x87 unit is only available on x86-64"
#endif

namespace tesmira::x87 {

std::uint16_t ControlWord();
void SetControlWord(std::uint16_t control);
std::uint16_t StatusWord();
void ClearFlags();

// Loads the working settings for as long as it lives, and gives the caller's control word back
// on every path out, exceptions included, with no flag left set.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Returns the flags raised since the session began or since the last call that cleared them.
  // A fault (invalid operation, division by zero, overflow) is always cleared; the benign flags
  // only at the session's end, as clearing is slow, unless every step must be told apart.
  Flags TakeFlags();
  // Makes TakeFlags clear every flag, so each call reports only its own step (for a trace).
  void ReportEachStep() { each_step_ = true; }
  // Switches the rounding of the working settings (rows that round toward zero use it).
  void SetRounding(Rounding rounding);

 private:
  std::uint16_t saved_;
  std::uint16_t current_;
  bool each_step_ = false;
};

// fld qword, fstp tbyte: exact.
Extended Load(double d);
// fld tbyte, fstp qword: rounds by the control word; overflow, underflow and precision may rise.
double Store(const Extended& x);
// fild qword: exact.
Extended LoadInteger(std::int64_t i);
// fistp qword: rounds by the control word; out of range raises invalid and gives 2^63 as a bit
// pattern (the integer indefinite).
std::int64_t StoreInteger(const Extended& x);

Extended One();    // fld1
Extended Log2e();  // fldl2e: log2(e), rounded by the control word
Extended Ln2();    // fldln2: ln(2), rounded by the control word

Extended Add(const Extended& a, const Extended& b);         // fadd: a + b
Extended Subtract(const Extended& a, const Extended& b);    // fsub: a - b
Extended Multiply(const Extended& a, const Extended& b);    // fmul: a * b
Extended Divide(const Extended& a, const Extended& b);      // fdiv: a / b
Extended SquareRoot(const Extended& x);                     // fsqrt
Extended Absolute(const Extended& x);                       // fabs
Extended Sine(const Extended& x);                           // fsin (|x| < 2^63)
Extended Cosine(const Extended& x);                         // fcos (|x| < 2^63)
Extended ArcTangent(const Extended& y, const Extended& x);  // fpatan: arctan(y / x)
Extended TwoToXMinusOne(const Extended& x);                 // f2xm1: 2^x - 1 for |x| <= 1
Extended Scale(const Extended& x, const Extended& n);       // fscale: x * 2^trunc(n)
Extended YLog2X(const Extended& y, const Extended& x);      // fyl2x: y * log2(x)
Extended RoundToInteger(const Extended& x);                 // frndint

// The C library's extended sine and cosine (sinl, cosl), which reduce any argument exactly; for
// arguments the unit's fsin and fcos leave unreduced.
Extended ReducedSine(const Extended& x);
Extended ReducedCosine(const Extended& x);

}  // namespace tesmira::x87
