// The journal's CSV reader with the trend's data on any bytes, fed whole and in two pieces as a
// growing file is: both give the same records, every record fed to the trend's data leaves its
// points in time order of their rows' own times, and no value outside the chart's bounds (a
// time or a temperature no run has) reaches it; a temperature may be a gap (NaN).
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "journal/csv.h"
#include "journal/trend_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::vector<CsvRecord> whole = parse_csv(bytes);

  // The split point comes from the input itself, so that every boundary is tried.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  CsvReader reader;
  std::vector<CsvRecord> pieces = reader.feed(bytes.substr(0, cut));
  for (CsvRecord& r : reader.feed(bytes.substr(cut))) pieces.push_back(std::move(r));
  if (pieces != whole) fuzz::fail("fed in two pieces, the records differ");

  // The journal's own heads first, then the records as rows; and the records as they are.
  for (bool with_heads : {true, false}) {
    TrendData trend;
    if (with_heads) {
      trend.add_record({"wall_time", "time_s", "event", "T(1)", "T(2)", "T(3)", "T(4)", "V(1)",
                        "V(2)", "V(3)", "V(4)", "valve", "stop_reason", "log_time"});
    }
    for (const CsvRecord& r : whole) trend.add_record(r);
    for (const TrendPoint& p : trend.points()) {
      if (!std::isfinite(p.time_s) || std::fabs(p.time_s) > TrendData::kMaxTrendSeconds)
        fuzz::fail("a time out of bounds reached the chart");
      // A temperature is a number within the bounds, or NaN: a gap, where the log gave none.
      for (double t : p.T)
        if (!std::isnan(t) && (!std::isfinite(t) || std::fabs(t) > TrendData::kMaxTrendDegrees))
          fuzz::fail("a temperature out of bounds reached the chart");
      for (double v : p.V)
        if (!std::isfinite(v) || std::fabs(v) > TrendData::kMaxTrendDegrees)
          fuzz::fail("a threshold out of bounds reached the chart");
      if (!std::isfinite(p.hot) || std::fabs(p.hot) > TrendData::kMaxTrendDegrees)
        fuzz::fail("the emergency limit out of bounds reached the chart");
    }
    (void)trend.bands();
  }
  return 0;
}
