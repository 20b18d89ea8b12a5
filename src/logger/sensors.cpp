/*
 * Turns sysfs text of 1-Wire and hwmon sensors into degrees Celsius, or into a cause when there is
 * no reading. SensorTree builds paths under its root and locates devices and channels.
 * SensorSource keeps what such a search found, so its repeated reads go straight to the file, and
 * SensorTree::read is a SensorSource used once. Each read goes from find to read_file to
 * reading_of, which parses the text and checks it against the range stored by find. A bulk
 * conversion has to be triggered before the reads that are to fetch its result.
 */
#include "logger/sensors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/key_value_lines.h"

namespace column {

namespace {

// A folder that cannot be opened gives an empty list, so callers simply loop over nothing. Names
// are sorted because readdir promises no order.
std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A whole number of millidegrees, as every kernel temperature attribute gives it.
std::optional<long> millidegrees(std::string_view text) {
  const std::string t = trimmed(text);
  long value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The number must fill the whole trimmed text: "23125\n" gives 23125, while "23.1" stops at the
  // point and is refused.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return value;
}

// The number in "hwmonN" or "tempN_input", for ordering by number rather than by text.
long number_after(std::string_view name, std::string_view prefix) {
  // Stays 0 when no digit follows the prefix. The name must be at least as long as the prefix. By
  // text, hwmon10 would come before hwmon2.
  long n = 0;
  std::from_chars(name.data() + prefix.size(), name.data() + name.size(), n);
  return n;
}

// Bus masters are listed in the same folder as the devices, so they are ruled out by name first.
// Either file is enough, as drivers may offer only one of them.
bool is_w1_thermometer(const std::string& folder, const std::string& name) {
  if (name.rfind("w1_bus_master", 0) == 0) return false;
  return exists(folder + "/" + name + "/w1_slave") || exists(folder + "/" + name + "/temperature");
}

// The Dallas/Maxim CRC-8 of the 1-Wire scratchpad (polynomial x^8 + x^5 + x^4 + 1).
std::uint8_t crc8(const std::uint8_t* bytes, int n) {
  std::uint8_t crc = 0;
  for (int i = 0; i < n; ++i) {
    std::uint8_t b = bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      // Bits are taken lowest first, so the polynomial is used in its bit-reversed form, 0x8C for
      // 0x31.
      const bool mix = ((crc ^ b) & 1) != 0;
      crc = static_cast<std::uint8_t>(crc >> 1);
      if (mix) crc ^= 0x8C;
      b = static_cast<std::uint8_t>(b >> 1);
    }
  }
  return crc;
}

// The range of the hwmon channel whose temp*_input file this is.
SensorRange hwmon_range(const std::string& input) {
  // tempN_input: the channel's own bounds are tempN_min and tempN_max, where the driver has them.
  const std::string channel = input.substr(0, input.size() - std::string("_input").size());
  // Each bound keeps its default unless its own attribute exists and parses; a temp1_max of 100000
  // sets high to 100 and leaves low alone.
  SensorRange range{-55, 150};
  for (auto [suffix, bound] : {std::pair{"_min", &range.low}, std::pair{"_max", &range.high}}) {
    const FileText f = read_attribute(channel + suffix);
    if (!f.text) continue;
    if (const auto m = millidegrees(*f.text)) *bound = static_cast<double>(*m) / 1000.0;
  }
  return range;
}

}  // namespace

