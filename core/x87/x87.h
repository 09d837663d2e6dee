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
  Rounding CurrentRounding() const { return static_cast<Rounding>((current_ >> 10) & 3); }

  // The instructions below, as members, so that the x87 and the software unit are used alike.
  Extended Load(double d);
  double Store(const Extended& x);
  Extended LoadInteger(std::int64_t i);
  std::int64_t StoreInteger(const Extended& x);
  Extended LoadSingle(std::uint32_t bits);
  std::uint32_t StoreSingle(const Extended& x);
  Extended One();
  Extended Log2e();
  Extended Ln2();
  Extended Add(const Extended& a, const Extended& b);
  Extended Subtract(const Extended& a, const Extended& b);
  Extended Multiply(const Extended& a, const Extended& b);
  Extended Divide(const Extended& a, const Extended& b);
  Extended SquareRoot(const Extended& x);
  Extended Absolute(const Extended& x);
  Extended Sine(const Extended& x);
  Extended Cosine(const Extended& x);
  Extended ArcTangent(const Extended& y, const Extended& x);
  Extended TwoToXMinusOne(const Extended& x);
  Extended Scale(const Extended& x, const Extended& n);
  Extended YLog2X(const Extended& y, const Extended& x);
  Extended RoundToInteger(const Extended& x);
  // From 2^63 up, where fsin and fcos leave the argument alone: the sine and cosine reduced
  // exactly and correctly rounded, computed in integers as on the software unit, so that every
  // build gives the same bits there. Their flags join the unit's in TakeFlags.
  Extended ExactSine(const Extended& x);
  Extended ExactCosine(const Extended& x);

 private:
  std::uint16_t saved_;
  std::uint16_t current_;
  std::uint16_t raised_ = 0;  // flags of the steps computed in software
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
// fld dword (a float's bits), fstp tbyte: exact; a signalling NaN raises invalid and loads
// quiet, a subnormal raises denormal.
Extended LoadSingle(std::uint32_t bits);
// fld tbyte, fstp dword: rounds by the control word as Store does; an unsupported encoding gives
// the float indefinite (FFC00000) with invalid.
std::uint32_t StoreSingle(const Extended& x);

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

inline Extended Session::Load(double d) {
  return x87::Load(d);
}
inline double Session::Store(const Extended& x) {
  return x87::Store(x);
}
inline Extended Session::LoadInteger(std::int64_t i) {
  return x87::LoadInteger(i);
}
inline std::int64_t Session::StoreInteger(const Extended& x) {
  return x87::StoreInteger(x);
}
inline Extended Session::LoadSingle(std::uint32_t bits) {
  return x87::LoadSingle(bits);
}
inline std::uint32_t Session::StoreSingle(const Extended& x) {
  return x87::StoreSingle(x);
}
inline Extended Session::One() {
  return x87::One();
}
inline Extended Session::Log2e() {
  return x87::Log2e();
}
inline Extended Session::Ln2() {
  return x87::Ln2();
}
inline Extended Session::Add(const Extended& a, const Extended& b) {
  return x87::Add(a, b);
}
inline Extended Session::Subtract(const Extended& a, const Extended& b) {
  return x87::Subtract(a, b);
}
inline Extended Session::Multiply(const Extended& a, const Extended& b) {
  return x87::Multiply(a, b);
}
inline Extended Session::Divide(const Extended& a, const Extended& b) {
  return x87::Divide(a, b);
}
inline Extended Session::SquareRoot(const Extended& x) {
  return x87::SquareRoot(x);
}
inline Extended Session::Absolute(const Extended& x) {
  return x87::Absolute(x);
}
inline Extended Session::Sine(const Extended& x) {
  return x87::Sine(x);
}
inline Extended Session::Cosine(const Extended& x) {
  return x87::Cosine(x);
}
inline Extended Session::ArcTangent(const Extended& y, const Extended& x) {
  return x87::ArcTangent(y, x);
}
inline Extended Session::TwoToXMinusOne(const Extended& x) {
  return x87::TwoToXMinusOne(x);
}
inline Extended Session::Scale(const Extended& x, const Extended& n) {
  return x87::Scale(x, n);
}
inline Extended Session::YLog2X(const Extended& y, const Extended& x) {
  return x87::YLog2X(y, x);
}
inline Extended Session::RoundToInteger(const Extended& x) {
  return x87::RoundToInteger(x);
}

}  // namespace tesmira::x87
