// A long session with the real main window on Qt's offscreen platform: seeded random typing
// from a learner's alphabet into the fields and panels, clicks on random buttons, answers to
// every error box, resizes and focus moves, with the marquee ticking all the while.
//
// Nothing may crash, every error box must be answered and gone, and the resident memory at the
// end must lie within 5 MiB of its value after the first 1,000 actions (where a session has
// filled Qt's caches). TESMIRA_SOAK_ACTIONS sets a longer run (the figures in docs/soak.md
// come from one of 1,000,000; give it QTEST_FUNCTION_TIMEOUT, in ms, beyond Qt Test's five
// minutes); TESMIRA_SOAK_SEED another sequence.
#include <malloc.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "application.h"
#include "error_dialog.h"
#include "form1.h"
#include "format_settings.h"
#include "operations.h"
#include "window_test_support.h"

using namespace tesmira;

namespace {

// Resident memory from /proc/self/statm, in bytes, after the allocator has handed its free
// pages back: otherwise where the heap's top happens to lie decides a few MiB either way.
long long ResidentBytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

long long EnvNumber(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoll(v) : fallback;
}

// What a learner types: digits and the number characters, spaces, Latin and Czech letters.
const QString kAlphabet = QStringLiteral(
    "0123456789012345678901234567890123456789,.,.+-+-EeEe    "
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ");

// The offscreen platform warns at every resize that it cannot pass size hints on; thousands of
// those would hide the test's own messages.
QtMessageHandler g_test_handler = nullptr;
void DropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
  g_test_handler(type, context, text);
}

}  // namespace

class SoakTest : public QObject {
  Q_OBJECT

 private:
  std::mt19937 rng_;
  std::mt19937 answers_{7};  // apart, so that when a box comes does not shift the actions
  QTemporaryDir dir_;
  QString previous_cwd_;
  long long boxes_shown_ = 0;
  long long boxes_closed_ = 0;

  int Random(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  QString RandomText(int max_length) {
    QString s;
    const int length = 1 + Random(max_length);
    for (int i = 0; i < length; ++i) s += kAlphabet[Random(kAlphabet.size())];
    return s;
  }

  // Answers the open error box the way people do: Enter, Escape, a click on OK, or closing it.
  void AnswerBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    switch (answers_() % 4) {
      case 0:
        QTest::keyClick(box, Qt::Key_Return);
        break;
      case 1:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
      case 2:
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
          QTest::mouseClick(ok, Qt::LeftButton);
        break;
      default:
        box->close();
        break;
    }
  }

  // Types each character as a key press with its text; QTest::keyClicks takes Latin-1 only.
  static void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
      if (c.unicode() < 0x80)
        QTest::keyClick(widget, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }

  void Act() {
    const int kind = Random(100);
    TEdit* const fields[] = {Form1->Edit1, Form1->Edit2, Form1->Edit1, Form1->Edit2, Form1->Edit3};
    TEdit* field = fields[Random(5)];
    if (kind < 20) {  // a new text in place of the old one
      field->setFocus();
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      Type(field, RandomText(12));
    } else if (kind < 30) {  // a few more characters, or a few fewer
      if (field->text().size() > 40) field->clear();
      Type(field, RandomText(4));
    } else if (kind < 35) {
      for (int i = Random(4); i >= 0; --i) QTest::keyClick(field, Qt::Key_Backspace);
    } else if (kind < 80) {  // an operation button: a value, or an error box to answer
      QTest::mouseClick(testing::ButtonOfRow(1 + Random(kOperationCount)), Qt::LeftButton);
    } else if (kind < 85) {
      Form1->resize(200 + Random(1400), 150 + Random(1000));
    } else if (kind < 90) {
      QTest::keyClick(Form1, Qt::Key_Tab, Random(2) ? Qt::NoModifier : Qt::ShiftModifier);
    } else if (kind < 95) {  // the panels can be edited; the next load replaces the edit
      TMemo* memo = Random(2) ? Form1->Memo1 : Form1->Memo2;
      Type(memo, RandomText(8));
      if (Random(4) == 0) QTest::keyClick(memo, Qt::Key_Return);
    } else {  // a pause in which the marquee steps
      QTest::qWait(1 + Random(3));
    }
    QCoreApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    g_test_handler = qInstallMessageHandler(DropSizeHintWarnings);
    // The real explanation texts, as the program finds them in its working directory.
    QVERIFY(dir_.isValid());
    const QDir texts(QStringLiteral(TESMIRA_TEXTS_DIR));
    const QStringList names = texts.entryList({QStringLiteral("*.txt")}, QDir::Files);
    QCOMPARE(names.size(), 20);
    for (const QString& name : names)
      QVERIFY(QFile::copy(texts.filePath(name), dir_.filePath(name)));
    previous_cwd_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
  }

