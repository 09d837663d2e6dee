// The form layer: a top-level window built from form data, with an outer size, a font and a
// colour of its own, and a canvas for drawing on its background.
#pragma once

#include <QWidget>
#include <optional>
#include <string_view>

#include "controls.h"
#include "graphics.h"

namespace tesmira {

class TForm : public QWidget {
  Q_OBJECT

 public:
  ~TForm() override;

  // The outer size, frame and title bar included.
  int Width() const;
  int Height() const;
  void SetWidth(int width);
  void SetHeight(int height);

  void SetCaption(std::u16string_view caption);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  void SetColor(TColor color);

  TCanvas& Canvas() { return canvas_; }

  // Run once the form has been built from its form data; the form's own handler.
  TNotifyEvent OnCreate;

  // Builds the controls from the form data and binds their events, then runs OnCreate at its
  // catch point: an error there is reported and the creation goes on as if it had returned.
  void Load();
  // Puts the focus into the first control in tab order; a field gets its text selected.
  void FocusFirstControl();

 protected:
  TForm();
  // Creates the controls, sets the form's own settings and binds the events.
  virtual void ReadFormData() = 0;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyOuterSize();

  TFont font_;
  TColor color_ = clBtnFace;
  TCanvas canvas_{this};
  // The outer size asked for; the window manager tells the frame only once the window is
  // mapped, so the client size is corrected then, unless the user resized first.
  std::optional<QSize> outer_wanted_;
  QSize client_set_;
};

}  // namespace tesmira
