// The credit marquee: its passes and wraps, the generator draws, where the cells go, what a
// repaint does to them, and that it goes on while an error box is open.
#include <QMessageBox>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "application.h"
#include "credit.h"
#include "error_dialog.h"
#include "errors.h"
#include "form1.h"
#include "generator.h"
#include "window_test_support.h"

using namespace tesmira;

namespace {

// Records the regions that a widget paints.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
    return false;
  }
  QList<QRegion> regions;
};

// The pixels of the window as the screen shows them, from its backing store.
QImage Shown() {
  return Form1->screen()
      ->grabWindow(Form1->winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the rectangle are darker than the background.
int DarkPixels(const QImage& image, const QRect& rect) {
  int dark = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128) ++dark;
  return dark;
}

// The part of position p's cell that shows below the introduction panel.
QRect VisibleCell(int pos) {
  const QPoint origin = CreditCellOrigin(pos, Form1->Width(), Form1->Height());
  const int bottom_of_memo2 = Form1->Memo2->geometry().bottom();
  return QRect(QPoint(origin.x(), bottom_of_memo2 + 1), QPoint(origin.x() + 8, origin.y() + 12));
}

void Steps(int count) {
  for (int i = 0; i < count; ++i) Form1->DrawCreditChar();
}

}  // namespace

class MarqueeTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testing::StartedWindow> window_;

 private slots:
  void init() {
    window_ = std::make_unique<testing::StartedWindow>();
    window_->Start();
    CreditPos = 0;
    GeneratorSeed = 0;
  }
  void cleanup() { window_.reset(); }

  void credit_line() {
    QCOMPARE(kCreditLine.size(), std::size_t(32));
    QVERIFY(
        std::any_of(kCreditLine.begin(), kCreditLine.end(), [](char16_t c) { return c > 0x7F; }));
  }

  // The first pass draws in the window font's colour with no draw; each wrap makes one draw.
  void passes_and_wraps() {
    TCanvas& canvas = Form1->Canvas();
    QCOMPARE(canvas.Font.Color, clWindowText);
    Steps(32);
    QCOMPARE(CreditPos, 32);
    QCOMPARE(GeneratorSeed, 0u);
    QCOMPARE(canvas.Font.Color, clWindowText);
    QCOMPARE(canvas.Font.Name, QStringLiteral("Courier New"));
    QVERIFY(std::equal(CreditText.begin(), CreditText.end(), kCreditLine.begin()));

    const TColor expected[] = {RGB(0, 0, 0), RGB(8, 0, 0), RGB(220, 0, 0)};
    for (TColor colour : expected) {
      const std::uint32_t seed = GeneratorSeed;
      Steps(1);  // ticks 33, 65, 97
      QCOMPARE(CreditPos, 1);
      QVERIFY(GeneratorSeed != seed);
      QCOMPARE(canvas.Font.Color, colour);
      const std::uint32_t after_wrap = GeneratorSeed;
      Steps(31);
      QCOMPARE(GeneratorSeed, after_wrap);
      QCOMPARE(canvas.Font.Color, colour);
    }
  }

  // The random operand draws from the same sequence, so it shifts the marquee's colours.
  void random_operand_between_wraps() {
    Steps(33);
    QCOMPARE(Form1->Canvas().Font.Color, RGB(0, 0, 0));
    QTest::mouseClick(Form1->Button17, Qt::LeftButton);
    Steps(32);
    QCOMPARE(CreditPos, 1);
    QCOMPARE(Form1->Canvas().Font.Color, RGB(220, 0, 0));
  }

  void cell_places_data() {
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("first") << 1 << 800 << QPoint(183, 554);
    QTest::newRow("second") << 2 << 800 << QPoint(196, 554);
    QTest::newRow("last") << 32 << 800 << QPoint(586, 554);
    QTest::newRow("odd width halves down") << 1 << 801 << QPoint(183, 554);
    QTest::newRow("narrow window, off the left") << 1 << 433 << QPoint(-1, 554);
  }
  void cell_places() {
    QFETCH(int, pos);
    QFETCH(int, width);
    QFETCH(QPoint, origin);
    QCOMPARE(CreditCellOrigin(pos, width, 600), origin);
  }

  // One step asks for a repaint of its cell alone, the part no control covers.
  void step_repaints_one_cell() {
    QCOMPARE(Form1->Width(), 800);
    QCoreApplication::processEvents();
    PaintRecorder window_paints(Form1);
    PaintRecorder panel_paints(Form1->Memo2->viewport());
    Steps(1);
    QCOMPARE(Form1->Canvas().PendingCells().size(), std::size_t(1));
    QCOMPARE(Form1->Canvas().PendingCells()[0].rect.topLeft(), QPoint(183, 554));
    QTRY_VERIFY(!window_paints.regions.isEmpty());
    const QRect painted = window_paints.regions.first().boundingRect();
    QCOMPARE(painted.top(), Form1->Memo2->geometry().bottom() + 1);
    QCOMPARE(painted.left(), 183);
    QVERIFY(painted.width() <= 13);
    QVERIFY(panel_paints.regions.isEmpty());
    QVERIFY(Form1->Canvas().PendingCells().empty());
  }

  // A character stays until its area is repainted; the repaint does not bring it back, the
  // marquee does when it comes round again.
  void repaint_clears_until_the_marquee_returns() {
    Steps(32);
    QTRY_VERIFY(Form1->Canvas().PendingCells().empty());
    QImage image = Shown();
    QVERIFY(DarkPixels(image, VisibleCell(1)) > 0);
    QVERIFY(DarkPixels(image, VisibleCell(32)) > 0);

    Form1->resize(800, 601);
    Form1->resize(800, 600);
    QTRY_COMPARE(DarkPixels(Shown(), VisibleCell(1)), 0);
    QCOMPARE(DarkPixels(Shown(), VisibleCell(32)), 0);

    Steps(1);  // the wrap: position 1 again, in red 0, which is as dark
    QTRY_VERIFY(DarkPixels(Shown(), VisibleCell(1)) > 0);
    QCOMPARE(DarkPixels(Shown(), VisibleCell(2)), 0);
  }

  // Hidden, the position advances but nothing is kept to draw.
  void hidden_window_keeps_no_cells() {
    Form1->hide();
    Steps(5);
    QCOMPARE(CreditPos, 5);
    QVERIFY(Form1->Canvas().PendingCells().empty());
  }

  // The error box's own loop keeps the timer ticking, and the window takes no clicks.
  void marquee_goes_on_while_error_box_is_open() {
    Form1->Timer1->SetInterval(10);
    Form1->Timer1->SetEnabled(true);
    const int start = CreditPos;
    QString result_during_box = QStringLiteral("unset");
    int looks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        if (++looks > 500) poll.stop();
        return;
      }
      if (result_during_box == QLatin1String("unset")) {
        // Through the window system, where a modal box blocks the window's input.
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                          Form1->Button1->geometry().center());
        result_during_box = Form1->Edit3->text();
      }
      if (CreditPos - start >= 3 || ++looks > 500) box->done(0);
    });
    poll.start(5);
    const ErrorBoxFunction recorder = ErrorBox;
    ErrorBox = ShowErrorBox;
    Application->ShowException(EZeroDivide());
    ErrorBox = recorder;
    poll.stop();
    QVERIFY2(CreditPos - start >= 3, qPrintable(QString::number(CreditPos - start)));
    QCOMPARE(result_during_box, QString());
    // The same click once the box is closed goes through.
    QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {},
                      Form1->Button1->geometry().center());
    QCOMPARE(Form1->Edit3->text(), QStringLiteral("2"));
  }
};

TESMIRA_TEST_MAIN(MarqueeTest)
#include "marquee_test.moc"
