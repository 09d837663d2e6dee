// The application object: its title, the text rule of the error box, the box itself, the catch
// points, and the format settings refresh.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "application.h"
#include "controls.h"
#include "dialog_text.h"
#include "error_dialog.h"
#include "errors.h"
#include "format_settings.h"
#include "window_test_support.h"

using namespace tesmira;
using tesmira::testing::ErrorRecorder;
using tesmira::testing::Q;
using tesmira::testing::ScopedEnv;

namespace {

// What the real box showed, read from inside its own loop.
struct BoxSeen {
  // Stays false when no message box came up, and the other fields then keep their defaults. The
  // formats start as AutoText, so a later check for PlainText cannot pass on an unfilled struct.
  bool found = false;
  QString title, text;
  Qt::TextFormat format = Qt::AutoText, label_format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  Qt::WindowModality modality = Qt::NonModal;
};

// Arms a timer that reads the box once it is up and closes it, so the test never blocks: it
// closes whatever modal widget is open after a bounded number of looks.
void CloseBoxSoon(BoxSeen& seen) {
  // On the heap and without a parent because it must outlive this function: the box opens after
  // the return. The lambda holds a reference to seen, so the caller's struct has to live until the
  // box is closed.
  auto* timer = new QTimer;
  auto looks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, looks, &seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Looks are counted just while there is no message box. At 10 ms apart the 200th comes after
    // about two seconds; it falls through, closes another modal widget if one is open, and stops
    // the timer.
    if (box == nullptr && ++*looks < 200) return;
    if (box != nullptr) {
      seen.found = true;
      seen.title = box->windowTitle();
      seen.text = box->text();
      seen.format = box->textFormat();
      // The inner label is what draws the text, so its format is read apart from the box's own
      // property. Qt gives it this object name; if it isn't found, label_format stays AutoText and
      // the test fails.
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        seen.label_format = label->textFormat();
      seen.icon = box->icon();
      for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
      seen.modality = box->windowModality();
      // Ends the box's own event loop, which lets the blocked ShowException call return to the
      // test.
      box->done(0);
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
    timer->stop();
    // The lambda is running inside this timer's signal, so the timer is deleted later from the
    // event loop and not under its own feet.
    timer->deleteLater();
  });
  timer->start(10);
}

// Throws out of event() for QEvent::User and handles other events as usual, to bring an exception
// into Qt's dispatch itself, outside any CatchPoint.
class ThrowsOnEvent : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw EZeroDivide();
    return QObject::event(e);
  }
};

}  // namespace

