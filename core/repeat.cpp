#include "repeat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "conversions.h"
#include "errors.h"
#include "operations.h"

namespace tesmira {

std::optional<RunExactness> ExactnessOf(int row) {
  switch (row) {
    case 1:
    case 2:
      return RunExactness::kSum;
    case 3:
    case 5:
      return RunExactness::kProduct;
    case 4:
    case 8:
      return RunExactness::kQuotient;
    case 6:
      return RunExactness::kRoot;
    case 7:
    case 15:
    case 16:
    case 18:
    case 19:
      return RunExactness::kEveryStepExact;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
      return RunExactness::kTranscendental;
    default:
      return std::nullopt;  // the draw, or no row
  }
}

bool Repeatable(int row) {
  return ExactnessOf(row).has_value();
}

namespace {

std::int64_t BitLength(const BigUnsigned& m) {
  if (m.IsZero()) return 0;
  return static_cast<std::int64_t>(m.words.size() - 1) * 32 + std::bit_width(m.words.back());
}

// The same number with the trailing zero bits of its magnitude moved into p2, so that a run of
// products keeps only the bits it needs.
Exact Trimmed(Exact v) {
  std::vector<std::uint32_t>& w = v.magnitude.words;
  if (w.empty()) return Exact{};
  std::size_t zero_words = 0;
  while (w[zero_words] == 0) ++zero_words;
  const int bits = std::countr_zero(w[zero_words]);
  if (zero_words == 0 && bits == 0) return v;
  std::vector<std::uint32_t> out;
  out.reserve(w.size() - zero_words);
  for (std::size_t i = zero_words; i < w.size(); ++i) {
    std::uint32_t word = bits == 0 ? w[i] : w[i] >> bits;
    if (bits != 0 && i + 1 < w.size()) word |= w[i + 1] << (32 - bits);
    out.push_back(word);
  }
  while (!out.empty() && out.back() == 0) out.pop_back();
  w = std::move(out);
  v.p2 += static_cast<std::int64_t>(zero_words) * 32 + bits;
  return v;
}

Exact ExactOfDouble(double d) {
  return Trimmed(ExactOf(Widen(d)));
}

// The exponent of the stored double's last bit: its ulp is 2^UlpExponent.
int UlpExponent(double d) {
  const int biased = static_cast<int>((std::bit_cast<std::uint64_t>(d) >> 52) & 0x7FF);
  return (biased == 0 ? 1 : biased) - 1075;
}

// The top 64 bits of a magnitude, and the power of two of its lowest one.
std::pair<std::uint64_t, std::int64_t> TopBits(const BigUnsigned& m) {
  const std::int64_t length = BitLength(m);
  const std::int64_t skip = length > 64 ? length - 64 : 0;
  std::uint64_t top = 0;
  for (std::int64_t bit = length - 1; bit >= skip; --bit) {
    const std::uint32_t word = m.words[static_cast<std::size_t>(bit / 32)];
    top = (top << 1) | ((word >> (bit % 32)) & 1u);
  }
  return {top, skip};
}

// How far `stored` lies from `exact`, in ulp of `stored`, and its sign.
std::pair<double, int> UlpDistance(double stored, const Exact& exact) {
  Exact difference = ExactDifference(ExactOfDouble(stored), exact);
  const int sign = Sign(difference);
  difference.p2 -= UlpExponent(stored);
  return {Approximate(difference), sign};
}

// a / b for showing, where either may lie far outside the doubles' range.
double Ratio(const Exact& a, const Exact& b) {
  if (a.magnitude.IsZero()) return 0;
  const auto [ta, sa] = TopBits(a.magnitude);
  const auto [tb, sb] = TopBits(b.magnitude);
  const double q = static_cast<double>(ta) / static_cast<double>(tb);
  const std::int64_t p = (a.p2 + sa) - (b.p2 + sb);
  const double r = std::ldexp(q, static_cast<int>(std::clamp<std::int64_t>(p, -100000, 100000)));
  return a.negative != b.negative ? -r : r;
}

class Runner {
 public:
  Runner(int row, RunExactness exactness, double y)
      : row_(row), exactness_(exactness), y_exact_(ExactOfDouble(y)) {}

