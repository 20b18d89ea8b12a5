/*
 * Moves the relays, the column model and the logger through virtual time together. All time goes
 * through pass_to(), which runs the relays up to each whole second and lets second() apply due
 * faults, step the model and log the result. Events from the controller first pass the time up to
 * their own moment and only then change state, so the interval before them is simulated with the
 * old state. Times are expected not to go backwards.
 */
#include "plant/plant.h"

#include <algorithm>

namespace column {

Plant::Plant(const PlantConfig& config)
    : config_(config),
      model_(config.params, config.type),
      relays_(config.wiring, config.params.lift_start_cm, config.params.lift_max_cm,
              config.params.lift_ms_per_cm),
      logger_(config.log_path, config.noise_c, config.seed, config.logger_program) {
  highest_.fill(config.params.room_c);
}

void Plant::schedule(const Fault& fault) {
  // Finds the place after faults of the same time, so those apply in the order they were
  // scheduled, and the list stays sorted for second(), which looks only at its front.
  auto at = std::upper_bound(faults_.begin(), faults_.end(), fault.at_ms,
                             [](std::int64_t t, const Fault& f) { return t < f.at_ms; });
  faults_.insert(at, fault);
}

void Plant::advance_to(std::int64_t ms) {
  pass_to(ms);
  logger_.flush();
}

// From 0 to 2500 this runs the relays for 1000, 1000 and 500 ms, with second() after each of the
// first two; a later call to 3000 runs the missing 500 ms first. A time already passed changes
// nothing.
void Plant::pass_to(std::int64_t ms) {
  while (next_second_ <= ms) {
    relays_.run(static_cast<double>(next_second_ - now_));
    now_ = next_second_;
    second();
    next_second_ += 1000;
  }
  if (ms > now_) {
    relays_.run(static_cast<double>(ms - now_));
    now_ = ms;
  }
}

void Plant::pass_inside_event(std::int64_t ms) {
  // Seconds that pass inside one of the controller's events (a box held open) may be looked
  // at later in that event: their lines go to the log at once.
  const bool passes_a_second = next_second_ <= ms;
  // This moves next_second_ beyond `ms`, so the test above has to come first.
  pass_to(ms);
  if (passes_a_second) logger_.flush();
}

void Plant::set_port(std::int64_t ms, int byte) {
  // A change at exactly 2000 ms comes after the second ending there, which still sees the old
  // byte.
  pass_inside_event(ms);
  relays_.set_byte(byte);
}

void Plant::program_started(std::int64_t ms) {
  pass_inside_event(ms);
  starts_.push_back(ms);
  logger_.started_again();
}

double Plant::temperature(SensorRole role) const {
  switch (role) {
    case SensorRole::dephlegmator:
      return model_.dephlegmator_c();
    case SensorRole::packing:
      return model_.packing_c();
    case SensorRole::tank:
      return model_.tank_c();
    case SensorRole::outlet:
      return model_.outlet_c();
    case SensorRole::spare:
      break;
  }
  return config_.params.room_c;  // the spare sensor hangs in the room
}

void Plant::apply(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::logger_hangs:
      logger_.hang(true);
      break;
    case FaultKind::logger_dies:
      // Also clears the mark left by an earlier hang, so a later start no longer revives the
      // logger.
      logger_.hang(false);
      break;
    case FaultKind::sensor_zero:
      logger_.fail_sensor(fault.sensor);
      break;
    case FaultKind::water_lost:
      model_.water = false;
      break;
    case FaultKind::heater_fails:
      model_.heater = false;
      break;
  }
}

void Plant::second() {
  // A fault set for 1500 ms is applied here at 2000, before the model's step, which therefore
  // already feels it.
  while (!faults_.empty() && faults_.front().at_ms <= now_) {
    apply(faults_.front());
    faults_.erase(faults_.begin());
  }
  model_.step(1.0, relays_.take_step());

  const SensorRole roles[4] = {SensorRole::dephlegmator, SensorRole::packing, SensorRole::tank,
                               SensorRole::outlet};
  for (std::size_t i = 0; i < 4; ++i) highest_[i] = std::max(highest_[i], temperature(roles[i]));

  std::array<double, kSensors> truth{};
  for (std::size_t s = 0; s < truth.size(); ++s) truth[s] = temperature(config_.sensors[s]);
  PlantSecond row;
  row.ms = now_;
  row.logged = logger_.write(config_.clock_start_s + now_ / 1000, truth);
  // While the logger hangs, these remain the readings of its last line.
  row.readings = logger_.readings();
  row.byte = relays_.byte();
  row.valve_open = relays_.valve_open();
  row.lift_cm = relays_.lift_cm();
  row.product_l = model_.product_litres();
  // next_second_ advances only after this returns, so the callback must not pass time itself: that
  // would run the same second again.
  if (on_second) on_second(row);
}

}  // namespace column
