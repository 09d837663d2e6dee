// The software unit beside the x87 itself, instruction by instruction, on ordinary operands:
// normal, positive values of moderate size, the everyday path of the core. Each iteration is one
// instruction as the core calls it (the unit's through memory, as x87.h does).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extended.h"
#include "soft_unit.h"
#include "x87.h"

namespace {

using namespace tesmira;

constexpr std::size_t kCount = 1024;  // a power of two, so that the index wraps by a mask

struct Pair {
  Extended a, b;
};

// Significands of 64 random bits; exponents within 2^±20, or from 2^0 to 2^40 for the
// instructions that make integers.
std::vector<Pair> MakePairs(int low, int high) {
  std::mt19937_64 rng(20261217);
  std::vector<Pair> v;
  const auto draw = [&] {
    const int e = low + static_cast<int>(rng() % static_cast<std::uint64_t>(high - low + 1));
    return Extended::FromFields(false, static_cast<std::uint16_t>(Extended::kBias + e),
                                rng() | 1ULL << 63);
  };
  while (v.size() < kCount) v.push_back(Pair{draw(), draw()});
  return v;
}

const std::vector<Pair>& Ordinary() {
  static const std::vector<Pair> pairs = MakePairs(-20, 20);
  return pairs;
}

const std::vector<Pair>& Whole() {
  static const std::vector<Pair> pairs = MakePairs(0, 40);
  return pairs;
}

template <typename Call>
void Loop(benchmark::State& state, const std::vector<Pair>& pairs, Call call) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(pairs[i]));
    i = (i + 1) & (kCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// BM_Unit/<instruction>/hardware and .../software.
template <typename Hard, typename Soft>
void Register(const char* name, const std::vector<Pair>& (*pairs)(), Hard hard, Soft soft) {
  const std::string base = std::string("BM_Unit/") + name;
  benchmark::RegisterBenchmark((base + "/hardware").c_str(), [=](benchmark::State& state) {
    x87::Session session;
    Loop(state, pairs(), hard);
  });
  benchmark::RegisterBenchmark((base + "/software").c_str(), [=](benchmark::State& state) {
    soft::Session s;
    Loop(state, pairs(), [&](const Pair& p) { return soft(s, p); });
  });
}

using S = soft::Session;

const bool registered = [] {
  Register(
      "fadd", Ordinary, [](const Pair& p) { return x87::Add(p.a, p.b); },
      [](S& s, const Pair& p) { return s.Add(p.a, p.b); });
  Register(
      "fsub", Ordinary, [](const Pair& p) { return x87::Subtract(p.a, p.b); },
      [](S& s, const Pair& p) { return s.Subtract(p.a, p.b); });
  Register(
      "fmul", Ordinary, [](const Pair& p) { return x87::Multiply(p.a, p.b); },
      [](S& s, const Pair& p) { return s.Multiply(p.a, p.b); });
  Register(
      "fdiv", Ordinary, [](const Pair& p) { return x87::Divide(p.a, p.b); },
      [](S& s, const Pair& p) { return s.Divide(p.a, p.b); });
  Register(
      "fsqrt", Ordinary, [](const Pair& p) { return x87::SquareRoot(p.a); },
      [](S& s, const Pair& p) { return s.SquareRoot(p.a); });
  Register(
      "fabs", Ordinary, [](const Pair& p) { return x87::Absolute(p.a); },
      [](S& s, const Pair& p) { return s.Absolute(p.a); });
  // 2^trunc(b) with b from 2^-20 to 2^20: scales by 0 up to about a million.
  Register(
      "fscale", Ordinary, [](const Pair& p) { return x87::Scale(p.a, p.b); },
      [](S& s, const Pair& p) { return s.Scale(p.a, p.b); });
  Register(
      "frndint", Whole, [](const Pair& p) { return x87::RoundToInteger(p.a); },
      [](S& s, const Pair& p) { return s.RoundToInteger(p.a); });
  Register(
      "fistp", Whole, [](const Pair& p) { return x87::StoreInteger(p.a); },
      [](S& s, const Pair& p) { return s.StoreInteger(p.a); });
  Register(
      "fstp_double", Ordinary, [](const Pair& p) { return x87::Store(p.a); },
      [](S& s, const Pair& p) { return s.Store(p.a); });
  // The doubles are the operands' significands as bits: any kind of double, mostly normal.
  Register(
      "fld_double", Ordinary,
      [](const Pair& p) { return x87::Load(std::bit_cast<double>(p.a.significand >> 1)); },
      [](S& s, const Pair& p) { return s.Load(std::bit_cast<double>(p.a.significand >> 1)); });
  Register(
      "fstp_single", Ordinary, [](const Pair& p) { return x87::StoreSingle(p.a); },
      [](S& s, const Pair& p) { return s.StoreSingle(p.a); });
  // The floats are the significands' top 31 bits as bits: positive, mostly normal.
  Register(
      "fld_single", Ordinary,
      [](const Pair& p) {
        return x87::LoadSingle(static_cast<std::uint32_t>(p.a.significand >> 33));
      },
      [](S& s, const Pair& p) {
        return s.LoadSingle(static_cast<std::uint32_t>(p.a.significand >> 33));
      });
  Register(
      "fild", Ordinary,
      [](const Pair& p) { return x87::LoadInteger(static_cast<std::int64_t>(p.a.significand)); },
      [](S& s, const Pair& p) {
        return s.LoadInteger(static_cast<std::int64_t>(p.a.significand));
      });
  Register(
      "fldl2e", Ordinary, [](const Pair&) { return x87::Log2e(); },
      [](S& s, const Pair&) { return s.Log2e(); });
  return true;
}();

}  // namespace
