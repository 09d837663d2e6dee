// Colours, fonts and the drawing surface of a window, as the window code and the marquee use
// them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class QPainter;
class QRegion;
class QWidget;

namespace tesmira {

// Red in the lowest byte, then green, then blue; a negative value names a colour of the
// system's scheme.
using TColor = std::int32_t;

inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clMoneyGreen = 0x00C0DCC0;

// Builds the colour red r, green g, blue b.
constexpr TColor RGB(int r, int g, int b) {
  return r | (g << 8) | (b << 16);
}

// Resolves a colour; system colours come from the application's palette.
QColor ToQColor(TColor color);

// The families asked for a face: the face itself, then installed faces of the same metrics
// and look, since Debian ships neither "Tahoma" nor "Courier New".
QStringList FaceFamilies(const QString& face);

struct TFont {
  QString Name = QStringLiteral("Tahoma");
  int Height = -11;  // negative: the character height in pixels
  bool Bold = false;
  TColor Color = clWindowText;

  QFont ToQFont() const;
  // Whether the two give the same face (the colour aside).
  bool SameFace(const TFont& other) const {
    return Name == other.Name && Height == other.Height && Bold == other.Bold;
  }
};

// The drawing surface of a window's client area. It keeps its font and brush between calls,
// as drawing code relies on. Qt draws only while a widget paints itself, so TextOut records
// the character cell and asks for a repaint of that cell alone; the owner's paint handler calls
// Paint, which draws the recorded cells and forgets them. So a cell stays visible until its
// area is next repainted, and a later repaint does not bring it back.
class TCanvas {
 public:
  struct Cell {
    QRect rect;  // the whole character cell, in client coordinates
    QString text;
    QFont font;
    QColor color;
    QColor background;
    int ascent;  // from the cell's top to the baseline
  };

  explicit TCanvas(QWidget* owner) : owner_(owner) {}

  TFont Font;
  TColor BrushColor = clBtnFace;

  // Draws text with the top-left corner of its cell at (x, y), on the brush colour.
  void TextOut(int x, int y, const QString& text);
  // Draws the recorded cells that lie in the region being painted, and forgets them.
  void Paint(QPainter& painter, const QRegion& region);

  const std::vector<Cell>& PendingCells() const { return pending_; }

 private:
  // The Qt font of Font, made again only when the face changes: a tick runs ten times a second
  // while the program sits idle, so it does as little as it can.
  const QFont& CurrentFont();

  QWidget* owner_;
  std::vector<Cell> pending_;  // at most one per position
  std::optional<TFont> font_made_from_;
  QFont font_;
  int ascent_ = 0;
  int height_ = 0;
};

}  // namespace tesmira