  // Step `k` on x; the run's exact value goes on from `run.exact` where it is followed.
  void Step(RepeatRun& run, int k, double x) {
    RepeatStep s;
    s.step = k;
    s.x = x;
    try {
      const StoredComputation c = ComputeOnStored(row_, x, run.y);
      s.result = c.stored;
      s.underflow = c.underflow;
      Measure(s, c, x);
      Follow(run, s, x);
    } catch (const Exception&) {
      s.failed = true;
      run.steps.push_back(s);
      run.failure = std::current_exception();
      run.failed_step = k;
      return;
    }
    run.steps.push_back(s);
  }

 private:
  // The step's own rounding.
  void Measure(RepeatStep& s, const StoredComputation& c, double x) {
    switch (exactness_) {
      case RunExactness::kEveryStepExact:
        return;  // the row's result is the stored one: a whole number, a fraction, |x|
      case RunExactness::kSum:
      case RunExactness::kProduct: {
        const Exact exact = StepExact(ExactOfDouble(x));
        std::tie(s.rounding_ulp, s.direction) = UlpDistance(s.result, exact);
        s.extended_rounded = c.extended_rounded;
        return;
      }
      default: {
        std::tie(s.rounding_ulp, s.direction) = UlpDistance(s.result, ExactOf(c.extended));
        s.from_extended = true;
        s.extended_rounded = c.extended_rounded;
        return;
      }
    }
  }

  // This row's exact result on an exact x, with the stored y.
  Exact StepExact(const Exact& x) const {
    switch (row_) {
      case 1:
        return ExactSum(x, y_exact_);
      case 2:
        return ExactDifference(x, y_exact_);
      case 3:
        return Trimmed(ExactProduct(x, y_exact_));
      default:
        return Trimmed(ExactProduct(x, x));  // x^2
    }
  }

  // The run's exact value after this step, and the stored result's distance from it.
  void Follow(RepeatRun& run, RepeatStep& s, double x) {
    if (exactness_ == RunExactness::kEveryStepExact) {
      run.exact = ExactOfDouble(s.result);
    } else if (exactness_ == RunExactness::kSum || exactness_ == RunExactness::kProduct) {
      const Exact from = s.step == 1 ? ExactOfDouble(x) : *run.exact;
      if (s.step > 1 && run.exact_until != s.step - 1) return;  // no longer followed
      if (exactness_ == RunExactness::kProduct) {
        const std::int64_t factor =
            row_ == 3 ? BitLength(y_exact_.magnitude) : BitLength(from.magnitude);
        if (BitLength(from.magnitude) + factor > kExactBitsLimit) return;
      }
      run.exact = StepExact(from);
    } else {
      return;
    }
    run.exact_until = s.step;
    const auto [ulp, sign] = UlpDistance(s.result, *run.exact);
    s.distance_ulp = ulp;
    s.distance_sign = sign;
    if (Sign(*run.exact) != 0)
      s.relative = Ratio(ExactDifference(ExactOfDouble(s.result), *run.exact), *run.exact);
  }

