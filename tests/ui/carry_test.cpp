// The stored result carried into the operand x field (F4 and the context menus): the text that
// reads back as exactly the stored double, so that the next press goes on from it.
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <functional>
#include <string>

#include "application.h"
#include "catalog.h"
#include "form1.h"
#include "format_settings.h"
#include "generator.h"
#include "operations.h"
#include "window_test_support.h"

using namespace tesmira;
using tesmira::testing::ButtonOfRow;
using tesmira::testing::MessagesLocale;
using tesmira::testing::PressRow;
using tesmira::testing::WithContextMenu;

namespace {

// The first line tesmira-calc writes for the arguments, under the C locale.
QString DriverAnswer(const QStringList& arguments) {
  return testing::RunDriver(QStringLiteral(TESMIRA_CALC_PATH), arguments).lines.value(0);
}

QAction* Entry(QMenu& menu, const QString& caption) {
  for (QAction* action : menu.actions())
    if (action->text() == caption) return action;
  return nullptr;
}

const QString kEnglish = QStringLiteral("Result to x");

}  // namespace

class CarryTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing::StartedWindow> window_;

  void Start() {
    window_ = std::make_unique<testing::StartedWindow>();
    window_->Start();
  }
  testing::ErrorRecorder& Errors() { return window_->errors; }

  // F4 to whatever has the keyboard in the window. The offscreen platform gives the window no
  // activation back after a popup, as a desktop does, so it is asked for.
  void PressF4() {
    if (!Form1->isActiveWindow()) {
      Form1->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : Form1, Qt::Key_F4);
  }
  // Clicks the entry in the context menu of the control, as a user does.
  void ClickEntry(const QString& control, const QString& caption) {
    auto* widget = Form1->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    WithContextMenu(widget, [&](QMenu& menu) {
      QAction* found = Entry(menu, caption);
      QVERIFY2(found != nullptr, qPrintable(caption));
      QVERIFY(found->isEnabled());
      QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(found).center());
    });
  }

 private slots:
  void initTestCase() { BindCatalog(TESMIRA_LOCALE_DIR); }
  void cleanup() {
    window_.reset();
    FormatSettings.DecimalSeparator = u'.';
  }

  // What the entry writes into x, by either menu or by F4, in the fields' separator and in
  // either language; after row 17, the drawn x itself.
  void carries_the_stored_double_data() {
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("how");  // a control whose menu is used, or the key
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("carried");
    QTest::newRow("0.1 + 0.2, Edit3's menu") << "C"
                                             << "." << 1 << "0.1"
                                             << "0.2"
                                             << "Edit3" << kEnglish << "0.30000000000000004";
    QTest::newRow("1 / 3, Memo1's menu") << "C"
                                         << "." << 4 << "1"
                                         << "3"
                                         << "Memo1" << kEnglish << "0.3333333333333333";
    QTest::newRow("an exponent, F4") << "C"
                                     << "." << 3 << "1E300"
                                     << "10"
                                     << "F4" << kEnglish << "1E301";
    QTest::newRow("Czech comma, Edit3's menu")
        << "cs_CZ.UTF-8"
        << "," << 1 << "0,1"
        << "0,2"
        << "Edit3" << QStringLiteral("Výsledek do x") << "0,30000000000000004";
    QTest::newRow("Czech comma, F4") << "cs_CZ.UTF-8"
                                     << "," << 6 << "2"
                                     << "0"
                                     << "F4" << QString() << "1,4142135623730951";
    QTest::newRow("the draw, Memo1's menu") << "C"
                                            << "." << 17 << "5"
                                            << "7"
                                            << "Memo1" << kEnglish << "2.3283064365386963E-10";
  }
  void carries_the_stored_double() {
    QFETCH(QString, messages);
    QFETCH(QString, separator);
    QFETCH(int, row);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, how);
    QFETCH(QString, caption);
    QFETCH(QString, carried);
    const MessagesLocale language(messages.toLatin1().constData());
    if (!language.ok()) QSKIP("the locale is not installed");
    Start();
    FormatSettings.DecimalSeparator = separator.at(0).unicode();
    GeneratorSeed = 0;  // the draw of row 17 is then 2^-32
    PressRow(row, x, y);
    const QString result = Form1->Edit3->text();
    if (how == QStringLiteral("F4"))
      PressF4();
    else
      ClickEntry(how, caption);
    QCOMPARE(Form1->Edit1->text(), carried);
    // Nothing else changes.
    QCOMPARE(Form1->Edit2->text(), y);
    QCOMPARE(Form1->Edit3->text(), result);
    QVERIFY(Errors().shown.empty());
  }

  // The entry comes after the steps' and the anatomy's; off until a press has stored a result
  // and after a press that failed, when F4 leaves x as it is too.
  void only_a_stored_result_is_carried() {
    Start();
    WithContextMenu(Form1->Edit3, [](QMenu& menu) {
      const QList<QAction*> actions = menu.actions();
      QVERIFY(actions.size() > 6);
      // "Repeat…" follows it.
      QAction* carry = actions[actions.size() - 2];
      QCOMPARE(carry->text(), kEnglish);
      QVERIFY(actions[actions.size() - 3]->isSeparator());
      QCOMPARE(actions[actions.size() - 4]->text(), QStringLiteral("Number anatomy"));
      QVERIFY(!carry->isEnabled());
    });
    Form1->Edit1->setText(QStringLiteral("7"));
    PressF4();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("7"));

    PressRow(1, QStringLiteral("0.5"), QStringLiteral("0.25"));
    PressRow(4, QStringLiteral("1"), QStringLiteral("0"));  // fails: the result field keeps 0.75
    QCOMPARE(Errors().shown.size(), std::size_t{1});
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("0.75"));
    WithContextMenu(Form1->Memo1, [](QMenu& menu) {
      QAction* found = Entry(menu, kEnglish);
      QVERIFY(found != nullptr && !found->isEnabled());
    });
    PressF4();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("1"));

    PressRow(2, QStringLiteral("1"), QStringLiteral("0.25"));
    PressF4();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("0.75"));
  }

  // The carried text is the stored double: a press on it computes what the driver computes
  // from that text, where the 15 digits shown would give 0, and carrying again goes on.
  void a_press_goes_on_from_the_carried_double() {
    Start();
    PressRow(1, QStringLiteral("0.1"), QStringLiteral("0.2"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("0.3"));
    Form1->Edit1->setFocus(Qt::OtherFocusReason);
    PressF4();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("0.30000000000000004"));
    // The carry is an edit of the field: undo brings back the x it replaced.
    QTest::keyClick(Form1->Edit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("0.1"));
    PressF4();

    Form1->Edit2->setText(QStringLiteral("0.3"));
    QTest::mouseClick(ButtonOfRow(2), Qt::LeftButton);
    QCOMPARE(Form1->Edit3->text(), DriverAnswer({"-", "0.30000000000000004", "0.3"}));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("5.55111512312578E-17"));
    PressF4();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("5.551115123125783E-17"));
    QVERIFY(Errors().shown.empty());
  }

  // After a draw the tooltip of x tells the drawn double; the carried text replaces the text it
  // told of, so it goes, as with any edit of the field.
  void the_drawn_x_loses_its_tooltip_with_its_text() {
    Start();
    GeneratorSeed = 0;
    PressRow(17, QString(), QString());
    QVERIFY(!Form1->Edit1->toolTip().isEmpty());
    PressF4();
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("2.3283064365386963E-10"));
    QCOMPARE(Form1->Edit1->toolTip(), QString());
    QCOMPARE(Form1->Edit1->accessibleDescription(), QString());
  }
};

TESMIRA_TEST_MAIN(CarryTest)
#include "carry_test.moc"
