// The controls of a form: labels, single-line fields, push buttons, text panels and timers,
// with the defaults the window relies on.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesmira {

// Qt keeps every edit of a field or panel for undo until the program sets its text, so a
// field typed into for hours would grow without end. Once this many edits have piled up the
// history is emptied; undo then reaches back at most this far.
inline constexpr int kUndoSteps = 1000;

// The longest text a single-line field takes. Far above any number's text (a longer one could
// be a number only by its zeros), and low enough that every key and every press on it answers
// at once: a field of megabytes takes seconds a key to lay out.
inline constexpr int kMaxFieldLength = 65536;

using TNotifyEvent = std::function<void(QObject* sender)>;

// A caption, plain text, top-left aligned; it takes no focus.
class TLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLabel(QWidget* parent);
};

// A single-line field of at most kMaxFieldLength characters. An edit that would make it longer
// (a paste, a drop, a key) is refused whole and the error dialog says so: cutting it would
// lose the rest without a word. The focus from the keyboard selects the whole text (Qt's own
// behaviour for Tab); a mouse click does not.
class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEdit(QWidget* parent);
  std::u16string Text() const { return text().toStdU16String(); }
  void SetText(std::u16string_view text);
  // A fixed background. The text and caret, and the selection with its text, keep the
  // palette's colours where these stand out from it enough to read, and take readable ones
  // where they do not (a dark theme's light text), also when the theme changes later.
  void SetColor(const QColor& background);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void CountEdit();
  void EmptyUndoHistory();
  void ApplyColor();
  void ReportRefusedEdit();

  int edits_ = 0;
  std::optional<QColor> background_;
  bool applying_color_ = false;
};

// An ordinary push button: a click, Space or Enter on it runs OnClick. Never a default button.
class TButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TButton(QWidget* parent);
  TNotifyEvent OnClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TMemo;

// The line list of a panel, through which it is loaded from a file.
class TMemoLines {
 public:
  explicit TMemoLines(TMemo& memo) : memo_(memo) {}
  // Replaces the panel's text with the file's (LoadPanelFromFile).
  void LoadFromFile(std::u16string_view file_name);

 private:
  TMemo& memo_;
};

// A multi-line text panel: word-wrapped at its width, no scroll bars, Tab moves the focus on.
// Its text is the document's raw text with CR LF between paragraphs: toPlainText would turn
// no-break spaces into spaces and lose CR, so a Czech text would never compare equal. The
// document cannot hold U+2029 (it becomes a paragraph break) nor U+FDD0 and U+FDD1 (which it
// keeps for frames; they show as U+FFFD): a text holding any of them is kept as it was set, and
// is the panel's text for as long as the document shows it unedited.
class TMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent);

  std::u16string Text() const;
  bool TextEquals(std::u16string_view text) const;
  // Replaces the whole text in one step: shown from its first line, caret at the start,
  // nothing selected, one repaint.
  void SetText(std::u16string_view text);

  TMemoLines& Lines() { return lines_; }

 protected:
  // A paste or a drop of more than kMaxFieldLength characters is refused, with the error
  // dialog: laying out a paragraph of megabytes takes a second a key. A shorter one, as
  // SetText does, wraps anywhere when it brings a word too long to break at word boundaries in
  // reasonable time.
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void CountEdit();
  // The document's own text, compared with `text` in the form the document holds it.
  bool DocumentEquals(std::u16string_view text) const;
  // The text as set, while the document still shows it unedited; else nothing.
  const std::u16string* Exact() const;

  TMemoLines lines_{*this};
  int edits_ = 0;
  std::optional<std::u16string> exact_;  // only for a text the document cannot hold as it is
};

// Calls OnTimer every Interval milliseconds while enabled. A tick that falls due while the
// thread is busy waits, and ticks missed meanwhile are merged into it, never made up.
class TTimer : public QObject {
  Q_OBJECT
 public:
  explicit TTimer(QObject* owner);

  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TNotifyEvent OnTimer;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void Restart();

  QBasicTimer timer_;
  int interval_ = 1000;
  bool enabled_ = true;
};

}  // namespace tesmira
