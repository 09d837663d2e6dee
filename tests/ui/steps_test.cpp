// The steps of the last computation in the explanation panel (F2 and the context menus), and
// the exact value behind the field last written.
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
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
using tesmira::testing::Driven;
using tesmira::testing::FixtureText;
using tesmira::testing::MessagesLocale;
using tesmira::testing::PressRow;
using tesmira::testing::Q;
using tesmira::testing::RunDriver;
using tesmira::testing::WithContextMenu;

namespace {

constexpr char16_t kPlaceholder[] = u"Zde se zobrazí příslušný fragment programu";

// tesmira-calc with the arguments, under the C locale or the one given.
Driven Driver(const QStringList& arguments, const QString& locale = QStringLiteral("C")) {
  return RunDriver(QStringLiteral(TESMIRA_CALC_PATH), arguments, locale);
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

 private slots:
  // The catalogs of the build tree, as the programs find them beside their folders.
  void initTestCase() {
    BindCatalog(TESMIRA_LOCALE_DIR);
    QCOMPARE(QString::fromLatin1(std::setlocale(LC_MESSAGES, nullptr)), QStringLiteral("C"));
  }
  void cleanup() { window_.reset(); }

  // The steps are longer than the panel: the wheel scrolls them, as the caret does, though the
  // panel shows no scroll bar.
  void wheel_scrolls_the_steps() {
    Start();
    PressRow(1, QStringLiteral("0.1"), QStringLiteral("0.2"));
    PressF2();
    QScrollBar* bar = Form1->Memo1->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    QWidget* area = Form1->Memo1->viewport();
    const QPointF at(area->width() / 2.0, area->height() / 2.0);
    QWheelEvent down(at, area->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &down);
    const int scrolled = bar->value();
    QVERIFY(scrolled > 0);
    QWheelEvent up(at, area->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &up);
    QVERIFY(bar->value() < scrolled);
  }

  void sum_steps_are_the_drivers_line_for_line() {
    Start();
    PressRow(1, QStringLiteral("0.1"), QStringLiteral("0.2"));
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
    PressRow(row, x, y);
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
    PressRow(17, QString(), QString());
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
    PressRow(17, QString(), QString());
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

    PressRow(4, QStringLiteral("1"), QStringLiteral("0"));
    QCOMPARE(Errors().Texts(), QStringList{QStringLiteral("Floating point division by zero.")});
    QVERIFY(Form1->StepsAction->isEnabled());
    PressF2();
    QCOMPARE(PanelLines().last(),
             QStringLiteral("compute: error at the step fdiv (compute): EZeroDivide: Floating "
                            "point division by zero"));
    PressF2();
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("podil.txt"));

    PressRow(1, QStringLiteral("1"), QStringLiteral("2"));
    PressF2();
    PressF2();
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucet.txt"));
    PressF2();
    PressRow(2, QStringLiteral("5"), QStringLiteral("3"));
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("rozdil.txt"));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));
    QCOMPARE(Errors().shown.size(), std::size_t(1));
  }

  // The way back is a panel load like a button's: a missing file is an error, the steps stay,
  // and F2 tries again.
  void missing_explanation_on_the_way_back() {
    Start();
    PressRow(1, QStringLiteral("1"), QStringLiteral("2"));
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

  // Qt's own entries stay; ours come last, the steps' and then the anatomy's, in the language
  // of the messages, disabled until a button has run, and each shows its text and gives the
  // explanation back.
  void context_menu_entry_data() {
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("ours");  // 0: the steps' entry, 1: the anatomy's
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("first_line");
    const QStringList english{"Calculation steps", "Number anatomy"};
    const QStringList czech{"Postup výpočtu", "Rozbor čísla"};
    const QString steps =
        "summary: The text \"2\" of operand x is stored exactly: the double is 2.";
    const QString anatomy =
        "Operand x, stored from the text \"2\": double 4000000000000000 (normal)";
    QTest::newRow("Edit3, steps") << "C"
                                  << "Edit3" << 0 << english << steps;
    QTest::newRow("Memo1, steps") << "C"
                                  << "Memo1" << 0 << english << steps;
    QTest::newRow("Edit3, anatomy") << "C"
                                    << "Edit3" << 1 << english << anatomy;
    QTest::newRow("Memo1, anatomy") << "C"
                                    << "Memo1" << 1 << english << anatomy;
    QTest::newRow("Czech, Edit3, steps")
        << "cs_CZ.UTF-8"
        << "Edit3" << 0 << czech
        << "shrnutí: Text „2“ operandu x se uloží přesně: číslo double je 2.";
    QTest::newRow("Czech, Memo1, anatomy")
        << "cs_CZ.UTF-8"
        << "Memo1" << 1 << czech
        << "Operand x, uložený z textu „2“: číslo double 4000000000000000 (normální číslo)";
  }
  void context_menu_entry() {
    QFETCH(QString, messages);
    QFETCH(QString, control);
    QFETCH(int, ours);
    QFETCH(QStringList, captions);
    QFETCH(QString, first_line);
    const MessagesLocale language(messages.toLatin1().constData());
    if (!language.ok()) QSKIP("the locale is not installed");
    const QString caption = captions.value(ours);
    Start();
    auto* widget = Form1->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    const auto entry = [&caption](QMenu& menu) -> QAction* {
      for (QAction* action : menu.actions())
        if (action->text() == caption) return action;
      return nullptr;
    };
    WithContextMenu(widget, [&](QMenu& menu) {
      const QList<QAction*> actions = menu.actions();
      QVERIFY(actions.size() > 5);  // Copy, Select All, ... stay
      // The entries that write into x follow them, after a separator.
      QCOMPARE(actions[actions.size() - 5]->text(), captions.value(0));
      QCOMPARE(actions[actions.size() - 4]->text(), captions.value(1));
      QAction* found = entry(menu);
      QVERIFY(found != nullptr);
      QVERIFY(!found->isEnabled());
    });
    PressRow(3, QStringLiteral("2"), QStringLiteral("4"));
    for (int pass = 0; pass < 2; ++pass) {
      WithContextMenu(widget, [&](QMenu& menu) {
        QAction* found = entry(menu);
        QVERIFY(found != nullptr && found->isEnabled());
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(found).center());
      });
      if (pass == 0)
        QCOMPARE(PanelLines().value(0), first_line);
      else
        QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucin.txt"));
    }
    QVERIFY(Errors().shown.empty());
  }

  // F3 takes apart each number of the last computation: the operands with their distance from
  // the text, the 80-bit result and the stored result, each with its neighbours; F2 then
  // shows the steps, and the key of what is shown gives the explanation back.
  void f3_shows_the_anatomy_and_toggles_with_f2() {
    Start();
    PressRow(1, QStringLiteral("0.1"), QStringLiteral("0.2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    const QStringList lines = PanelLines();
    QCOMPARE(lines.value(0), QStringLiteral("Operand x, stored from the text \"0.1\": double "
                                            "3FB999999999999A (normal)"));
    for (const char* piece :
         {"  distance from the text's exact value: +0.4 ulp",
          "The 80-bit result before the store: 80-bit value 3FFD9999999999999C00 (normal)",
          "ResultValue, the stored result: double 3FD3333333333334 (normal)",
          "  binary16 2E66                 0  11 (2^-4)        266",
          "  binary64 3FD3333333333334     0  1021 (2^-2)      3333333333334",
          "  the double above: 0.300000000000000099920072216264088638126850128173828125 "
          "(3FD3333333333335), 2^-54 = about 5.55112E-17 higher"})
      QVERIFY2(lines.contains(QString::fromUtf8(piece)), piece);
    PressF2();
    QVERIFY(PanelLines().value(0).startsWith(QStringLiteral("summary: ")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(PanelLines().value(0), lines.value(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucet.txt"));

    // After an error: the numbers made before it, and which one is missing and why.
    PressRow(4, QStringLiteral("1"), QStringLiteral("0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(PanelLines().last(),
             QStringLiteral(
                 "Missing: the stored result, since the computation ends at the step fdiv with "
                 "the error \"Floating point division by zero\""));
    QVERIFY(PanelLines().contains(
        QStringLiteral("Operand y, stored from the text \"0\": double 0000000000000000 (zero)")));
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
                             << "shrnutí: Text „0,1“ operandu x nelze uložit přesně: uložené "
                                "číslo double leží 0,4 ulp nad ním: "
                                "0,1000000000000000055511151231257827021181583404541015625.";
    QTest::newRow("reading x") << 1 << "0,1"
                               << "0,2" << 1
                               << "x: rozbor textu: bez znaménka; číslice celé části „0“; "
                                  "oddělovač „,“, desetinné číslice „1“; bez exponentu; "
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
    QTest::newRow("other hardware") << 1 << "0,1"
                                    << "0,2" << 29 << "jiný hardware: Co dá jiný hardware";
    QTest::newRow("outcome") << 1 << "0,1"
                             << "0,2" << 43
                             << "výsledek: text „0,3“ v poli „Výsledek“, soubor s vysvětlením "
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
    PressRow(row, x, y);
    PressF2();
    QCOMPARE(PanelLines().value(SummaryLength(PanelLines()) + line), expected);
    const Driven driven =
        Driver({"--trace", QString::number(row), x, y}, QStringLiteral("cs_CZ.UTF-8"));
    QCOMPARE(driven.lines, PanelLines());
  }

  // Under a Czech locale the anatomy is Czech and every number in it has the fields' comma; the
  // driver's --anatomy says the same of the operand.
  void czech_anatomy() {
    const MessagesLocale czech("cs_CZ.UTF-8");
    if (!czech.ok()) QSKIP("cs_CZ.UTF-8 is not installed");
    Start();
    FormatSettings.DecimalSeparator = u',';
    PressRow(1, QStringLiteral("0,1"), QStringLiteral("0,2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    const QStringList lines = PanelLines();
    QCOMPARE(lines.value(0), QStringLiteral("Operand x, uložený z textu „0,1“: číslo double "
                                            "3FB999999999999A (normální číslo)"));
    QVERIFY(lines.contains(QStringLiteral(
        "  přesná desítková hodnota: 0,3000000000000000444089209850062616169452667236328125")));
    QVERIFY(lines.contains(QStringLiteral("  vzdálenost od přesné hodnoty textu: +0,4 ulp")));
    // The four formats in Czech, the formats' names and bits as they are.
    for (const char* piece :
         {"  Ve čtyřech formátech: bity, znaménko, pole exponentu (2^e) a pole mantisy",
          "  binary32: 0,100000001490116119384765625 (+0,2 ulp od hodnoty textu, zaokrouhleno)",
          "80bitový výsledek zaokrouhlený do čtyř formátů: bity, znaménko, pole exponentu (2^e) a "
          "pole mantisy",
          "  80-bit: 0,3000000000000000166533453693773481063544750213623046875 (přesně)"})
      QVERIFY2(lines.contains(QString::fromUtf8(piece)), piece);
    const Driven driven = Driver({"--anatomy", "0,1"}, QStringLiteral("cs_CZ.UTF-8"));
    QCOMPARE(driven.status, 0);
    QCOMPARE(driven.lines.mid(1), lines.mid(1, driven.lines.size() - 1));
  }

  void exact_value_behind_the_field_data() {
    QTest::addColumn<QString>("messages");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0.1 + 0.2")
        << "C" << 1 << "0.1"
        << "0.2"
        << "."
        << "Shown 0.3; stored 0.3000000000000000444089209850062616169452667236328125 "
           "(3FD3333333333334)";
    QTest::newRow("comma, Czech") << "cs_CZ.UTF-8" << 1 << "0,1"
                                  << "0,2"
                                  << ","
                                  << "Zobrazeno 0,3; uloženo "
                                     "0,3000000000000000444089209850062616169452667236328125"
                                     " (3FD3333333333334)";
    // Only the decimal point takes the separator; past 60 places every digit goes before the
    // exponent.
    QTest::newRow("long value, comma")
        << "C" << 4 << "1"
        << "3e10"
        << ","
        << "Shown 3,33333333333333E-11; stored "
           "3,333333333333333454773991051659138597218490218665465363301336765289306640625E-11"
           " (3DC2533FE68FD3D2)";
    // The smallest double: 751 significant digits, none cut off.
    QTest::newRow("smallest double, every digit")
        << "C" << 7 << "-4.9E-324"
        << "1"
        << "."
        << "Shown 4.94065645841247E-324; stored 4."
           "940656458412465441765687928682213723650598026143247644255856825006755072702087518652998"
           "363616359923797965646954457177309266567103559397963987747960107818781263007131903114045"
           "278458171678489821036887186360569987307230500063874091535649843873124733972731696151400"
           "317153853980741262385655911710266585566867681870395603106249319452715914924553293054565"
           "444011274801297099995419319894090804165633245247571478690147267801593552386115501348035"
           "264934720193790268107107491703332226844753335720832431936092382893458368060106011506169"
           "809753078342277318329247904982524730776375927247874656084778203734469699533647017972677"
           "717585125660551199131504891101451037862738167250955837389733598993664809941164205702637"
           "090279242767544565229087538682506419718265533447265625"
           "E-324 (0000000000000001)";
    // When the text shown is the stored value, the tooltip says so.
    QTest::newRow("exact") << "C" << 1 << "0.5"
                           << "0.25"
                           << "."
                           << "Shown 0.75; that is exactly the stored value (3FE8000000000000)";
    QTest::newRow("exact, Czech")
        << "cs_CZ.UTF-8" << 1 << "0,5"
        << "0,25"
        << ","
        << "Zobrazeno 0,75; to je přesně uložená hodnota (3FE8000000000000)";
  }
  void exact_value_behind_the_field() {
    QFETCH(QString, messages);
    QFETCH(int, row);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    const MessagesLocale language(messages.toLatin1().constData());
    if (!language.ok()) QSKIP("the locale is not installed");
    Start();
    FormatSettings.DecimalSeparator = separator.at(0).unicode();
    PressRow(row, x, y);
    QVERIFY(Errors().shown.empty());
    QCOMPARE(Form1->Edit3->accessibleDescription(), expected);
    // The tooltip holds the same text in lines that fit on the screen.
    const QString tip = Form1->Edit3->toolTip();
    QCOMPARE(QString(tip).remove(u'\n'), expected);
    const QFontMetrics metrics(QToolTip::font());
    const int screen = Form1->Edit3->screen()->availableGeometry().width();
    for (const QString& line : tip.split(u'\n'))
      QVERIFY2(metrics.horizontalAdvance(line) <= screen, qPrintable(line));
    QCOMPARE(Form1->Edit1->toolTip(), QString());
  }

  // It goes with an edit of its field or an outcome written elsewhere; an error keeps it.
  void exact_value_goes_with_its_text() {
    Start();
    PressRow(1, QStringLiteral("0.5"), QStringLiteral("0.25"));
    const QString sum =
        QStringLiteral("Shown 0.75; that is exactly the stored value (3FE8000000000000)");
    QCOMPARE(Form1->Edit3->toolTip(), sum);
    PressRow(4, QStringLiteral("1"), QStringLiteral("0"));  // an error writes no outcome
    QCOMPARE(Form1->Edit3->toolTip(), sum);

    GeneratorSeed = 0;
    PressRow(17, QString(), QString());
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("2.3283064365387E-10"));
    const QString draw = QStringLiteral(
        "Shown 2.3283064365387E-10; stored 0.00000000023283064365386962890625 "
        "(3DF0000000000000)");
    // The tooltip breaks a long text to the screen's width.
    QCOMPARE(QString(Form1->Edit1->toolTip()).remove(u'\n'), draw);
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
