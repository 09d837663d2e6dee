/*
 * Puts the main window into a known state for a test and supplies what surrounds it: fixture
 * files, a lock held by another process, a driver run, an open context menu. StartedWindow fills a
 * temporary directory and makes it the working directory before ShowMainWindow creates the form,
 * which takes its texts from there. QVERIFY returns only from the function it stands in, so
 * callers check for failure themselves.
 */
#include "window_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "form1.h"
#include "format_settings.h"
#include "operations.h"

namespace tesmira::testing {

QString FixtureText(const QString& name) {
  return QStringLiteral("Obsah %1: příklad").arg(name);
}

void ShowMainWindow(bool marquee) {
  // Replaces whatever an earlier test left in these shared settings before the form is created.
  FormatSettings = TFormatSettings{};
  Application->CreateForm(Form1);
  QVERIFY(Form1 != nullptr);
  if (!marquee) Form1->Timer1->SetEnabled(false);
  Application->ShowMainForm();
  QVERIFY(QTest::qWaitForWindowActive(Form1));
}

TButton* ButtonOfRow(int row) {
  return Form1->findChild<TButton*>(QStringLiteral("Button%1").arg(row));
}

void PressRow(int row, const QString& x, const QString& y) {
  Form1->Edit1->setText(x);
  Form1->Edit2->setText(y);
  QTest::mouseClick(ButtonOfRow(row), Qt::LeftButton);
}

void StartedWindow::Start(bool with_introduction) {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const QByteArray mark("\xEF\xBB\xBF");
  if (with_introduction)
    WriteFile(dir_->filePath("uvodTesmira.txt"), mark + FixtureText("uvodTesmira.txt").toUtf8());
  for (const OperationRow& row : kOperationTable) {
    const QString name = Q(row.explanation_file);
    WriteFile(dir_->filePath(name), mark + FixtureText(name).toUtf8());
  }
  previous_cwd_ = QDir::currentPath();
  QVERIFY(QDir::setCurrent(dir_->path()));
  ShowMainWindow();
}

StartedWindow::~StartedWindow() {
  // The form goes while errors still records, and the directory is left before dir_ removes it.
  delete Form1;
  if (!previous_cwd_.isEmpty()) QDir::setCurrent(previous_cwd_);
}

LockingProcess::LockingProcess(const QString& path, short type) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return;
  pid_ = fork();
  // POSIX locks belong to a process and do not conflict within it, hence the fork. The child
  // closes its copy of the release pipe's write end, or its read there would never end.
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(release[0], &c, 1);  // returns when the parent closes its end
    // Ending the process drops the lock; _exit skips the exit handlers inherited from the parent.
    _exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char ok = '0';
  // Waits until the child has tried for the lock; no byte at all counts as not locked.
  locked_ = ::read(ready[0], &ok, 1) == 1 && ok == '1';
  ::close(ready[0]);
}

void LockingProcess::Release() {
  // Closing comes before waitpid, which would otherwise wait for a child still blocked in read.
  if (release_ >= 0) ::close(release_);
  release_ = -1;
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

Driven RunDriver(const QString& path, const QStringList& arguments, const QString& locale) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LANG", "LANGUAGE", "LC_MESSAGES", "LC_NUMERIC"}) env.remove(name);
  env.insert(QStringLiteral("LC_ALL"), locale);
  process.setProcessEnvironment(env);
  process.start(path, arguments);
  Driven driven;
  if (!process.waitForFinished(30000)) return driven;
  QString out = QString::fromUtf8(process.readAllStandardOutput());
  // Without this, "a\nb\n" would split into three entries, the last one empty.
  if (out.endsWith(u'\n')) out.chop(1);
  driven.lines = out.split(u'\n');
  driven.status = process.exitCode();
  return driven;
}

void WithContextMenu(QWidget* control, const std::function<void(QMenu&)>& use) {
  bool seen = false;
  // Queued before the event is sent, because a menu that runs its own event loop holds sendEvent
  // until it closes.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    seen = true;
    use(*menu);
    if (menu->isVisible()) menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          control->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(control, &event);
  QVERIFY2(seen, qPrintable(control->objectName() + ": no context menu"));
}

}  // namespace tesmira::testing
