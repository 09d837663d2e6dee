// Each of the twenty text files in turn made hostile, with the real main window started from a
// working directory that holds the others intact: missing, empty, a directory, a FIFO,
// unreadable, binary garbage, invalid UTF-8 behind the mark, a 5 MB single line, a 3 GiB sparse
// file, a link to a device that never ends, write-locked by another process. Each must give the
// right error box or the right panel text, without a crash or a hang, and the window must go on
// working afterwards.
//
// The unreadable row needs a user whom mode 000 stops; run_unprivileged.sh runs this test as
// nobody when CI runs as root, and names the texts in TESMIRA_TEXTS_DIR. Messages are compared
// under LC_ALL=C.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <random>

#include "application.h"
#include "form1.h"
#include "format_settings.h"
#include "operations.h"
#include "panel_file.h"
#include "window_test_support.h"

using namespace tesmira;
using tesmira::testing::ButtonOfRow;
using tesmira::testing::Q;

namespace {

QByteArray Garbage() {
  std::mt19937 rng(0xBAD);
  QByteArray bytes(4096, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return bytes;
}

// How a file is spoilt, and what the window must make of it: an error box text (with the
// placeholders %path, the file's full path), or else the panel's text.
struct Condition {
  const char* name;
  std::function<void(const QString& path)> spoil;
  QString error;  // empty: no error box
  std::function<QString()> panel = [] { return QString(); };
  bool needs_unprivileged = false;
  // A row that takes seconds runs for the introduction and one operation's file only: every
  // operation's panel loads through the same path.
  bool slow = false;
};

const QByteArray kInvalidUtf8 = QByteArray(
    "\xEF\xBB\xBF"
    "abc\xC3\x28"
    "def\r\n");

std::vector<Condition> Conditions() {
  const auto write = [](const QByteArray& bytes) {
    return [bytes](const QString& path) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QCOMPARE(f.write(bytes), bytes.size());
    };
  };
  const auto decoded = [](const QByteArray& bytes) {
    return
        [bytes] { return Q(DecodePanelText(std::string_view(bytes.constData(), bytes.size()))); };
  };
  // Five megabytes without a line break: words, and one word without a single space.
  QByteArray words;
  while (words.size() < 5 * 1000 * 1000) words += "slovo ";
  const QByteArray run(5 * 1000 * 1000, 'x');
  return {
      {"missing", [](const QString& p) { QVERIFY(QFile::remove(p)); },
       "Cannot open file \"%path\". No such file or directory."},
      {"empty", write({}), {}},
      {"directory",
       [](const QString& p) {
         QVERIFY(QFile::remove(p));
         QVERIFY(QDir().mkdir(p));
       },
       "Cannot open file \"%path\". Is a directory."},
      {"fifo",
       [](const QString& p) {
         QVERIFY(QFile::remove(p));
         QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
       },
       {}},
      {"unreadable", [](const QString& p) { QVERIFY(QFile::setPermissions(p, {})); },
       "Cannot open file \"%path\". Permission denied.", [] { return QString(); }, true},
      {"garbage", write(Garbage()), {}, decoded(Garbage())},
      {"invalid UTF-8 behind the mark", write(kInvalidUtf8), {}, decoded(kInvalidUtf8)},
      {"5 MB single line of words",
       write(words),
       {},
       [words] { return QString::fromLatin1(words); },
       false,
       true},
      {"5 MB single word", write(run), {}, [run] { return QString::fromLatin1(run); }, false, true},
      {"3 GiB sparse",
       [](const QString& p) {
         QFile f(p);
         QVERIFY(f.open(QIODevice::ReadWrite));
         QVERIFY(f.resize(qint64(3) << 30));  // nothing is written; the blocks stay holes
       },
       "Text exceeds memo capacity."},
      {"a link to /dev/zero",
       [](const QString& p) {
         QVERIFY(QFile::remove(p));
         QVERIFY(QFile::link(QStringLiteral("/dev/zero"), p));
       },
       "Text exceeds memo capacity."},
      {"write-locked by another process", [](const QString&) {},
       "Cannot open file \"%path\". Resource temporarily unavailable."},
  };
}

// The row whose button loads the file, or 0 for the introduction.
int RowOfFile(const QString& name) {
  for (const OperationRow& row : kOperationTable)
    if (Q(row.explanation_file) == name) return row.row;
  return 0;
}

}  // namespace

