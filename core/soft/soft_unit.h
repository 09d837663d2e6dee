// The x87 unit's basic instructions in software, computed in integers only.
//
// The same instructions as x87.h, with the same meanings, and the same bits and flags as the unit
// gives under the working settings (every exception masked, 64-bit significand), in each of the
// four roundings. A session holds the rounding and the accumulated flags itself, so that it runs
// anywhere, beside the unit in a test, and in as many copies as are wanted.
#pragma once

#include <cstdint>

#include "extended.h"
#include "x87_types.h"

namespace tesmira::soft {

class Session {
 public:
  Session() = default;

  // As x87::Session::TakeFlags: a fault (invalid operation, division by zero, overflow) clears
  // every flag; the benign ones alone stay until taken again, unless every step is reported.
  x87::Flags TakeFlags();
  // Makes TakeFlags clear every flag, so each call reports only its own step (for a trace).
  void ReportEachStep() { each_step_ = true; }
  void SetRounding(x87::Rounding rounding) { rounding_ = rounding; }
  x87::Rounding CurrentRounding() const { return rounding_; }

  // The control word the unit would hold: the working settings with the rounding in force.
  std::uint16_t ControlWord() const;
  // The six exception flags as they stand in the low bits of the unit's status word.
  std::uint16_t StatusWord() const { return status_; }

  // fld qword, fstp tbyte: exact; a signalling NaN raises invalid, a subnormal denormal.
  Extended Load(double d);
  // fld tbyte, fstp qword: rounds by the rounding in force.
  double Store(const Extended& x);
  // fild qword: exact.
  Extended LoadInteger(std::int64_t i);
  // fistp qword: rounds by the rounding in force; out of range, invalid and 2^63 as a bit pattern.
  std::int64_t StoreInteger(const Extended& x);
  // fld dword (a float's bits): exact; a signalling NaN raises invalid, a subnormal denormal.
  Extended LoadSingle(std::uint32_t bits);
  // fstp dword: rounds by the rounding in force, as Store does to a double's 53 bits.
  std::uint32_t StoreSingle(const Extended& x);

  Extended One();    // fld1
  Extended Log2e();  // fldl2e: log2(e), rounded by the rounding in force
  Extended Ln2();    // fldln2: ln(2), rounded by the rounding in force

  Extended Add(const Extended& a, const Extended& b);       // fadd: a + b
  Extended Subtract(const Extended& a, const Extended& b);  // fsub: a - b
  Extended Multiply(const Extended& a, const Extended& b);  // fmul: a * b
  Extended Divide(const Extended& a, const Extended& b);    // fdiv: a / b
  Extended SquareRoot(const Extended& x);                   // fsqrt
  Extended Absolute(const Extended& x);                     // fabs
  Extended Scale(const Extended& x, const Extended& n);     // fscale: x * 2^trunc(n)
  Extended RoundToInteger(const Extended& x);               // frndint

  // The transcendental instructions, correctly rounded (soft_transcendental.h).
  Extended Sine(const Extended& x);                           // fsin (|x| < 2^63)
  Extended Cosine(const Extended& x);                         // fcos (|x| < 2^63)
  Extended ArcTangent(const Extended& y, const Extended& x);  // fpatan: arctan(y / x)
  Extended TwoToXMinusOne(const Extended& x);                 // f2xm1: 2^x - 1 for |x| <= 1
  Extended YLog2X(const Extended& y, const Extended& x);      // fyl2x: y * log2(x)
  // The sine and cosine of any finite argument, reduced exactly (for |x| >= 2^63).
  Extended ExactSine(const Extended& x);
  Extended ExactCosine(const Extended& x);

 private:
  x87::Rounding rounding_ = x87::Rounding::Nearest;
  std::uint16_t status_ = 0;
  bool each_step_ = false;
};

}  // namespace tesmira::soft
