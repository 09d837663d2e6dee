// The C library's extended functions on an Extended, computed on the x87: the reference the tests
// and benchmarks hold the units' instructions against where the library has one (sinl and cosl
// reduce any argument exactly, which the program relied on from 2^63 up before it computed those
// itself).
#pragma once

#include "extended.h"

#if !defined(__x86_64__)
#error "the C library's long double is the x87's extended format on x86-64 only"
#endif

namespace tesmira::x87 {

inline Extended LibraryOf(long double (*f)(long double), const Extended& x) {
  long double v;
  static_assert(sizeof v >= 10);
  __builtin_memcpy(&v, &x, 10);
  const long double r = f(v);
  Extended out;
  __builtin_memcpy(static_cast<void*>(&out), &r, 10);
  return out;
}

}  // namespace tesmira::x87
