/*
 * Measures how far two colours stand apart in linear light and, where a preferred colour falls
 * short of kReadableContrast, picks a replacement. ReadableText jumps straight to black or white;
 * ReadableShade bisects the way to each of them and takes the shorter one. The functions share no
 * state, so they may be called in any order.
 */
#include "readable_colors.h"

#include <algorithm>
#include <cmath>

namespace tesmira {

namespace {

// Undoes the sRGB curve of one channel in 0 to 1, since luminance adds up only in linear light:
// 0.5 gives about 0.214.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Moves each channel by the fraction t, rounded to whole steps: 200 toward 0 at 0.25 gives 150.
// Alpha is not carried over; the result is opaque.
QColor Mixed(const QColor& from, const QColor& to, double t) {
  const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                mix(from.blue(), to.blue()));
}

// The smallest step from `preferred` toward `end` that reaches the contrast, if any does.
bool ShadeToward(const QColor& background, const QColor& preferred, const QColor& end, double& step,
                 QColor& shade) {
  // The bisection needs an end that passes: `hi` stays a step that reaches the contrast, `lo` one
  // that does not. The caller has already found that `preferred` itself, step 0, fails.
  if (ContrastRatio(background, end) < kReadableContrast) return false;
  double lo = 0, hi = 1;
  for (int i = 0; i < 20; ++i) {
    const double mid = (lo + hi) / 2;
    (ContrastRatio(background, Mixed(preferred, end, mid)) >= kReadableContrast ? hi : lo) = mid;
  }
  step = hi;
  shade = Mixed(preferred, end, hi);
  // Rounding to whole channels may land a hair below the bound.
  while (ContrastRatio(background, shade) < kReadableContrast && step < 1)
    shade = Mixed(preferred, end, step = std::min(1.0, step + 1.0 / 256));
  return true;
}

}  // namespace

double RelativeLuminance(const QColor& color) {
  return 0.2126 * Linear(color.redF()) + 0.7152 * Linear(color.greenF()) +
         0.0722 * Linear(color.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableText(const QColor& background, const QColor& preferred) {
  if (ContrastRatio(background, preferred) >= kReadableContrast) return preferred;
  const QColor black(Qt::black), white(Qt::white);
  // The ratios to black and to white multiply to 21, so the larger is at least about 4.58 and
  // reaches the bound. A tie gives black.
  return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

QColor ReadableShade(const QColor& background, const QColor& preferred) {
  if (ContrastRatio(background, preferred) >= kReadableContrast) return preferred;
  double dark_step = 2, light_step = 2;
  QColor dark, light;
  const bool darkens = ShadeToward(background, preferred, Qt::black, dark_step, dark);
  const bool lightens = ShadeToward(background, preferred, Qt::white, light_step, light);
  // Steps are fractions of the way to each end, not distances: from grey 200, step 0.1 is 20
  // levels toward black but 5.5 toward white. A tie darkens.
  if (darkens && (!lightens || dark_step <= light_step)) return dark;
  if (lightens) return light;
  return ReadableText(background, preferred);  // no background lacks both black and white
}

}  // namespace tesmira
