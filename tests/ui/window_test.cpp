// The main window: start-up, layout, focus, the nineteen buttons, and what errors leave.
#include <QIcon>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "application.h"
#include "error_dialog.h"
#include "form1.h"
#include "form1_layout.h"
#include "format_settings.h"
#include "generator.h"
#include "operations.h"
#include "readable_colors.h"
#include "window_test_support.h"
#include "x87.h"

using namespace tesmira;
using tesmira::testing::ButtonOfRow;
using tesmira::testing::ErrorRecorder;
using tesmira::testing::FixtureText;
using tesmira::testing::Q;

namespace {

// A dark desktop theme as it reaches the program: light text on dark grey, a blue highlight.
QPalette DarkPalette() {
  // This constructor takes its brushes by position: window text, button, light, dark, mid, text,
  // bright text, base, window. The order of the arguments therefore decides the role each grey
  // gets.
  const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), light(0xEE, 0xEE, 0xEE);
  QPalette palette(light, window, window.lighter(), window.darker(), window, light, light, base,
                   window);
  // The highlight, its text and the placeholder are no arguments of that constructor. Setting them
  // without naming a group fills the active, inactive and disabled groups alike.
  palette.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  return palette;
}

// How far the most distinct pixel of a control stands out from its most common colour, its
// background, leaving out a frame of `margin` pixels.
double TextContrast(QWidget* control, int margin) {
  // Grabbing runs the control's own painting, so the measure covers what is really drawn and not
  // what the palette promises. One fixed pixel format lets equal colours count under one key.
  const QImage image = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> counts;
  // A margin of half the control or more leaves no pixel to count; the result is then 1, as for a
  // control of one plain colour.
  for (int y = margin; y < image.height() - margin; ++y)
    for (int x = margin; x < image.width() - margin; ++x) ++counts[image.pixel(x, y)];
  // Glyphs cover fewer pixels than the area behind them, so the most frequent colour is taken as
  // the background.
  QRgb background = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), background = it.key();
  // 1 is the contrast of a colour with itself. Taking the maximum keeps the blended pixels at the
  // edges of the glyphs, which lie between text and background, from lowering the result.
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, ContrastRatio(QColor(background), QColor(it.key())));
  return best;
}

}  // namespace