std::string w1_slave_text(long millidegrees, bool crc_ok) {
  // The register counts sixteenths of a degree: 23125 gives 370, which is 0x0172, stored low byte
  // first as 72 01. The division truncates toward zero, and a negative value keeps its two's
  // complement bytes.
  const long raw = millidegrees * 16 / 1000;
  std::uint8_t pad[9] = {static_cast<std::uint8_t>(raw & 0xFF),
                         static_cast<std::uint8_t>((raw >> 8) & 0xFF),
                         0x4b,
                         0x46,
                         0x7f,
                         0xff,
                         0x0c,
                         0x10,
                         0};
  pad[8] = crc8(pad, 8);
  // XOR with a nonzero constant changes the byte whatever it was, so the CRC is certain not to
  // match.
  if (!crc_ok) pad[8] = static_cast<std::uint8_t>(pad[8] ^ 0x5A);
  std::string bytes;
  // Room for two digits, a space and the terminating null.
  char hex[4];
  for (std::uint8_t b : pad) {
    std::snprintf(hex, sizeof hex, "%02x ", b);
    bytes += hex;
  }
  std::snprintf(hex, sizeof hex, "%02x", pad[8]);
  // The kernel shows the temperature it would have taken even when the CRC fails.
  return bytes + ": crc=" + hex + (crc_ok ? " YES\n" : " NO\n") + bytes +
         "t=" + std::to_string(millidegrees) + "\n";
}

Reading parse_w1_slave(const std::string& text) {
  // The driver gives an empty file when it could not read the sensor at all.
  if (text.empty()) return {std::nullopt, "empty w1_slave (the sensor could not be read)"};
  // Without a newline, eol is npos and the whole text counts as the first line.
  const std::size_t eol = text.find('\n');
  const std::string first = text.substr(0, eol);
  if (first.find("crc=") == std::string::npos) return {std::nullopt, "no CRC line in w1_slave"};
  // The size is tested first because a shorter line would make the substr start wrap around.
  if (trimmed(first).size() < 3 || trimmed(first).substr(trimmed(first).size() - 3) != "YES")
    return {std::nullopt, "CRC error"};
  // A sensor that stopped answering reads as nine zero bytes, whose CRC is zero too.
  if (first.rfind("00 00 00 00 00 00 00 00 00", 0) == 0)
    return {std::nullopt, "no answer (the scratchpad reads all zero)"};
  // The search starts at the end of the first line, so only the temperature after the second copy
  // of the scratchpad is taken.
  const std::size_t t = text.find("t=", eol == std::string::npos ? 0 : eol);
  if (t == std::string::npos) return {std::nullopt, "no temperature in w1_slave"};
  const auto m = millidegrees(std::string_view(text).substr(t + 2));
  if (!m) return {std::nullopt, "unreadable temperature in w1_slave"};
  return {static_cast<double>(*m) / 1000.0, {}};
}

// The folder only matters for a relative name; openat ignores it when the path is absolute.
FileText read_attribute_at(int folder_fd, const char* name) {
  const int fd = ::openat(folder_fd, name, O_RDONLY | O_CLOEXEC);
  // The third member marks a failed open, which SensorSource::read answers with a new search; a
  // failed read leaves it false.
  if (fd < 0) return {std::nullopt, std::strerror(errno), true};
  char buf[4096];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  // Saved before close, which may overwrite errno. A read of zero bytes is no failure: it returns
  // an empty text, which parse_w1_slave reports in its own words.
  const int error = errno;
  ::close(fd);
  if (n < 0) return {std::nullopt, std::strerror(error)};
  return {std::string(buf, static_cast<std::size_t>(n)), {}};
}

FileText read_attribute(const std::string& path) {
  return read_attribute_at(AT_FDCWD, path.c_str());
}

std::string SensorRef::text() const {
  switch (kind) {
    case Kind::w1:
      return "w1 " + device;
    case Kind::hwmon:
      return "hwmon " + device + " " + channel;
    case Kind::none:
      break;
  }
  return "none";
}

