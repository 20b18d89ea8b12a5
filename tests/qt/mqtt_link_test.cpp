// The window reporting to a real broker: mqtt.conf in the working folder, the connection's
// state at the menu bar's corner, the state published after the operator's events and the ticks.
#include "qt/mqtt_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTextEdit>
#include <filesystem>
#include <memory>
#include <string>

#include "../mqtt/broker.h"
#include "controller_fixture.h"
#include "estimates/estimates.h"
#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_publisher.h"
#include "qt/window_link.h"
#include "system/host.h"
#include "qt/journal_notice.h"
#include "qt/live_trend.h"
#include "qt/main_window.h"
#include "system/create_window.h"
#include "ui/commands.h"

namespace column {
namespace {

using testing::Broker;
using testing::Recorder;

// Waits with the window's events running, so that queued status changes are drawn.
bool drawn_eventually(const std::function<bool()>& condition, double seconds = 10) {
  return testing::eventually(
      [&] {
        QApplication::processEvents();
        return condition();
      },
      seconds);
}

class MqttLinkTest : public ::testing::Test {
 protected:
  testing::ControllerFixture f;
  Host host{f.c};
  WindowLink link{host};
  std::unique_ptr<MainWindow> window;
  std::filesystem::path before = std::filesystem::current_path();

  void SetUp() override {
    std::filesystem::current_path(f.dir.path());  // where the controller looks for mqtt.conf
    window = std::make_unique<MainWindow>(link);
  }
  void TearDown() override { std::filesystem::current_path(before); }
  void create() {
    link.post([](Controller& ctl) { create_window(ctl); });
    window->show();
  }
};

TEST_F(MqttLinkTest, NoFileNoLabelAndNoNetwork) {
  const std::size_t watching = f.c.observers.size();  // the window's own
  MqttLink mqtt(f.c, *window);
  create();
  EXPECT_EQ(mqtt.label(), nullptr);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("mqtt_status")), nullptr);
  EXPECT_EQ(f.c.observers.size(), watching);
}

TEST_F(MqttLinkTest, ARefusedFileIsShownAndNothingConnects) {
  f.dir.write("mqtt.conf", "host = 127.0.0.1\nuser = u\npassword_file = pw\n");
  const std::string pw = f.dir.write("pw", "secret\n");
  ASSERT_EQ(::chmod(pw.c_str(), 0644), 0);
  MqttLink mqtt(f.c, *window);
  create();
  ASSERT_NE(mqtt.label(), nullptr);
  EXPECT_EQ(mqtt.label()->text().toStdString(), "MQTT ✗");
  EXPECT_EQ(mqtt.label()->toolTip().toStdString(),
            "mqtt.conf: pw: others may read the password file (chmod 600 it)");
}