// Drives the real window through synthetic keys and clicks. Each test opens its own window with
// Start, acts on the controls of Form1 and compares fields, panels and recorded errors; cleanup
// then destroys the window, so no test inherits the state of another. A slot whose name ends in
// _data fills the table for the slot it is named after, which Qt Test runs once for each row.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Owns the running window together with its error recorder. errors_ points into this object, so
  // it may be used only between Start and cleanup.
  std::unique_ptr<testing::StartedWindow> window_;
  ErrorRecorder* errors_ = nullptr;

  // The recorder exists before the window starts, so errors during start-up are caught too. Call
  // this once in a test: a second call would build the new window while the old one still lives.
  void Start(bool with_introduction = true) {
    window_ = std::make_unique<testing::StartedWindow>();
    errors_ = &window_->errors;
    window_->Start(with_introduction);
  }

  // The press and the release are delivered before mouseClick returns, so the handler has finished
  // and its results can be compared on the next line.
  void Click(int row) { QTest::mouseClick(ButtonOfRow(row), Qt::LeftButton); }

 private slots:
  // Qt Test calls this after each test and each data row, failed ones included. Both globals must
  // be null again, which shows that destroying the window also clears them.
  void cleanup() {
    window_.reset();
    QCOMPARE(Form1, nullptr);
    QCOMPARE(Application->MainForm(), nullptr);
  }

  void normal_start() {
#if defined(__x86_64__)
    // The control word holds the unit's precision, rounding and exception masks. Comparing it
    // before and after shows that start-up leaves the caller's floating-point settings as it found
    // them.
    const std::uint16_t control = x87::ControlWord();
    Start();
    QCOMPARE(x87::ControlWord(), control);
#else
    Start();
#endif
    QVERIFY(errors_->shown.empty());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tesmira"));
    QCOMPARE(Form1->Width(), 800);
    QCOMPARE(Form1->Height(), 600);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("1"));
    QCOMPARE(Form1->Edit2->text(), QStringLiteral("1"));
    QCOMPARE(Form1->Edit3->text(), QString());
    QCOMPARE(Q(Form1->Memo1->Text()), QStringLiteral("Zde se zobrazí příslušný fragment programu"));
    QCOMPARE(Q(Form1->Memo2->Text()), FixtureText("uvodTesmira.txt"));
    // Start-up leaves the focus in the first operand with its text selected, so typing replaces
    // the initial 1.
    QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    QCOMPARE(Form1->Edit1->selectedText(), QStringLiteral("1"));
    QCOMPARE(Form1->Edit3->palette().color(QPalette::Base), QColor(192, 220, 192));
    // The light theme's black text stands out from the pale green: it is kept.
    QCOMPARE(Form1->Edit3->palette().color(QPalette::Text),
             QApplication::palette().color(QPalette::Text));
    QVERIFY(Form1->Timer1 != nullptr);
    QCOMPARE(Form1->Timer1->Interval(), 100);
    // QIcon scales a picture down but not up, so getting 32 pixels back needs a source at least
    // that large. The opaque test at the centre rules out a picture that is blank throughout.
    for (int side : {16, 32}) {
      const QString file = QStringLiteral(":/tesmira/icon-%1.png").arg(side);
      QCOMPARE(QImage(file).size(), QSize(side, side));
      const QImage image = Form1->windowIcon().pixmap(side, side).toImage();
      QCOMPARE(image.size(), QSize(side, side));
      QVERIFY(image.hasAlphaChannel());
      QVERIFY(qAlpha(image.pixel(side / 2, side / 2)) > 0);
    }
  }

  // Every control where the layout table puts it, with the one-pixel offsets, and with its
  // first text: a label's, an operand field's, a button's caption from its operation row.
  void layout() {
    Start();
    for (const layout::ControlRow& row : layout::kForm1Controls) {
      // The timer is no widget, so the search below would find nothing for it.
      if (row.kind == layout::Kind::Timer) continue;
      // The name is passed with its length, so the table's text need not end in a null character.
      const QString name = QString::fromUtf8(row.name.data(), qsizetype(row.name.size()));
      auto* control = Form1->findChild<QWidget*>(name);
      QVERIFY2(control != nullptr, qPrintable(name));
      QCOMPARE(control->geometry(), QRect(row.left, row.top, row.width, row.height));
      const QString text = Q(row.text);
      // Operations count from 1 and the table from 0: a button with operation 1 takes its caption
      // from entry 0. A control that is no button, label or line edit has only its geometry
      // checked.
      if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), Q(kOperationTable[row.operation - 1].caption));
      if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
      if (auto* edit = qobject_cast<QLineEdit*>(control)) QCOMPARE(edit->text(), text);
    }
  }

  // Fonts at 11 pixels, Tahoma or its installed stand-in; every caption fits its control.
  void fonts_and_captions_fit() {
    Start();
    // Only direct children are the form's own controls; a deeper search would also return the
    // inner widgets that Qt builds into the text panels.
    for (QWidget* control : Form1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // QFontInfo tells which font was really matched, where control->font() would repeat the one
      // asked for and hide a missing font.
      const QFontInfo info(control->font());
      QVERIFY2(info.family() == "Tahoma" || info.family() == "Liberation Sans",
               qPrintable(control->objectName() + ": " + info.family()));
      QCOMPARE(info.pixelSize(), 11);
      // The text stays empty for fields and panels, so the width check below always passes for
      // them; their font is still checked.
      QString text;
      int room = control->width();
      if (auto* label = qobject_cast<QLabel*>(control)) {
        QVERIFY(info.bold());
        text = label->text();
      } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QVERIFY(!info.bold());
        text = button->text();
        room -= 6;  // the frame and a little air on each side
        // In a dialog, Qt lets a default or auto-default button answer Enter pressed in another
        // control. With neither set, Enter in an operand field starts no operation that way.
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
      }
      QVERIFY2(control->fontMetrics().horizontalAdvance(text) <= room,
               qPrintable(control->objectName() + " does not fit " + text));
    }
  }

  // Screen readers announce these names. The two panels need only have one, while the fields and
  // the buttons must have exactly the names given here.
  void accessible_names() {
    Start();
    QCOMPARE(Form1->Edit1->accessibleName(), QStringLiteral("Operand x"));
    QCOMPARE(Form1->Edit2->accessibleName(), QStringLiteral("Operand y"));
    QCOMPARE(Form1->Edit3->accessibleName(), QStringLiteral("Výsledek"));
    QCOMPARE(Form1->Label3->buddy(), Form1->Edit3);
    QVERIFY(!Form1->Memo1->accessibleName().isEmpty());
    QVERIFY(!Form1->Memo2->accessibleName().isEmpty());
    for (const OperationRow& row : kOperationTable)
      QCOMPARE(ButtonOfRow(row.row)->accessibleName(), Q(row.caption));
  }

  // Tab runs Edit1, Edit2, Memo1, Button1 ... Button19, Edit3, Memo2 and back; the labels are
  // skipped, and the panels pass Tab on instead of taking it as text.
  void tab_order() {
    Start();
    // Start leaves the focus on Edit1, so the first Tab reaches Edit2. Ending the list with Edit1
    // checks that the ring closes: 2 + 19 + 3 = 24 presses.
    QStringList expected{"Edit2", "Memo1"};
    for (int i = 1; i <= 19; ++i) expected << QStringLiteral("Button%1").arg(i);
    expected << "Edit3"
             << "Memo2"
             << "Edit1";
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
      // The key goes to whichever control has the focus now, so each press starts where the one
      // before it ended.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, expected);
    // If Memo1 had taken the Tab as text, its content would differ here.
    QCOMPARE(Q(Form1->Memo1->Text()), QStringLiteral("Zde se zobrazí příslušný fragment programu"));
  }

  // The keyboard selects a field's text when it takes the focus; a click does not.
  void focus_selection() {
    Start();
    // Moving on to Edit2 first matters: the click below must really bring the focus to Edit1, not
    // find it there already.
    QTest::keyClick(Form1->Edit1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form1->Edit2);
    QCOMPARE(Form1->Edit2->selectedText(), QStringLiteral("1"));
    QTest::mouseClick(Form1->Edit1, Qt::LeftButton, {}, QPoint(100, 10));
    QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    QCOMPARE(Form1->Edit1->selectedText(), QString());
  }

  // Row 17 draws a random number and has its own test below. The operands are chosen to tell
  // similar operations apart: Int(x) of -2.5 is -2 and not -3, so it cuts toward zero; row 18
  // turns 2.7 into 2 where rounding would give 3; row 19 turns the tie 2.5 into the even 2. The
  // root of 2 to 15 significant digits is 1.41421356237310, and its last zero is dropped.
  void each_button_runs_its_row_data() {
    struct Case {
      const char* name;
      int row;
      const char *x, *y, *result, *file;
    };
    // clang-format off
    const Case cases[] = {
        {"+",                     1,  "1",    "2", "3",                 "soucet.txt"},
        {"-",                     2,  "5",    "3", "2",                 "rozdil.txt"},
        {"*",                     3,  "2.5",  "4", "10",                "soucin.txt"},
        {"/",                     4,  "6",    "3", "2",                 "podil.txt"},
        {"sqr(x)",                5,  "3",    "1", "9",                 "mocnina.txt"},
        {"sqrt(x)",               6,  "2",    "1", "1.4142135623731",   "odmocnina.txt"},
        {"abs(x)",                7,  "-2.5", "1", "2.5",               "absolut.txt"},
        {"1/x",                   8,  "4",    "1", "0.25",              "prevracena.txt"},
        {"sin",                   9,  "0",    "1", "0",                 "sinus.txt"},
        {"cos",                   10, "0",    "1", "1",                 "kosinus.txt"},
        {"arctan",                11, "1",    "1", "0.785398163397448", "atan.txt"},
        {"tg(x)",                 12, "0",    "1", "0",                 "tangens.txt"},
        {"exp",                   13, "0",    "1", "1",                 "exponent.txt"},
        {"ln",                    14, "1",    "1", "0",                 "p_log.txt"},
        {"Int(x)",                15, "-2.5", "1", "-2",                "f_int.txt"},
        {"frac(x)",               16, "-2.5", "1", "-0.5",              "f_frac.txt"},
        {"Round(x) truncates",    18, "2.7",  "1", "2",                 "f_round.txt"},
        {"Random rounds to even", 19, "2.5",  "1", "2",                 "f_random.txt"},
    };
    // clang-format on
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("file");
    for (const Case& c : cases)
      QTest::newRow(c.name) << c.row << QString(c.x) << QString(c.y) << QString(c.result)
                            << QString(c.file);
  }
  void each_button_runs_its_row() {
    QFETCH(int, row);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, result);
    QFETCH(QString, file);
    Start();
    Form1->Edit1->setText(x);
    Form1->Edit2->setText(y);
    Click(row);
    // Comparing the texts and not just their number makes a failure report which error appeared.
    QCOMPARE(errors_->Texts(), QStringList());
    QCOMPARE(Form1->Edit3->text(), result);
    // These rows write to the result field only, so the operand must still read as typed.
    QCOMPARE(Form1->Edit1->text(), x);
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText(file));
  }

  // "Trunc(x)" draws a fraction into operand x whatever the fields hold; the result stays.
  void random_draw_with_empty_operands() {
    Start();
    Form1->Edit1->clear();
    Form1->Edit2->clear();
    // The 7 is a marker: it shows whether the draw touches the result field.
    Form1->Edit3->setText(QStringLiteral("7"));
    // A fixed seed makes the draw predictable. It is set after Start, so whatever start-up does to
    // the seed has no effect on the expected value.
    GeneratorSeed = 0;
    Click(17);
    QCOMPARE(errors_->Texts(), QStringList());
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("2.3283064365387E-10"));  // 2^-32
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("7"));
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("f_trunc.txt"));
  }

  // Under a dark theme, set before the window opens or while it is open, the result field keeps
  // its pale green and draws its text, caret and selection readably on it; the other controls
  // stay readable as well.
  void dark_theme_keeps_every_text_readable_data() {
    QTest::addColumn<bool>("while_open");
    QTest::newRow("dark from the start") << false;
    QTest::newRow("switched to dark while open") << true;
  }
  void dark_theme_keeps_every_text_readable() {
    QFETCH(bool, while_open);
    const QPalette saved = QApplication::palette();
    // A failed QCOMPARE or QVERIFY returns from the function at once. The guard puts the palette,
    // which belongs to the whole application, back on that path too, or later tests would run
    // dark.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });
    if (!while_open) QApplication::setPalette(DarkPalette());
    Start();
    if (while_open) QApplication::setPalette(DarkPalette());
    QCoreApplication::processEvents();  // a new theme reaches the windows by posted events
    // 1 + 1 puts a result into the field, so that there is text to measure in the picture.
    Click(1);
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));

    const QColor green(192, 220, 192);
    const QPalette edit = Form1->Edit3->palette();
    QCOMPARE(edit.color(QPalette::Base), green);
    // Qt paints a window without the focus from the inactive group, so both groups must be
    // readable. The highlight is compared with the green around it, and the selected text with the
    // highlight behind it.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      QVERIFY(ContrastRatio(edit.color(group, QPalette::Text), green) >= kReadableContrast);
      QVERIFY(ContrastRatio(edit.color(group, QPalette::Highlight), green) >= kReadableContrast);
      QVERIFY(ContrastRatio(edit.color(group, QPalette::HighlightedText),
                            edit.color(group, QPalette::Highlight)) >= kReadableContrast);
    }
    // The palette alone does not prove what is painted, so the drawn field is measured as well.
    // The margin keeps its frame from counting as text.
    const double result = TextContrast(Form1->Edit3, 3);
    QVERIFY2(result >= kReadableContrast, qPrintable(QString::number(result)));

    QWidget* others[] = {Form1->Label1,   Form1->Label2, Form1->Label3, Form1->Button1,
                         Form1->Button19, Form1->Edit1,  Form1->Memo1,  Form1->Memo2};
    for (QWidget* control : others) {
      const double contrast = TextContrast(control, 4);
      QVERIFY2(
          contrast >= kReadableContrast,
          qPrintable(control->objectName() + QStringLiteral(": ") + QString::number(contrast)));
    }
  }

  void enter_on_focused_button_runs_it_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The main Return key and the keypad's Enter are different key codes, and the keypad one
    // arrives with a modifier of its own, so each needs its own row.
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
  }
  void enter_on_focused_button_runs_it() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Start();
    Form1->Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Form1->Button1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));
  }

  // An error ends the handler where it arises: nothing after it changes.
  void errors_keep_fields_and_panel_data() {
    struct Case {
      const char* name;
      int row;
      const char *x, *y, *shown;
    };
    // clang-format off
    const Case cases[] = {
        {"x not a number",           1,  "abc",    "1",   "'abc' is not a valid floating point value."},
        {"y not a number, x alone",  5,  "6",      "abc", "'abc' is not a valid floating point value."},
        {"markup typed",             1,  "<b>1",   "1",   "'<b>1' is not a valid floating point value."},
        {"division by zero",         4,  "1",      "0",   "Floating point division by zero."},
        {"0 / 0",                    4,  "0",      "0",   "Invalid floating point operation."},
        {"overflow at the store",    1,  "1e400",  "1",   "Floating point overflow."},
        {"Round(x) out of range",    18, "9.3e18", "1",   "Invalid floating point operation."},
    };
    // clang-format on
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("shown");
    for (const Case& c : cases)
      QTest::newRow(c.name) << c.row << QString(c.x) << QString(c.y) << QString::fromUtf8(c.shown);
  }
  void errors_keep_fields_and_panel() {
    QFETCH(int, row);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, shown);
    Start();
    Click(1);  // 1 + 1: a result and a panel to keep
    Form1->Edit1->setText(x);
    Form1->Edit2->setText(y);
    Click(row);
    QCOMPARE(errors_->Texts(), QStringList{shown});
    QCOMPARE(errors_->shown.at(0).title, Q(Application->Title()));
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));
    QCOMPARE(Q(Form1->Memo1->Text()), FixtureText("soucet.txt"));
    // The rejected text stays in its field, where the user can correct it.
    QCOMPARE(Form1->Edit1->text(), x);
    // The program goes on: the next click runs normally.
    Form1->Edit1->setText(QStringLiteral("2.5"));
    // The second operand is replaced too: row 19 also reads y, and a leftover abc would fail it.
    Form1->Edit2->setText(QStringLiteral("1"));
    Click(19);
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));
    // Still one error in all, so the second click raised none.
    QCOMPARE(errors_->shown.size(), std::size_t(1));
  }

  // The real box takes the input while it is open; closed, the focus is back where it was.
  void error_box_gives_focus_back() {
    Start();
    Form1->Edit2->setText(QStringLiteral("0"));
    // Puts the real dialog in place of what Start installed, so that a true modal box opens.
    ErrorBox = ShowErrorBox;
    QString seen;
    // The click below does not return while the box is open. The timer is therefore set beforehand
    // and fires inside the box's own event loop, where it reads the text and closes it. With no
    // message box active, seen stays empty and the comparison fails.
    QTimer::singleShot(50, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen = box->text();
        box->done(0);
      }
    });
    QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    // The box lays it out left to right.
    QCOMPARE(seen, QStringLiteral("Floating point division by zero."));
    // Focus and activation come back through events after the box has closed, so these two checks
    // wait for them.
    QTRY_COMPARE(QApplication::focusWidget(), Form1->Button4);
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
  }

  // The result is shown before the explanation file is found missing; the panel stays.
  void missing_explanation_after_result() {
    Start();
    // The name is relative to the current directory, which the expected message also names. The
    // check makes sure that the file was there to remove.
    QVERIFY(QFile::remove(QStringLiteral("podil.txt")));
    Form1->Edit1->setText(QStringLiteral("6"));
    Form1->Edit2->setText(QStringLiteral("3"));
    // The last part of the message is the system's own wording. The C locale is set for the click
    // alone, so that it comes out in English.
    setenv("LC_ALL", "C", 1);
    Click(4);
    unsetenv("LC_ALL");
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));
    QCOMPARE(
        errors_->Texts(),
        QStringList{QStringLiteral("Cannot open file \"%1/podil.txt\". No such file or directory.")
                        .arg(QDir::currentPath())});
    QCOMPARE(Q(Form1->Memo1->Text()), QStringLiteral("Zde se zobrazí příslušný fragment programu"));
  }

  // Without the introduction the dialog comes first, then the window with its design texts.
  void start_without_introduction() {
    setenv("LC_ALL", "C", 1);
    Start(false);
    unsetenv("LC_ALL");
    QCOMPARE(errors_->shown.size(), std::size_t(1));
    QCOMPARE(errors_->shown[0].text,
             QStringLiteral("Cannot open file \"%1/uvodTesmira.txt\". No such file or directory.")
                 .arg(QDir::currentPath()));
    // The recorder noted the window's visibility at the moment of the error, which proves the
    // order: first the dialog, then the window.
    QVERIFY(!errors_->shown[0].main_window_visible);
    QVERIFY(Form1->isVisible());
    // Memo1 lacks its usual hint as well: the missing file ended the start-up step before either
    // panel was filled.
    QCOMPARE(Q(Form1->Memo1->Text()), QStringLiteral("Memo1"));
    QCOMPARE(Q(Form1->Memo2->Text()), QStringLiteral("Memo2"));
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Tesmira"));
    QCOMPARE(Form1->Width(), 800);
    QCOMPARE(Form1->Height(), 600);
  }

  void resizing_moves_nothing() {
    Start();
    QHash<QString, QRect> before;
    for (QWidget* w : Form1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      before[w->objectName()] = w->geometry();
    // One size is larger than the initial 800 x 600 and one is smaller, so controls anchored to an
    // edge would show in either direction.
    for (QSize size : {QSize(1000, 800), QSize(300, 200)}) {
      Form1->resize(size);
      QCoreApplication::processEvents();
      for (QWidget* w : Form1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        QCOMPARE(w->geometry(), before.value(w->objectName()));
    }
  }

  // Closing asks nothing, typed text or not (that the program then ends, the end-to-end test
  // shows).
  void closing_asks_nothing() {
    Start();
    // Both a field and a panel are changed, so a question about unsaved text would have its cause.
    Form1->Edit2->setText(QStringLiteral("typed"));
    Form1->Memo2->insertPlainText(QStringLiteral("typed"));
    // close() returns true only when the window accepted the closing.
    QVERIFY(Form1->close());
    QVERIFY(errors_->shown.empty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!Form1->isVisible());
  }
};

// The class with Q_OBJECT is defined in this source file, so the code that moc generates for it
// has to be included here, after the class.
TESMIRA_TEST_MAIN(WindowTest)
#include "window_test.moc"
