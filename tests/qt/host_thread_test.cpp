// The control loop on its own thread beside the window: a box that nobody closes holds nothing
// (the tank's end still stops the system in the tick that reads it, and the pulses end on
// time), repeats of a text are counted on the open box, whatever an event throws shows in
// News, and closing the window while the system runs asks, then stops with "Программа
// закрыта" before leaving. Real time, sped up tenfold; each wait is bounded and wide.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

#include "model/controller.h"
#include "outputs/actuators.h"
#include "platform/fake_platform.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/window_link.h"
#include "system/create_window.h"
#include "system/host.h"
#include "temp_dir.h"
#include "ui/commands.h"

namespace column {
namespace {

constexpr double kSpeed = 10;  // a 2 s cycle every 200 ms

// The fake platform's port, safe to read from the test's thread while the loop writes it.
class LockedPort : public FakePlatform {
 public:
  bool write_first(std::uint16_t address, std::uint8_t byte) override {
    std::lock_guard lock(mutex_);
    return FakePlatform::write_first(address, byte);
  }
  std::optional<int> last() const {
    std::lock_guard lock(mutex_);
    return last_byte();
  }

 private:
  mutable std::mutex mutex_;
};

bool eventually(const std::function<bool()>& done, int limit_ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class HostThreadTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::filesystem::path before = std::filesystem::current_path();
  LockedPort outside;
  std::unique_ptr<QtPlatform> platform;
  std::unique_ptr<Controller> c;
  std::unique_ptr<Host> host;
  std::unique_ptr<WindowLink> link;

  void SetUp() override {
    // The tank is sensor 3 with its end at 88,0; the valve closes on pin(1), the stop line is
    // pin(2), the log is keeper.log beside the settings.
    std::filesystem::copy_file(COLUMN_SCENARIOS "/tank_end_stop/mytunes.log",
                               dir.file("mytunes.log"));
    std::filesystem::current_path(dir.path());
    platform = std::make_unique<QtPlatform>(outside);
    c = std::make_unique<Controller>(*platform, NumberFormat{','}, CodePage::utf8);
    host = std::make_unique<Host>(*c);
    link = std::make_unique<WindowLink>(*host);
    link->post([](Controller& ctl) {
      create_window(ctl);
      click_Start_sys_button(ctl);
      click_stp(ctl);
    });
  }
  void TearDown() override {
    host->stop();
    if (QWidget* box = platform->open_box()) box->close();
    QApplication::processEvents();
    std::filesystem::current_path(before);
  }
  void log(const std::string& time, const std::string& tank) {
    std::ofstream out(dir.file("keeper.log"), std::ios::binary | std::ios::app);
    out << time << "     50.0      50.0      " << tank << "\r\n";
  }
  bool stopped() const {
    return link->shown().state.News.rfind("СИСТЕМА ОСТАНОВЛЕНА", 0) == 0;
  }
};

TEST_F(HostThreadTest, TheTanksEndStopsTheSystemUnderABoxNobodyCloses) {
  log("12:00:01", "88.0");
  host->start(kSpeed);
  link->post([](Controller& ctl) { ctl.platform.message_box("Версия"); });
  ASSERT_TRUE(eventually([&] { return platform->open_box() != nullptr; }));
  ASSERT_TRUE(eventually([&] { return link->shown().state.T[3] == "88.0"; }));
  EXPECT_FALSE(stopped());

  const std::int64_t logged_at = link->shown().now_ms;
  log("12:00:03", "88.1");
  ASSERT_TRUE(eventually([&] { return stopped(); }));
  // In the first tick that read the line: one period, and the host's lateness.
  EXPECT_LE(link->shown().now_ms - logged_at, 2000 + 2 * Host::kOnTimeMs * kSpeed);
  EXPECT_EQ(link->shown().state.stop_reason, "Достигнут предел температуры бака");
  EXPECT_EQ(outside.last(), 6);  // the stop line up, the valve closed
  // The box is still there, as the operator left it.
  ASSERT_NE(platform->open_box(), nullptr);
  EXPECT_EQ(platform->open_box()->text(), QStringLiteral("Версия"));
}

TEST_F(HostThreadTest, ALiftPulseEndsOnTimeWhileABoxIsOpen) {
  host->start(kSpeed);
  link->post([](Controller& ctl) {
    ctl.state.lu[1] = true;  // the lift's up line on pin(0)
    lift_up(ctl);
    ctl.platform.message_box("Версия");
  });
  ASSERT_TRUE(eventually([&] { return link->shown().loop.enabled(Timer5); }));
  const std::int64_t up_at = link->shown().now_ms;
  ASSERT_TRUE(eventually([&] { return !link->shown().loop.enabled(Timer5); }));
  ASSERT_NE(platform->open_box(), nullptr);
  // The pulse's own length and the host's lateness; never the time the box stays open.
  EXPECT_LE(link->shown().now_ms - up_at,
            link->shown().loop.interval(Timer5) + 2 * Host::kOnTimeMs * kSpeed);
}

TEST_F(HostThreadTest, ATextAskedForAgainIsCountedOnTheOpenBoxAndAnotherWaits) {
  host->start(kSpeed);
  link->post([](Controller& ctl) {
    for (int k = 0; k < 3; ++k) ctl.platform.message_box("LPT driver error\r\ndlportio.dll");
    ctl.platform.message_box("Версия");
  });
  ASSERT_TRUE(eventually([&] {
    return platform->open_box() &&
           platform->open_box()->text() == QStringLiteral("LPT driver error\ndlportio.dll (3)");
  }));
  QMessageBox* first = platform->open_box();
  EXPECT_EQ(first->buttons().size(), 1);
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Тальвер"));
  EXPECT_EQ(platform->boxes().size(), 2u);
  first->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(eventually([&] {
    return platform->open_box() && platform->open_box() != first &&
           platform->open_box()->text() == QStringLiteral("Версия");
  }));
}

TEST_F(HostThreadTest, WhateverAnEventThrowsShowsInNewsAndTheCycleGoesOn) {
  log("12:00:01", "20.0");
  bool told = false;  // the next tick writes News again: every record is looked at
  link->add_record_observer([&told](const EventView& v, std::int64_t) {
    told = told || v.state.News == "std::bad_alloc";
  });
  host->start(kSpeed);
  link->post([](Controller&) { throw std::bad_alloc(); });
  ASSERT_TRUE(eventually([&] { return told; }));
  const std::int64_t at = link->shown().now_ms;
  ASSERT_TRUE(eventually([&] { return link->shown().now_ms > at + 2000; }));
  EXPECT_TRUE(link->shown().loop.enabled(Timer1));
}

TEST_F(HostThreadTest, ClosingTheWindowWhileRunningAsksThenStopsBeforeLeaving) {
  MainWindow window(*link);
  platform->set_window(&window);
  window.show();
  host->start(kSpeed);
  ASSERT_TRUE(eventually([&] { return link->shown().loop.enabled(Timer1); }));

  // "Нет" keeps the system running.
  QString asked;
  auto answer = [&asked](QMessageBox::StandardButton which) {
    QTimer::singleShot(0, [&asked, which] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = box->text();
      box->button(which)->click();
    });
  };
  answer(QMessageBox::No);
  window.close();
  EXPECT_EQ(asked, QStringLiteral("Система работает. Остановить систему и выйти?"));
  ASSERT_TRUE(link->settle());
  EXPECT_TRUE(link->shown().loop.enabled(Timer1));

  asked.clear();
  answer(QMessageBox::Yes);
  window.close();
  EXPECT_FALSE(asked.isEmpty());
  ASSERT_TRUE(eventually([&] { return stopped(); }));
  EXPECT_EQ(link->shown().state.stop_reason, "Программа закрыта");
  EXPECT_EQ(outside.last(), 6);
  // A second close asks nothing more.
  asked.clear();
  window.close();
  QApplication::processEvents();
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
}  // namespace column
