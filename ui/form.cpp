#include "form.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include "catch_point.h"

namespace tesmira {

TForm::TForm() : QWidget(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  SetFont(font_);
  SetColor(color_);
}

TForm::~TForm() = default;

int TForm::Width() const {
  return frameGeometry().width();
}
int TForm::Height() const {
  return frameGeometry().height();
}

void TForm::SetWidth(int width) {
  outer_wanted_ = QSize(width, outer_wanted_ ? outer_wanted_->height() : Height());
  ApplyOuterSize();
}

void TForm::SetHeight(int height) {
  outer_wanted_ = QSize(outer_wanted_ ? outer_wanted_->width() : Width(), height);
  ApplyOuterSize();
}

void TForm::ApplyOuterSize() {
  if (!outer_wanted_) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  client_set_ = (*outer_wanted_ - frame).expandedTo(QSize(1, 1));
  resize(client_set_);
  // Once the frame is known the size is final; before that the correction stays pending.
  if (!frame.isNull() && frame != QSize(0, 0)) outer_wanted_.reset();
}

void TForm::SetCaption(std::u16string_view caption) {
  setWindowTitle(QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
}

void TForm::SetFont(const TFont& font) {
  font_ = font;
  setFont(font.ToQFont());
  // The canvas takes a copy of the window's font whenever that changes.
  canvas_.Font = font;
}

void TForm::SetColor(TColor color) {
  color_ = color;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  setPalette(palette);
  canvas_.BrushColor = color;
}

void TForm::Load() {
  ReadFormData();
  if (OnCreate) CatchPoint(this, [this] { OnCreate(this); });
}

void TForm::FocusFirstControl() {
  QWidget* first = nullptr;
  for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
      first = w;
      break;
    }
  }
  if (first == nullptr) return;
  first->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<TEdit*>(first)) edit->selectAll();
}

bool TForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      // A size other than ours comes from the user or the window manager: keep it.
      if (outer_wanted_ && static_cast<QResizeEvent*>(event)->size() != client_set_)
        outer_wanted_.reset();
      break;
    case QEvent::ApplicationPaletteChange:
      // A colour of the system's scheme follows a theme changed while the window is open.
      if (color_ < 0) SetColor(color_);
      break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowActivate:
      ApplyOuterSize();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void TForm::paintEvent(QPaintEvent* event) {
  // The background is filled by Qt; what is drawn here is only what the canvas recorded.
  if (canvas_.PendingCells().empty()) return;
  QPainter painter(this);
  canvas_.Paint(painter, event->region());
}

}  // namespace tesmira
