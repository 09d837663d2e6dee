// The yardstick of the performance report: an empty Qt Widgets window of Tesmira's size with a
// 100 ms timer that does nothing, so that what Tesmira costs beyond Qt itself stands out.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Empty"));
  window.resize(800, 600);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [] {});
  timer.start(100);
  window.show();
  return app.exec();
}
