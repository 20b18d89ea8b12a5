// The temperature sensors the kernel offers, read through their sysfs files under a root
// folder ("/" on a real system, a laid-out tree in tests): 1-Wire thermometers of the w1_therm
// driver under sys/bus/w1/devices, and the temperatures of hardware-monitoring drivers under
// sys/class/hwmon.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace column {

// Which sensor a field of the log holds, as the configuration names it:
//   "w1 28-0316a2794bff"           a 1-Wire thermometer by its device name
//   "hwmon coretemp Package id 0"  a hardware-monitoring driver by its name, and the channel
//                                  by its label or as "temp1", "temp2", ...
//   "none"                         no sensor: the field reads 0.00
struct SensorRef {
  enum class Kind { none, w1, hwmon };
  Kind kind = Kind::none;
  std::string device;   // w1: the device name; hwmon: the driver's name
  std::string channel;  // hwmon: the label or "tempN"
  std::string text() const;
};

// Parses a sensor as the configuration writes it; nullopt when it names none of the kinds.
std::optional<SensorRef> parse_sensor(const std::string& text);

// One reading: the temperature in degrees Celsius, or why there is none.
struct Reading {
  std::optional<double> celsius;
  std::string error;
};

// The reading in a w1_slave text, which holds the scratchpad twice, with the CRC verdict and
// then the temperature in millidegrees:
//   "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n"
// A CRC of NO, a scratchpad of nine zero bytes (no sensor answered) or a text not of this form
// gives no reading.
Reading parse_w1_slave(const std::string& text);

// The readings a sensor can give, in degrees Celsius: one outside them is no reading (a
// DS18B20 measures -55 to 125; a hwmon channel between its tempN_min and tempN_max where the
// driver gives them, else -55 to 150).
struct SensorRange {
  double low, high;
};
// The reading, or none with the cause when it lies outside the range.
Reading within_range(Reading r, const SensorRange& range);
// The range of a 1-Wire thermometer by its device name (its family).
SensorRange w1_range(const std::string& device);

// The w1_slave text the kernel shows for a 12-bit reading of `millidegrees`, its CRC line
// saying YES, or NO with a CRC that does not match: what a simulated sensor tree holds.
std::string w1_slave_text(long millidegrees, bool crc_ok);

// The power-on value of a DS18B20's temperature register, reported before any conversion.
inline constexpr int kPowerOnMillidegrees = 85000;

// A sysfs attribute's text: the whole file (up to 4 KiB), read with one open and one read (the
// kernel hands an attribute's whole text, at most a page, to the first read); errno's
// description in `error` when it cannot be read.
struct FileText {
  std::optional<std::string> text;
  std::string error;
  bool not_opened = false;  // the file could not be opened (it is not, or no longer, there)
};
FileText read_attribute(const std::string& path);
// The same for the file `name` in the folder open as `folder_fd`.
FileText read_attribute_at(int folder_fd, const char* name);
using AttributeReader = std::function<FileText(const std::string& path)>;

class SensorTree {
 public:
  // `root` is "/" on a real system; a trailing '/' is dropped. 1-Wire temperature attributes
  // are read by `reader`: the files themselves, unless a test stands in for the sensors'
  // answers.
  explicit SensorTree(std::string root, AttributeReader reader = read_attribute)
      : root_(std::move(root)), read_(std::move(reader)) {
    while (!root_.empty() && root_.back() == '/') root_.pop_back();
  }

  // Reads a sensor once, finding its file first (SensorSource reads one again and again). A
  // 1-Wire read starts a conversion of its own unless a bulk
  // conversion of its bus is pending (750 ms at 12 bits); a hwmon read is immediate.
  Reading read(const SensorRef& sensor) const;
  // The raw millidegrees of a 1-Wire thermometer, from w1_slave with its CRC check, or from
  // temperature where the driver offers no w1_slave.
  Reading read_w1(const std::string& device) const;

  // Whether a sensor is present now (a device or channel of that name exists).
  bool present(const SensorRef& sensor) const;

  // Starts a simultaneous conversion on the bus of each of these 1-Wire devices whose bus
  // master offers it (therm_bulk_read), and waits until the conversions are done or
  // `wait_ms` have passed. Returns the devices whose reads now fetch the bulk result.
  std::vector<std::string> bulk_convert(const std::vector<std::string>& devices, int wait_ms) const;
  // The folder of the bus master of a 1-Wire device when it offers simultaneous conversion;
  // empty when it does not, or the device is not there.
  std::string bulk_master(const std::string& device) const;
  // Starts a simultaneous conversion on each of these bus masters and waits as bulk_convert
  // does. Returns the masters that took the trigger.
  std::vector<std::string> convert_on(const std::vector<std::string>& masters, int wait_ms) const;

  // Every sensor present, in a stable order: 1-Wire thermometers by name, then hwmon
  // channels by hwmon number and channel number.
  struct Found {
    SensorRef sensor;
    std::string driver_path;  // the sysfs folder
  };
  std::vector<Found> find_all() const;

  // The root without its trailing '/': empty for "/".
  const std::string& root() const { return root_; }

 private:
  friend class SensorSource;
  std::string w1_folder() const;
  std::string hwmon_folder() const;
  // The folder of a hwmon channel and the name of its temp*_input file there; empty when it is
  // not there.
  struct HwmonInput {
    std::string folder, input;
  };
  HwmonInput hwmon_input(const SensorRef& sensor) const;

  std::string root_;
  AttributeReader read_;
};

// One sensor read period after period: where it is read from (its file, its range, its bus
// master) is found once, and found anew only after a read that failed, so that a sensor
// unplugged and plugged in again, under another hwmon number too, is read again. A hwmon
// channel is read in its device's folder, held open: a hwmon number that another device took
// meanwhile is never read as the sensor's. Not for use from two threads at once.
class SensorSource {
 public:
  // Finds the sensor (a sensor not there is looked for again at each read).
  SensorSource(SensorTree tree, SensorRef sensor);
  ~SensorSource();
  SensorSource(const SensorSource&) = delete;
  SensorSource& operator=(const SensorSource&) = delete;

  // The reading as SensorTree::read gives it, with one open, one read and one close of the
  // sensor's file while it stays where it was found.
  Reading read();
  // The folder of the bus master whose simultaneous conversion this 1-Wire thermometer takes
  // part in, as found with the sensor; empty for none.
  const std::string& bulk_master() const { return bulk_master_; }
  const SensorRef& sensor() const { return sensor_; }

 private:
  // Finds the sensor's file; false, with the cause in why_, when it is not there.
  bool find();
  void forget();
  // The file's text where it was found.
  FileText read_file() const;
  Reading reading_of(const FileText& f) const;

  SensorTree tree_;
  SensorRef sensor_;
  bool found_ = false;
  std::string why_;        // why it was not found
  std::string file_;       // w1: the w1_slave or temperature file; hwmon: the input's name
  bool w1_slave_ = false;  // w1: file_ is a w1_slave
  int folder_fd_ = -1;     // hwmon: the device's folder (O_PATH)
  SensorRange range_{-55, 150};
  std::string bulk_master_;  // w1
};

}  // namespace column
