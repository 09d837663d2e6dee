// Shared pieces of the window tests: the application object, fixture files, an error-box
// recorder.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "error_dialog.h"
#include "locales.h"
#if defined(__x86_64__)
#include "x87.h"
// The program's settings of the x87, where there is one.
#define TESMIRA_WORKING_CONTROL() tesmira::x87::SetControlWord(tesmira::x87::kWorkingControl)
#else
#define TESMIRA_WORKING_CONTROL() (void)0
#endif

namespace tesmira {
class TButton;
}

namespace tesmira::testing {

// Runs a Qt Test class under our application object, with the program's floating-point
// settings, as the program's entry sets them up.
#define TESMIRA_TEST_MAIN(TestClass)                       \
  int main(int argc, char** argv) {                        \
    TESMIRA_WORKING_CONTROL();                             \
    int app_argc = 1;                                      \
    char* app_argv[] = {argv[0], nullptr};                 \
    tesmira::TApplication application(app_argc, app_argv); \
    application.Initialize();                              \
    TestClass test;                                        \
    return QTest::qExec(&test, argc, argv);                \
  }

// Forks a process that holds a POSIX lock of the given type (F_RDLCK, F_WRLCK) on the whole
// file until Release(), as another program would.
class LockingProcess {
 public:
  LockingProcess(const QString& path, short type);
  ~LockingProcess() { Release(); }
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;
  bool Locked() const { return locked_; }
  void Release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
}

inline QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Takes the error box's place while it lives and keeps what would have been shown.
class ErrorRecorder {
 public:
  struct Shown {
    QString title;
    QString text;
    bool main_window_visible;  // whether any top-level window was visible at the time
  };

  ErrorRecorder() {
    ErrorBox = [this](QWidget*, const QString& title, const QString& text) {
      bool visible = false;
      for (QWidget* w : QApplication::topLevelWidgets()) visible = visible || w->isVisible();
      shown.push_back({title, text, visible});
    };
  }
  ~ErrorRecorder() { ErrorBox = ShowErrorBox; }
  ErrorRecorder(const ErrorRecorder&) = delete;
  ErrorRecorder& operator=(const ErrorRecorder&) = delete;

  QStringList Texts() const {
    QStringList texts;
    for (const auto& s : shown) texts << s.text;
    return texts;
  }

  std::vector<Shown> shown;
};

// Sets an environment variable for as long as it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// The text of each fixture file, so a panel shows which file it came from.
QString FixtureText(const QString& name);

// Makes the main window from the texts in the working directory and shows it, under the default
// format settings; the marquee is stopped unless `marquee` is set. Check
// QTest::currentTestFailed() afterwards.
void ShowMainWindow(bool marquee = false);

// The main window's button of an operation row.
TButton* ButtonOfRow(int row);
// Types the operands into their fields and clicks the row's button, as a user presses it.
void PressRow(int row, const QString& x, const QString& y);

// The main window started as the program starts it, from a working directory of fixture text
// files (the introduction and the nineteen explanations), with error boxes recorded. The
// marquee timer is stopped so that tests decide when it steps.
class StartedWindow {
 public:
  StartedWindow() = default;
  ~StartedWindow();
  StartedWindow(const StartedWindow&) = delete;
  StartedWindow& operator=(const StartedWindow&) = delete;

  // Check QTest::currentTestFailed() afterwards.
  void Start(bool with_introduction = true);
  QString Dir() const { return dir_ ? dir_->path() : QString(); }

  ErrorRecorder errors;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString previous_cwd_;
};

// What tesmira-calc (the program at `path`) printed for the arguments, under the C locale or the
// one given: its standard output a line an entry, and its exit status (-1 when it did not end).
struct Driven {
  QStringList lines;
  int status = -1;
};
Driven RunDriver(const QString& path, const QStringList& arguments,
                 const QString& locale = QStringLiteral("C"));

// Opens the context menu of `control` as the menu key does, and hands the open menu to `use`.
void WithContextMenu(QWidget* control, const std::function<void(QMenu&)>& use);

// Sets the language of the messages while it lives.
class MessagesLocale {
 public:
  explicit MessagesLocale(const char* name) : saved_(std::setlocale(LC_MESSAGES, nullptr)) {
    ok_ = std::setlocale(LC_MESSAGES, name) != nullptr;
  }
  ~MessagesLocale() { std::setlocale(LC_MESSAGES, saved_.c_str()); }
  MessagesLocale(const MessagesLocale&) = delete;
  MessagesLocale& operator=(const MessagesLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

}  // namespace tesmira::testing
