/*
 * Multiplies each countdown's start value in cycles by the period in seconds and writes a line for
 * those lasting over a day; the warning appends these lines to the status text.
 */
#include "settings/long_countdowns.h"

#include "model/controller.h"
#include "platform/failure.h"

namespace column {

std::string long_countdowns_text(const Controller& c) {
  const ControllerState& s = c.state;
  const double period_s = s.Interval.value();
  struct Countdown {
    const char* what;
    const std::string& value;
  };
  const Countdown countdowns[] = {
      {"Защита холодильника (net_vodi_def)", s.net_vodi_def},
      {"Защита от перегрева (peregrev_def)", s.peregrev_def},
      {"Защита от сбоя ТемпКипера (time_error_def)", s.time_error_def},
  };
  std::string lines;
  for (const Countdown& cd : countdowns) {
    double cycles = 0;
    try {
      cycles = c.strict(cd.value);
    } catch (const Failure&) {
      continue;  // no number: each tick says so where it counts
    }
    // At a period of 2 s, 43200 cycles make exactly a day and are skipped, 43201 are reported; the
    // negated test skips NaN too.
    if (!(cycles * period_s > kLongCountdownSeconds)) continue;
    if (!lines.empty()) lines += "\r\n";
    lines += std::string(cd.what) + ": " + cd.value + " циклов по " + c.format(period_s) +
             " с, больше суток до срабатывания";
  }
  return lines;
}

// Appends anew at each call, without looking for earlier warnings.
void warn_of_long_countdowns(Controller& c) {
  const std::string lines = long_countdowns_text(c);
  if (!lines.empty()) c.state.News += "\r\n" + lines;
}

}  // namespace column
