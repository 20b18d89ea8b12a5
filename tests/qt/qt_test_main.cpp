// The main of the window's tests: one QApplication, offscreen unless a platform is named, in
// the window's own style.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "qt/controls.h"

namespace {

QtMessageHandler standard_handler = nullptr;

// The offscreen platform cannot raise or size a native window; the tests do not need it to.
void quiet_offscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  if (standard_handler) {
    standard_handler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  standard_handler = qInstallMessageHandler(quiet_offscreen);
  QApplication app(argc, argv);
  column::apply_window_style();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