  void cleanupTestCase() {
    QDir::setCurrent(previous_cwd_);
    qInstallMessageHandler(g_test_handler);
  }

  void long_session() {
    const long long actions = EnvNumber("TESMIRA_SOAK_ACTIONS", 20000);
    rng_.seed(static_cast<unsigned>(EnvNumber("TESMIRA_SOAK_SEED", 20240607)));
    // The real modal box, answered from the timer below; counted on the way in and out.
    ErrorBox = [this](QWidget* owner, const QString& title, const QString& text) {
      ++boxes_shown_;
      ShowErrorBox(owner, title, text);
      ++boxes_closed_;
    };
    testing::ShowMainWindow(/*marquee=*/true);
    if (QTest::currentTestFailed()) return;
    QVERIFY(Form1->Timer1->Enabled());

    // Runs inside each box's own event loop too, so that no action waits for a person.
    QTimer answerer;
    answerer.setInterval(1);
    connect(&answerer, &QTimer::timeout, this, &SoakTest::AnswerBox);
    answerer.start();

    long long after_warm_up = 0, peak = 0;
    for (long long i = 1; i <= actions; ++i) {
      Act();
      QVERIFY2(QApplication::activeModalWidget() == nullptr, "an error box stayed open");
      QVERIFY(Form1 != nullptr && Form1->isVisible());
      if (i % 1000 == 0) {
        const long long rss = ResidentBytes();
        peak = std::max(peak, rss);
        if (i == 1000) after_warm_up = rss;
        if (std::getenv("TESMIRA_SOAK_TRACE") != nullptr || (actions > 20000 && i % 100000 == 0))
          qInfo("%lld actions: resident %.2f MiB", i, rss / 1048576.0);
      }
    }
    answerer.stop();
    const long long at_end = ResidentBytes();
    qInfo(
        "%lld actions, %lld error boxes shown and answered; resident after 1,000 actions "
        "%.2f MiB, at the end %.2f MiB (%+.2f MiB), peak %.2f MiB; the introduction panel, "
        "typed into and never reloaded, holds %zu characters",
        actions, boxes_shown_, after_warm_up / 1048576.0, at_end / 1048576.0,
        (at_end - after_warm_up) / 1048576.0, peak / 1048576.0, Form1->Memo2->Text().size());

    QVERIFY(boxes_shown_ > 0);  // the session must have met errors, or it proved little
    QCOMPARE(boxes_closed_, boxes_shown_);
    for (QWidget* w : QApplication::topLevelWidgets())
      QVERIFY2(!(qobject_cast<QMessageBox*>(w) && w->isVisible()), "an error box is left");
#if defined(__SANITIZE_ADDRESS__)
      // AddressSanitizer holds freed blocks in quarantine, so resident memory grows by design;
      // such a build runs the soak for LeakSanitizer's report at exit instead.
#else
    QVERIFY2(at_end - after_warm_up <= 5ll * 1024 * 1024, "resident memory grew by over 5 MiB");
#endif
    delete Form1;
    QCOMPARE(Form1, nullptr);
    ErrorBox = ShowErrorBox;
  }
};

TESMIRA_TEST_MAIN(SoakTest)
#include "soak_test.moc"
