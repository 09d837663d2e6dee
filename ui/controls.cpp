#include "controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>
#include <limits>

#include "catch_point.h"
#include "panel_file.h"
#include "readable_colors.h"

namespace tesmira {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  // Qt's default of 32767 characters would cut a pasted text.
  setMaxLength(std::numeric_limits<int>::max());
  connect(this, &QLineEdit::textEdited, this, &TEdit::CountEdit);
}

void TEdit::SetText(std::u16string_view text) {
  setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  edits_ = 0;  // setText empties the history
}

void TEdit::SetColor(const QColor& background) {
  background_ = background;
  ApplyColor();
}

void TEdit::ApplyColor() {
  if (!background_) return;
  // Worked out from the palette the field would have without colours of its own, and only
  // those roles set, so that the rest still follows the theme.
  const QPalette inherited =
      parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette(this);
  QPalette palette;
  palette.setColor(QPalette::Base, *background_);
  // The caret is drawn in the text colour. A disabled field keeps the theme's dimmed look.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Text,
                     ReadableText(*background_, inherited.color(group, QPalette::Text)));
    const QColor highlight =
        ReadableShade(*background_, inherited.color(group, QPalette::Highlight));
    palette.setColor(group, QPalette::Highlight, highlight);
    palette.setColor(group, QPalette::HighlightedText,
                     ReadableText(highlight, inherited.color(group, QPalette::HighlightedText)));
  }
  applying_color_ = true;
  setPalette(palette);
  applying_color_ = false;
}

void TEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (!applying_color_ &&
      (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
    ApplyColor();
}

void TEdit::CountEdit() {
  // Emptied after the edit has been handled: the field is still inside its own change here.
  if (++edits_ == kUndoSteps)
    QMetaObject::invokeMethod(this, &TEdit::EmptyUndoHistory, Qt::QueuedConnection);
}

void TEdit::EmptyUndoHistory() {
  // setText is the one public way to empty it; the caret and the selection stay as they were,
  // and a text set anew is not an edit, so nothing hears of it as one.
  const int cursor = cursorPosition();
  const int start = selectionStart();
  const int length = selectedText().size();
  const bool was_modified = isModified();
  setText(text());
  if (start < 0)
    setCursorPosition(cursor);
  else if (cursor == start)
    setSelection(start + length, -length);
  else
    setSelection(start, length);
  setModified(was_modified);
  edits_ = 0;
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] {
    // The click counts as the window's own message handling, so the window is the sender.
    if (OnClick) CatchPoint(window(), [this] { OnClick(this); });
  });
}

void TButton::keyPressEvent(QKeyEvent* event) {
  // Enter on the focused button presses it, as Space does; the keypad's Enter comes marked
  // with the keypad modifier.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void TMemoLines::LoadFromFile(std::u16string_view file_name) {
  LoadPanelFromFile(memo_, file_name);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  connect(document(), &QTextDocument::undoCommandAdded, this, &TMemo::CountEdit);
}

void TMemo::CountEdit() {
  if (++edits_ < kUndoSteps) return;
  edits_ = 0;
  // Emptied once the document has finished the step it is recording.
  QMetaObject::invokeMethod(
      document(), [doc = document()] { doc->clearUndoRedoStacks(); }, Qt::QueuedConnection);
}

namespace {

// The characters that Qt's plain-text insertion does not keep as they are.
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kFrameStart = 0xFDD0, kFrameEnd = 0xFDD1;

bool HoldsUnkeptCharacters(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\u2029\uFDD0\uFDD1")) !=
         std::u16string_view::npos;
}

// The text as the document holds it: U+2029 a paragraph break, shown as CR LF; the two frame
// marks, which are no characters to show, U+FFFD.
std::u16string AsDocumentHoldsIt(std::u16string_view text, bool paragraph_as_crlf) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c == kParagraphSeparator && paragraph_as_crlf)
      out += u"\r\n";
    else if (c == kFrameStart || c == kFrameEnd)
      out += u'\uFFFD';
    else
      out += c;
  }
  return out;
}

}  // namespace

const std::u16string* TMemo::Exact() const {
  if (!exact_ || !DocumentEquals(AsDocumentHoldsIt(*exact_, true))) return nullptr;
  return &*exact_;
}

std::u16string TMemo::Text() const {
  if (const std::u16string* exact = Exact()) return *exact;
  std::u16string text;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin()) text += u"\r\n";
    text += block.text().toStdU16String();
  }
  return text;
}

bool TMemo::TextEquals(std::u16string_view text) const {
  if (const std::u16string* exact = Exact()) return text == *exact;
  return DocumentEquals(text);
}

bool TMemo::DocumentEquals(std::u16string_view text) const {
  std::size_t at = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin()) {
      if (text.substr(at, 2) != u"\r\n") return false;
      at += 2;
    }
    const QString part = block.text();
    const auto length = static_cast<std::size_t>(part.size());
    if (text.size() - at < length) return false;
    if (text.compare(
            at, length,
            std::u16string_view(reinterpret_cast<const char16_t*>(part.utf16()), length)) != 0)
      return false;
    at += length;
  }
  return at == text.size();
}

namespace {

// Whether the text holds a run of more than `limit` units with no place to break a line.
// Lines break at blanks and hyphens, and between the characters of CJK and later scripts;
// other break opportunities are rare enough to be ignored here.
bool HasLongUnbreakableRun(std::u16string_view text, std::size_t limit) {
  std::size_t run = 0;
  for (const char16_t c : text) {
    const bool breaks = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'-' ||
                        (c >= 0x2000 && c <= 0x200B && c != 0x2007) || c >= 0x2E80;
    run = breaks ? 0 : run + 1;
    if (run > limit) return true;
  }
  return false;
}

}  // namespace

void TMemo::SetText(std::u16string_view text) {
  // Qt lays out a word longer than the line in time quadratic in its length when it may break
  // at word boundaries: a 5 MB line would stall the window for many minutes. Such a text is
  // wrapped anywhere instead, which breaks an overlong word just the same, in linear time.
  constexpr std::size_t kLongestWord = 200;
  const QTextOption::WrapMode wrap = HasLongUnbreakableRun(text, kLongestWord)
                                         ? QTextOption::WrapAnywhere
                                         : QTextOption::WrapAtWordBoundaryOrAnywhere;
  setUpdatesEnabled(false);
  if (wrap != wordWrapMode()) {
    // Emptied first, so that the old text is not laid out again under the new mode.
    document()->clear();
    setWordWrapMode(wrap);
  }
  exact_.reset();
  if (HoldsUnkeptCharacters(text)) {
    exact_.emplace(text);
    const std::u16string shown = AsDocumentHoldsIt(text, false);
    setPlainText(QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size())));
  } else {
    setPlainText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  }
  edits_ = 0;  // setPlainText empties the history
  QTextCursor start(document());
  setTextCursor(start);
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  setUpdatesEnabled(true);
}

TTimer::TTimer(QObject* owner) : QObject(owner) {
  Restart();
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  Restart();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void TTimer::Restart() {
  timer_.stop();
  if (enabled_ && interval_ > 0) timer_.start(interval_, Qt::CoarseTimer, this);
}

void TTimer::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  if (OnTimer) CatchPoint(this, [this] { OnTimer(this); });
}

}  // namespace tesmira
