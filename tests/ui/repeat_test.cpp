// "Repeat…" (Shift+F4 and the context menus): the dialog that asks how many times, the run of
// the current row on its own result shown as a table, and the fields and the record afterwards.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "added_words.h"
#include "application.h"
#include "carry_text.h"
#include "catalog.h"
#include "form1.h"
#include "format_settings.h"
#include "repeat_dialog.h"
#include "window_test_support.h"

using namespace tesmira;
using tesmira::testing::ButtonOfRow;
using tesmira::testing::MessagesLocale;
using tesmira::testing::PressRow;
using tesmira::testing::Q;
using tesmira::testing::WithContextMenu;

namespace {

QAction* Entry(QMenu& menu, const QString& caption) {
  for (QAction* action : menu.actions())
    if (action->text() == caption) return action;
  return nullptr;
}

const QString kRepeat = QStringLiteral("Repeat…");

// What a user does in the open dialog: the count typed over what it offers, then a key.
struct Answer {
  QString count;  // none: the offered count is kept
  Qt::Key key = Qt::Key_Return;
};

}  // namespace

class RepeatTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing::StartedWindow> window_;
  // What the dialog looked like when it opened, and whether it was still open after the answers.
  QString offered_;
  QString title_;
  QStringList captions_;
  bool dialog_seen_ = false;
  bool stayed_open_ = false;
  QString message_;  // what the dialog said after the answer that left it open
  QString kept_;     // and what its field held then
  std::vector<Answer> answers_;
  QTimer* poll_ = nullptr;

  void Start() {
    window_ = std::make_unique<testing::StartedWindow>();
    window_->Start();
  }
  testing::ErrorRecorder& Errors() { return window_->errors; }

  // Answers the repeat's dialog once it opens: each answer in turn, then Esc should it still be
  // open, so that no test waits on it. A later call replaces an earlier one not yet used.
  void AnswerDialog(std::vector<Answer> answers) {
    dialog_seen_ = stayed_open_ = false;
    offered_.clear();
    message_.clear();
    kept_.clear();
    answers_ = std::move(answers);
    if (poll_ == nullptr) {
      poll_ = new QTimer(this);
      poll_->setInterval(10);
      connect(poll_, &QTimer::timeout, this, [this] { AnswerOpenDialog(); });
    }
    poll_->start();
  }
  void AnswerOpenDialog() {
    auto* dialog = qobject_cast<RepeatDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll_->stop();
    dialog_seen_ = true;
    offered_ = dialog->CountField->text();
    title_ = dialog->windowTitle();
    captions_ = {dialog->OkButton->text(), dialog->CancelButton->text(),
                 dialog->OkButton->accessibleName(), dialog->CountField->accessibleName()};
    for (const Answer& answer : answers_) {
      if (!dialog->isVisible()) break;
      if (!answer.count.isNull()) {
        QTest::keyClick(dialog->CountField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog->CountField, Qt::Key_Delete);
        QTest::keyClicks(dialog->CountField, answer.count);
      }
      QTest::keyClick(dialog->CountField, answer.key);
      if (dialog->isVisible()) {
        message_ = dialog->Message->isVisible() ? dialog->Message->text() : QString();
        kept_ = dialog->CountField->text();
      }
    }
    stayed_open_ = dialog->isVisible();
    if (stayed_open_) dialog->reject();
  }
  void cleanupAnswers() {
    if (poll_ != nullptr) poll_->stop();
  }

  // Opens the dialog through the context menu of the control, as a user does.
  void RepeatByMenu(QWidget* control, const QString& caption, std::vector<Answer> answers) {
    AnswerDialog(std::move(answers));
    WithContextMenu(control, [&](QMenu& menu) {
      QAction* found = Entry(menu, caption);
      QVERIFY2(found != nullptr, qPrintable(caption));
      QVERIFY(found->isEnabled());
      QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(found).center());
    });
  }
  void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    if (!Form1->isActiveWindow()) {
      Form1->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : Form1, key, modifiers);
  }

 private slots:
  void initTestCase() { BindCatalog(TESMIRA_LOCALE_DIR); }
  void cleanup() {
    cleanupAnswers();
    window_.reset();
    FormatSettings.DecimalSeparator = u'.';
  }

  void takes_whole_counts_only_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");  // 0: refused
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("the most") << "100000" << 100000;
    QTest::newRow("spaces around") << " 25 " << 25;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("one too many") << "100001" << 0;
    QTest::newRow("digits beyond any int") << "99999999999999999999" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("a fraction") << "1.5" << 0;
    QTest::newRow("an exponent") << "1E3" << 0;
    QTest::newRow("a space inside") << "10 000" << 0;
    QTest::newRow("letters") << "ten" << 0;
  }
  void takes_whole_counts_only() {
    QFETCH(QString, text);
    QFETCH(int, count);
    const std::optional<int> taken = RepeatCountOf(text.toStdU16String());
    QCOMPARE(taken.value_or(0), count);
  }

  // 0 + 0.1 ten times, in either language and the fields' separator: the panel's table holds
  // the last stored sum, one ulp below 1; x holds the last step's x, the result field its sum.
  void repeats_the_row_on_its_result_data() {
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("English, Edit3's menu") << "C"
                                           << "."
                                           << "Edit3" << kRepeat << "Repeat the computation"
                                           << "Cancel";
    QTest::newRow("Czech, Memo1's menu")
        << "cs_CZ.UTF-8"
        << ","
        << "Memo1" << QStringLiteral("Opakovat…") << QStringLiteral("Opakovat výpočet") << "Storno";
  }
  void repeats_the_row_on_its_result() {
    QFETCH(QString, messages);
    QFETCH(QString, separator);
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, cancel);
    const MessagesLocale language(messages.toLatin1().constData());
    if (!language.ok()) QSKIP("the locale is not installed");
    Start();
    FormatSettings.DecimalSeparator = separator.at(0).unicode();
    const QString tenth = QStringLiteral("0") + separator + QStringLiteral("1");
    PressRow(1, QStringLiteral("0"), tenth);
    RepeatByMenu(Form1->findChild<QWidget*>(control), caption, {{QStringLiteral("10")}});
    QVERIFY(dialog_seen_);
    QVERIFY(!stayed_open_);
    QCOMPARE(title_, title);
    QCOMPARE(captions_.value(1), cancel);
    QCOMPARE(captions_.value(2), captions_.value(0));
    QVERIFY(!captions_.value(3).isEmpty());

    QCOMPARE(Form1->Edit3->text(), QStringLiteral("1"));
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("0") + separator + "8999999999999999");
    QCOMPARE(Form1->Edit2->text(), tenth);
    const QString table = Form1->Memo1->toPlainText();
    QVERIFY(table.contains(QStringLiteral("3FEFFFFFFFFFFFFF")));
    QVERIFY(Errors().shown.empty());
    // The result field tells its stored double, as after a press.
    QVERIFY(Form1->Edit3->toolTip().contains(QStringLiteral("3FEFFFFFFFFFFFFF")));
  }

  // The entry follows "Result to x", off before any press; Shift+F4 opens the dialog with the
  // count last taken (10 at first), and after the run the steps, the anatomy and the carry are
  // the last step's, as a press on the fields left by the run gives them.
  void the_last_step_is_the_record() {
    Start();
    WithContextMenu(Form1->Edit3, [](QMenu& menu) {
      const QList<QAction*> actions = menu.actions();
      QCOMPARE(actions.last()->text(), kRepeat);
      QCOMPARE(actions[actions.size() - 2]->text(), QStringLiteral("Result to x"));
      QVERIFY(!actions.last()->isEnabled());
    });
    AnswerDialog({});
    PressKey(Qt::Key_F4, Qt::ShiftModifier);
    QTest::qWait(50);
    QVERIFY(!dialog_seen_);

    PressRow(1, QStringLiteral("0"), QStringLiteral("0.1"));
    AnswerDialog({{QString()}});
    PressKey(Qt::Key_F4, Qt::ShiftModifier);
    QVERIFY(dialog_seen_);
    QCOMPARE(offered_, QStringLiteral("10"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("1"));

    PressKey(Qt::Key_F2);
    const QString steps = Form1->Memo1->toPlainText();
    PressKey(Qt::Key_F3);
    const QString anatomy = Form1->Memo1->toPlainText();
    QVERIFY(anatomy != steps);
    PressKey(Qt::Key_F4);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("0.9999999999999999"));
    // A press on x as the run left it: the same steps and anatomy.
    Form1->Edit1->setText(QStringLiteral("0.8999999999999999"));
    QTest::mouseClick(ButtonOfRow(1), Qt::LeftButton);
    PressKey(Qt::Key_F2);
    QCOMPARE(Form1->Memo1->toPlainText(), steps);
    PressKey(Qt::Key_F3);
    QCOMPARE(Form1->Memo1->toPlainText(), anatomy);

    // The count taken is offered next time.
    AnswerDialog({{QStringLiteral("3")}});
    PressKey(Qt::Key_F4, Qt::ShiftModifier);
    QVERIFY(dialog_seen_);
    AnswerDialog({{QString(), Qt::Key_Escape}});
    PressKey(Qt::Key_F4, Qt::ShiftModifier);
    QVERIFY(dialog_seen_);
    QCOMPARE(offered_, QStringLiteral("3"));
    QVERIFY(Errors().shown.empty());
  }

  // A count refused keeps the dialog open with what was typed and says why; Esc then leaves
  // the fields and the panel as they were.
  void a_bad_count_or_esc_changes_nothing() {
    Start();
    PressRow(1, QStringLiteral("0"), QStringLiteral("0.1"));
    const QString panel = Form1->Memo1->toPlainText();
    for (const QString& bad : {QStringLiteral("0"), QStringLiteral("100001"), QStringLiteral("2.5"),
                               QStringLiteral("")}) {
      AnswerDialog({{bad}});
      PressKey(Qt::Key_F4, Qt::ShiftModifier);
      QVERIFY(dialog_seen_);
      QVERIFY2(stayed_open_, qPrintable(bad));
      QCOMPARE(message_, QString::fromStdString(RepeatBadCount()));
      QCOMPARE(kept_, bad);
    }
    // Esc, after a count it would take.
    AnswerDialog({{QStringLiteral("5"), Qt::Key_Escape}});
    PressKey(Qt::Key_F4, Qt::ShiftModifier);
    QVERIFY(dialog_seen_);
    QVERIFY(!stayed_open_);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("0"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("0.1"));
    QCOMPARE(Form1->Memo1->toPlainText(), panel);
    QVERIFY(Errors().shown.empty());
  }

  // The draw is refused in the window's message box, with no dialog.
  void the_draw_is_refused() {
    Start();
    PressRow(17, QStringLiteral("5"), QStringLiteral("7"));
    const QString x = Form1->Edit1->text();
    AnswerDialog({{QString(), Qt::Key_Escape}});
    WithContextMenu(Form1->Memo1, [](QMenu& menu) {
      QAction* found = Entry(menu, kRepeat);
      QVERIFY(found != nullptr && found->isEnabled());
      QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(found).center());
    });
    QTest::qWait(50);
    QVERIFY(!dialog_seen_);
    QCOMPARE(Errors().Texts(), QStringList{QString::fromStdString(RepeatRefused())});
    QCOMPARE(Form1->Edit1->text(), x);
  }

  // x × 2 from 1 overflows at step 1,024: the table up to it stays in the panel, x holds that
  // step's x (2^1023, carried), and the error is a press's on it, word for word.
  void a_failing_step_ends_the_run_as_a_press() {
    Start();
    PressRow(3, QStringLiteral("1"), QStringLiteral("2"));
    RepeatByMenu(Form1->Edit3, kRepeat, {{QStringLiteral("2000")}});
    QVERIFY(!stayed_open_);
    QCOMPARE(Errors().shown.size(), std::size_t{1});
    const QString message = Errors().shown[0].text;
    const QString carried = Q(CarryText(std::ldexp(1.0, 1023), FormatSettings));
    QCOMPARE(Form1->Edit1->text(), carried);
    const QString table = Form1->Memo1->toPlainText();
    QVERIFY(table.contains(QStringLiteral("1024")) || table.contains(QStringLiteral("1,024")));
    QVERIFY(!table.contains(QStringLiteral("1025")) && !table.contains(QStringLiteral("1,025")));
    QVERIFY(!Form1->CarryAction->isEnabled());

    QTest::mouseClick(ButtonOfRow(3), Qt::LeftButton);
    QCOMPARE(Errors().shown.size(), std::size_t{2});
    QCOMPARE(Errors().shown[1].text, message);
    QCOMPARE(Errors().shown[1].title, Errors().shown[0].title);
  }
};

TESMIRA_TEST_MAIN(RepeatTest)
#include "repeat_test.moc"
