// estimates.conf's parser and the strength estimates on any input: the file is accepted within
// its ranges or refused with a Failure that names it; and whatever temperatures and pressure the
// bytes make, a strength is a number from 0 to 100 or none.
#include <cmath>
#include <cstring>
#include <string>

#include "estimates/estimates_config.h"
#include "estimates/strength_estimate.h"
#include "fuzz_support.h"
#include "platform/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  if (size >= 3 * sizeof(double)) {
    double d[3];
    std::memcpy(d, data, sizeof d);
    // The pressure as the file and the sensor bound it; the temperatures anything at all.
    const double kpa = std::isfinite(d[0]) ? 30 + std::fmod(std::abs(d[0]), 100) : 101.325;
    const BoilingCurve curve(kpa);
    for (const double t : {d[1], d[2]}) {
      for (const auto s : {product_strength(curve, t), tank_strength(curve, t)})
        if (s && !(*s >= 0 && *s <= 100)) fuzz::fail("a strength outside 0..100");
    }
  }
  const std::string text(fuzz::as_text(data, size));
  try {
    const EstimatesConfig config = parse_estimates_config(text, "estimates.conf");
    if (!(config.pressure_kpa >= 50 && config.pressure_kpa <= 120)) fuzz::fail("pressure range");
    if (!(config.flow_ml_per_min == 0 ||
          (config.flow_ml_per_min > 0 && config.flow_ml_per_min <= 100000)))
      fuzz::fail("flow range");
    if (config.pressure_sensor.find('/') != std::string::npos) fuzz::fail("a path as a sensor");
  } catch (const Failure& failure) {
    if (std::string(failure.what()).rfind("estimates.conf: ", 0) != 0)
      fuzz::fail(std::string("a refusal without the file's name: ") + failure.what());
  }
  return 0;
}