// Splits at the first blank into kind and rest. Only "none" may stand alone; a kind without a name
// after it gives nullopt.
std::optional<SensorRef> parse_sensor(const std::string& text) {
  const std::string t = trimmed(text);
  if (t == "none") return SensorRef{};
  const std::size_t space = t.find_first_of(" \t");
  if (space == std::string::npos) return std::nullopt;
  const std::string kind = t.substr(0, space);
  const std::string rest = trimmed(t.substr(space));
  if (kind == "w1") {
    // The name becomes one component of a path, so a blank, a slash or a leading dot is refused.
    if (rest.empty() || rest.find_first_of(" \t/") != std::string::npos || rest[0] == '.')
      return std::nullopt;
    return SensorRef{SensorRef::Kind::w1, rest, {}};
  }
  if (kind == "hwmon") {
    // Only the first blank separates, so a label may hold blanks: "coretemp Package id 0" gives
    // the driver coretemp and the channel "Package id 0".
    const std::size_t gap = rest.find_first_of(" \t");
    if (gap == std::string::npos) return std::nullopt;
    const std::string driver = rest.substr(0, gap);
    const std::string channel = trimmed(rest.substr(gap));
    if (driver.find('/') != std::string::npos || channel.empty()) return std::nullopt;
    return SensorRef{SensorRef::Kind::hwmon, driver, channel};
  }
  return std::nullopt;
}

std::string SensorTree::w1_folder() const { return root_ + "/sys/bus/w1/devices"; }
std::string SensorTree::hwmon_folder() const { return root_ + "/sys/class/hwmon"; }

// Both bounds count as inside. A reading that already lacks a temperature passes through with its
// cause unchanged.
Reading within_range(Reading r, const SensorRange& range) {
  if (!r.celsius || (*r.celsius >= range.low && *r.celsius <= range.high)) return r;
  char text[160];
  std::snprintf(text, sizeof text, "%.2f is outside the sensor's range (%g to %g)", *r.celsius,
                range.low, range.high);
  return {std::nullopt, text};
}

SensorRange w1_range(const std::string& device) {
  // A MAX31850 thermocouple converter (family 3b) measures far beyond the thermometers, whose
  // range is the DS18B20's.
  if (device.rfind("3b-", 0) == 0) return {-270, 1800};
  return {-55, 125};
}

// Several hwmon folders can carry the same driver name; they are tried in number order and the
// first one holding the channel wins.
SensorTree::HwmonInput SensorTree::hwmon_input(const SensorRef& sensor) const {
  std::vector<std::string> devices = folder_entries(hwmon_folder());
  std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
    return number_after(a, "hwmon") < number_after(b, "hwmon");
  });
  // "temp" followed by digits alone is taken as a channel number and never compared with labels;
  // "temp" by itself or "temp1x" is looked up as a label.
  const bool by_number = sensor.channel.rfind("temp", 0) == 0 && sensor.channel.size() > 4 &&
                         sensor.channel.find_first_not_of("0123456789", 4) == std::string::npos;
  for (const std::string& d : devices) {
    const std::string folder = hwmon_folder() + "/" + d;
    const FileText name = read_attribute(folder + "/name");
    if (!name.text || trimmed(*name.text) != sensor.device) continue;
    if (by_number) {
      const std::string input = sensor.channel + "_input";
      if (exists(folder + "/" + input)) return {folder, input};
      // This device lacks the channel, but a later one of the same driver may have it.
      continue;
    }
    for (const std::string& f : folder_entries(folder)) {
      if (f.rfind("temp", 0) != 0 || f.size() < 7 || f.substr(f.size() - 6) != "_label") continue;
      const FileText label = read_attribute(folder + "/" + f);
      if (label.text && trimmed(*label.text) == sensor.channel) {
        const std::string input = f.substr(0, f.size() - 6) + "_input";
        // A label whose input file is absent does not count, and the search goes on.
        if (exists(folder + "/" + input)) return {folder, input};
      }
    }
  }
  // An empty folder is the sign for "not there" that present and SensorSource::find test.
  return {};
}

Reading SensorTree::read(const SensorRef& sensor) const {
  return SensorSource(*this, sensor).read();
}

Reading SensorTree::read_w1(const std::string& device) const {
  return read(SensorRef{SensorRef::Kind::w1, device, {}});
}

// Looks only for the files and takes no reading, so it starts no conversion. A sensor of kind none
// counts as present.
bool SensorTree::present(const SensorRef& sensor) const {
  switch (sensor.kind) {
    case SensorRef::Kind::none:
      return true;
    case SensorRef::Kind::w1:
      return is_w1_thermometer(w1_folder(), sensor.device);
    case SensorRef::Kind::hwmon:
      return !hwmon_input(sensor).folder.empty();
  }
  return false;
}

