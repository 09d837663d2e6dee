// Loading a text panel from a file: encodings, line breaks, NUL, the unchanged-text case, and
// every way a file can fail to load.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include "controls.h"
#include "errors.h"
#include "panel_file.h"
#include "panel_text.h"
#include "window_test_support.h"

using namespace tesmira;
using tesmira::testing::LockingProcess;
using tesmira::testing::Q;
using tesmira::testing::ScopedEnv;

namespace {

QByteArray Utf16(const QString& text, bool big_endian) {
  QByteArray bytes;
  for (QChar c : text) {
    const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode());
    bytes += big_endian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                        : QByteArray{&lo, 1} + QByteArray{&hi, 1};
  }
  return bytes;
}

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// The process's peak resident memory in KiB, after resetting the peak to what is resident now
// when `reset` is set.
qint64 PeakResidentKiB(bool reset) {
  if (reset) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  }
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}
const QString kCzech = QStringLiteral("Příliš žluťoučký kůň\núpěl ďábelské ódy");
const QString kCzechCrLf = QStringLiteral("Příliš žluťoučký kůň\r\núpěl ďábelské ódy");

}  // namespace

class PanelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString previous_cwd_;
  std::unique_ptr<TMemo> memo_;

  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Loads a file into the panel and reports the error's kind and message, if any.
  QString LoadError(const QString& name) {
    try {
      LoadPanelFromFile(*memo_, name.toStdU16String());
    } catch (const Exception& e) {
      return QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + Q(e.Message);
    }
    return {};
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    previous_cwd_ = QDir::currentPath();
    // Relative names resolve against the working directory, as the program's do.
    QVERIFY(QDir::setCurrent(dir_.path()));
  }
  void cleanupTestCase() { QDir::setCurrent(previous_cwd_); }
  void init() {
    memo_ = std::make_unique<TMemo>(nullptr);
    memo_->SetText(u"Memo1");
  }
  void cleanup() { memo_.reset(); }

  void decodes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8 mark, Czech") << kUtf8Mark + kCzech.toUtf8() << kCzechCrLf;
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE") + Utf16(kCzech, false) << kCzechCrLf;
    QTest::newRow("UTF-16 BE twin") << QByteArray("\xFE\xFF") + Utf16(kCzech, true) << kCzechCrLf;
    QTest::newRow("UTF-16 LE odd last byte")
        << QByteArray("\xFF\xFE") + Utf16(QStringLiteral("Ab"), false) + "C"
        << QStringLiteral("Ab");
    // Each bad sequence shows as U+FFFD instead of emptying the panel without a word.
    QTest::newRow("invalid UTF-8 behind the mark") << kUtf8Mark + QByteArray(
                                                                      "ab\xFF"
                                                                      "cd\xC3")
                                                   << QStringLiteral("ab\uFFFDcd\uFFFD");
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("UTF-8 mark only") << kUtf8Mark << QString();
    QTest::newRow("UTF-16 mark only") << QByteArray("\xFF\xFE") << QString();
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc") << QStringLiteral("a\r\nb\r\nc");
    QTest::newRow("LF only") << QByteArray("a\nb\nc") << QStringLiteral("a\r\nb\r\nc");
    QTest::newRow("CR only") << QByteArray("a\rb\rc") << QStringLiteral("a\r\nb\r\nc");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("break at the end") << QByteArray("a\n") << QStringLiteral("a\r\n");
    QTest::newRow("NUL ends the text") << QByteArray("ab\0cd\nef", 8) << QStringLiteral("ab");
    QTest::newRow("UTF-16 LE without a mark")
        << Utf16(QStringLiteral("Ahoj"), false) << QStringLiteral("A");
    QTest::newRow("no mark, UTF-8 locale") << kCzech.toUtf8() << kCzechCrLf;
    QTest::newRow("no-break spaces kept")
        << kUtf8Mark + QStringLiteral("1\u00A0000 a\u00A0b").toUtf8()
        << QStringLiteral("1\u00A0000 a\u00A0b");
  }
  void decodes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    ScopedEnv lc_all("LC_ALL", "C.UTF-8");
    testing::WriteFile(Path("fixture.txt"), bytes);
    QCOMPARE(LoadError("fixture.txt"), QString());
    QCOMPARE(Q(memo_->Text()), shown);
    // Shown from its start, caret first, nothing selected.
    QCOMPARE(memo_->textCursor().position(), 0);
    QVERIFY(!memo_->textCursor().hasSelection());
  }

  void locale_decides_unmarked_files_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // Plain ASCII is no real choice on Linux: such files are UTF-8.
    QTest::newRow("C reads UTF-8")
        << "C" << QByteArray("k\xC5\xAF\xC5\x88") << QStringLiteral("kůň");
    QTest::newRow("Latin-2 shows UTF-8 as other letters")
        << "cs_CZ.ISO-8859-2" << QByteArray("k\xC5\xAF\xC5\x88") << QStringLiteral("kĹŻĹ\u0088");
    QTest::newRow("Latin-2 reads its own bytes")
        << "cs_CZ.ISO-8859-2" << QByteArray("k\xF9\xF2") << QStringLiteral("kůň");
  }
  void locale_decides_unmarked_files() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QByteArray name = locale.toLatin1();
    if (!testing::HasLocale(name.constData()))
      QSKIP("locale not installed (scripts/deps.sh --test)");
    ScopedEnv lc_all("LC_ALL", name.constData());
    testing::WriteFile(Path("fixture.txt"), bytes);
    QCOMPARE(LoadError("fixture.txt"), QString());
    QCOMPARE(Q(memo_->Text()), shown);
  }

  // The same file loaded again leaves the panel alone; after an edit it brings the text back.
  // Each row holds a character that Qt's own plain text would not keep as it is.
  void unchanged_file_leaves_panel_untouched_data() {
    QTest::addColumn<QString>("special");
    QTest::newRow("no-break space") << QStringLiteral("\u00A0");
    QTest::newRow("U+2029 paragraph separator") << QStringLiteral("\u2029");
    QTest::newRow("U+FDD0") << QStringLiteral("\uFDD0");
    QTest::newRow("U+FDD1") << QStringLiteral("\uFDD1");
  }
  void unchanged_file_leaves_panel_untouched() {
    QFETCH(QString, special);
    QString text;
    for (int i = 0; i < 60; ++i)
      text += QStringLiteral("Řádek%1%2 s pevnou mezerou\n").arg(special).arg(i);
    const QString shown = QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n"));
    testing::WriteFile(Path("stejny.txt"), kUtf8Mark + text.toUtf8());
    memo_->resize(200, 80);
    memo_->show();
    QCOMPARE(LoadError("stejny.txt"), QString());
    QCOMPARE(Q(memo_->Text()), shown);
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(300);
    cursor.setPosition(310, QTextCursor::KeepAnchor);
    memo_->setTextCursor(cursor);
    memo_->verticalScrollBar()->setValue(20);
    const int scroll = memo_->verticalScrollBar()->value();
    QVERIFY(scroll > 0);

    QSignalSpy changed(memo_.get(), &QPlainTextEdit::textChanged);
    QCOMPARE(LoadError("stejny.txt"), QString());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(memo_->textCursor().anchor(), 300);
    QCOMPARE(memo_->textCursor().position(), 310);
    QCOMPARE(memo_->verticalScrollBar()->value(), scroll);

    memo_->insertPlainText(QStringLiteral("vloženo"));
    QVERIFY(Q(memo_->Text()) != shown);
    QCOMPARE(LoadError("stejny.txt"), QString());
    QCOMPARE(Q(memo_->Text()), shown);
    QCOMPARE(memo_->textCursor().position(), 0);
  }

  void missing_file_names_full_path_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("reason");
    QTest::newRow("C") << "C"
                       << "chybi.txt"
                       << "/chybi.txt"
                       << "No such file or directory";
    QTest::newRow("Czech") << "cs_CZ.UTF-8"
                           << "chybi.txt"
                           << "/chybi.txt"
                           << "Adresář nebo soubor neexistuje";
    QTest::newRow("dots folded") << "C"
                                 << "./sub/../chybi.txt"
                                 << "/chybi.txt"
                                 << "No such file or directory";
    QTest::newRow("a directory") << "C"
                                 << "slozka"
                                 << "/slozka"
                                 << "Is a directory";
  }
  void missing_file_names_full_path() {
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QString, full);
    QFETCH(QString, reason);
    const QByteArray locale_name = locale.toLatin1();
    if (!testing::HasLocale(locale_name.constData()))
      QSKIP("locale not installed (scripts/deps.sh --test)");
    ScopedEnv lc_all("LC_ALL", locale_name.constData());
    ScopedEnv language("LANGUAGE", nullptr);
    QDir(dir_.path()).mkpath(QStringLiteral("slozka"));
    const QString cwd = QDir::currentPath();
    QCOMPARE(LoadError(name),
             QStringLiteral("EFOpenError: Cannot open file \"%1%2\". %3").arg(cwd, full, reason));
    QCOMPARE(Q(memo_->Text()), QStringLiteral("Memo1"));
  }

  // A FIFO never blocks the window: it reads what it holds now.
  void fifo_reads_what_it_holds() {
    const QString path = Path("roura.txt");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QCOMPARE(LoadError("roura.txt"), QString());
    QCOMPARE(Q(memo_->Text()), QString());

    const int writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(writer >= 0);
    QCOMPARE(::write(writer, "abc\n", 4), ssize_t(4));
    QCOMPARE(LoadError("roura.txt"), QString());
    ::close(writer);
    QCOMPARE(Q(memo_->Text()), QStringLiteral("abc\r\n"));
  }

  // Prose wraps at word boundaries; a text with a run too long for that (which Qt would lay
  // out in quadratic time, stalling the window) wraps anywhere, and the next prose wraps at
  // words again.
  void overlong_words_wrap_anywhere() {
    const QString prose = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy. ").repeated(50);
    const QString run(250000, QLatin1Char('x'));
    testing::WriteFile(Path("proza.txt"), prose.toUtf8());
    testing::WriteFile(Path("radek.txt"), (prose + run).toUtf8());
    memo_->resize(520, 406);
    memo_->show();
    QCOMPARE(LoadError("proza.txt"), QString());
    QCOMPARE(memo_->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(LoadError("radek.txt"), QString());
    QCOMPARE(memo_->wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(memo_->document()->firstBlock().length(), prose.size() + run.size() + 1);
    QCOMPARE(LoadError("proza.txt"), QString());
    QCOMPARE(memo_->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  }

  // A file past the cap of a stream is refused from its size before a byte is read, and the
  // panel stays; one at the cap is read.
  void huge_file_gives_capacity_error_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("error");
    const QString capacity = QStringLiteral("EInvalidOperation: Text exceeds memo capacity");
    QTest::newRow("3 GiB") << (qint64(3) << 30) << capacity;
    QTest::newRow("just under 1 GiB") << qint64(1000000000) << capacity;
    QTest::newRow("one byte past the cap") << qint64(kMaxStreamBytes + 1) << capacity;
    QTest::newRow("at the cap") << qint64(kMaxStreamBytes) << QString();
  }
  void huge_file_gives_capacity_error() {
    QFETCH(qint64, size);
    QFETCH(QString, error);
    QFile file(Path("obri.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write("a", 1) == 1);
    QVERIFY(file.resize(size));  // sparse: the rest is holes, read as NUL
    file.close();
    QCOMPARE(LoadError("obri.txt"), error);
    QCOMPARE(Q(memo_->Text()), error.isEmpty() ? QStringLiteral("a") : QStringLiteral("Memo1"));
  }

  // A device that never ends is refused once it has given more than any panel text, long
  // before it fills the memory; the panel stays.
  void endless_device_gives_capacity_error_data() {
    QTest::addColumn<QString>("device");
    QTest::newRow("/dev/zero") << "/dev/zero";
    QTest::newRow("/dev/urandom") << "/dev/urandom";
  }
  void endless_device_gives_capacity_error() {
    QFETCH(QString, device);
    QFile::remove(Path("nekonecny.txt"));
    QVERIFY(QFile::link(device, Path("nekonecny.txt")));
    const qint64 usual = PeakResidentKiB(true);
    QCOMPARE(LoadError("nekonecny.txt"),
             QStringLiteral("EInvalidOperation: Text exceeds memo capacity"));
    QVERIFY2(PeakResidentKiB(false) - usual < 64 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 KiB").arg(PeakResidentKiB(false) - usual)));
    QCOMPARE(Q(memo_->Text()), QStringLiteral("Memo1"));
  }

  // The bound for a text's length is taken from the size and the mark read after it; a file
  // that has changed in between may hold a mark longer than the size said.
  void longest_text_never_wraps_data() {
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<quint64>("longest");
    QTest::newRow("UTF-8 mark in a 1-byte file") << quint64(1) << kUtf8Mark << quint64(0);
    QTest::newRow("UTF-16 mark in a 1-byte file")
        << quint64(1) << QByteArray("\xFF\xFE") << quint64(0);
    QTest::newRow("UTF-8 mark and 2 bytes") << quint64(5) << kUtf8Mark << quint64(4);
    QTest::newRow("UTF-16 mark and 3 bytes") << quint64(5) << QByteArray("\xFE\xFF") << quint64(2);
    QTest::newRow("no mark") << quint64(7) << QByteArray("abc") << quint64(14);
  }
  void longest_text_never_wraps() {
    QFETCH(quint64, size);
    QFETCH(QByteArray, start);
    QFETCH(quint64, longest);
    QCOMPARE(quint64(LongestPanelText(size, std::string_view(start.constData(), start.size()))),
             longest);
  }

  // In a working directory that has been removed, the message names the file as given, not as
  // if it lay in "/", and says that the folder is gone.
  void removed_working_directory_names_file_as_given() {
    ScopedEnv lc_all("LC_ALL", "C");
    QTemporaryDir gone;
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(QDir().rmdir(gone.path()));
    const QString error = LoadError("uvodTesmira.txt");
    const QString full = Q(FullPathName(u"uvodTesmira.txt"));
    QVERIFY(QDir::setCurrent(dir_.path()));
    QCOMPARE(full, QStringLiteral("uvodTesmira.txt"));
    QCOMPARE(error, QStringLiteral("EFOpenError: Cannot open file \"uvodTesmira.txt\". No such "
                                   "file or directory; the working folder no longer exists"));
    QCOMPARE(Q(memo_->Text()), QStringLiteral("Memo1"));
  }

  void write_lock_refuses_read_lock_shares() {
    ScopedEnv lc_all("LC_ALL", "C");
    const QString path = Path("zamceny.txt");
    testing::WriteFile(path, "obsah");
    {
      LockingProcess writer(path, F_WRLCK);
      QVERIFY(writer.Locked());
      QCOMPARE(
          LoadError("zamceny.txt"),
          QStringLiteral("EFOpenError: Cannot open file \"%1\". Resource temporarily unavailable")
              .arg(path));
      QCOMPARE(Q(memo_->Text()), QStringLiteral("Memo1"));
    }
    LockingProcess reader(path, F_RDLCK);
    QVERIFY(reader.Locked());
    QCOMPARE(LoadError("zamceny.txt"), QString());
    QCOMPARE(Q(memo_->Text()), QStringLiteral("obsah"));
  }

  // A failed read is reported instead of showing a cut text; the panel stays as it was.
  void read_error_is_reported() {
    ScopedEnv lc_all("LC_ALL", "C");
    // Reading a process's memory at offset 0 fails with EIO: nothing is mapped there.
    QCOMPARE(LoadError("/proc/self/mem"),
             QStringLiteral("EReadError: Cannot read file \"/proc/self/mem\". Input/output error"));
    QCOMPARE(Q(memo_->Text()), QStringLiteral("Memo1"));
  }

  void system_error_text_is_trimmed() {
    ScopedEnv lc_all("LC_ALL", "C");
    QCOMPARE(Q(SystemErrorText(ENOENT)), QStringLiteral("No such file or directory"));
    QCOMPARE(Q(FullPathName(u"/a/./b//../c.txt")), QStringLiteral("/a/c.txt"));
    QCOMPARE(Q(FullPathName(u"/../x")), QStringLiteral("/x"));
  }
};

TESMIRA_TEST_MAIN(PanelTest)
#include "panel_test.moc"
