// The operator's numbers beside the readings: the product's strength from the head's
// temperature, the tank's from the tank's, both corrected to the air pressure, and the volume
// taken so far with its rate. An observer: it follows every event and keeps the latest values
// for the journal, the chart and the network, registered before them. Estimates, never
// measurements: whatever shows them says "оценка".
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "estimates/air_pressure.h"
#include "estimates/estimates_config.h"
#include "estimates/ethanol_water.h"
#include "estimates/takeoff_volume.h"
#include "model/observers.h"

namespace column {

struct EstimateValues {
  std::optional<double> strength_head, strength_tank;  // % by volume at 20 °C
  std::optional<double> volume_l, rate_l_per_h;        // nothing without a flow
  PressureReading pressure;
};

// The word beside every estimate shown.
inline constexpr const char* kEstimateWord = "оценка";

// The heads of the estimates' journal columns, in their order.
inline const std::vector<std::string> kEstimateHeads = {"strength_head", "strength_tank",
                                                        "volume_l"};

class Estimates {
 public:
  // `sysfs_root` is where the IIO pressure sensor is looked for, every `pressure_period`.
  explicit Estimates(EstimatesConfig config, std::string sysfs_root = "/sys",
                     std::chrono::milliseconds pressure_period = std::chrono::seconds(2));

  Observers::Observer observer() {
    return [this](const EventView& v) { observe(v); };
  }
  void observe(const EventView& v);

  const EstimatesConfig& config() const { return config_; }
  const EstimateValues& values() const { return values_; }
  // The journal's strength_head, strength_tank (% by volume, one decimal) and volume_l (litres,
  // three decimals); empty where there is no estimate.
  std::array<std::string, 3> journal_fields() const;

  // Told on the control's thread when the pressure sensor fails (why) and when it reads again
  // (an empty text).
  std::function<void(const std::string&)> notice;

 private:
  EstimatesConfig config_;
  AirPressure pressure_;
  BoilingCurve curve_;
  TakeOffVolume volume_;
  EstimateValues values_;
  std::string problem_;
  std::uint64_t pressure_seen_ = 0;  // the pressure's update in values_
  // What the strengths in `values_` were worked out from.
  struct StrengthsOf {
    bool read = false;
    int head_role = 0;
    bool head_on = false, tank_on = false;
    std::string head, tank;
    double kpa = 0;
  } strengths_of_;
};

// The estimates of the working folder's estimates.conf (the defaults without one), registered
// with the controller's observers. A file that cannot be used gives the defaults, and
// `problem` says why.
std::unique_ptr<Estimates> start_estimates(Observers& observers, const std::string& path,
                                           std::string& problem);

// "78.4": one decimal, a point; empty for nothing.
std::string estimate_text(const std::optional<double>& value, int decimals = 1);

}  // namespace column
