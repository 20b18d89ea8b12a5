// The window on a real X server (a virtual one in the tests): the states a window manager reads
// keep it out of the taskbar and the pager, and stay after it is shown again.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <memory>

#include "controller_fixture.h"
#include "qt/window_link.h"
#include "system/host.h"
#include "qt/main_window.h"
#include "system/create_window.h"

namespace column {
namespace {

// The window's _NET_WM_STATE as xprop prints it.
QString wm_state(const QWidget& window) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                        QStringLiteral("_NET_WM_STATE")});
  if (!xprop.waitForFinished(10000)) return QStringLiteral("xprop did not finish");
  return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

TEST(X11Window, SkipsTheTaskbarAndThePagerAndStaysOnTop) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  testing::ControllerFixture f;
  Host host(f.c);
  WindowLink link(host);
  auto window = std::make_unique<MainWindow>(link);
  link.post([](Controller& ctl) { create_window(ctl); });
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  for (int shown = 1; shown <= 2; ++shown) {
    const QString state = wm_state(*window);
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << shown << ": " << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << state.toStdString();
    // Hidden and shown again, as a change of the topmost flag does.
    window->hide();
    QTest::qWait(50);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
}

}  // namespace
}  // namespace column
