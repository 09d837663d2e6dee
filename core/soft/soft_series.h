// The factorial series of the transcendental instructions in multiword fixed point.
//
// Each series (this one and those beside the instructions) keeps every term within 4 ulps of its
// exact value (shown beside it) and stops at the first term that truncates to zero; the terms
// decrease, so the rest of the series is below that term's bound. The returned bound is in ulps.
#pragma once

#include "soft_constants.h"
#include "soft_fixed.h"

namespace tesmira::soft {

// sum_{k=0}^{K} (+-x)^k / (first + step k)! by Horner's rule, alternating in sign when asked:
// h = c_k +- x h from the last coefficient down. Each partial sum of these series stays
// positive, as every coefficient exceeds x times the one after it.
template <int W>
[[gnu::always_inline]] inline Fixed<W> FactorialHorner(const Fixed<W>& x, bool alternate, int terms,
                                                       int first, int step) {
  const auto& c = constants::kInverseFactorials;
  if constexpr (W == 2) {  // the same steps on 128-bit integers, kept in registers
    const auto coefficient = [&](int k) {
      const auto& t = c[first + step * k];
      return (u128{t[9]} << 64) | t[8];
    };
    const u128 xv = Join(x.w);
    u128 h = coefficient(terms);
    for (int k = terms - 1; k >= 0; --k) {
      const u128 xh = Multiply124(xv, h);
      h = alternate ? coefficient(k) - xh : coefficient(k) + xh;
    }
    Fixed<W> r;
    Split(h, r.w);
    return r;
  } else {
    Fixed<W> h = Fixed<W>::FromTable(c[first + step * terms]);
    for (int k = terms - 1; k >= 0; --k) {
      const Fixed<W> xh = x * h;
      const Fixed<W> ck = Fixed<W>::FromTable(c[first + step * k]);
      h = alternate ? ck - xh : ck + xh;
    }
    return h;
  }
}

}  // namespace tesmira::soft
