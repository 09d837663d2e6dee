// The credit line that the window and the page type onto the window's background, one
// character a tick: its text, where its cells stand and the shades of red it is typed in.
#pragma once

#include <string_view>

namespace tesmira {

inline constexpr int kCreditLength = 32;
inline constexpr std::u16string_view kCreditLine = u"Program vytvořili autoři Tesmiry";
static_assert(kCreditLine.size() == kCreditLength, "the credit line has room for 32 characters");

// The cells are letter-spaced this many pixels.
inline constexpr int kCreditCellWidth = 13;

struct CreditCell {
  int left, top;
};

// Where position `pos` goes on a window of outer size width x height: the cell's top-left
// corner, 46 pixels above the bottom edge. CreditCellAt(1, 800, 600) -> {183, 554}.
constexpr CreditCell CreditCellAt(int pos, int width, int height) {
  // Half the width, truncated: widths 801 and 800 both give 400.
  return {width / 2 - 230 + kCreditCellWidth * pos, height - 46};
}

// Each new line is typed in RGB(RandomInt(kCreditShades), 0, 0), the generator's only draw
// for the marquee.
inline constexpr int kCreditShades = 256;

}  // namespace tesmira
