// tesmira-window-bench: what the window does after OK in "Repeat…" for a run of 10,000 steps of
// 0 + 0.1: the run with its table and the last step recorded, then the table set into a panel of
// Memo1's size and drawn. The window's aim is to show such a run within 0.1 s of OK.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "controls.h"
#include "format_settings.h"
#include "last_computation.h"
#include "repeated_run.h"
#include "x87.h"

namespace {

using namespace tesmira;

constexpr int kSteps = 10000;

void BM_RepeatRun(benchmark::State& state) {
  for (auto _ : state) {
    LastComputation record;
    RepeatedRun run = RunRepeated(1, u"0", u"0.1", kSteps, FormatSettings, record);
    benchmark::DoNotOptimize(run.table.data());
  }
}
BENCHMARK(BM_RepeatRun)->Unit(benchmark::kMillisecond);

// The run and the panel, as the window takes them after OK.
void BM_RepeatIntoPanel(benchmark::State& state) {
  QWidget window;
  window.resize(800, 600);
  auto* memo = new TMemo(&window);
  memo->setGeometry(264, 8, 520, 406);
  window.show();
  for (auto _ : state) {
    LastComputation record;
    RepeatedRun run = RunRepeated(1, u"0", u"0.1", kSteps, FormatSettings, record);
    memo->SetText(run.table);
    memo->repaint();
    state.PauseTiming();
    memo->SetText(u"");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RepeatIntoPanel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  x87::SetControlWord(x87::kWorkingControl);
  // A window needs no display here: the figures are the program's own work.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int app_argc = 1;
  QApplication application(app_argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