std::string SensorTree::bulk_master(const std::string& device) const {
  // The bus master's folder is the parent of the device's real folder
  // (sys/devices/w1_bus_master1/28-...).
  char real[PATH_MAX];
  // Fails when the device is gone, which gives the same empty result as a master without bulk
  // conversion.
  if (::realpath((w1_folder() + "/" + device).c_str(), real) == nullptr) return {};
  std::string master(real);
  master = master.substr(0, master.rfind('/'));
  return exists(master + "/therm_bulk_read") ? master : std::string();
}

std::vector<std::string> SensorTree::bulk_convert(const std::vector<std::string>& devices,
                                                  int wait_ms) const {
  // of_device runs parallel to devices, while masters holds each bus once, so that two
  // thermometers on one bus cause one trigger. A device without a bulk master has an empty entry,
  // which never enters masters and so never matches below.
  std::vector<std::string> masters, of_device;
  for (const std::string& d : devices) {
    of_device.push_back(bulk_master(d));
    const std::string& m = of_device.back();
    if (!m.empty() && std::find(masters.begin(), masters.end(), m) == masters.end())
      masters.push_back(m);
  }
  const std::vector<std::string> triggered = convert_on(masters, wait_ms);
  std::vector<std::string> converted;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (std::find(triggered.begin(), triggered.end(), of_device[i]) != triggered.end())
      converted.push_back(devices[i]);
  }
  return converted;
}

