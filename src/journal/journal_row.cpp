#include "journal/journal_row.h"

#include <algorithm>
#include <cstdlib>

#include "cycle/acquisition.h"
#include "journal/csv.h"
#include "model/controller_state.h"
#include "model/numbers.h"
#include "model/words.h"
#include "platform/text_file.h"

namespace column {

namespace {

// The journal's word for the work mode.
const char* mode_of(const ControllerState& s) {
  switch (work_mode_of(s)) {
    case WorkMode::automatic:
      return "auto";
    case WorkMode::manual_open:
      return "open";
    case WorkMode::manual_closed:
      return "closed";
    case WorkMode::none:
      break;
  }
  return "";
}

const char* event_of(RowEvent e) {
  switch (e) {
    case RowEvent::start:
      return "start";
    case RowEvent::tick:
      return "tick";
    case RowEvent::second:
      return "second";
    case RowEvent::stop:
      return "stop";
    case RowEvent::note:
      return "note";
  }
  return "";
}

// The text cut to at most `max` bytes, never inside a UTF-8 character.
std::string_view bounded(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Milliseconds as seconds with three decimals: 12345 -> 12.345, -5 -> -0.005.
void append_seconds(std::string& out, std::int64_t ms) { append_fixed_point(out, ms, 3); }

// Tenths of a degree, the tenths left out when there are none: 785 -> 78.5, 780 -> 78.
void append_tenths(std::string& out, int tenths) {
  if (tenths % 10 == 0) {
    append_fixed_point(out, tenths / 10, 0);
  } else {
    append_fixed_point(out, tenths, 1);
  }
}

}  // namespace

std::string tenths_in_degrees(int tenths) {
  std::string out;
  append_tenths(out, tenths);
  return out;
}

std::string journal_header(const ControllerState& s, const std::vector<std::string>& extra) {
  std::string heads[5];
  for (int role = 1; role <= 4; ++role) {
    std::string& head = heads[sensor_of_role(s, role) - 1];
    if (!head.empty()) head += '/';
    head += role_key(role);
  }
  std::string out = "wall_time,time_s,event,log_time";
  for (int i = 0; i < 5; ++i)
    out += "," + (heads[i].empty() ? "sensor" + std::to_string(i + 1) : heads[i]);
  out += ",T(1),T(2),T(3),T(4),V(1),V(2),V(3),V(4),V(5),hot,type,mode";
  for (int pin = 2; pin <= 9; ++pin) out += ",pin" + std::to_string(pin);
  out += ",valve,lift,time_error,otb,News,stop_reason,stop_from";
  out += ",strength_head,strength_tank,volume_l,note";
  for (const std::string& head : extra) out += "," + csv_field(head);
  return valid_utf8(out + "\r\n");
}

std::string journal_row(const EventView& v, RowEvent event, std::string_view wall_time,
                        std::span<const std::string> extra,
                        std::span<const std::string> estimates) {
  std::string out;
  append_journal_row(out, v, event, wall_time, extra, estimates);
  return out;
}

void append_journal_row(std::string& out, const EventView& v, RowEvent event,
                        std::string_view wall_time, std::span<const std::string> extra,
                        std::span<const std::string> estimates) {
  const ControllerState& s = v.state;
  const std::size_t start = out.size();
  out.reserve(start + 384 + std::min(s.News.size(), kJournalNewsMax));  // the row in one go
  append_csv_field(out, wall_time);
  auto add = [&out](std::string_view text) {
    out += ',';
    append_csv_field(out, text);
  };
  out += ',';
  append_seconds(out, v.now_ms);
  add(event_of(event));
  add(v.reading.time);
  for (const std::string& sensor : v.reading.sensors) add(sensor);
  // A role with no reading yet, or none in use, has an empty field: the window's own text there
  // is no temperature.
  for (int k = 1; k <= 4; ++k) {
    const std::string* reading = role_reading(s, v.reading, k);
    add(reading ? std::string_view(*reading) : std::string_view());
  }
  // Thresholds are numbers: no field of them needs quoting.
  for (int k = 1; k <= 5; ++k) {
    out += ',';
    append_tenths(out, s.V[k].value());
  }
  out += ',';
  append_tenths(out, s.hot.value());
  add(take_off_word(take_off_of(s)));
  add(mode_of(s));
  for (int i = 0; i <= 7; ++i) add(s.pin[i]);
  add(s.Klapan_status == "1" ? "open" : s.Klapan_status == "0" ? "closed" : "");
  const bool up = v.loop.enabled(Timer5), down = v.loop.enabled(Timer6);
  add(up && down ? "up+down" : up ? "up" : down ? "down" : "");
  add(s.time_error);
  add(s.otb);
  out += ',';
  append_csv_field(out, bounded(s.News, kJournalNewsMax), true);
  add(event == RowEvent::stop ? std::string_view(s.stop_reason) : std::string_view());
  add(event == RowEvent::stop ? std::string_view(s.stop_from) : std::string_view());
  for (std::size_t i = 0; i < 3; ++i)
    add(i < estimates.size() ? std::string_view(estimates[i]) : std::string_view());
  add(event == RowEvent::note && v.note ? std::string_view(*v.note) : std::string_view());
  for (const std::string& value : extra) add(value);
  out += "\r\n";
  // The file is UTF-8 whatever came in (a status text with a path of other bytes): quotes and
  // commas are ASCII, so replacing bytes here keeps the fields as they are.
  const std::string_view row = std::string_view(out).substr(start);
  if (!is_utf8(row)) {
    const std::string repaired = valid_utf8(row);
    out.resize(start);
    out += repaired;
  }
}

int column_index(const std::vector<std::string>& heads, std::string_view head) {
  for (std::size_t i = 0; i < heads.size(); ++i)
    if (heads[i] == head) return static_cast<int>(i);
  return -1;
}

}  // namespace column