  int row_;
  RunExactness exactness_;
  Exact y_exact_;
};

// The order of magnitude of a step's error, for where it changes: of its relative error where
// the exact value is followed, else of its own rounding; zero has an order of its own.
int Order(const RepeatStep& s) {
  const double e = s.relative ? *s.relative : s.rounding_ulp;
  if (e == 0 || !std::isfinite(e)) return std::numeric_limits<int>::min();
  return static_cast<int>(std::floor(std::log10(std::fabs(e))));
}

}  // namespace

RepeatRun RepeatOperation(int row, std::u16string_view x_text, std::u16string_view y_text,
                          int count, const TFormatSettings& settings) {
  const std::optional<RunExactness> exactness = ExactnessOf(row);
  if (!exactness) throw std::invalid_argument("the row cannot be repeated");
  if (count < kMinRepeat || count > kMaxRepeat)
    throw std::invalid_argument("the count lies outside 1 ... 100000");
  RepeatRun run;
  run.row = row;
  run.count = count;
  run.exactness = *exactness;
  // Step 1 reads the texts as a press does, with its errors.
  try {
    ReadOperands(x_text, y_text, settings);
  } catch (const Exception&) {
    run.failure = std::current_exception();
    run.failed_step = 1;
    return run;
  }
  run.y = OperandY;
  run.steps.reserve(static_cast<std::size_t>(count));
  Runner runner(row, *exactness, run.y);
  double x = OperandX;
  for (int k = 1; k <= count; ++k) {
    runner.Step(run, k, x);
    if (run.failure) break;
    x = run.steps.back().result;
  }
  // The globals as the last step that succeeded left them.
  const std::size_t done = run.steps.size() - (run.failure ? 1 : 0);
  if (done > 0) {
    OperandX = run.steps[done - 1].x;
    ResultValue = run.steps[done - 1].result;
  }
  OperandY = run.y;
  if (run.exact) run.nearest = NearestDouble(*run.exact);
  return run;
}

std::vector<std::size_t> ShownSteps(const RepeatRun& run) {
  const std::size_t n = run.steps.size();
  std::vector<std::size_t> shown;
  if (n <= 50) {
    for (std::size_t i = 0; i < n; ++i) shown.push_back(i);
    return shown;
  }
  for (std::size_t i = 0; i < 20; ++i) shown.push_back(i);
  int changes = 0;
  for (std::size_t i = 20; i < n - 20 && changes < 100; ++i) {
    if (Order(run.steps[i]) != Order(run.steps[i - 1])) {
      shown.push_back(i);
      ++changes;
    }
  }
  for (std::size_t i = n - 20; i < n; ++i) shown.push_back(i);
  return shown;
}

double Approximate(const Exact& v) {
  if (v.magnitude.IsZero()) return 0;
  const auto [top, skip] = TopBits(v.magnitude);
  const double m = static_cast<double>(top);  // rounded to nearest
  const std::int64_t p = v.p2 + skip;
  const double r = std::ldexp(m, static_cast<int>(std::clamp<std::int64_t>(p, -100000, 100000)));
  return v.negative ? -r : r;
}

std::optional<double> NearestDouble(const Exact& v) {
  if (v.magnitude.IsZero()) return v.negative ? -0.0 : 0.0;
  const std::int64_t length = BitLength(v.magnitude);
  const std::int64_t top = v.p2 + length - 1;  // the exponent of the leading bit
  // The lowest bit a double keeps at that exponent: 52 below the leading bit, never below 2^-1074.
  const std::int64_t lowest = std::max<std::int64_t>(top - 52, -1074);
  const std::int64_t cut = lowest - v.p2;  // bits of the magnitude below the double's last one
  std::uint64_t kept;
  if (cut <= 0) {
    kept = TopBits(v.magnitude).first << -cut;  // at most 53 bits, exactly
  } else {
    BigUnsigned m = v.magnitude;
    // The kept bits, the first cut off and whether any below it is set.
    const auto bit = [&](std::int64_t i) {
      return i >= 0 && i < length &&
             ((m.words[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1u) != 0;
    };
    kept = 0;
    for (std::int64_t i = length - 1; i >= cut; --i) kept = (kept << 1) | (bit(i) ? 1 : 0);
    const bool half = bit(cut - 1);
    bool below = false;
    for (std::int64_t i = 0; i < cut - 1 && !below; ++i) below = bit(i);
    if (half && (below || (kept & 1) != 0)) ++kept;
  }
  const double r = std::ldexp(static_cast<double>(kept), static_cast<int>(lowest));
  if (std::isinf(r)) return std::nullopt;
  return v.negative ? -r : r;
}

}  // namespace tesmira
