// Ziv's rounding test, shared by the transcendental instructions: an approximation with its
// error bound is decided when every value within the bound rounds alike, else evaluated again at a
// higher precision. Inline templates: each instruction instantiates them for its precisions.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

#include "extended.h"
#include "soft_fixed.h"
#include "soft_rounding.h"
#include "x87_types.h"

namespace tesmira::soft {

// The counts behind TakePathCounts (soft_transcendental.h).
namespace path_counts {
extern std::atomic<std::uint64_t> calls;
extern std::atomic<std::uint64_t> accurate;
extern std::atomic<std::uint64_t> undecided;
}  // namespace path_counts

// An evaluation's result: the value rounded, its rounding's flags, and whether even the highest
// precision left it undecided.
struct Outcome {
  Extended value;
  std::uint16_t status = 0;
  bool undecided = false;
};

// The index of the highest set bit, or -1 for zero.
inline long long TopBit(const u64* a, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (a[i] != 0) return 64LL * i + 63 - std::countl_zero(a[i]);
  return -1;
}

// Whether any bit of index below i is set.
inline bool AnyBelow(const u64* a, int n, long long i) {
  if (i <= 0) return false;
  if (i >= 64LL * n) i = 64LL * n;
  const long long full = i / 64;
  for (long long k = 0; k < full; ++k)
    if (a[k] != 0) return true;
  const int rest = static_cast<int>(i % 64);
  return rest != 0 && (a[full] & ((u64{1} << rest) - 1)) != 0;
}

// The exact result lies within err of mag (both x 2^exp2). Decided when both ends round alike;
// at the last precision (force) the approximation itself is rounded. Every result decided here
// is irrational, so inexact.
template <int n>
bool Decide(const u64* mag, const u64* err, int ne, long long exp2, bool negative,
            x87::Rounding mode, bool force, Outcome& out) {
  constexpr int m = n + 1;
  u64 lo[m], hi[m], e[m];
  for (int i = 0; i < n; ++i) lo[i] = hi[i] = mag[i];
  lo[n] = hi[n] = 0;
  for (int i = 0; i < m; ++i) e[i] = i < ne ? err[i] : 0;
  bool ok = !SubtractWords(lo, e, m);
  AddWords(hi, e, m);
  if (ok) {
    // The common case in one rounding: both ends alike from the round bit up, and the low end
    // not on a tie or a representable number, so that every mode treats them alike.
    const long long top = TopBit(hi, m);
    long long differ = -1;
    for (int i = m - 1; i >= 0; --i)
      if (lo[i] != hi[i]) {
        differ = 64LL * i + 63 - std::countl_zero(lo[i] ^ hi[i]);
        break;
      }
    const long long round_bit = top - 64;
    if (top + exp2 >= 1 - Extended::kBias && differ < round_bit && AnyBelow(lo, m, round_bit)) {
      out.status = x87::kStatusPrecision;
      out.value = RoundToExtended(negative, exp2, lo, m, mode, out.status);
      return true;
    }
    std::uint16_t slo = 0, shi = 0;
    const Extended a = RoundToExtended(negative, exp2, lo, m, mode, slo);
    const Extended b = RoundToExtended(negative, exp2, hi, m, mode, shi);
    constexpr std::uint16_t kRange = x87::kStatusUnderflow | x87::kStatusOverflow;
    ok = a == b && (slo & kRange) == (shi & kRange);
    if (ok) {
      out.value = a;
      out.status = slo | x87::kStatusPrecision;
      return true;
    }
  }
  if (!force) return false;
  out.status = x87::kStatusPrecision;
  out.value = RoundToExtended(negative, exp2, mag, n, mode, out.status);
  out.undecided = true;
  return true;
}

template <int W>
bool DecideFixed(const Fixed<W>& v, u64 err, long long exp2, bool negative, x87::Rounding mode,
                 bool force, Outcome& out) {
  return Decide<W>(v.w.data(), &err, 1, exp2 - Fixed<W>::kFraction, negative, mode, force, out);
}
// (r x v) x 2^exp2 with an exact integer r; the error bound r x err.
template <int W>
bool DecideScaled(u128 r, const Fixed<W>& v, u64 err, long long exp2, bool negative,
                  x87::Rounding mode, bool force, Outcome& out) {
  const u64 rw[2] = {static_cast<u64>(r), static_cast<u64>(r >> 64)};
  std::array<u64, W + 2> m;
  MultiplyWords(rw, 2, v.w.data(), W, m.data());
  u64 e[3];
  const u64 ew[1] = {err};
  MultiplyWords(rw, 2, ew, 1, e);
  return Decide<W + 2>(m.data(), e, 3, exp2 - Fixed<W>::kFraction, negative, mode, force, out);
}

// Runs eval at 128, 192, 320 and 576 bits until one decides.
template <typename Eval>
Extended Ziv(const Eval& eval, std::uint16_t& status) {
  path_counts::calls.fetch_add(1, std::memory_order_relaxed);
  Outcome out;
  if (!eval.template operator()<2>(false, out)) {
    path_counts::accurate.fetch_add(1, std::memory_order_relaxed);
    if (!eval.template operator()<3>(false, out) && !eval.template operator()<5>(false, out))
      eval.template operator()<9>(true, out);
    if (out.undecided) path_counts::undecided.fetch_add(1, std::memory_order_relaxed);
  }
  status |= out.status;
  return out.value;
}

}  // namespace tesmira::soft
