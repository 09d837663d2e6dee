/*
 * Gives a UI test a new main window in a temporary working directory filled with generated texts;
 * the destructor deletes the form and restores the directory.
 */
#include "test_support.h"

#include <locale.h>

#include "form1.h"
#include "format_settings.h"
#include "operations.h"

namespace tesmira::testing {

bool HasLocale(const char* name) {
  // Creating the locale object only probes for it; the process's current locale stays unchanged.
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return false;
  freelocale(loc);
  return true;
}

QString FixtureText(const QString& name) {
  return QStringLiteral("Obsah %1: příklad").arg(name);
}

void StartedWindow::Start(bool with_introduction) {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // UTF-8 byte order mark, in the files but not in what FixtureText returns.
  const QByteArray mark("\xEF\xBB\xBF");
  if (with_introduction)
    WriteFile(dir_->filePath("uvodTesmira.txt"), mark + FixtureText("uvodTesmira.txt").toUtf8());
  for (const OperationRow& row : kOperationTable) {
    const QString name = Q(row.explanation_file);
    WriteFile(dir_->filePath(name), mark + FixtureText(name).toUtf8());
  }
  previous_cwd_ = QDir::currentPath();
  QVERIFY(QDir::setCurrent(dir_->path()));
  FormatSettings = TFormatSettings{};
  Application->CreateForm(Form1);
  QVERIFY(Form1 != nullptr);
  Form1->Timer1->SetEnabled(false);
  Application->ShowMainForm();
  QVERIFY(QTest::qWaitForWindowActive(Form1));
}

StartedWindow::~StartedWindow() {
  delete Form1;
  // Leaves the temporary directory before the members' destructors remove it; the path is empty if
  // Start stopped early.
  if (!previous_cwd_.isEmpty()) QDir::setCurrent(previous_cwd_);
}

}  // namespace tesmira::testing
