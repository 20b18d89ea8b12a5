// The floor of the start benchmark: a minimal Qt Widgets program, a main window with a label,
// that says when its first window is on the screen as column-controller does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "qt/first_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  column::report_first_window();
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Старт системы")));
  window.show();
  return QApplication::exec();
}
