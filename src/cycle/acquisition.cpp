#include "cycle/acquisition.h"

#include "model/controller.h"
#include "platform/deadline_read.h"
#include "platform/failure.h"
#include "platform/text_file.h"

namespace column {

namespace {

// The first of sensors 1 to 4 ticked in the role's menu; sensor 5 when none of them is.
int sensor_of(const Array1<bool, 5>& menu) {
  for (int s = 1; s <= 4; ++s)
    if (menu[s]) return s;
  return 5;
}

const Array1<bool, 5>& role_menu(const ControllerState& s, int role) {
  const Array1<bool, 5>* menus[] = {&s.da, &s.na, &s.kub, &s.kul};
  return *menus[role - 1];
}

// A log that cannot be read delivers no fresh reading: it counts as stale, so that the stale-log
// protection restarts TempKeeper and then stops the system, as for a log whose time stands
// still. A counter that is no number cannot grow; the tail shows that failure.
void count_unread_tick(Controller& c) {
  try {
    c.state.time_error = c.format(c.strict(c.state.time_error) + 1);
  } catch (const Failure&) {
  }
}

}  // namespace

bool lines_end_with_bare_lf(std::string_view head, std::uint64_t length) {
  // One reading with its own LF at the end is no sign yet; a second one after it is.
  return length > kLogLineRead + 1 && head.find('\n') != std::string_view::npos;
}
int sensor_of_role(const ControllerState& s, int role) { return sensor_of(role_menu(s, role)); }

bool read_error(const Controller& c) {
  for (int k = 1; k <= 4; ++k)
    if (c.state.row_on[k] && lenient_number(c.state.T[k]) == 0) return true;
  return false;
}

void acquire(Controller& c) {
  ControllerState& s = c.state;
  // Columns count single-byte characters: cut the raw bytes first, convert each field after.
  LastLine last;
  try {
    last = c.reads.log.run(
        s.LogPath[1], read_deadline(c.loop.interval(Timer1)),
        [path = s.LogPath[1]] { return read_last_line(path, CodePage::utf8, kLogLineLook); });
  } catch (const Failure& f) {
    const std::array<bool, 4> roles = c.last_reading.role_read;
    c.last_reading = LogReading{};
    c.last_reading.role_read = roles;
    count_unread_tick(c);
    throw Failure(s.LogPath[1] + ": " + f.what());
  }
  const std::string_view line = std::string_view(last.text).substr(0, kLogLineRead);
  // Each field into its place, in the place's own room: nine of them every tick.
  auto put_field = [&](std::string& into, std::size_t first, std::size_t width) {
    assign_valid_utf8(into, log_field_view(line, first, width), c.code_page);
  };

  auto& sensors = c.last_reading.sensors;
  for (std::size_t i = 0; i < sensors.size(); ++i)
    put_field(sensors[i], log_field_first(static_cast<int>(i) + 1), kLogFieldWidth);
  for (int k = 1; k <= 4; ++k) {
    // A role's reading is its sensor's field, converted once for both.
    if (s.row_on[k]) {
      s.T[k] = sensors[static_cast<std::size_t>(sensor_of(role_menu(s, k)) - 1)];
    } else {
      s.T[k] = s.T2[k];
    }
    c.last_reading.role_read[static_cast<std::size_t>(k - 1)] = s.row_on[k];
  }
  put_field(s.time_log2, kLogTimeFirst, kLogTimeWidth);
  c.last_reading.read = true;
  c.last_reading.time = s.time_log2;

  if (s.time_log1 == s.time_log2 || read_error(c)) {
    s.time_error = c.format(c.strict(s.time_error) + 1);
  } else {
    s.time_error = "0";
    s.restart_done = false;
  }
  s.time_log1 = s.time_log2;

  for (int k = 1; k <= 2; ++k) {
    bool above = lenient_number(s.T[k]) > s.V[k].value() / 10.0;
    c.window.T_back[static_cast<std::size_t>(k - 1)] = above ? kLightPink : kLightGreen;
    c.window.T_fore[static_cast<std::size_t>(k - 1)] = above ? Rgb{100, 0, 0} : Rgb{0, 100, 0};
  }

  if (lines_end_with_bare_lf(last.text, last.length)) {
    throw Failure(s.LogPath[1] + ": " + kBareLfText);
  }
}

}  // namespace column