TEST_F(MqttLinkTest, TheStateGoesOutAndTheLabelFollowsTheConnection) {
  create();
  const QSize plain_size = window->size();
  window.reset();
  window = std::make_unique<MainWindow>(link);

  Broker broker(f.dir.path().string());
  Recorder sub(broker.port());
  f.dir.write("mqtt.conf",
              "host = 127.0.0.1\nport = " + std::to_string(broker.port()) + "\ncolumn = still\n");
  JournalNotice notice(window->menuBar());  // as the program has it: the journal's first
  Estimates estimates(EstimatesConfig{});
  f.c.observers.add(estimates.observer());
  LiveTrend trend(f.c, window->menuBar());
  MqttLink mqtt(f.c, *window, &estimates);
  create();
  ASSERT_NE(mqtt.label(), nullptr);
  QWidget* corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
  ASSERT_NE(corner, nullptr);
  EXPECT_TRUE(corner->isAncestorOf(mqtt.label()));
  EXPECT_TRUE(corner->isAncestorOf(notice.label()));
  ASSERT_TRUE(drawn_eventually([&] { return mqtt.label()->text() == "MQTT ✓"; }));
  EXPECT_EQ(mqtt.label()->toolTip().toStdString(), "MQTT: связь есть");

  // The rest of the window as it was: the same size, News whole and uncovered.
  EXPECT_EQ(window->size(), plain_size);
  auto* news = window->findChild<QTextEdit*>(QStringLiteral("News"));
  ASSERT_NE(news, nullptr);
  const QRect label_area(mqtt.label()->mapTo(window.get(), QPoint(0, 0)), mqtt.label()->size());
  const QRect news_area(news->mapTo(window.get(), QPoint(0, 0)), news->size());
  EXPECT_FALSE(label_area.intersects(news_area));
  EXPECT_GE(mqtt.label()->width(), mqtt.label()->sizeHint().width()) << "the mark is cut";
  // Every menu keeps its place in the bar beside the label.
  QMenuBar* bar = window->menuBar();
  for (QAction* menu : bar->actions()) {
    const QRect place = bar->actionGeometry(menu);
    EXPECT_FALSE(place.isEmpty()) << menu->text().toStdString();
    EXPECT_FALSE(place.intersects(corner->geometry())) << menu->text().toStdString();
  }

  ASSERT_TRUE(testing::eventually(
      [&] { return sub.last("column/still/state").rfind("{\"running\":false", 0) == 0; }));
  link.post(click_Start_sys_button);
  ASSERT_TRUE(testing::eventually(
      [&] { return sub.last("column/still/state").rfind("{\"running\":true", 0) == 0; }));
  const auto events = sub.on("column/still/event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("{\"event\":\"start\"", 0), 0u) << events[0];
  // The operator's note goes out as an event of its own.
  link.post([](Controller& c) { add_run_note(c, "головы отобраны"); });
  ASSERT_TRUE(testing::eventually([&] { return sub.on("column/still/event").size() == 2; }));
  EXPECT_EQ(
      sub.on("column/still/event")[1].rfind(R"({"event":"note","text":"головы отобраны",)", 0), 0u)
      << sub.on("column/still/event")[1];
  // The state carries the estimates, with their word.
  EXPECT_NE(sub.last("column/still/state").find(R"(,"estimates":{"note":"оценка",)"),
            std::string::npos)
      << sub.last("column/still/state");

  broker.kill();
  ASSERT_TRUE(drawn_eventually([&] { return mqtt.label()->text() == "MQTT ✗"; }));
  EXPECT_TRUE(mqtt.label()->toolTip().startsWith(QStringLiteral("MQTT: нет связи")));
  // With the journal's notice showing too.
  notice.show("journal/x.csv: No space left on device");
  QApplication::processEvents();
  EXPECT_TRUE(mqtt.label()->isVisible());
  EXPECT_TRUE(notice.label()->isVisible());
  EXPECT_GE(notice.label()->width(), notice.label()->sizeHint().width()) << "the notice is cut";
  // Both do not fit beside all the menus of a bar this narrow: a menu the row covers is behind
  // the bar's extension button instead.
  const auto* more = bar->findChild<QWidget*>(QStringLiteral("qt_menubar_ext_button"));
  for (QAction* menu : bar->actions()) {
    if (!bar->actionGeometry(menu).intersects(corner->geometry())) continue;
    ASSERT_NE(more, nullptr) << menu->text().toStdString();
    EXPECT_TRUE(more->isVisible()) << menu->text().toStdString();
    EXPECT_FALSE(more->geometry().intersects(corner->geometry()));
  }
}

// A second controller under the same column id on the broker turns the mark to "MQTT ✗", and the
// tooltip says why.
TEST_F(MqttLinkTest, AnotherControllerUnderTheSameColumnIdIsShown) {
  Broker broker(f.dir.path().string());
  f.dir.write("mqtt.conf",
              "host = 127.0.0.1\nport = " + std::to_string(broker.port()) + "\ncolumn = still\n");
  MqttLink mqtt(f.c, *window);
  create();
  ASSERT_TRUE(drawn_eventually([&] { return mqtt.label()->text() == "MQTT ✓"; }));
  MqttConfig same;
  same.host = "127.0.0.1";
  same.port = broker.port();
  same.column = "still";
  MqttPublisher other(same);
  ASSERT_TRUE(drawn_eventually([&] { return mqtt.label()->text() == "MQTT ✗"; }));
  EXPECT_TRUE(mqtt.label()->toolTip().startsWith(
      QStringLiteral("MQTT: связь есть (another controller publishes as column still")))
      << mqtt.label()->toolTip().toStdString();
}

}  // namespace
}  // namespace column
