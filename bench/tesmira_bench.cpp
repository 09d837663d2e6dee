// tesmira-bench: the core's conversions beside the C library, fast_float and {fmt}, and a few
// rows of the operation table, over fixed corpora. Each iteration converts one item, so the
// figures are times per conversion; the ratios the core aims at are printed after the table.
#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "extended.h"
#include "format_settings.h"
#include "number_text.h"
#include "operations.h"
#include "summary.h"
#include "trace.h"
#include "x87.h"

namespace {

using namespace tesmira;

// A fixed generator of our own: std's distributions differ between library versions, and the
// corpus must be the same text for text on every machine.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 ... n - 1; the bias of a plain modulo is irrelevant for a corpus.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }

 private:
  std::uint64_t state_;
};

// One operand text: 1 to 20 significant digits, in fixed form ("0.00123", "4567.8", "90") or
// exponent form ("1.2345E-17", "6e+22") with a decimal exponent in [min_exp, max_exp]. No "+"
// before the number and no spaces, which fast_float does not take.
std::string MakeText(SplitMix64& rng, bool allow_negative, int min_exp, int max_exp) {
  const int count = rng.Between(1, 20);
  std::string digits(1, static_cast<char>('1' + rng.Below(9)));
  for (int i = 1; i < count; ++i) digits += static_cast<char>('0' + rng.Below(10));
  std::string text = allow_negative && rng.Below(4) == 0 ? "-" : "";
  // Half of the texts in each form; fixed form for values from 10^-5 to below 10^20, as people
  // write them.
  const bool fixed = rng.Below(2) == 0;
  const int exp10 = fixed ? rng.Between(std::max(min_exp, -5), std::min(max_exp, 19))
                          : rng.Between(min_exp, max_exp);  // the value is d1.d2... x 10^exp10
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "0." + std::string at -O3.
  const auto n = [](int v) { return static_cast<std::size_t>(v); };
  if (fixed) {
    const int integer_digits = exp10 + 1;
    if (integer_digits <= 0) {
      text += "0.";
      text.append(n(-integer_digits), '0');
      text += digits;
    } else if (integer_digits >= count) {
      text += digits;
      text.append(n(integer_digits - count), '0');
    } else {
      text.append(digits, 0, n(integer_digits));
      text += '.';
      text.append(digits, n(integer_digits));
    }
  } else {
    text += digits[0];
    if (count > 1) {
      text += '.';
      text.append(digits, 1);
    }
    text += rng.Below(2) == 0 ? 'E' : 'e';
    if (exp10 < 0)
      text += '-';
    else if (rng.Below(3) == 0)
      text += '+';
    text += std::to_string(exp10 < 0 ? -exp10 : exp10);
  }
  return text;
}

std::u16string Widen16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// The double the calculator stores from a text.
double StoredDouble(const std::u16string& text) {
  const Extended e = ParseNumber(text, TFormatSettings{});
  x87::Session session;
  return x87::Store(e);
}

constexpr std::size_t kCorpusSize = 1000;

struct Corpus {
  std::vector<std::string> texts;       // for strtold and fast_float
  std::vector<std::u16string> texts16;  // the same texts for ParseNumber
  std::vector<double> doubles;          // their stored doubles, for the formatters
};

const Corpus& Conversions() {
  static const Corpus corpus = [] {
    Corpus c;
    SplitMix64 rng(20240501);
    while (c.texts.size() < kCorpusSize) {
      std::string t = MakeText(rng, true, -300, 300);
      c.texts16.push_back(Widen16(t));
      c.doubles.push_back(StoredDouble(c.texts16.back()));
      c.texts.push_back(std::move(t));
    }
    return c;
  }();
  return corpus;
}

// Operands on which rows 1, 6, 9 and 13 all take their ordinary path: positive, below the
// exponential's overflow and far below 2^63, where the sine is the unit's own.
struct OperandPair {
  std::u16string x, y;
};

const std::vector<OperandPair>& Operands() {
  static const std::vector<OperandPair> operands = [] {
    std::vector<OperandPair> v;
    SplitMix64 rng(20240502);
    while (v.size() < kCorpusSize) {
      OperandPair p{Widen16(MakeText(rng, false, -4, 2)), Widen16(MakeText(rng, true, -4, 2))};
      if (StoredDouble(p.x) < 700) v.push_back(std::move(p));
    }
    return v;
  }();
  return operands;
}

