// The software unit's transcendental instructions beside the x87's own, over fixed arguments
// in the ranges the rows use. Each iteration computes one result.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "extended.h"
#include "soft_transcendental.h"
#include "x87.h"
#include "x87_library.h"

namespace {

using namespace tesmira;

// A fixed generator: the arguments must be the same on every machine.
std::uint64_t Mix(std::uint64_t& state) {
  // The seed advances by a fixed odd step, so the same seed gives the same sequence and
  // neighbouring seeds such as 1 and 2 still give unrelated values.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// 1024 values m x 2^e with e in [low, high], of either sign when signed.
std::vector<Extended> Arguments(std::uint64_t seed, int low, int high, bool signed_values) {
  std::vector<Extended> v;
  for (int i = 0; i < 1024; ++i) {
    // Both ends are included: low -20 and high 9 give 30 exponents, and with a significand below 2
    // the largest magnitude stays under 2^10.
    const int e = low + static_cast<int>(Mix(seed) % static_cast<std::uint64_t>(high - low + 1));
    // Drawn in its own statement, so the order of the draws doesn't hang on how a compiler orders
    // call arguments. Unsigned lists skip this draw altogether.
    const bool negative = signed_values && (Mix(seed) & 1) != 0;
    // The format stores its leading 1 explicitly; setting bit 63 keeps each value normal, with m
    // in [1, 2).
    v.push_back(Extended::FromFields(negative, static_cast<std::uint16_t>(e + Extended::kBias),
                                     Mix(seed) | (1ULL << 63)));
  }
  return v;
}

const std::vector<Extended>& Angles() {  // |x| below 2^10, as a pupil types them
  static const auto v = Arguments(1, -20, 9, true);
  return v;
}
const std::vector<Extended>& Large() {  // from 2^63 up, reduced exactly
  static const auto v = Arguments(2, 63, 400, true);
  return v;
}
const std::vector<Extended>& Fractions() {  // uniform in (-1, 1), as the rows give f2xm1
  static const auto v = [] {
    std::vector<Extended> f;
    std::uint64_t seed = 3;
    for (int i = 0; i < 1024; ++i) {
      // The low bit keeps m from being 0, for which lead would be 64 and the shift below
      // undefined.
      const std::uint64_t m = Mix(seed) | 1;  // |x| = m 2^-64
      const int lead = std::countl_zero(m);
      // Shifting the leading 1 up to bit 63 is paid for in the exponent. With m = 2^62 + 1, lead
      // is 1, the exponent is -2 and the significand 2^63 + 2, which is again m 2^-64.
      f.push_back(Extended::FromFields(
          (Mix(seed) & 1) != 0, static_cast<std::uint16_t>(Extended::kBias - 1 - lead), m << lead));
    }
    return f;
  }();
  return v;
}
const std::vector<Extended>& Positives() {  // x > 0 for fyl2x
  static const auto v = Arguments(4, -60, 60, false);
  return v;
}
const std::vector<Extended>& Others() {  // y for fyl2x and fpatan
  static const auto v = Arguments(5, -60, 60, true);
  return v;
}

template <typename F>
void Unary(benchmark::State& state, const std::vector<Extended>& args, F f) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(args[i]));
    // The mask wraps 1023 to 0 and fits only lists of exactly 1024 values, the count both
    // generators produce.
    i = (i + 1) & 1023;
  }
}
// The y list comes first, as in the calls' own operand order; swapped lists would still compile.
template <typename F>
void Binary(benchmark::State& state, const std::vector<Extended>& ys,
            const std::vector<Extended>& xs, F f) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(ys[i], xs[i]));
    i = (i + 1) & 1023;
  }
}

// At namespace scope, so that the lambdas below can pass it without capturing anything.
std::uint16_t g_flags = 0;

void BM_X87Sine(benchmark::State& s) {
  // Opened once, ahead of the loop, so its setup is not part of the time per result.
  x87::Session session;
  Unary(s, Angles(), [](const Extended& x) { return x87::Sine(x); });
}
void BM_SoftSine(benchmark::State& s) {
  Unary(s, Angles(), [](const Extended& x) { return soft::Sine(x, g_flags); });
}
void BM_X87Cosine(benchmark::State& s) {
  x87::Session session;
  Unary(s, Angles(), [](const Extended& x) { return x87::Cosine(x); });
}
void BM_SoftCosine(benchmark::State& s) {
  Unary(s, Angles(), [](const Extended& x) { return soft::Cosine(x, g_flags); });
}
void BM_CLibrarySineLarge(benchmark::State& s) {
  x87::Session session;
  // fsin does not reduce operands of 2^63 or more, so the yardstick here is the C library's sinl.
  Unary(s, Large(), [](const Extended& x) { return x87::LibraryOf(sinl, x); });
}
void BM_SoftExactSineLarge(benchmark::State& s) {
  Unary(s, Large(), [](const Extended& x) { return soft::ExactSine(x, g_flags); });
}
void BM_X87ArcTangent(benchmark::State& s) {
  x87::Session session;
  Binary(s, Others(), Positives(),
         [](const Extended& y, const Extended& x) { return x87::ArcTangent(y, x); });
}
void BM_SoftArcTangent(benchmark::State& s) {
  Binary(s, Others(), Positives(),
         [](const Extended& y, const Extended& x) { return soft::ArcTangent(y, x, g_flags); });
}
void BM_X87TwoToXMinusOne(benchmark::State& s) {
  x87::Session session;
  Unary(s, Fractions(), [](const Extended& x) { return x87::TwoToXMinusOne(x); });
}
void BM_SoftTwoToXMinusOne(benchmark::State& s) {
  Unary(s, Fractions(), [](const Extended& x) { return soft::TwoToXMinusOne(x, g_flags); });
}
void BM_X87YLog2X(benchmark::State& s) {
  x87::Session session;
  Binary(s, Others(), Positives(),
         [](const Extended& y, const Extended& x) { return x87::YLog2X(y, x); });
}
void BM_SoftYLog2X(benchmark::State& s) {
  Binary(s, Others(), Positives(),
         [](const Extended& y, const Extended& x) { return soft::YLog2X(y, x, g_flags); });
}

// RatioReporter in tesmira_bench.cpp finds its pairs by these names and skips a pair if either is
// absent, so a renamed function loses its ratio without an error.
BENCHMARK(BM_X87Sine);
BENCHMARK(BM_SoftSine);
BENCHMARK(BM_X87Cosine);
BENCHMARK(BM_SoftCosine);
BENCHMARK(BM_CLibrarySineLarge);
BENCHMARK(BM_SoftExactSineLarge);
BENCHMARK(BM_X87ArcTangent);
BENCHMARK(BM_SoftArcTangent);
BENCHMARK(BM_X87TwoToXMinusOne);
BENCHMARK(BM_SoftTwoToXMinusOne);
BENCHMARK(BM_X87YLog2X);
BENCHMARK(BM_SoftYLog2X);

}  // namespace
