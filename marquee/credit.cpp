/*
 * Draws a fixed line one character per call, with the position kept in a global between calls.
 */
#include "credit.h"

#include <algorithm>

#include "generator.h"

namespace tesmira {

std::array<char16_t, kCreditLength> CreditText{};
std::int32_t CreditPos = 0;

QPoint CreditCellOrigin(int pos, int width, int height) {
  const CreditCell cell = CreditCellAt(pos, width, height);
  return QPoint(cell.left, cell.top);
}

void DrawCreditStep(TCanvas& canvas, int width, int height) {
  std::copy(kCreditLine.begin(), kCreditLine.end(), CreditText.begin());
  canvas.Font.Name = QStringLiteral("Courier New");
  ++CreditPos;
  // Position 32 still draws the last character; the 33rd call wraps to 1. Colour changes only
  // here, so the first pass uses whatever colour the canvas font already has.
  if (CreditPos > kCreditLength) {
    CreditPos = 1;
    canvas.Font.Color = RGB(RandomInt(kCreditShades), 0, 0);
  }
  const QString text{QChar(CreditText[CreditPos - 1])};
  const QPoint origin = CreditCellOrigin(CreditPos, width, height);
  canvas.TextOut(origin.x(), origin.y(), text);
}

}  // namespace tesmira
