#include "estimates/estimates.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "estimates/strength_estimate.h"
#include "model/controller_state.h"
#include "model/numbers.h"
#include "platform/failure.h"

namespace column {

namespace {

// A role's temperature as the record holds it (a comma or a point); nothing for a read error,
// and nothing for a role without a sensor, whose row shows its threshold instead.
std::optional<double> temperature(const ControllerState& s, int role) {
  if (!s.row_on[role]) return std::nullopt;
  const std::string& shown = s.T[role];
  double t = 0;
  if (shown.find(',') == std::string::npos) {
    t = lenient_number(shown);
  } else {
    std::string text = shown;
    std::replace(text.begin(), text.end(), ',', '.');
    t = lenient_number(text);
  }
  if (t == 0) return std::nullopt;
  return t;
}

int head_role(const EstimatesConfig& config, const ControllerState& s) {
  switch (config.head_sensor) {
    case HeadSensor::dephlegmator:
      return 1;
    case HeadSensor::packing:
      return 2;
    case HeadSensor::regulated:
      break;
  }
  // Regulated by the packing alone: the packing; by the dephlegmator or by both: the head.
  return s.opstop[2] && !s.opstop[1] ? 2 : 1;
}

// A new pressure builds a new curve only when it moves the boiling points noticeably.
constexpr double kCurveStepKpa = 0.05;

}  // namespace

Estimates::Estimates(EstimatesConfig config, std::string sysfs_root,
                     std::chrono::milliseconds pressure_period)
    : config_(std::move(config)),
      pressure_(config_.pressure_kpa, config_.pressure_sensor, std::move(sysfs_root),
                pressure_period),
      curve_(config_.pressure_kpa),
      volume_(config_.flow_ml_per_min) {
  values_.pressure = pressure_.latest();
}

void Estimates::observe(const EventView& v) {
  const ControllerState& s = v.state;
  if (pressure_.latest_if_newer(values_.pressure, pressure_seen_)) {
    if (std::abs(values_.pressure.kpa - curve_.pressure_kpa()) >= kCurveStepKpa)
      curve_ = BoilingCurve(values_.pressure.kpa);
    if (values_.pressure.problem != problem_) {
      problem_ = values_.pressure.problem;
      if (notice) notice(problem_);
    }
  }

  // The strengths change only with the texts they are read from (every event is looked at,
  // the tick's among them).
  const int head = head_role(config_, s);
  const bool same = v.reading.read && strengths_of_.read && strengths_of_.head_role == head &&
                    strengths_of_.head_on == s.row_on[head] && strengths_of_.tank_on == s.row_on[3] &&
                    strengths_of_.head == s.T[head] && strengths_of_.tank == s.T[3] &&
                    strengths_of_.kpa == curve_.pressure_kpa();
  if (!same) {
    values_.strength_head.reset();
    values_.strength_tank.reset();
    if (v.reading.read) {
      if (const auto t = temperature(s, head)) values_.strength_head = product_strength(curve_, *t);
      if (const auto t = temperature(s, 3)) values_.strength_tank = tank_strength(curve_, *t);
    }
    strengths_of_ = StrengthsOf{v.reading.read, head, s.row_on[head], s.row_on[3], s.T[head], s.T[3],
                                curve_.pressure_kpa()};
  }

  // The product flows while vapour reaches the head and the take-off is open.
  const bool open = s.Klapan_status == "1";
  const bool flowing = values_.strength_head.has_value() && (s.par ? !open : open);
  volume_.observe(v.now_ms, v.loop.enabled(Timer1), flowing);
  if (config_.flow_ml_per_min > 0) {
    values_.volume_l = volume_.litres();
    values_.rate_l_per_h = volume_.litres_per_hour();
  }
}

std::array<std::string, 3> Estimates::journal_fields() const {
  return {estimate_text(values_.strength_head), estimate_text(values_.strength_tank),
          estimate_text(values_.volume_l, 3)};
}

std::string estimate_text(const std::optional<double>& value, int decimals) {
  if (!value || !std::isfinite(*value)) return {};
  // to_chars: a point whatever locale the window's toolkit has set.
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, decimals);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

std::unique_ptr<Estimates> start_estimates(Observers& observers, const std::string& path,
                                           std::string& problem) {
  EstimatesConfig config;
  try {
    if (auto read = read_estimates_config(path)) config = *read;
  } catch (const Failure& f) {
    problem = f.what();
  }
  auto estimates = std::make_unique<Estimates>(config);
  observers.add(estimates->observer());
  return estimates;
}

}  // namespace column
