// A row repeated on its own result, as the window's "Repeat…" and tesmira-calc --repeat run it:
// every step computed, its rounding measured and the run's exact value carried on. The figures
// are times per run; the interactive goal is 0.2 s for 100,000 steps of 0 + 0.1.
#include <benchmark/benchmark.h>

#include "format_settings.h"
#include "repeat.h"

namespace {

using namespace tesmira;

const TFormatSettings kRepeatSettings{};

// 0 + 0.1 again and again: the sum's exact value grows by one stored 0.1 a step.
void BM_RepeatSum(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(RepeatOperation(1, u"0", u"0.1", count, kRepeatSettings));
  state.SetItemsProcessed(state.iterations() * count);
}

// 1 x 0.5 down to the subnormals and to 0: a product followed exactly all the way.
void BM_RepeatHalving(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(RepeatOperation(3, u"1", u"0.5", 1075, kRepeatSettings));
  state.SetItemsProcessed(state.iterations() * 1075);
}

}  // namespace

BENCHMARK(BM_RepeatSum)
    ->ArgName("steps")
    ->Arg(10)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatHalving)->Unit(benchmark::kMillisecond);
