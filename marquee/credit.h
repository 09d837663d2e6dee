// The credit line that the main window types onto its background, one character per tick.
#pragma once

#include <array>
#include <cstdint>

#include "credit_line.h"
#include "graphics.h"

namespace tesmira {

// Position p (1 ... 32) is CreditText[p - 1]. Every step writes it afresh.
extern std::array<char16_t, kCreditLength> CreditText;
// 0 before the first step, then the position that the latest step drew.
extern std::int32_t CreditPos;

// One marquee step on the canvas of a window whose outer size is width x height: the next
// character, letter-spaced 13 pixels, 46 pixels above the bottom edge; on passing the end, the
// line starts again in a fresh shade of red, the generator's only draw here.
void DrawCreditStep(TCanvas& canvas, int width, int height);

// Where position `pos` goes on a window of that outer size: the cell's top-left corner
// (CreditCellAt). CreditCellOrigin(1, 800, 600) -> (183, 554).
QPoint CreditCellOrigin(int pos, int width, int height);

}  // namespace tesmira
