// The simulated column wired and fitted as the controller's settings say: the pin menus give
// the relays' pins, the sensor menus the sensors' places. A real column is wired once; a run
// may say otherwise to try settings that do not match it.
#pragma once

#include <array>

#include "model/controller_state.h"
#include "plant/plant.h"

namespace column {

Wiring wiring_of_settings(const ControllerState& s);

// The sensor (1..5) the controller reads for the dephlegmator, packing, tank and outlet, or 0
// where the role's menu has no tick.
std::array<int, 4> sensors_of_settings(const ControllerState& s);

// Where the sensors sit: each role on the sensor asked for (1..5) while it is free, the rest on
// the sensors left over in order, and the last one left in the room.
std::array<SensorRole, kSensors> place_sensors(const std::array<int, 4>& wanted);

// A column as the settings describe it: `base` with the wiring, the sensors' places, the lift
// speed of lift_speed (when it is one) and the logger writing the log that LogPath(1) names.
PlantConfig config_of_settings(const ControllerState& s, PlantConfig base);

}  // namespace column
