// The simulated column as the controller meets it: it reads the relays from the port byte,
// answers a start of its logger program, and writes the logger's lines. Time is whatever the
// host says; every whole second the model steps and a line is written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plant/column_model.h"
#include "plant/logger.h"
#include "plant/relays.h"

namespace column {

enum class SensorRole { dephlegmator, packing, tank, outlet, spare };

enum class FaultKind {
  logger_hangs,  // stops writing until its program is started again
  logger_dies,   // stops writing for good
  sensor_zero,   // one sensor reads 0 from now on
  water_lost,    // no cooling water for the dephlegmator and the coil
  heater_fails,
};

struct Fault {
  std::int64_t at_ms = 0;
  FaultKind kind = FaultKind::water_lost;
  int sensor = 0;  // sensor_zero: 1..5
};

struct PlantConfig {
  PlantParams params;
  TakeOffType type = TakeOffType::liquid;
  Wiring wiring;
  // The role of each sensor column of the log, sensor 1 first.
  std::array<SensorRole, kSensors> sensors{SensorRole::dephlegmator, SensorRole::packing,
                                           SensorRole::tank, SensorRole::outlet, SensorRole::spare};
  std::string log_path;
  double noise_c = 0.05;
  std::uint32_t seed = 1;
  std::int64_t clock_start_s = 8 * 3600;  // the logger's clock at the start of the run
  // column-logger's program, to write the log from a simulated sensor tree instead of the
  // built-in writer; empty: the built-in writer.
  std::string logger_program;
};

// One second of the plant, as a trace shows it.
struct PlantSecond {
  std::int64_t ms = 0;
  bool logged = false;  // a line was written this second
  std::array<double, kSensors> readings{};
  int byte = 0;
  bool valve_open = false;
  double lift_cm = 0;
  double product_l = 0;
};

class Plant {
 public:
  explicit Plant(const PlantConfig& config);

  // Acts at the first whole second at or after its time.
  void schedule(const Fault& fault);

  // Time passes to `ms`; every whole second on the way the model steps and the logger writes
  // its line. The log holds every line when the call returns.
  void advance_to(std::int64_t ms);
  // The same, but the lines wait for flush_log(): the seconds between two looks of the
  // controller at the log reach it in one write.
  void pass_to(std::int64_t ms);
  void flush_log() { logger_.flush(); }
  // The port byte changes at `ms`; called from inside the controller's events.
  void set_port(std::int64_t ms, int byte);
  // The logger's program is started at `ms`; called from inside the controller's events.
  void program_started(std::int64_t ms);

  std::int64_t now() const { return now_; }
  std::int64_t next_second() const { return next_second_; }

  // Called at the end of every whole second.
  std::function<void(const PlantSecond&)> on_second;

  const PlantConfig& config() const { return config_; }
  const ColumnModel& model() const { return model_; }
  const Relays& relays() const { return relays_; }
  const Logger& logger() const { return logger_; }
  // The true temperature of a role now.
  double temperature(SensorRole role) const;
  // The highest true temperatures so far: dephlegmator, packing, tank, outlet.
  const std::array<double, 4>& highest() const { return highest_; }
  // When the logger's program was started.
  const std::vector<std::int64_t>& starts() const { return starts_; }

 private:
  void second();
  void apply(const Fault& fault);
  void pass_inside_event(std::int64_t ms);

  PlantConfig config_;
  ColumnModel model_;
  Relays relays_;
  Logger logger_;
  std::vector<Fault> faults_;  // not yet applied, in time order
  std::int64_t now_ = 0;
  std::int64_t next_second_ = 1000;
  std::array<double, 4> highest_{};
  std::vector<std::int64_t> starts_;
};

}  // namespace column