std::vector<std::string> SensorTree::convert_on(const std::vector<std::string>& masters,
                                                int wait_ms) const {
  std::vector<std::string> triggered;
  // Every bus is triggered before any is waited for, so the conversions overlap instead of adding
  // up.
  for (const std::string& master : masters) {
    const int fd = ::open((master + "/therm_bulk_read").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const bool ok = ::write(fd, "trigger\n", 8) == 8;
    ::close(fd);
    if (ok) triggered.push_back(master);
  }
  // therm_bulk_read reads -1 while a conversion is still running on the bus.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (const std::string& m : triggered) {
    for (;;) {
      const FileText f = read_attribute(m + "/therm_bulk_read");
      // Any text but -1, an unreadable file or the end of the time stops the wait for this bus.
      // The master is still returned, since it took the trigger.
      if (!f.text || trimmed(*f.text) != "-1" || std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return triggered;
}

SensorSource::SensorSource(SensorTree tree, SensorRef sensor)
    : tree_(std::move(tree)), sensor_(std::move(sensor)) {
  // The result may be ignored here: found_ stays false on failure, and read then searches again.
  find();
}

SensorSource::~SensorSource() { forget(); }

// Resetting the descriptor to -1 keeps a second call from closing a number that has since been
// reused. w1_slave_ and range_ are left as they are, because read calls this before reading_of,
// which still uses them.
void SensorSource::forget() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  found_ = false;
  bulk_master_.clear();
}

// Starts from a clean state, so every early return leaves found_ false and no folder open. found_
// is set only once the file, the range and the bus master or folder are all known.
bool SensorSource::find() {
  forget();
  switch (sensor_.kind) {
    case SensorRef::Kind::none:
      why_ = "no sensor configured";
      return false;
    case SensorRef::Kind::w1: {
      const std::string folder = tree_.w1_folder() + "/" + sensor_.device;
      // w1_slave is preferred where both files exist, as it carries the CRC verdict along with the
      // temperature.
      w1_slave_ = exists(folder + "/w1_slave");
      if (w1_slave_) {
        file_ = folder + "/w1_slave";
      } else if (exists(folder + "/temperature")) {
        file_ = folder + "/temperature";
      } else {
        why_ = exists(folder) ? "not a thermometer" : "gone from the 1-Wire bus";
        return false;
      }
      range_ = w1_range(sensor_.device);
      bulk_master_ = tree_.bulk_master(sensor_.device);
      break;
    }
    case SensorRef::Kind::hwmon: {
      const SensorTree::HwmonInput input = tree_.hwmon_input(sensor_);
      if (!input.folder.empty())
        folder_fd_ = ::open(input.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      // Still -1 from forget when the channel was not found, so one test covers that case and a
      // folder that would not open.
      if (folder_fd_ < 0) {
        why_ = "no such hwmon channel";
        return false;
      }
      // For hwmon this is the bare file name, opened relative to folder_fd_; for 1-Wire file_
      // holds the full path.
      file_ = input.input;
      range_ = hwmon_range(input.folder + "/" + input.input);
      break;
    }
  }
  found_ = true;
  return true;
}

// Only 1-Wire reads pass through the tree's reader; hwmon reads always use the held folder.
FileText SensorSource::read_file() const {
  return sensor_.kind == SensorRef::Kind::hwmon ? read_attribute_at(folder_fd_, file_.c_str())
                                                : tree_.read_(file_);
}

Reading SensorSource::read() {
  if (!found_ && !find()) return {std::nullopt, why_};
  FileText f = read_file();
  // Only a file that would not open is looked for and read again within the same call. A read that
  // failed after opening waits for the next call.
  if (f.not_opened) {
    // Not where it was: unplugged, or plugged in again elsewhere (another hwmon number).
    if (!find()) return {std::nullopt, why_};
    f = read_file();
  }
  // A failed read is looked for anew next time; the reading tells the cause.
  if (!f.text) forget();
  return reading_of(f);
}

Reading SensorSource::reading_of(const FileText& f) const {
  if (sensor_.kind == SensorRef::Kind::w1 && w1_slave_) {
    if (!f.text) return {std::nullopt, "w1_slave: " + f.error};
    return within_range(parse_w1_slave(*f.text), range_);
  }
  // The w1 driver refuses a read of temperature whose CRC fails (EIO).
  if (!f.text)
    return {std::nullopt,
            sensor_.kind == SensorRef::Kind::w1 ? "temperature: " + f.error : f.error};
  // Here the text is the bare number, so 23125 becomes 23.125.
  const auto m = millidegrees(*f.text);
  if (!m) return {std::nullopt, "unreadable temperature"};
  return within_range({static_cast<double>(*m) / 1000.0, {}}, range_);
}

std::vector<SensorTree::Found> SensorTree::find_all() const {
  std::vector<Found> found;
  for (const std::string& d : folder_entries(w1_folder())) {
    if (is_w1_thermometer(w1_folder(), d))
      found.push_back({SensorRef{SensorRef::Kind::w1, d, {}}, w1_folder() + "/" + d});
  }
  std::vector<std::string> devices = folder_entries(hwmon_folder());
  std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
    return number_after(a, "hwmon") < number_after(b, "hwmon");
  });
  for (const std::string& d : devices) {
    const std::string folder = hwmon_folder() + "/" + d;
    const FileText name = read_attribute(folder + "/name");
    // Without a driver name no SensorRef could point to this device.
    if (!name.text) continue;
    std::vector<std::string> inputs;
    for (const std::string& f : folder_entries(folder)) {
      // "temp_input" has 10 characters, so a longer name has something between prefix and suffix.
      // Cutting the suffix leaves the channel, such as temp1.
      if (f.rfind("temp", 0) == 0 && f.size() > 10 && f.substr(f.size() - 6) == "_input")
        inputs.push_back(f.substr(0, f.size() - 6));
    }
    // By number, so that temp10 follows temp2.
    std::sort(inputs.begin(), inputs.end(), [](const std::string& a, const std::string& b) {
      return number_after(a, "temp") < number_after(b, "temp");
    });
    for (const std::string& channel : inputs) {
      const FileText label = read_attribute(folder + "/" + channel + "_label");
      std::string shown = label.text ? trimmed(*label.text) : std::string();
      // A channel without a label is named by its number.
      if (shown.empty()) shown = channel;
      found.push_back({SensorRef{SensorRef::Kind::hwmon, trimmed(*name.text), shown}, folder});
    }
  }
  return found;
}

}  // namespace column