const TFormatSettings kSettings{};

void BM_ParseNumber(benchmark::State& state) {
  const auto& texts = Conversions().texts16;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNumber(texts[i], kSettings));
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Strtold(benchmark::State& state) {
  const auto& texts = Conversions().texts;
  std::size_t i = 0;
  for (auto _ : state) {
    char* end;
    benchmark::DoNotOptimize(std::strtold(texts[i].c_str(), &end));
    benchmark::DoNotOptimize(end);
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FastFloat(benchmark::State& state) {
  const auto& texts = Conversions().texts;
  std::size_t i = 0;
  for (auto _ : state) {
    double d;
    const auto r = fast_float::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), d);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(r.ptr);
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// Into the caller's buffer, as {fmt}'s format_to below writes.
void BM_FormatNumber(benchmark::State& state) {
  const auto& doubles = Conversions().doubles;
  std::size_t i = 0;
  char16_t buf[kNumberTextCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatNumberTo(Widen(doubles[i]), kSettings, buf));
    benchmark::ClobberMemory();
    if (++i == doubles.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The string form that the operations return.
void BM_FormatNumberString(benchmark::State& state) {
  const auto& doubles = Conversions().doubles;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatNumber(Widen(doubles[i]), kSettings));
    if (++i == doubles.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SnprintfLg(benchmark::State& state) {
  const auto& doubles = Conversions().doubles;
  std::size_t i = 0;
  char buf[48];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::snprintf(buf, sizeof buf, "%.15Lg", static_cast<long double>(doubles[i])));
    benchmark::ClobberMemory();
    if (++i == doubles.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Fmt15g(benchmark::State& state) {
  const auto& doubles = Conversions().doubles;
  std::size_t i = 0;
  char buf[48];
  for (auto _ : state) {
    benchmark::DoNotOptimize(fmt::format_to(buf, "{:.15g}", doubles[i]));
    benchmark::ClobberMemory();
    if (++i == doubles.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The whole run of a row as the window makes it: two parses, the computation, one format.
void BM_RunOperation(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const auto& operands = Operands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunOperation(row, operands[i].x, operands[i].y, kSettings));
    if (++i == operands.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The same run with its steps recorded, as the window records them at each press: a fresh trace
// every time, each step worded and its exact values written out.
void BM_RunOperationTraced(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  const auto& operands = Operands();
  std::size_t i = 0;
  for (auto _ : state) {
    Trace trace;
    benchmark::DoNotOptimize(TraceOperation(row, operands[i].x, operands[i].y, kSettings, trace));
    benchmark::DoNotOptimize(trace.steps().data());
    if (++i == operands.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// F2's steps of 0.1 + 0.2 as the window writes them: the trace, the summary, what other hardware
// gives (one rounding into binary32 and binary64, four rounding directions on the unit) and
// every line in the pupil's format.
void BM_StepsWithOtherHardware(benchmark::State& state) {
  for (auto _ : state) {
    Trace trace;
    TraceOperation(1, u"0.1", u"0.2", kSettings, trace);
    benchmark::DoNotOptimize(StoryLines(trace, u'.'));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepsWithOtherHardware);

// --calls=NAME: one conversion called over its corpus a fixed number of times, outside the
// benchmark library, to count instructions per call under callgrind, which do not depend on the
// machine's load (bench/performance_report.py runs it with --toggle-collect=*CountedCalls*).
// "loop" is the loop alone, to take off the others.
constexpr int kCountedCalls = 5000;

// The corpora are built before, outside what is counted.
[[gnu::noinline]] bool CountedCalls(std::string_view name, const Corpus& c,
                                    const std::vector<OperandPair>& operands) {
  char16_t buffer16[kNumberTextCapacity];
  char buffer[48];
  const auto each = [](const auto& items, auto call) {
    for (int i = 0; i < kCountedCalls; ++i) call(items[static_cast<std::size_t>(i) % items.size()]);
  };
  if (name == "loop") {
    each(c.texts16, [](const std::u16string& t) { benchmark::DoNotOptimize(t.data()); });
  } else if (name == "parse") {
    each(c.texts16,
         [](const std::u16string& t) { benchmark::DoNotOptimize(ParseNumber(t, kSettings)); });
  } else if (name == "strtold") {
    each(c.texts, [](const std::string& t) {
      char* end;
      benchmark::DoNotOptimize(std::strtold(t.c_str(), &end));
    });
  } else if (name == "fast_float") {
    each(c.texts, [](const std::string& t) {
      double d;
      benchmark::DoNotOptimize(fast_float::from_chars(t.data(), t.data() + t.size(), d).ptr);
      benchmark::DoNotOptimize(d);
    });
  } else if (name == "format") {
    each(c.doubles, [&](double d) {
      benchmark::DoNotOptimize(FormatNumberTo(Widen(d), kSettings, buffer16));
      benchmark::ClobberMemory();
    });
  } else if (name == "format_string") {
    each(c.doubles, [](double d) { benchmark::DoNotOptimize(FormatNumber(Widen(d), kSettings)); });
  } else if (name == "fmt") {
    each(c.doubles, [&](double d) {
      benchmark::DoNotOptimize(fmt::format_to(buffer, "{:.15g}", d));
      benchmark::ClobberMemory();
    });
  } else if (name == "row1") {
    each(operands, [](const OperandPair& p) {
      benchmark::DoNotOptimize(RunOperation(1, p.x, p.y, kSettings));
    });
  } else {
    return false;
  }
  return true;
}

BENCHMARK(BM_ParseNumber);
BENCHMARK(BM_Strtold);
BENCHMARK(BM_FastFloat);
BENCHMARK(BM_FormatNumber);
BENCHMARK(BM_FormatNumberString);
BENCHMARK(BM_SnprintfLg);
BENCHMARK(BM_Fmt15g);
BENCHMARK(BM_RunOperation)->ArgName("row")->Arg(1)->Arg(6)->Arg(9)->Arg(13);
BENCHMARK(BM_RunOperationTraced)->ArgName("row")->Arg(1)->Arg(6)->Arg(9)->Arg(13);

// The console table, then the ratios of one run against the core's goals. Only printed,
// never judged: times depend on the machine and its load.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      // With repetitions, the median stands for the name.
      if (run.aggregate_name == "median") {
        cpu_ns_[name] = run.GetAdjustedCPUTime();
        median_.insert(name);
      } else if (run.aggregate_name.empty() && !median_.count(name)) {
        cpu_ns_[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    struct Goal {
      const char* core;
      const char* other;
      double at_most;
    };
    constexpr Goal kGoals[] = {{"BM_ParseNumber", "BM_FastFloat", 1.5},
                               {"BM_ParseNumber", "BM_Strtold", 0.4},
                               {"BM_FormatNumber", "BM_Fmt15g", 0.25},
                               {"BM_FormatNumber", "BM_SnprintfLg", 0},
                               {"BM_FormatNumberString", "BM_Fmt15g", 0},
                               {"BM_SoftSine", "BM_X87Sine", 10},
                               {"BM_SoftCosine", "BM_X87Cosine", 10},
                               {"BM_SoftArcTangent", "BM_X87ArcTangent", 10},
                               {"BM_SoftTwoToXMinusOne", "BM_X87TwoToXMinusOne", 10},
                               {"BM_SoftYLog2X", "BM_X87YLog2X", 10},
                               {"BM_SoftExactSineLarge", "BM_CLibrarySineLarge", 0}};
    std::ostream& out = GetOutputStream();
    bool header = false;
    for (const auto& g : kGoals) {
      const auto a = cpu_ns_.find(g.core), b = cpu_ns_.find(g.other);
      if (a == cpu_ns_.end() || b == cpu_ns_.end() || b->second <= 0) continue;
      if (!header) out << "\nRatios of CPU time in this run:\n";
      header = true;
      const double ratio = a->second / b->second;
      char line[160];
      if (g.at_most > 0)
        std::snprintf(line, sizeof line, "  %-21s / %-13s = %6.3f   (goal: at most %.2f, %s)\n",
                      g.core, g.other, ratio, g.at_most, ratio <= g.at_most ? "met" : "missed");
      else
        std::snprintf(line, sizeof line, "  %-21s / %-13s = %6.3f\n", g.core, g.other, ratio);
      out << line;
    }
    // What recording the steps costs a press.
    for (int row : {1, 6, 9, 13}) {
      const std::string suffix = "/row:" + std::to_string(row);
      const auto plain = cpu_ns_.find("BM_RunOperation" + suffix);
      const auto traced = cpu_ns_.find("BM_RunOperationTraced" + suffix);
      if (plain == cpu_ns_.end() || traced == cpu_ns_.end() || plain->second <= 0) continue;
      if (!header) out << "\nRatios of CPU time in this run:\n";
      header = true;
      char line[160];
      std::snprintf(line, sizeof line,
                    "  BM_RunOperationTraced / BM_RunOperation, row %2d = %6.1f\n", row,
                    traced->second / plain->second);
      out << line;
    }
    // The software unit against the x87, instruction by instruction (bench/unit_bench.cpp).
    for (const auto& [name, soft_ns] : cpu_ns_) {
      const std::string tail = "/software";
      if (!name.starts_with("BM_Unit/") || !name.ends_with(tail)) continue;
      const auto hard = cpu_ns_.find(name.substr(0, name.size() - tail.size()) + "/hardware");
      if (hard == cpu_ns_.end() || hard->second <= 0) continue;
      if (!header) out << "\nRatios of CPU time in this run:\n";
      header = true;
      char line[160];
      std::snprintf(line, sizeof line, "  %-33s / hardware = %6.2f\n", name.c_str(),
                    soft_ns / hard->second);
      out << line;
    }
    ConsoleReporter::Finalize();
  }

 private:
  std::map<std::string, double> cpu_ns_;
  std::set<std::string> median_;
};

}  // namespace

int main(int argc, char** argv) {
  // The settings the program computes under.
  x87::SetControlWord(x87::kWorkingControl);
  // Our reporter only for the console table; --benchmark_format=json or csv keeps the library's.
  // Looked at before Initialize, which takes the library's flags out of argv.
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--benchmark_format=") && arg != "--benchmark_format=console")
      console = false;
  }
  // The corpora themselves, for whoever compares these figures with another tool's.
  if (argc == 2 && std::string_view(argv[1]) == "--print_corpus") {
    for (const auto& t : Conversions().texts) std::cout << t << '\n';
    for (const auto& p : Operands())
      std::cout << std::string(p.x.begin(), p.x.end()) << ' ' << std::string(p.y.begin(), p.y.end())
                << '\n';
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]).starts_with("--calls=")) {
    const std::string_view name = std::string_view(argv[1]).substr(8);
    if (CountedCalls(name, Conversions(), Operands())) return 0;
    std::cerr << "tesmira-bench: --calls takes loop, parse, strtold, fast_float, format, "
                 "format_string, fmt or row1\n";
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Build the corpora before timing starts, and make sure every parser takes every text whole:
  // a text one of them rejects would time its error path instead.
  const Corpus& c = Conversions();
  for (std::size_t i = 0; i < c.texts.size(); ++i) {
    char* end;
    std::strtold(c.texts[i].c_str(), &end);
    double d;
    const auto r =
        fast_float::from_chars(c.texts[i].data(), c.texts[i].data() + c.texts[i].size(), d);
    if (*end != '\0' || r.ec != std::errc() || r.ptr != c.texts[i].data() + c.texts[i].size()) {
      std::cerr << "tesmira-bench: corpus text '" << c.texts[i] << "' is not taken whole\n";
      return 1;
    }
  }
  for (const auto& p : Operands())
    for (int row : {1, 6, 9, 13}) {
      try {
        RunOperation(row, p.x, p.y, kSettings);
      } catch (const Exception& e) {
        std::cerr << "tesmira-bench: row " << row << " fails on its corpus: " << e.what() << '\n';
        return 1;
      }
    }
  benchmark::AddCustomContext(
      "corpus", std::to_string(kCorpusSize) + " texts of 1 to 20 significant digits, fixed seed");

  if (console) {
    RatioReporter reporter(isatty(STDOUT_FILENO) ? RatioReporter::OO_Defaults
                                                 : RatioReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
