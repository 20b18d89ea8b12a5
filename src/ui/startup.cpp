#include "ui/startup.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "model/controller.h"
#include "outputs/actuators.h"
#include "settings/long_countdowns.h"
#include "settings/settings_file.h"
#include "ui/commands.h"

namespace column {

namespace {

// Only a file that is not there is missing: one that cannot be read (no permission, a loop of
// links, a folder) exists and must not be replaced by the defaults. A link whose target is
// not there is missing too: the first save creates the target.
bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

void run_startup_sequence(Controller& c) {
  ControllerState& s = c.state;
  WindowModel& w = c.window;

  c.platform.make_topmost();
  w.place_at_corner(PanelId::F1);
  w.place_at_corner(PanelId::F4);  // the main panel in front
  w.size(4185, 5605);

  const bool exists = file_exists(c.settings_path);
  SettingsLoad load;
  if (exists) {
    load = load_settings(c);
    c.keep_settings_file = !load.whole;
    s.News = "Файл настроек загружен.\r\nИспользуются автосохраненные настройки.";
  }
  // The shown thresholds are the ones the regulation uses, from the first start on.
  show_thresholds(c);
  if (!exists) {
    c.keep_settings_file = false;  // nothing there to keep
    save_settings(c);
    s.News =
        "Файл настроек не найден.\r\nСоздан файл с настройками по умолчанию.\r\n"
        "Проверьте состояние всех настроек.";
  }

  s.hot1 = c.format(s.hot.value() / 10.0);
  s.load_done = true;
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
  // The Auto command replaced the status text: the warning goes under it, where the operator
  // sees it after the start.
  if (exists && !load.whole) s.News += "\r\n" + not_whole_text(c, load);
  warn_of_long_countdowns(c);
}

}  // namespace column