// Qt Test runs a slot once for each row of its _data partner. The tests share the global
// Application and FormatSettings, so one that sets OnException or a setting puts it back for those
// that follow.
class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void title_from_program_file_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("ours") << "/usr/bin/tesmira"
                          << "tesmira";
    QTest::newRow("capital kept") << "/opt/Tesmira.bin"
                                  << "Tesmira";
    QTest::newRow("rest lowered") << "/x/DEMO.EXE"
                                  << "Demo";
    // The cut is at the first dot, not the last: my.tool.exe gives "my", not "my.tool".
    QTest::newRow("cut at first dot") << "/x/my.tool.exe"
                                      << "my";
    // Lowering has to work on Unicode letters, not just ASCII: the first letter Ž is kept and
    // LUŤOUČKÝ becomes luťoučký.
    QTest::newRow("Czech letters") << "/x/ŽLUŤOUČKÝ"
                                   << "Žluťoučký";
    QTest::newRow("no folder") << "KALK"
                               << "Kalk";
    // With the dot in first place nothing stands before the cut, so the title is empty.
    QTest::newRow("dot first") << "/x/.hidden"
                               << "";
    // The folder must come off before the dot is looked for; in the other order the cut would fall
    // inside "/a.b".
    QTest::newRow("dot in a folder only") << "/a.b/CALC"
                                          << "Calc";
  }
  void title_from_program_file() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(Q(TitleFromProgramPath(path.toStdU16String())), title);
  }

  void application_title_is_this_program() {
    // The running program is this test's own executable, and its small first letter stays small:
    // the rule lowers the rest but does not capitalise.
    QCOMPARE(Q(Application->Title()), QStringLiteral("dialog_test"));
  }

  void period_rule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The last character decides: a letter, a digit or a slash gets a period, while closing
    // punctuation and a blank are left as they are.
    QTest::newRow("letter") << "Floating point overflow"
                            << "Floating point overflow.";
    QTest::newRow("digit") << "value 1"
                           << "value 1.";
    QTest::newRow("slash") << "a/"
                           << "a/.";
    QTest::newRow("apostrophe") << "'abc' is not"
                                << "'abc' is not.";
    QTest::newRow("period") << "Done."
                            << "Done.";
    QTest::newRow("blank") << "end "
                           << "end ";
    QTest::newRow("quote") << "file \"x\""
                           << "file \"x\"";
    QTest::newRow("bang") << "stop!"
                          << "stop!";
    QTest::newRow("paren") << "(x)"
                           << "(x)";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("Czech letter") << "neexistuje"
                                  << "neexistuje.";
    // An empty message has no last character to look at and must stay empty, not turn into a lone
    // period.
    QTest::newRow("empty") << ""
                           << "";
  }
  void period_rule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Q(ErrorDialogText(message.toStdU16String())), shown);
  }

  // The real box: text as plain text (markup shown literally), title, icon, one OK, modal.
  void real_box_shows_plain_text() {
    BoxSeen seen;
    // Must be armed before ShowException, which blocks in the box's loop until this timer closes
    // it.
    CloseBoxSoon(seen);
    // The message carries a tag, which automatic format detection could take for rich text and so
    // hide from the user. It also lacks its period, so the text rule is seen at work in the real
    // box.
    Application->ShowException(EConvertError(u"'<b>1' is not a valid floating point value"));
    QVERIFY(seen.found);
    QCOMPARE(seen.text, QStringLiteral("'<b>1' is not a valid floating point value."));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.label_format, Qt::PlainText);
    QCOMPARE(seen.title, Q(Application->Title()));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons.size(), 1);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
  }

  // The box shows the message itself, its quotes' invisible characters marked and a long one
  // shortened in the middle, saying so; only a quote with a right-to-left letter is isolated,
  // and then the text is marked left to right.
  void box_text_isolates_and_shows_the_quote_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString tail = QStringLiteral("' is not a valid floating point value.");
    QTest::newRow("plain") << "'abc" + tail << "'abc" + tail;
    // The override is replaced by visible text, and with no right-to-left letter in the quote
    // neither isolates nor a leading mark are added.
    QTest::newRow("right-to-left override")
        << "'\u202Eabc" + tail << "'\u27E8U+202E\u27E9abc" + tail;
    QTest::newRow("Arabic operand") << "'\u0633\u0644\u0627\u0645" + tail
                                    << "\u200E'\u2068\u0633\u0644\u0627\u0645\u2069" + tail;
    QTest::newRow("Hebrew beside digits")
        << "'1\u05D0" + tail << "\u200E'\u20681\u05D0\u2069" + tail;
    // Both rules apply to one quote: the control is written out, and the Arabic letter behind it
    // still brings the isolates and the mark at the start.
    QTest::newRow("Arabic behind a bidi control")
        << "'\u202E\u0628" + tail << "\u200E'\u2068\u27E8U+202E\u27E9\u0628\u2069" + tail;
    QTest::newRow("zero-width space") << "'1\u200B" + tail << "'1\u27E8U+200B\u27E9" + tail;
    QTest::newRow("tab, line separator, byte-order mark, soft hyphen")
        << "'\t\u2028\uFEFF\u00AD" + tail
        << "'\u27E8U+0009\u27E9\u27E8U+2028\u27E9\u27E8U+FEFF\u27E9\u27E8U+00AD\u27E9" + tail;
    // U+E0041 takes two UTF-16 units, so it has to be judged as a whole code point. The next row
    // shows that a surrogate pair alone is no reason for marking.
    QTest::newRow("tag character beyond the plane")
        << "'a\U000E0041" + tail << "'a\u27E8U+E0041\u27E9" + tail;
    QTest::newRow("a visible astral letter stays") << "'\U0001D400" + tail << "'\U0001D400" + tail;
    // This step adds no period; that belongs to ErrorDialogText.
    QTest::newRow("without the period") << "'x' is not a valid floating point value"
                                        << "'x' is not a valid floating point value";
    // The first 80 and the last 80 characters stay: 2,000,000 - 160 = 1,999,840 left out.
    QTest::newRow("2 MB operand") << "'" + QString(2000000, '7') + tail
                                  << "'" + QString(80, '7') +
                                         " \u2026 1,999,840 characters left out \u2026 " +
                                         QString(80, '7') + tail;
    QTest::newRow("at the length shown whole") << "'" + QString(kLongestShownQuote, '7') + tail
                                               << "'" + QString(kLongestShownQuote, '7') + tail;
    // 79 letters and 100 astral ones, 279 units: the cut moves off each pair's middle, and
    // the count is of characters, not units.
    const QString astral = QStringLiteral("\U0001D400");
    // Eighty units from the start would end inside the first pair, so the head is the 79 letters.
    // Eighty from the end are 40 whole pairs. Of 179 characters, 179 - 79 - 40 = 60 are left out.
    QTest::newRow("a cut never splits a surrogate pair")
        << "'" + QString(79, 'a') + astral.repeated(100) + tail
        << "'" + QString(79, 'a') + " \u2026 60 characters left out \u2026 " + astral.repeated(40) +
               tail;
    QTest::newRow("file path and the system's text")
        << QStringLiteral("Cannot open file \"/tmp/a\". No such file or directory.")
        << QStringLiteral("Cannot open file \"/tmp/a\". No such file or directory.");
    // The isolates go just inside the double quotes, so the sentence after them keeps its order;
    // the left-to-right mark goes before the whole text, not before the quote.
    QTest::newRow("right-to-left path, the system's text left alone")
        << QStringLiteral("Cannot open file \"/tmp/\u05D0\". No such file or directory.")
        << QStringLiteral(
               "\u200ECannot open file \"\u2068/tmp/\u05D0\u2069\". No such file or directory.");
    QTest::newRow("no quote") << "Floating point division by zero."
                              << "Floating point division by zero.";
  }
  void box_text_isolates_and_shows_the_quote() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Q(ErrorBoxText(text.toStdU16String())), shown);
  }

  void catch_point_reports_with_sender() {
    ErrorRecorder recorder;
    QObject sender;
    bool after = false;
    CatchPoint(&sender, [&] {
      throw EZeroDivide();
      after = true;
    });
    // The throw left the lambda before the assignment, and CatchPoint returned normally, or this
    // line would not be reached.
    QVERIFY(!after);
    QCOMPARE(recorder.Texts(), QStringList{"Floating point division by zero."});
    QCOMPARE(recorder.shown.at(0).title, Q(Application->Title()));

    // Errors that are not ours still reach the box, with their own text.
    CatchPoint(&sender, [] { throw std::runtime_error("plain failure"); });
    QCOMPARE(recorder.Texts().value(1), QStringLiteral("plain failure."));
  }

  void on_exception_replaces_the_box() {
    ErrorRecorder recorder;
    QObject sender;
    QObject* got_sender = nullptr;
    QString got_message;
    Application->OnException = [&](QObject* s, const Exception& e) {
      got_sender = s;
      got_message = Q(e.Message);
    };
    CatchPoint(&sender, [] { throw EOverflow(); });
    // Taken down before the comparisons: a failed QCOMPARE returns at once and would leave a
    // handler with references to dead locals.
    Application->OnException = nullptr;
    QCOMPARE(got_sender, &sender);
    // The handler gets the raw message; the period is added for the box alone.
    QCOMPARE(got_message, QStringLiteral("Floating point overflow"));
    QVERIFY(recorder.shown.empty());
  }

  // Whatever escapes a dispatch is caught by the application, and the loop goes on.
  void last_catch_in_notify() {
    ErrorRecorder recorder;
    ThrowsOnEvent target;
    QEvent event(QEvent::User);
    // sendEvent delivers at once, on this stack, so an exception not caught in the application's
    // notify would come straight out of this call.
    QCoreApplication::sendEvent(&target, &event);
    QCOMPARE(recorder.Texts(), QStringList{"Floating point division by zero."});
  }

  // An error in a tick is reported with the timer as sender, and the timer goes on ticking.
  void timer_keeps_ticking_after_an_error() {
    ErrorRecorder recorder;
    TTimer timer(nullptr);
    QList<QObject*> senders;
    Application->OnException = [&](QObject* sender, const Exception&) { senders << sender; };
    timer.OnTimer = [](QObject*) { throw EOverflow(); };
    timer.SetInterval(5);
    // Runs the event loop while waiting. Two reports are needed, since one would not show that the
    // timer survived the first error.
    QTRY_VERIFY(senders.size() >= 2);
    Application->OnException = nullptr;
    QCOMPARE(senders.first(), &timer);
  }

  void pending_mouse_grab_ends() {
    ErrorRecorder recorder;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grabMouse();
    QCOMPARE(QWidget::mouseGrabber(), &window);
    CatchPoint(&window, [] { throw EInvalidOp(); });
    // A grab still held would keep sending the mouse to the window instead of the error box, so
    // CatchPoint has to end it.
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
  }

  // A locale change refills the format settings from the environment as it is then.
  void locale_change_refreshes_format_settings() {
    if (!testing::HasLocale("de_DE.UTF-8")) QSKIP("de_DE.UTF-8 not installed");
    const TFormatSettings saved = FormatSettings;
    ScopedEnv lc_all("LC_ALL", "de_DE.UTF-8");
    // Set to a period by hand, so a comma found later can have come from nothing but the refresh.
    FormatSettings.DecimalSeparator = u'.';
    Application->UpdateFormatSettings = false;
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(Application, &change);
    // With UpdateFormatSettings off the event changes nothing, even though the environment already
    // asks for German.
    QCOMPARE(FormatSettings.DecimalSeparator, u'.');
    Application->UpdateFormatSettings = true;
    // A posted event belongs to Qt's queue, which deletes it, so it must be on the heap, unlike
    // the one sent above. It is delivered by processEvents, before the separator is compared.
    QCoreApplication::postEvent(Application, new QEvent(QEvent::LocaleChange));
    QCoreApplication::processEvents();
    QCOMPARE(FormatSettings.DecimalSeparator, u',');
    FormatSettings = saved;
  }
};

TESMIRA_TEST_MAIN(DialogTest)
#include "dialog_test.moc"
