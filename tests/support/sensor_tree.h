// A sensor tree laid out as the kernel's sysfs files under a root folder: 1-Wire thermometers
// of w1_therm (sys/devices/w1_bus_masterN/<device>/w1_slave, linked from sys/bus/w1/devices)
// and hwmon devices (sys/class/hwmon/hwmonN with name, tempN_input, tempN_label). Values are
// replaced atomically, so a reader never sees half a file.
#pragma once

#include <string>
#include <vector>

namespace column::testing {

class FakeSensorTree {
 public:
  explicit FakeSensorTree(std::string root);

  // A thermometer on bus `bus`, reading `millidegrees`; its w1_slave's CRC line says YES or NO.
  void add_w1(const std::string& device, long millidegrees, int bus = 1);
  void set_w1(const std::string& device, long millidegrees, bool crc_ok = true);
  // The w1_slave text of a scratchpad with nine zero bytes (a sensor that no longer answers).
  void set_w1_silent(const std::string& device);
  // A thermometer that offers only the temperature file (no w1_slave).
  void add_w1_temperature_only(const std::string& device, long millidegrees, int bus = 1);
  void remove_w1(const std::string& device);
  // The bus master offers simultaneous conversion.
  void offer_bulk_read(int bus = 1);
  std::string bulk_read_file(int bus = 1) const;
  std::string w1_slave_file(const std::string& device) const;

  struct Channel {
    std::string label;  // empty: no tempN_label file
    long millidegrees;
  };
  void add_hwmon(int number, const std::string& name, const std::vector<Channel>& channels);
  void set_hwmon(int number, int channel, long millidegrees);
  void remove_hwmon(int number);

  const std::string& root() const { return root_; }

  // The w1_slave text the kernel shows for a temperature (12-bit resolution).
  static std::string w1_slave_text(long millidegrees, bool crc_ok);

 private:
  std::string w1_device_folder(const std::string& device) const;
  std::string root_;
};

// Writes a file by a temporary file renamed over it; creates the folders on the way.
void replace_file(const std::string& path, const std::string& text);

}  // namespace column::testing
