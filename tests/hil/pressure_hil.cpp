// Runs inside the emulated PC (tests/hil/init): the air pressure from a real kernel's BMP280
// driver. i2c-stub gives a chip at 0x76 whose registers this side fills as a BMP280 holds them
// (its id, the calibration words and one raw measurement, those of the worked example in the
// chip's datasheet: 100653.27 Pa at 25.08 °C); the kernel's bmp280 driver is bound to it and
// gives in_pressure_input. The estimates' AirPressure reads it on its own thread; then the
// device is deleted (the fixed pressure stands in, and says why) and made again (read again).
// The lines go to scripts/test-hil.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "estimates/air_pressure.h"

namespace {

using namespace std::chrono_literals;

void say(const std::string& line) {
  std::printf("hil: pressure %s\n", line.c_str());
  std::fflush(stdout);
}

std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The number of the adapter i2c-stub made, or -1.
int stub_bus() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/i2c/devices", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("i2c-", 0) == 0 &&
        first_line(entry.path() / "name").find("stub") != std::string::npos)
      return std::stoi(name.substr(4));
  }
  return -1;
}

bool write_byte(int fd, std::uint8_t reg, std::uint8_t value) {
  i2c_smbus_data data{};
  data.byte = value;
  i2c_smbus_ioctl_data args{I2C_SMBUS_WRITE, reg, I2C_SMBUS_BYTE_DATA, &data};
  return ::ioctl(fd, I2C_SMBUS, &args) == 0;
}

// The registers of a BMP280 with the datasheet's example: the calibration words from 0x88
// (T1..T3, P1..P9, least significant byte first), the id at 0xD0, and the raw pressure and
// temperature (20 bits each, from 0xF7 and 0xFA).
bool fill_registers(int bus) {
  const std::string dev = "/dev/i2c-" + std::to_string(bus);
  const int fd = ::open(dev.c_str(), O_RDWR);
  if (fd < 0 || ::ioctl(fd, I2C_SLAVE, 0x76) != 0) {
    say("cannot open " + dev + ": " + std::strerror(errno));
    return false;
  }
  const std::int32_t words[] = {27504, 26435, -1000, 36477, -10685, 3024,
                                2855,  140,   -7,    15500, -14600, 6000};
  std::vector<std::pair<std::uint8_t, std::uint8_t>> registers = {{0xD0, 0x58}};
  std::uint8_t reg = 0x88;
  for (const std::int32_t w : words) {
    const auto u = static_cast<std::uint16_t>(w);
    registers.emplace_back(reg++, static_cast<std::uint8_t>(u & 0xFF));
    registers.emplace_back(reg++, static_cast<std::uint8_t>(u >> 8));
  }
  const std::uint32_t adc_p = 415148, adc_t = 519888;
  for (const auto& [base, adc] :
       {std::pair{std::uint8_t{0xF7}, adc_p}, {std::uint8_t{0xFA}, adc_t}}) {
    registers.emplace_back(base, static_cast<std::uint8_t>(adc >> 12));
    registers.emplace_back(base + 1, static_cast<std::uint8_t>((adc >> 4) & 0xFF));
    registers.emplace_back(base + 2, static_cast<std::uint8_t>((adc & 0xF) << 4));
  }
  bool ok = true;
  for (const auto& [r, v] : registers) ok = ok && write_byte(fd, r, v);
  ::close(fd);
  if (!ok) say("register write refused");
  return ok;
}

bool sysfs_write(const std::string& file, const std::string& text) {
  std::ofstream out(file);
  out << text << std::flush;
  return static_cast<bool>(out);
}

column::PressureReading wait_for(const column::AirPressure& air,
                                 const std::function<bool(const column::PressureReading&)>& done) {
  column::PressureReading r = air.latest();
  for (int i = 0; i < 500 && !done(r); ++i) {
    std::this_thread::sleep_for(20ms);
    r = air.latest();
  }
  return r;
}

std::string shown(const column::PressureReading& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f kPa %s", r.kpa, r.measured ? "from the sensor" : "fixed");
  return text + (r.problem.empty() ? std::string() : ": " + r.problem);
}

}  // namespace

int main() {
  say("phase start");
  const int bus = stub_bus();
  if (bus < 0 || !fill_registers(bus)) {
    say("no i2c-stub adapter");
    say("phase done");
    return 1;
  }
  const std::string adapter = "/sys/bus/i2c/devices/i2c-" + std::to_string(bus);
  if (!sysfs_write(adapter + "/new_device", "bmp280 0x76")) say("new_device refused");
  std::string input;
  for (int i = 0; i < 100 && input.empty(); ++i) {
    try {
      input = column::find_pressure_input("/sys", "bmp280");
    } catch (const std::exception&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  say(input.empty() ? "bmp280 missing" : "bmp280 present");

  {
    const column::AirPressure air(101.325, "bmp280", "/sys", 100ms);
    say("read " + shown(wait_for(air, [](const auto& r) { return r.measured; })));
    sysfs_write(adapter + "/delete_device", "0x76");
    say("deleted " + shown(wait_for(air, [](const auto& r) {
          return r.problem.rfind("no IIO device", 0) == 0;
        })));
    sysfs_write(adapter + "/new_device", "bmp280 0x76");
    say("made again " + shown(wait_for(air, [](const auto& r) { return r.measured; })));
  }
  say("phase done");
  return 0;
}
