// The setup assistant's pages offscreen, on device and sensor trees laid out as the kernel's,
// from the ports found to the files written and the dry run. With COLUMN_SETUP_SHOTS=DIR each
// page is also saved as a picture there (for the README, under a real X server).
#include "setup/wizard/setup_wizard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "fake_output_tree.h"
#include "logger/logger_config.h"
#include "platform/relays/output_config.h"
#include "sensor_tree.h"
#include "temp_dir.h"

namespace column {
namespace {

namespace fs = std::filesystem;
using testing::FakeOutputTree;
using testing::FakeSensorTree;
using testing::TempDir;

// Lets Qt run until `done` holds; false after five seconds.
bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    QApplication::processEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void shot(QWidget& w, const char* name) {
  const char* dir = std::getenv("COLUMN_SETUP_SHOTS");
  if (dir == nullptr) return;
  QApplication::processEvents();
  w.grab().save(QString("%1/%2").arg(dir, name));
}

template <typename T>
T* child(QWidget& w, const char* name) {
  T* found = w.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

class SetupWizardTest : public ::testing::Test {
 protected:
  SetupWizardTest()
      : outputs(dir.file("root")), sensors(dir.file("root")), here_(fs::current_path()) {
    outputs.add_parport(0, false);
    outputs.add_gpio_chip(2, "cp2112_gpio", 8);
    outputs.add_hidraw(3, "16C0:05DF", "www.dcttech.com USBRelay8");
    sensors.add_w1("28-000000000001", 24500);
    sensors.add_w1("28-000000000002", 23125);
    sensors.add_w1("28-000000000003", 22000);
    fs::create_directories(dir.file("column"));
    fs::current_path(dir.file("column"));
    places.root = outputs.root();
    places.logger_program = "/usr/bin/column-logger";  // written into the settings, not run
    places.relay_on = std::chrono::milliseconds(1);
    places.average_for = std::chrono::milliseconds(400);
    places.number_format = NumberFormat{'.'};
  }
  ~SetupWizardTest() override { fs::current_path(here_); }

  TempDir dir;
  FakeOutputTree outputs;
  FakeSensorTree sensors;
  SetupPlaces places;

 private:
  fs::path here_;
};

TEST_F(SetupWizardTest, FromThePortsFoundToAWiredColumnsFiles) {
  SetupWizard w(places);
  w.show();
  auto* list = child<QListWidget>(w, "outputs");
  ASSERT_EQ(list->count(), 3);
  // A port the account cannot use says what would make it usable, and cannot be chosen.
  list->setCurrentRow(0);
  EXPECT_FALSE(w.button(QWizard::NextButton)->isEnabled());
  EXPECT_TRUE(child<QLabel>(w, "access")->text().contains("sudo modprobe ppdev"));
  list->setCurrentRow(1);
  EXPECT_EQ(list->currentItem()->text(), "gpio /dev/gpiochip2: cp2112_gpio, 8 lines");
  ASSERT_TRUE(w.button(QWizard::NextButton)->isEnabled());
  shot(w, "setup-outputs.png");

  w.next();
  ASSERT_EQ(w.currentId(), SetupWizard::relay_check_page);
  auto* start = child<QPushButton>(w, "check_relays");
  EXPECT_FALSE(start->isEnabled()) << "no check before the column is said to be cold";
  child<QCheckBox>(w, "cold_and_empty")->setChecked(true);
  ASSERT_TRUE(start->isEnabled());
  start->click();
  auto* log = child<QListWidget>(w, "relay_log");
  ASSERT_TRUE(wait_until([&] { return log->count() == 9; }))
      << log->count() << " " << log->item(0)->text().toStdString();
  // The bridge of the laid-out tree is no real chip: each pin says why it could not switch.
  EXPECT_EQ(log->item(0)->text().toStdString(),
            "pin 2: " + outputs.path("dev/gpiochip2") + ": Inappropriate ioctl for device");
  EXPECT_EQ(log->item(8)->text(), "done: every pin is off again");
  shot(w, "setup-relay-check.png");

  w.next();
  ASSERT_EQ(w.currentId(), SetupWizard::roles_page);
  auto* tank = child<QComboBox>(w, "sensor_role_2");
  // Live readings, to warm a sensor in the hand.
  sensors.set_w1("28-000000000003", 31000);
  ASSERT_TRUE(wait_until([&] { return tank->currentText().contains("31.00 °C"); }))
      << tank->currentText().toStdString();
  EXPECT_EQ(child<QComboBox>(w, "sensor_role_3")->currentText(), "none");
  // Two roles on one pin are refused, and said so.
  child<QComboBox>(w, "pin_role_2")->setCurrentIndex(1);  // lift up on pin 2
  w.next();
  EXPECT_EQ(w.currentId(), SetupWizard::roles_page);
  EXPECT_EQ(child<QLabel>(w, "problems")->text(), "pin 2 has two roles");
  child<QComboBox>(w, "pin_role_2")->setCurrentIndex(4);  // lift up on pin 5
  child<QComboBox>(w, "pin_role_3")->setCurrentIndex(3);  // lift down on pin 4
  EXPECT_EQ(child<QLabel>(w, "problems")->text(), "");
  shot(w, "setup-roles.png");

  // The day's pressure of the folder's estimates.conf: water boils below 100 °C.
  dir.write("column/estimates.conf", "pressure_kpa = 95\n");
  w.next();
  ASSERT_EQ(w.currentId(), SetupWizard::calibration_page);
  EXPECT_EQ(child<QDoubleSpinBox>(w, "pressure")->value(), 95.0);
  auto* boiling = child<QDoubleSpinBox>(w, "boiling_true");
  EXPECT_NEAR(boiling->value(), 98.2, 0.1);
  ASSERT_TRUE(wait_until([&] { return child<QLabel>(w, "reading_2")->text() == "31.000 °C"; }))
      << child<QLabel>(w, "reading_2")->text().toStdString();
  EXPECT_FALSE(child<QLabel>(w, "reading_3")->isVisible()) << "the outlet has no sensor";
  // The dephlegmator gets an offset, the tank two points; the packing stays as it is.
  child<QComboBox>(w, "correction_0")->setCurrentIndex(2);
  child<QDoubleSpinBox>(w, "offset_0")->setValue(0.4);
  EXPECT_EQ(child<QLabel>(w, "effect_0")->text(), "adds +0.40 °C: 24.50 °C is written as 24.90 °C");
  EXPECT_EQ(child<QLabel>(w, "effect_1")->text(), "no correction");
  child<QComboBox>(w, "correction_2")->setCurrentIndex(3);
  // The guided way: ice water, then boiling water, each averaged over the readings taken.
  auto* status = child<QLabel>(w, "calibration_status");
  sensors.set_w1("28-000000000003", 250);
  ASSERT_TRUE(wait_until([&] { return child<QLabel>(w, "reading_2")->text() == "0.250 °C"; }));
  child<QPushButton>(w, "take_ice")->click();
  EXPECT_FALSE(w.button(QWizard::NextButton)->isEnabled()) << "Next waits for the average";
  ASSERT_TRUE(wait_until([&] { return status->text().startsWith("In ice water:"); }))
      << status->text().toStdString();
  EXPECT_TRUE(status->text().startsWith("In ice water: tank 0.250 °C ("))
      << status->text().toStdString();
  EXPECT_EQ(child<QDoubleSpinBox>(w, "ice_read_2")->value(), 0.25);
  sensors.set_w1("28-000000000003", 97875);
  ASSERT_TRUE(wait_until([&] { return child<QLabel>(w, "reading_2")->text() == "97.875 °C"; }));
  child<QPushButton>(w, "take_boiling")->click();
  ASSERT_TRUE(
      wait_until([&] { return status->text().contains("\nIn boiling water: tank 97.875 °C ("); }));
  EXPECT_EQ(child<QDoubleSpinBox>(w, "boiling_read_2")->value(), 97.875);
  boiling->setValue(98.2);  // the boiling point is the user's to change
  EXPECT_EQ(child<QLabel>(w, "effect_2")->text().toStdString(),
            "gain 1.0059, offset -0.25 °C: 97.88 °C is written as 98.20 °C");
  shot(w, "setup-calibration.png");
  // Points the logger would refuse stop the step, with the logger's reason.
  child<QDoubleSpinBox>(w, "boiling_read_2")->setValue(0.5);
  w.next();
  EXPECT_EQ(w.currentId(), SetupWizard::calibration_page);
  EXPECT_EQ(child<QLabel>(w, "calibration_problems")->text(),
            "tank: the high point of \"0.25 0 0.5 98.2\" must lie at least 1 °C above the low one");
  child<QDoubleSpinBox>(w, "boiling_read_2")->setValue(97.875);

  w.next();
  ASSERT_EQ(w.currentId(), SetupWizard::result_page);
  const std::string result = child<QPlainTextEdit>(w, "result")->toPlainText().toStdString();
  EXPECT_NE(result.find("outputs.conf: gpio /dev/gpiochip2: cp2112_gpio, 8 lines"),
            std::string::npos)
      << result;
  EXPECT_NE(result.find("wiring: valve open 2, valve close 3, lift up 5, lift down 4, coil "
                        "cooling 6, system stop 7, work signal 9"),
            std::string::npos)
      << result;
  // The first start's default thresholds take nothing on the simulated column: it says so.
  EXPECT_NE(result.find("No product in the dry run"), std::string::npos) << result;
  EXPECT_TRUE(w.button(QWizard::FinishButton)->isEnabled());
  EXPECT_TRUE(w.start_when_finished());
  shot(w, "setup-result.png");
  EXPECT_EQ(describe(read_output_config("outputs.conf")),
            "gpio: chip cp2112_gpio, lines 0 1 2 3 4 5 6 7, timeout 200 ms");
  const LoggerConfig logger = read_config("column-logger.conf");
  EXPECT_EQ(logger.calibrations[0].text, "offset +0.40");
  EXPECT_TRUE(logger.calibrations[1].identity());
  EXPECT_EQ(logger.calibrations[2].text, "calibration 0.25 0 97.875 98.2");
}

TEST_F(SetupWizardTest, ASensorThatHangsHoldsNoPage) {
  // The tank's thermometer answers no read: its w1_slave is a FIFO nobody writes.
  const std::string slave = sensors.w1_slave_file("28-000000000003");
  fs::remove(slave);
  ASSERT_EQ(::mkfifo(slave.c_str(), 0644), 0);
  {
    SetupWizard w(places);
    w.show();
    w.next();
    w.next();
    ASSERT_EQ(w.currentId(), SetupWizard::roles_page);
    auto* tank = child<QComboBox>(w, "sensor_role_2");
    ASSERT_TRUE(wait_until([&] { return tank->currentText().contains("no answer for 3 s"); }))
        << tank->currentText().toStdString();
    EXPECT_TRUE(child<QComboBox>(w, "sensor_role_0")->currentText().contains("24.50 °C"));
    w.next();
    ASSERT_EQ(w.currentId(), SetupWizard::calibration_page);
    ASSERT_TRUE(wait_until([&] {
      return child<QLabel>(w, "reading_0")->text() == "24.500 °C" &&
             child<QLabel>(w, "reading_2")->text() == "reading…";
    }));
    w.back();
    EXPECT_EQ(w.currentId(), SetupWizard::roles_page);
  }
  // The reads still waiting end now.
  const int fd = ::open(slave.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
}

TEST_F(SetupWizardTest, TheDaysPressureFromTheSensorEstimatesConfNames) {
  dir.write("column/estimates.conf", "pressure_sensor = bmp280\npressure_kpa = 100\n");
  struct Case {
    const char* name;  // of the IIO device in the tree
    double kpa;
    std::string from;
  } cases[] = {
      {"bmp280", 97.5, "The air pressure as bmp280 reads it now."},
      {"bme280", 100,
       "bmp280: no IIO device named bmp280; the fixed pressure stands in (the pressure_kpa of "
       "estimates.conf)."},
  };
  for (const Case& c : cases) {
    const std::string device = outputs.root() + "/sys/bus/iio/devices/iio:device0";
    fs::create_directories(device);
    dir.write(device.substr(dir.path().string().size() + 1) + "/name", std::string(c.name) + "\n");
    dir.write(device.substr(dir.path().string().size() + 1) + "/in_pressure_input", "97.5\n");
    SetupWizard w(places);
    w.show();
    for (int i = 0; i < 3; ++i) w.next();
    ASSERT_EQ(w.currentId(), SetupWizard::calibration_page);
    auto* from = child<QLabel>(w, "pressure_from");
    ASSERT_TRUE(wait_until([&] { return !from->text().startsWith("Reading"); }));
    EXPECT_EQ(from->text().toStdString(), c.from);
    EXPECT_EQ(child<QDoubleSpinBox>(w, "pressure")->value(), c.kpa) << c.name;
    EXPECT_NEAR(child<QDoubleSpinBox>(w, "boiling_true")->value(), c.kpa == 100 ? 99.63 : 98.93,
                0.02)
        << c.name;
  }
}

}  // namespace
}  // namespace column
