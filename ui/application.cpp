#include "application.h"

#include <unistd.h>

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <new>
#include <string>

#include "error_dialog.h"
#include "form.h"
#include "format_settings.h"
#include "unit.h"
#include "utf.h"

namespace tesmira {

TApplication* Application = nullptr;

namespace {

std::u16string ProgramPath() {
  std::string buffer(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return FromUtf8(buffer);
}

}  // namespace

std::u16string TitleFromProgramPath(std::u16string_view path) {
  std::u16string_view name = path;
  if (const auto slash = name.rfind(u'/'); slash != std::u16string_view::npos)
    name.remove_prefix(slash + 1);
  if (const auto dot = name.find(u'.'); dot != std::u16string_view::npos)
    name = name.substr(0, dot);
  if (name.empty()) return {};
  // The first character keeps its case, even when it is one half of a surrogate pair.
  const std::size_t head = QChar::isHighSurrogate(name[0]) && name.size() > 1 ? 2 : 1;
  const QString rest =
      QString::fromUtf16(name.data() + head, static_cast<qsizetype>(name.size() - head)).toLower();
  return std::u16string(name.substr(0, head)) + rest.toStdU16String();
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(TitleFromProgramPath(ProgramPath())) {
  Application = this;
}

TApplication::~TApplication() {
  // The forms go first, while the application they draw on still exists.
  while (!forms_.empty()) delete forms_.back().form;  // each one leaves forms_ as it goes
  main_form_ = nullptr;
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  // Closing the main window ends the loop, and with it the program.
  setQuitOnLastWindowClosed(true);
}

void TApplication::AdoptForm(TForm* form, std::function<void()> forget_reference) {
  forms_.push_back({form, std::move(forget_reference)});
  connect(form, &QObject::destroyed, this, [this, form] {
    for (auto it = forms_.begin(); it != forms_.end(); ++it) {
      if (it->form != form) continue;
      it->forget_reference();
      forms_.erase(it);
      break;
    }
    if (main_form_ == form) main_form_ = nullptr;
  });
#if defined(TESMIRA_SOFTWARE_UNIT)
  form->Load();
#else
  // Building a window must leave the floating-point settings as they were.
  const std::uint16_t control = x87::ControlWord();
  form->Load();
  x87::SetControlWord(control);
#endif
  if (main_form_ == nullptr) main_form_ = form;
}

int TApplication::Run() {
  if (main_form_ == nullptr) return 0;
  ShowMainForm();
  return exec();
}

void TApplication::ShowMainForm() {
  if (main_form_ == nullptr) return;
  main_form_->show();
  main_form_->FocusFirstControl();
}

void ReportCurrentException(QObject* sender) noexcept {
  if (Application != nullptr) Application->HandleException(sender);
}

void TApplication::HandleException(QObject* sender) noexcept {
  // A pending press or drag ends, as the dialog takes the input.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    try {
      std::rethrow_exception(current);
    } catch (const Exception& error) {
      if (OnException)
        OnException(sender, error);
      else
        ShowException(error);
    } catch (const std::bad_alloc&) {
      ShowException(Exception(u"Out of memory"));
    } catch (const std::exception& error) {
      ShowException(Exception(FromUtf8(error.what())));
    } catch (...) {
      ShowException(Exception(u"Unknown error"));
    }
  } catch (...) {
    // An OnException handler that fails itself has nowhere further to report to.
  }
}

void TApplication::ShowException(const Exception& error) noexcept {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QWidget* owner = QApplication::activeWindow();
  if (owner == nullptr) owner = QApplication::activeModalWidget();
  // Where the input was, to give it back: without a window manager nobody else would.
  const QPointer<QWidget> was_active = QApplication::activeWindow();
  const QPointer<QWidget> had_focus = QApplication::focusWidget();
  const std::u16string text = ErrorDialogText(error.Message);
  try {
    ErrorBox(owner, QString::fromStdU16String(title_), QString::fromStdU16String(text));
  } catch (...) {
    // The box itself failed (out of memory): the program goes on without it.
  }
  if (was_active && was_active->isVisible()) {
    if (had_focus && had_focus->window() == was_active) had_focus->setFocus(Qt::OtherFocusReason);
    was_active->activateWindow();
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // The last catch point: whatever escapes a dispatch is reported, and the loop goes on.
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException(this);
    return false;
  }
}

bool TApplication::event(QEvent* event) {
  if (event->type() == QEvent::LocaleChange && UpdateFormatSettings)
    GetFormatSettings(FormatSettings);
  return QApplication::event(event);
}

}  // namespace tesmira
