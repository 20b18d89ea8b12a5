/*
 * Turns ticks in the controller's menus into numbers, and those into a column that matches them.
 * Pins carry over directly, while sensor wishes go through place_sensors, which settles clashes
 * and gaps so that every sensor ends up with a role.
 */
#include "plant/settings_wiring.h"

#include <optional>
#include <vector>

#include "model/numbers.h"

namespace column {

namespace {

// Item k of a pin menu is connector pin k + 1.
int menu_pin(const Array1<bool, 8>& menu) {
  // The lowest ticked item wins; item 1 gives pin 2 and item 8 gives pin 9.
  for (int k = 1; k <= 8; ++k)
    if (menu[k]) return k + 1;
  return 0;
}

int menu_sensor(const Array1<bool, 5>& menu) {
  for (int s = 1; s <= 5; ++s)
    if (menu[s]) return s;
  return 0;
}

}  // namespace

Wiring wiring_of_settings(const ControllerState& s) {
  return Wiring{menu_pin(s.ps), menu_pin(s.pf), menu_pin(s.lu),  menu_pin(s.ld),
                menu_pin(s.zm), menu_pin(s.ss), menu_pin(s.puls)};
}

std::array<int, 4> sensors_of_settings(const ControllerState& s) {
  return {menu_sensor(s.da), menu_sensor(s.na), menu_sensor(s.kub), menu_sensor(s.kul)};
}

std::array<SensorRole, kSensors> place_sensors(const std::array<int, 4>& wanted) {
  const SensorRole roles[4] = {SensorRole::dephlegmator, SensorRole::packing, SensorRole::tank,
                               SensorRole::outlet};
  std::array<std::optional<SensorRole>, kSensors> at{};
  std::vector<SensorRole> unplaced;
  for (std::size_t r = 0; r < 4; ++r) {
    const int sensor = wanted[r];
    // A sensor goes to the first role that asks for it; a later claimant, or a role with 0, waits
    // in `unplaced`.
    if (sensor >= 1 && sensor <= kSensors && !at[static_cast<std::size_t>(sensor - 1)]) {
      at[static_cast<std::size_t>(sensor - 1)] = roles[r];
    } else {
      unplaced.push_back(roles[r]);
    }
  }
  std::array<SensorRole, kSensors> out{};
  // With {2, 2, 0, 5}, packing fills sensor 1, tank sensor 3, and sensor 4 is spare.
  std::size_t next = 0;
  for (std::size_t i = 0; i < kSensors; ++i) {
    if (at[i]) {
      out[i] = *at[i];
    } else {
      out[i] = next < unplaced.size() ? unplaced[next++] : SensorRole::spare;
    }
  }
  return out;
}

PlantConfig config_of_settings(const ControllerState& s, PlantConfig base) {
  base.wiring = wiring_of_settings(s);
  base.sensors = place_sensors(sensors_of_settings(s));
  // A lift_speed that is no speed says nothing of the real lift, which keeps its own.
  const double lift_speed = lenient_number(s.lift_speed);
  if (lift_speed > 0) base.params.lift_ms_per_cm = lift_speed;
  base.log_path = s.LogPath[1];
  return base;
}

}  // namespace column
