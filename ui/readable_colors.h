// Colours that stay readable on a background: the contrast ratio of the accessibility
// guidelines, and the choice of a foreground that reaches it.
#pragma once

#include <QColor>

namespace tesmira {

// The ratio that normal text needs against its background (WCAG level AA).
inline constexpr double kReadableContrast = 4.5;

// The relative luminance of an sRGB colour, 0 for black to 1 for white.
double RelativeLuminance(const QColor& color);

// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter of the two: 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// Text on the background: `preferred` when it reaches kReadableContrast, else black or white,
// whichever stands out more.
QColor ReadableText(const QColor& background, const QColor& preferred);

// An area on the background, such as a selection: `preferred` when it reaches
// kReadableContrast, else the least darkened or lightened shade of it that does.
QColor ReadableShade(const QColor& background, const QColor& preferred);

}  // namespace tesmira
