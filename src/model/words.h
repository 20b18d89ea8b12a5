// The words the controller's observers use for its state, once: the take-off type, the work
// mode and the sensor roles. The journal, MQTT and column-sim's runners all read them here, so
// that they can never tell the same state in different words or by different precedence.
#pragma once

#include "model/controller_state.h"

namespace column {

enum class TakeOffKind { none, liquid, vapour, pulse_width };
enum class WorkMode { none, automatic, manual_open, manual_closed };

// The menu's flags are exclusive; should more than one be set, the first of these wins.
inline TakeOffKind take_off_of(const ControllerState& s) {
  if (s.liquid) return TakeOffKind::liquid;
  if (s.par) return TakeOffKind::vapour;
  if (s.SHIM) return TakeOffKind::pulse_width;
  return TakeOffKind::none;
}

inline WorkMode work_mode_of(const ControllerState& s) {
  if (s.Auto) return WorkMode::automatic;
  if (s.Start) return WorkMode::manual_open;
  if (s.stp) return WorkMode::manual_closed;
  return WorkMode::none;
}

// "liquid", "vapour", "pwm"; empty for none.
inline const char* take_off_word(TakeOffKind k) {
  switch (k) {
    case TakeOffKind::liquid:
      return "liquid";
    case TakeOffKind::vapour:
      return "vapour";
    case TakeOffKind::pulse_width:
      return "pwm";
    case TakeOffKind::none:
      break;
  }
  return "";
}

// The roles of the four regulated sensors, 1 to 4, as the observers' keys name them.
inline constexpr const char* kRoleKeys[] = {"dephlegmator", "packing", "tank", "outlet"};
inline const char* role_key(int role) { return kRoleKeys[role - 1]; }

}  // namespace column
