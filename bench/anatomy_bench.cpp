// The anatomy with its four formats, as F3 writes it into the panel and tesmira-calc --anatomy
// prints it. The goals: F3 within 2 ms in the page, the driver's answer within 5 ms.
#include <benchmark/benchmark.h>

#include "anatomy_text.h"
#include "format_settings.h"
#include "operations.h"

namespace {

using namespace tesmira;

// F3 after 0.1 + 0.2: the numbers read from the recorded steps, each in the four formats.
void BM_ComputationAnatomy(benchmark::State& state) {
  Trace trace;
  TraceOperation(1, u"0.1", u"0.2", TFormatSettings{}, trace);
  for (auto _ : state) benchmark::DoNotOptimize(ComputationAnatomyLines(trace.steps(), u'.'));
}

// --anatomy 0.1: the text stored again and taken apart.
void BM_TextAnatomy(benchmark::State& state) {
  const TFormatSettings settings{};
  for (auto _ : state) {
    bool ok = false;
    benchmark::DoNotOptimize(TextAnatomyLines(u"0.1", settings, ok));
  }
}

}  // namespace

BENCHMARK(BM_ComputationAnatomy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextAnatomy)->Unit(benchmark::kMicrosecond);
