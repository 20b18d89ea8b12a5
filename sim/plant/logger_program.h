// column-logger writing the simulated column's log, stepped in virtual time: the column's
// temperatures go into a sensor tree laid out as the kernel's (five DS18B20s, w1_slave files
// under sys/bus/w1/devices), and the program, started with --step on that tree, reads them and
// appends one line each time it is given the line's time. A failed sensor's w1_slave fails its
// CRC check, so the program's own failure path writes its 0.00.
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>

namespace column {

class LoggerProgram {
 public:
  // Lays the tree and the program's configuration out in `folder` (made when missing) and
  // starts `program`. Throws std::runtime_error when the program cannot be started.
  LoggerProgram(const std::string& program, const std::string& folder, const std::string& log_path);
  // Ends the program: its input closes, and it is waited for.
  ~LoggerProgram();
  LoggerProgram(const LoggerProgram&) = delete;
  LoggerProgram& operator=(const LoggerProgram&) = delete;

  // Puts the readings into the tree (nothing: the sensor fails) and has the program write its
  // line with `time`. Throws std::runtime_error when the program does not answer.
  void step(const std::string& time, const std::array<std::optional<double>, 5>& readings);

  // The device name of sensor s (1..5) in the tree.
  static std::string device(int sensor);

 private:
  std::string folder_;
  pid_t pid_ = -1;
  int socket_ = -1;  // the program's standard input and output
};

}  // namespace column
