// The undo histories of the fields and panels stay bounded however long they are typed into,
// and emptying one leaves what the user sees alone.
#include "controls.h"

#include <QClipboard>
#include <QTextDocument>
#include <QtTest>
#include <cmath>

#include "readable_colors.h"
#include "window_test_support.h"

using namespace tesmira;

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void field_history_is_bounded() {
    TEdit edit(nullptr);
    edit.show();
    // Each keystroke is one edit; the last one before the bound still leaves undo possible.
    for (int i = 0; i < kUndoSteps - 1; ++i)
      QTest::keyClick(&edit, i % 2 ? Qt::Key_1 : Qt::Key_Backspace);
    QTest::keyClicks(&edit, "12,5");
    QCoreApplication::processEvents();
    QCOMPARE(edit.isUndoAvailable(), false);
    QCOMPARE(edit.text(), QStringLiteral("12,5"));
    QCOMPARE(edit.cursorPosition(), 4);

    // After the history is emptied the field records edits as before.
    QTest::keyClick(&edit, '0');
    QVERIFY(edit.isUndoAvailable());
    edit.undo();
    QCOMPARE(edit.text(), QStringLiteral("12,5"));
  }

  void field_keeps_caret_and_selection_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");  // where the caret ends; from == to for no selection
    QTest::newRow("caret inside") << 3 << 3;
    QTest::newRow("selected forwards") << 1 << 4;
    QTest::newRow("selected backwards") << 4 << 1;
  }
  void field_keeps_caret_and_selection() {
    QFETCH(int, from);
    QFETCH(int, to);
    TEdit edit(nullptr);
    edit.show();
    edit.SetText(u"123456");
    // 999 edits end with an x typed at the end; the backspace that takes it away is the last.
    for (int i = 0; i < kUndoSteps - 1; ++i)
      QTest::keyClick(&edit, i % 2 ? Qt::Key_Backspace : Qt::Key_X);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    edit.setSelection(from, to - from);
    edit.setModified(true);
    const QString selected = edit.selectedText();
    QCoreApplication::processEvents();
    QCOMPARE(edit.isUndoAvailable(), false);
    QCOMPARE(edit.text(), QStringLiteral("123456"));
    QCOMPARE(edit.cursorPosition(), to);
    QCOMPARE(edit.selectedText(), selected);
    QCOMPARE(edit.isModified(), true);
  }

  // The contrast ratio as the accessibility guidelines define it, and the colours chosen to
  // reach 4.5 : 1 on a background.
  void contrast_ratio_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0x30, 0x8C, 0xC6) << QColor(0x30, 0x8C, 0xC6) << 1.0;
    QTest::newRow("white on pale green") << QColor(Qt::white) << QColor(192, 220, 192) << 1.4745;
    QTest::newRow("mid grey on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.5415;
  }
  void contrast_ratio() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 1e-3,
             qPrintable(QString::number(ContrastRatio(a, b))));
    QCOMPARE(ContrastRatio(b, a), ContrastRatio(a, b));
  }

  void readable_colours() {
    const QColor green(192, 220, 192), blue(0x2A, 0x82, 0xDA);
    QCOMPARE(ReadableText(green, QColor(Qt::black)), QColor(Qt::black));  // good enough: kept
    QCOMPARE(ReadableText(green, QColor(0xEE, 0xEE, 0xEE)), QColor(Qt::black));
    QCOMPARE(ReadableText(QColor(0x23, 0x23, 0x23), QColor(Qt::black)), QColor(Qt::white));
    // A highlight too pale for the background is darkened as little as will do, keeping its hue.
    const QColor shade = ReadableShade(green, blue);
    QVERIFY(ContrastRatio(shade, green) >= kReadableContrast);
    QVERIFY(ContrastRatio(shade, green) < kReadableContrast + 0.1);
    QCOMPARE(shade.hue() / 4, blue.hue() / 4);
    QCOMPARE(ReadableShade(QColor(Qt::white), QColor(Qt::black)), QColor(Qt::black));
  }

  void panel_history_is_bounded() {
    TMemo memo(nullptr);
    memo.resize(300, 200);
    memo.show();
    memo.SetText(u"ab");
    // Typing at the start each time keeps every character a step of its own.
    for (int i = 0; i < kUndoSteps - 1; ++i) {
      QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
      QTest::keyClick(&memo, 'x');
    }
    QCoreApplication::processEvents();
    QVERIFY(memo.document()->isUndoAvailable());
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    const int caret = memo.textCursor().position();
    QCoreApplication::processEvents();
    QCOMPARE(memo.document()->isUndoAvailable(), false);
    QCOMPARE(memo.toPlainText(), QString(kUndoSteps - 1, u'x') + u'a');
    QCOMPARE(memo.textCursor().position(), caret);
  }

  // A field takes kMaxFieldLength characters, by paste or by key; an edit past that is refused
  // whole, never cut, and the error dialog says so.
  void field_refuses_an_edit_past_its_bound_data() {
    QTest::addColumn<int>("before");  // characters in the field
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a 2 MB paste") << 1 << QString(2000000, '7') << false;
    QTest::newRow("a paste up to the bound") << 1 << QString(kMaxFieldLength - 1, '7') << true;
    QTest::newRow("a paste one past it") << 1 << QString(kMaxFieldLength, '7') << false;
    QTest::newRow("a key at the bound") << kMaxFieldLength << QString() << false;
    QTest::newRow("a key below it") << kMaxFieldLength - 1 << QString() << true;
  }
  void field_refuses_an_edit_past_its_bound() {
    QFETCH(int, before);
    QFETCH(QString, pasted);
    QFETCH(bool, taken);
    testing::ErrorRecorder errors;
    TEdit edit(nullptr);
    edit.show();
    const QString start(before, '1');
    edit.SetText(start.toStdU16String());
    edit.end(false);
    if (pasted.isEmpty()) {
      QTest::keyClick(&edit, '5');
    } else {
      QApplication::clipboard()->setText(pasted);
      edit.paste();
    }
    QCoreApplication::processEvents();
    const QString edited = start + (pasted.isEmpty() ? QStringLiteral("5") : pasted);
    QCOMPARE(edit.text().size(), taken ? edited.size() : start.size());
    QCOMPARE(errors.Texts(),
             taken ? QStringList()
                   : QStringList{"Text exceeds field capacity of 65536 characters; the field "
                                 "keeps its text."});
    // The field goes on taking edits.
    edit.SetText(u"1");
    edit.end(false);
    QTest::keyClick(&edit, '2');
    QCOMPARE(edit.text(), QStringLiteral("12"));
  }

  // A panel takes a paste of up to kMaxFieldLength characters, wrapping anywhere when it holds
  // a word too long to break at word boundaries; a longer one is refused with a message.
  void panel_bounds_a_paste_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QTextOption::WrapMode>("wrap");
    QTest::newRow("words") << QStringLiteral("dve slova") << true
                           << QTextOption::WrapAtWordBoundaryOrAnywhere;
    QTest::newRow("one long word")
        << QString(kMaxFieldLength, 'x') << true << QTextOption::WrapAnywhere;
    QTest::newRow("2 MB") << QString(2000000, '7') << false
                          << QTextOption::WrapAtWordBoundaryOrAnywhere;
  }
  void panel_bounds_a_paste() {
    QFETCH(QString, pasted);
    QFETCH(bool, taken);
    QFETCH(QTextOption::WrapMode, wrap);
    testing::ErrorRecorder errors;
    TMemo memo(nullptr);
    memo.resize(300, 200);
    memo.show();
    memo.SetText(u"ab");
    QApplication::clipboard()->setText(pasted);
    memo.paste();
    QCoreApplication::processEvents();
    QCOMPARE(memo.toPlainText(), taken ? pasted + QStringLiteral("ab") : QStringLiteral("ab"));
    QCOMPARE(memo.wordWrapMode(), wrap);
    QCOMPARE(errors.Texts(),
             taken ? QStringList()
                   : QStringList{"Text exceeds the panel's capacity for a paste of 65536 "
                                 "characters; the panel keeps its text."});
  }
};

TESMIRA_TEST_MAIN(ControlsTest)
#include "controls_test.moc"
