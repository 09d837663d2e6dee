// The steps of the last computation in the explanation panel (F2 and the context menus), and
// the exact value behind the field last written.
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <string>

#include "application.h"
#include "catalog.h"
#include "exact.h"
#include "form1.h"
#include "format_settings.h"
#include "generator.h"
#include "operations.h"
#include "window_test_support.h"

using namespace tesmira;
using tesmira::testing::ButtonOfRow;
using tesmira::testing::FixtureText;
using tesmira::testing::Q;

namespace {

constexpr char16_t kPlaceholder[] = u"Zde se zobrazí příslušný fragment programu";

struct Driven {
  QStringList lines;  // standard output, one entry a line
  int status = -1;
};

// tesmira-calc with the arguments, under the C locale or the one given.
Driven Driver(const QStringList& arguments, const QString& locale = QStringLiteral("C")) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LANG", "LANGUAGE", "LC_MESSAGES", "LC_NUMERIC"}) env.remove(name);
  env.insert(QStringLiteral("LC_ALL"), locale);
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(TESMIRA_CALC_PATH), arguments);
  Driven driven;
  if (!process.waitForFinished(30000)) return driven;
  QString out = QString::fromUtf8(process.readAllStandardOutput());
  if (out.endsWith(u'\n')) out.chop(1);
  driven.lines = out.split(u'\n');
  driven.status = process.exitCode();
  return driven;
}

QStringList PanelLines() {
  return Q(Form1->Memo1->Text()).split(QStringLiteral("\r\n"));
}

// How many lines the summary takes before the steps, in either language.
qsizetype SummaryLength(const QStringList& lines) {
  qsizetype n = 0;
  while (n < lines.size() && (lines[n].startsWith(QStringLiteral("summary: ")) ||
                              lines[n].startsWith(QStringLiteral("shrnutí: "))))
    ++n;
  return n;
}

void PressF2() {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
}

// Opens the context menu of `control` as the menu key does, and hands the open menu to `use`.
void WithContextMenu(QWidget* control, const std::function<void(QMenu&)>& use) {
  bool seen = false;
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

}  // namespace

class StepsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing::StartedWindow> window_;

  void Start() {
    window_ = std::make_unique<testing::StartedWindow>();
    window_->Start();
  }
  testing::ErrorRecorder& Errors() { return window_->errors; }

  void Run(int row, const QString& x, const QString& y) {
    Form1->Edit1->setText(x);
    Form1->Edit2->setText(y);
    QTest::mouseClick(ButtonOfRow(row), Qt::LeftButton);
  }

 private slots:
  // The catalogs of the build tree, as the programs find them beside their folders.
  void initTestCase() {
    BindCatalog(TESMIRA_LOCALE_DIR);
    QCOMPARE(QString::fromLatin1(std::setlocale(LC_MESSAGES, nullptr)), QStringLiteral("C"));
  }
  void cleanup() { window_.reset(); }

  void sum_steps_are_the_drivers_line_for_line() {
    Start();
    Run(1, QStringLiteral("0.1"), QStringLiteral("0.2"));
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucet.txt"));
    PressF2();
    const Driven driven = Driver({"--trace", "+", "0.1", "0.2"});
    QCOMPARE(driven.status, 0);
    QCOMPARE(PanelLines(), driven.lines);
    QCOMPARE(PanelLines().last(),
             QStringLiteral("outcome: result field \"0.3\", explanation file soucet.txt"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("0.3"));
    QVERIFY(Errors().shown.empty());
  }

  // Every row, results and errors, with either separator; row 17 from a given seed.
  void every_row_is_the_drivers_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("separator");
    struct Pair {
      const char *name, *x, *y, *separator;
    };
    const Pair pairs[] = {
        {"small", "0.1", "0.2", "."},          {"negative and zero", "-2.5", "0", "."},
        {"large", "1e300", "1e10", "."},       {"not a number", "abc", "1", "."},
        {"y not a number", "3", "4x", "."},    {"comma", "2,75", "-0,5", ","},
        {"huge angle", "1e22", "1e-400", "."},
    };
    for (const Pair& p : pairs)
      for (int row = 1; row <= kOperationCount; ++row)
        QTest::addRow("%s, row %d", p.name, row)
            << row << QString(p.x) << QString(p.y) << QString(p.separator);
  }
  void every_row_is_the_drivers() {
    QFETCH(int, row);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, separator);
    Start();
    FormatSettings.DecimalSeparator = separator.at(0).unicode();
    constexpr std::uint32_t kSeed = 987654321;
    GeneratorSeed = kSeed;
    Run(row, x, y);
    PressF2();
    const Driven driven = Driver({"--separator", separator, "--seed", QString::number(kSeed),
                                  "--trace", QString::number(row), x, y});
    QCOMPARE(PanelLines(), driven.lines);
    // An error is the last step, and the dialog told it.
    QCOMPARE(driven.status != 0, !Errors().shown.empty());
    if (driven.status != 0) QVERIFY(PanelLines().last().contains(QStringLiteral("error at")));
  }

  // The draw is shown as it was made; showing it draws nothing, so the next draw is the one
  // that would have come anyway.
  void draw_is_shown_without_drawing_again() {
    Start();
    GeneratorSeed = 42;
    Run(17, QString(), QString());
    const std::uint32_t after_draw = GeneratorSeed;
    const QString drawn = Form1->Edit1->text();
    PressF2();
    QVERIFY2(
        PanelLines().value(0).startsWith(
            QStringLiteral("summary: The draw takes GeneratorSeed from 42 to %1 ").arg(after_draw)),
        qPrintable(PanelLines().value(0)));
    const QString draw_line = PanelLines().value(SummaryLength(PanelLines()));
    QVERIFY2(draw_line.startsWith(QStringLiteral("draw: GeneratorSeed 42 -> %1 ").arg(after_draw)),
             qPrintable(draw_line));
    QVERIFY2(draw_line.contains(QString::fromStdString(ExactDecimal(OperandX))),
             qPrintable(draw_line));
    QCOMPARE(
        PanelLines().last(),
        QStringLiteral("outcome: operand x field \"%1\", explanation file f_trunc.txt").arg(drawn));
    PressF2();
    QCOMPARE(GeneratorSeed, after_draw);
    QCOMPARE(Form1->Edit1->text(), drawn);
    Run(17, QString(), QString());
    const Driven next = Driver({"--seed", QString::number(after_draw), "17"});
    QCOMPARE(Form1->Edit1->text(), next.lines.value(0));
  }

  // F2 again puts the row's explanation back through the panel load, also after an error, and
  // the next button shows its own explanation whatever the panel held.
  void f2_toggles_back_to_the_explanation() {
    Start();
    const QStringList before = PanelLines();
    PressF2();  // no button has run yet
    QCOMPARE(Q(Form1->Memo1->Text()), QString::fromUtf16(kPlaceholder));
    QVERIFY(!Form1->StepsAction->isEnabled());

    Run(4, QStringLiteral("1"), QStringLiteral("0"));
    QCOMPARE(Errors().Texts(), QStringList{QStringLiteral("Floating point division by zero.")});
    QVERIFY(Form1->StepsAction->isEnabled());
    PressF2();
    QCOMPARE(PanelLines().last(),
             QStringLiteral("compute: error at the step fdiv (compute): EZeroDivide: Floating "
                            "point division by zero"));
    PressF2();
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("podil.txt"));

    Run(1, QStringLiteral("1"), QStringLiteral("2"));
    PressF2();
    PressF2();
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucet.txt"));
    PressF2();
    Run(2, QStringLiteral("5"), QStringLiteral("3"));
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("rozdil.txt"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));
    QCOMPARE(Errors().shown.size(), std::size_t(1));
  }

  // The way back is a panel load like a button's: a missing file is an error, the steps stay,
  // and F2 tries again.
  void missing_explanation_on_the_way_back() {
    Start();
    Run(1, QStringLiteral("1"), QStringLiteral("2"));
    PressF2();
    const QString steps = Q(Form1->Memo1->Text());
    QVERIFY(QFile::rename(QStringLiteral("soucet.txt"), QStringLiteral("soucet.bak")));
    PressF2();
    QCOMPARE(Errors().shown.size(), std::size_t(1));
    QVERIFY(Errors().shown[0].text.contains(QStringLiteral("soucet.txt")));
    QCOMPARE(Q(Form1->Memo1->Text()), steps);
    QVERIFY(QFile::rename(QStringLiteral("soucet.bak"), QStringLiteral("soucet.txt")));
    PressF2();
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucet.txt"));
  }

  // Qt's own entries stay; ours comes last, disabled until a button has run.
  void context_menu_entry_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("Edit3") << "Edit3";
    QTest::newRow("Memo1") << "Memo1";
  }
  void context_menu_entry() {
    QFETCH(QString, control);
    Start();
    auto* widget = Form1->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    const auto entry = [](QMenu& menu) -> QAction* {
      const QList<QAction*> actions = menu.actions();
      return actions.isEmpty() ? nullptr : actions.last();
    };
    WithContextMenu(widget, [&](QMenu& menu) {
      QAction* ours = entry(menu);
      QVERIFY(ours != nullptr);
      QCOMPARE(ours->text(), QStringLiteral("Postup výpočtu"));
      QVERIFY(!ours->isEnabled());
      QVERIFY(menu.actions().size() > 3);  // Copy, Select All, ... stay
    });
    Run(3, QStringLiteral("2"), QStringLiteral("4"));
    for (int pass = 0; pass < 2; ++pass) {
      WithContextMenu(widget, [&](QMenu& menu) {
        QAction* ours = entry(menu);
        QVERIFY(ours != nullptr && ours->isEnabled());
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(ours).center());
      });
      if (pass == 0)
        QVERIFY(PanelLines().last().startsWith(QStringLiteral("outcome: result field \"8\"")));
      else
        QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucin.txt"));
    }
    QVERIFY(Errors().shown.empty());
  }

  // Under a Czech locale the window's steps are Czech, with numbers, bits and mnemonics as they
  // are and the error's own message in English; the driver says the same.
  void czech_steps_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    // Line -5 is the summary's first, five lines before the steps.
    QTest::newRow("summary") << 1 << "0,1"
                             << "0,2" << -5
                             << "shrnutí: Text \"0,1\" operandu x nelze uložit přesně: uložené "
                                "číslo double leží 0,4 ulp nad ním: "
                                "0,1000000000000000055511151231257827021181583404541015625.";
    QTest::newRow("reading x") << 1 << "0,1"
                               << "0,2" << 1
                               << "x: rozbor textu: bez znaménka; číslice celé části \"0\"; "
                                  "oddělovač \",\", desetinné číslice \"1\"; bez exponentu; "
                                  "přečteno až do konce";
    QTest::newRow("store into OperandX")
        << 1 << "0,1"
        << "0,2" << 7
        << "x: uložení do OperandX: 0,1000000000000000055511151231257827021181583404541015625 "
           "[3FB999999999999A], zaokrouhleno nahoru o přibližně 5,54976E-18 (0,39990234375 ulp); "
           "vzdálenost od přesné hodnoty textu: +0,4 ulp";
    QTest::newRow("fadd") << 1 << "0,1"
                          << "0,2" << 19
                          << "výpočet: r1 = fadd x + y = "
                             "0,3000000000000000166533453693773481063544750213623046875 "
                             "[3FFD9999999999999C00]";
    QTest::newRow("fifteen digits")
        << 1 << "0,1"
        << "0,2" << 27
        << "zápis: 15 číslic: d1 ... d15 = 300000000000000; d16 = 0 < 5: d1 ... d15 zůstávají "
           "(na d17 a d18 se nehledí); bez nul na konci: 3";
    QTest::newRow("outcome") << 1 << "0,1"
                             << "0,2" << 29
                             << "výsledek: text \"0,3\" v poli „Výsledek“, soubor s vysvětlením "
                                "soucet.txt";
    QTest::newRow("error") << 4 << "1"
                           << "0" << 18
                           << "výpočet: chyba v kroku fdiv (výpočet): EZeroDivide: Floating "
                              "point division by zero";
    QTest::newRow("plural of digits") << 1 << "12"
                                      << "12345" << 2
                                      << "x: číslice: M = 12 [4002C000000000000000], přesně (2 "
                                         "platné číslice)";
  }
  void czech_steps() {
    QFETCH(int, row);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(int, line);
    QFETCH(QString, expected);
    const MessagesLocale czech("cs_CZ.UTF-8");
    if (!czech.ok()) QSKIP("cs_CZ.UTF-8 is not installed");
    Start();
    FormatSettings.DecimalSeparator = u',';
    Run(row, x, y);
    PressF2();
    QCOMPARE(PanelLines().value(SummaryLength(PanelLines()) + line), expected);
    const Driven driven =
        Driver({"--trace", QString::number(row), x, y}, QStringLiteral("cs_CZ.UTF-8"));
    QCOMPARE(driven.lines, PanelLines());
  }

  void exact_value_behind_the_field_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.1 + 0.2")
        << 1 << "0.1"
        << "0.2"
        << "."
        << "ResultValue = 0.3000000000000000444089209850062616169452667236328125 "
           "(3FD3333333333334)";
    QTest::newRow("comma") << 1 << "0,1"
                           << "0,2"
                           << ","
                           << "ResultValue = 0,3000000000000000444089209850062616169452667236328125"
                              " (3FD3333333333334)";
    // Only the decimal point takes the separator; the cut-off digits keep their "...".
    QTest::newRow("long value, comma")
        << 4 << "1"
        << "3e10"
        << ","
        << "ResultValue = 3,333333333333333454773991051659138597218...E-11 (3DC2533FE68FD3D2)";
  }
  void exact_value_behind_the_field() {
    QFETCH(int, row);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    Start();
    FormatSettings.DecimalSeparator = separator.at(0).unicode();
    Run(row, x, y);
    QVERIFY(Errors().shown.empty());
    QCOMPARE(Form1->Edit3->toolTip(), expected);
    QCOMPARE(Form1->Edit3->accessibleDescription(), expected);
    QCOMPARE(Form1->Edit1->toolTip(), QString());
  }

  // It goes with an edit of its field or an outcome written elsewhere; an error keeps it.
  void exact_value_goes_with_its_text() {
    Start();
    Run(1, QStringLiteral("0.5"), QStringLiteral("0.25"));
    const QString sum = QStringLiteral("ResultValue = 0.75 (3FE8000000000000)");
    QCOMPARE(Form1->Edit3->toolTip(), sum);
    Run(4, QStringLiteral("1"), QStringLiteral("0"));  // an error writes no outcome
    QCOMPARE(Form1->Edit3->toolTip(), sum);

    GeneratorSeed = 0;
    Run(17, QString(), QString());
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("2.3283064365387E-10"));
    const QString draw =
        QStringLiteral("OperandX = 0.00000000023283064365386962890625 (3DF0000000000000)");
    QCOMPARE(Form1->Edit1->toolTip(), draw);
    QCOMPARE(Form1->Edit1->accessibleDescription(), draw);
    QCOMPARE(Form1->Edit3->toolTip(), QString());
    QCOMPARE(Form1->Edit3->accessibleDescription(), QString());

    Form1->Edit1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Form1->Edit1, Qt::Key_End);
    QTest::keyClick(Form1->Edit1, Qt::Key_5);
    QCOMPARE(Form1->Edit1->toolTip(), QString());
    QCOMPARE(Form1->Edit1->accessibleDescription(), QString());
  }
};

TESMIRA_TEST_MAIN(StepsTest)
#include "steps_test.moc"
