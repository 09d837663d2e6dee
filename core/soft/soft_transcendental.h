// The x87's transcendental instructions in software, correctly rounded.
//
// Each function gives the 80-bit value nearest its exact result (or the one its rounding mode
// picks), with the flags the unit raises, computed in integers alone so that every machine gives
// the same bits. The unit itself is faithful, not correctly rounded, so its last bit may differ.
//
// Method: a series in 128-bit fixed point with a proven error bound; when every value within
// that bound does not round alike, the same evaluation again at 192, 320 and 576 bits. The
// highest precision is fixed: a result still undecided there (none is known) takes the nearest
// rounding of the best approximation and is counted.
#pragma once

#include <cstdint>

#include "extended.h"
#include "x87_types.h"

namespace tesmira::soft {

// Each raises its flags in `status` as status word bits, as the basic instructions do.
//
// fsin, fcos for |x| < 2^63: the argument is reduced by the unit's own 66-bit pi,
// 0xC90FDAA22168C234C x 2^-66, exactly, and the sine or cosine of that is rounded. From 2^63 up
// the unit leaves the argument alone; these give the indefinite value and raise invalid there,
// as the program uses ExactSine and ExactCosine instead.
Extended Sine(const Extended& x, std::uint16_t& status,
              x87::Rounding mode = x87::Rounding::Nearest);
Extended Cosine(const Extended& x, std::uint16_t& status,
                x87::Rounding mode = x87::Rounding::Nearest);
// The sine and cosine of any finite argument reduced exactly by pi.
Extended ExactSine(const Extended& x, std::uint16_t& status,
                   x87::Rounding mode = x87::Rounding::Nearest);
Extended ExactCosine(const Extended& x, std::uint16_t& status,
                     x87::Rounding mode = x87::Rounding::Nearest);
// fpatan: the angle of the point (x, y), arctan(y / x) in the quadrant of both signs.
Extended ArcTangent(const Extended& y, const Extended& x, std::uint16_t& status,
                    x87::Rounding mode = x87::Rounding::Nearest);
// f2xm1: 2^x - 1 for |x| <= 1. Outside that range the unit's result is undefined; this gives
// the indefinite value and raises invalid.
Extended TwoToXMinusOne(const Extended& x, std::uint16_t& status,
                        x87::Rounding mode = x87::Rounding::Nearest);
// fyl2x: y x log2(x), the exact product rounded once.
Extended YLog2X(const Extended& y, const Extended& x, std::uint16_t& status,
                x87::Rounding mode = x87::Rounding::Nearest);

// How often the evaluation went past its first precision, and how often the highest precision
// could not decide (both since the program started; for tests and benchmarks).
struct PathCounts {
  std::uint64_t calls = 0;
  std::uint64_t accurate = 0;
  std::uint64_t undecided = 0;
};
PathCounts TakePathCounts();

}  // namespace tesmira::soft
