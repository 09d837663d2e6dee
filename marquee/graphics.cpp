#include "graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QWidget>
#include <algorithm>

namespace tesmira {

QColor ToQColor(TColor color) {
  if (color < 0) {
    const QPalette palette = QApplication::palette();
    switch (color) {
      case clWindow:
        return palette.color(QPalette::Base);
      case clWindowText:
        return palette.color(QPalette::WindowText);
      case clBtnFace:
      default:
        return palette.color(QPalette::Button);
    }
  }
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QStringList FaceFamilies(const QString& face) {
  // Liberation Sans and Liberation Mono are metric-compatible with the faces the layout was
  // drawn with, so every caption fits its button as designed; DejaVu is the last resort.
  if (face == QLatin1String("Tahoma"))
    return {face, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
  if (face == QLatin1String("Courier New"))
    return {face, QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
  return {face};
}

QFont TFont::ToQFont() const {
  QFont font;
  font.setFamilies(FaceFamilies(Name));
  // A pixel size, not points: the X server's resolution need not be 96 dots per inch.
  font.setPixelSize(Height < 0 ? -Height : std::max(Height, 1));
  font.setBold(Bold);
  return font;
}

const QFont& TCanvas::CurrentFont() {
  if (!font_made_from_ || !font_made_from_->SameFace(Font)) {
    font_ = Font.ToQFont();
    const QFontMetrics metrics(font_);
    ascent_ = metrics.ascent();
    height_ = metrics.height();
    font_made_from_ = Font;
  }
  return font_;
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  // Nothing shows on a hidden or minimised window; keeping the cell would only pile up.
  if (owner_ == nullptr || !owner_->isVisible() || owner_->isMinimized()) return;
  const QFont& font = CurrentFont();
  const QFontMetrics metrics(font);
  const int width =
      text.size() == 1 ? metrics.horizontalAdvance(text.front()) : metrics.horizontalAdvance(text);
  Cell cell{QRect(x, y, width, height_), text,   font, ToQColor(Font.Color),
            ToQColor(BrushColor),        ascent_};

  // Only the part that no child control covers needs painting; the children clip the rest.
  QRegion visible(cell.rect & owner_->rect());
  for (QObject* child : owner_->children()) {
    if (!child->isWidgetType()) continue;
    auto* widget = static_cast<QWidget*>(child);
    if (widget->isVisible() && !widget->isWindow() && widget->geometry().intersects(cell.rect))
      visible -= widget->geometry();
  }
  auto same_place = [&](const Cell& c) { return c.rect.topLeft() == cell.rect.topLeft(); };
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), same_place), pending_.end());
  if (visible.isEmpty()) return;
  pending_.push_back(std::move(cell));
  owner_->update(visible);
}

void TCanvas::Paint(QPainter& painter, const QRegion& region) {
  std::vector<Cell> left;
  for (Cell& cell : pending_) {
    if (!region.intersects(cell.rect)) {
      left.push_back(std::move(cell));
      continue;
    }
    painter.fillRect(cell.rect, cell.background);
    painter.setFont(cell.font);
    painter.setPen(cell.color);
    // (x, y) is the cell's top-left corner; drawText at a point takes the baseline.
    painter.drawText(cell.rect.left(), cell.rect.top() + cell.ascent, cell.text);
  }
  pending_ = std::move(left);
}

}  // namespace tesmira
