// The yardsticks of the performance report: an empty Qt Widgets window of Tesmira's size with a
// 100 ms timer that does nothing, so that what Tesmira costs beyond Qt itself stands out; with
// --text it also shows one label, which brings in the font system that any text needs.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  int app_argc = 1;
  QApplication app(app_argc, argv);
  QWidget window;
  window.setWindowTitle(text ? QStringLiteral("Empty with text") : QStringLiteral("Empty"));
  window.resize(800, 600);
  if (text) {
    auto* label = new QLabel(QStringLiteral("Operand x"), &window);
    label->move(8, 8);
  }
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [] {});
  timer.start(100);
  window.show();
  return app.exec();
}