class HostileFilesTest : public QObject {
  Q_OBJECT

 private:
  // Given by run_unprivileged.sh, which may have copied them where nobody can read them.
  QString texts_ = qEnvironmentVariable("TESMIRA_TEXTS_DIR");
  QString previous_cwd_;

 private slots:
  void initTestCase() {
    QVERIFY2(!texts_.isEmpty(), "TESMIRA_TEXTS_DIR names no folder of texts");
    QCOMPARE(QDir(texts_).entryList({QStringLiteral("*.txt")}, QDir::Files).size(), 20);
    previous_cwd_ = QDir::currentPath();
  }
  void cleanupTestCase() { QDir::setCurrent(previous_cwd_); }

  void each_file_in_turn_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("condition");
    const QStringList names = QDir(texts_).entryList({QStringLiteral("*.txt")}, QDir::Files);
    const std::vector<Condition> conditions = Conditions();
    for (std::size_t c = 0; c < conditions.size(); ++c)
      for (const QString& name : names)
        if (!conditions[c].slow || name == QLatin1String("uvodTesmira.txt") ||
            name == QLatin1String("soucet.txt"))
          QTest::addRow("%s: %s", conditions[c].name, qPrintable(name)) << name << int(c);
  }

  void each_file_in_turn() {
    QFETCH(QString, file);
    QFETCH(int, condition);
    const Condition spoilt = Conditions()[static_cast<std::size_t>(condition)];
    if (spoilt.needs_unprivileged && geteuid() == 0)
      QSKIP("root reads a file of mode 000; run_unprivileged.sh runs this as nobody");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : QDir(texts_).entryList({QStringLiteral("*.txt")}, QDir::Files))
      QVERIFY(QFile::copy(QDir(texts_).filePath(name), dir.filePath(name)));
    const QString path = dir.filePath(file);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    spoilt.spoil(path);
    if (QTest::currentTestFailed()) return;
    std::unique_ptr<testing::LockingProcess> locker;
    if (QString(spoilt.name).startsWith(QLatin1String("write-locked"))) {
      locker = std::make_unique<testing::LockingProcess>(path, F_WRLCK);
      QVERIFY(locker->Locked());
    }
    QVERIFY(QDir::setCurrent(dir.path()));

    testing::ErrorRecorder errors;
    testing::ShowMainWindow();
    if (QTest::currentTestFailed()) return;

    const int row = RowOfFile(file);
    if (row != 0) {
      QVERIFY2(errors.shown.empty(), qPrintable(errors.Texts().join('\n')));
      QTest::mouseClick(ButtonOfRow(row), Qt::LeftButton);
    }
    TMemo* panel = row == 0 ? Form1->Memo2 : Form1->Memo1;
    if (spoilt.error.isEmpty()) {
      QVERIFY2(errors.shown.empty(), qPrintable(errors.Texts().join('\n')));
      QCOMPARE(Q(panel->Text()), spoilt.panel());
    } else {
      QString expected = spoilt.error;
      expected.replace(QLatin1String("%path"), QDir(dir.path()).absoluteFilePath(file));
      QCOMPARE(errors.Texts(), QStringList{expected});
      // The panel keeps what it had: the introduction's design text, or the placeholder.
      QCOMPARE(Q(panel->Text()), row == 0 ? QStringLiteral("Memo2") : Q(kExplanationPlaceholder));
    }
    // What the operation did before its load stays: the value is shown.
    if (row != 0) QVERIFY(!(row == 17 ? Form1->Edit1 : Form1->Edit3)->text().isEmpty());

    // The window goes on: another operation computes and shows its own explanation.
    errors.shown.clear();
    const int other = row == 1 ? 2 : 1;
    Form1->Edit1->setText(QStringLiteral("2"));
    Form1->Edit2->setText(QStringLiteral("3"));
    QTest::mouseClick(ButtonOfRow(other), Qt::LeftButton);
    QVERIFY2(errors.shown.empty(), qPrintable(errors.Texts().join('\n')));
    QCOMPARE(Form1->Edit3->text(), other == 1 ? QStringLiteral("5") : QStringLiteral("-1"));
    QVERIFY(Form1->Memo1->Text().size() > 0);
    QVERIFY(Form1->isVisible());

    delete Form1;
    QVERIFY(QDir::setCurrent(previous_cwd_));
    locker.reset();
  }
};

TESMIRA_TEST_MAIN(HostileFilesTest)
#include "files_test.moc"
