#include "system/create_window.h"

#include "model/controller.h"
#include "outputs/port_writer.h"
#include "platform/text_file.h"
#include "ui/startup.h"

namespace column {

void create_window(Controller& c) {
  // Saves killed part-way by an earlier run left their temporary files.
  remove_save_leftovers(c.settings_path);
  c.loop.set_enabled(Timer2, true);
  run_startup_sequence(c);
  LPT_set(c);
}

}  // namespace column
