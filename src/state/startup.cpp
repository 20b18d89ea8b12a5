/*
 * Brings the controller to its starting state from the settings file, or from the values already
 * in the record when there is none. The load comes first because the derived strings, row flags
 * and countdowns are computed from what it fills in. Window creation writes the port last, so the
 * pin image already holds the stop signal.
 */
#include "state/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "outputs/actuators.h"
#include "outputs/port_writer.h"
#include "state/controller.h"
#include "state/settings_file.h"
#include "ui/commands.h"

namespace column {

namespace {

bool file_exists(const std::string& path) {
  // A file that exists but cannot be opened for reading counts as absent, so start-up takes the
  // save branch.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

void run_startup_sequence(Controller& c) {
  ControllerState& s = c.state;
  WindowModel& w = c.window;

  c.platform.make_topmost();
  w.place_at_corner(PanelId::F1);
  w.place_at_corner(PanelId::F4);  // the main panel in front
  w.size(4185, 5605);

  if (file_exists(c.settings_path)) {
    load_settings(c);
    s.News = "Файл настроек загружен.\r\nИспользуются автосохраненные настройки.";
  } else {
    save_settings(c);
    s.News =
        "Файл настроек не найден.\r\nСоздан файл с настройками по умолчанию.\r\n"
        "Проверьте состояние всех настроек.";
  }

  // The setting is in tenths: 505 is formatted as 50.5.
  s.hot1 = c.format(s.hot.value() / 10.0);
  s.load_done = true;
  // The indices cross: row 1 follows opstop[2], row 2 opstop[1].
  s.row_on[1] = !s.opstop[2];
  s.row_on[2] = !s.opstop[1];
  s.row_on[3] = s.kub.any();
  s.row_on[4] = s.kul.any();
  s.time_error = "0";
  s.wait = s.wait_def;
  set_role_pins(s, s.ss, "1");  // the stop signal stays up until the system starts
  s.dopusk1 = c.format(s.dopusk.value() / 10.0);
  s.manual_otb_1 = std::to_string(s.manual_otb.value());
  s.restart_done = false;
  s.voda_vkl = s.voda_vkl_def;
  // The cooler countdown starts defined, not empty.
  s.net_vodi = s.net_vodi_def;
  click_Auto(c);
}

void create_window(Controller& c) {
  c.loop.set_enabled(Timer2, true);
  run_startup_sequence(c);
  LPT_set(c);
}

}  // namespace column
