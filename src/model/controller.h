// Controller bundles the record, the window model, the event loop and the platform. Every
// operation and event of the system takes it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/controller_state.h"
#include "model/numbers.h"
#include "model/observers.h"
#include "model/window_model.h"
#include "platform/deadline_read.h"
#include "platform/event_loop.h"
#include "platform/platform.h"
#include "platform/text_file.h"

namespace column {

struct Controller {
  // The record with its loop's design-time intervals; the timers' ticks are wired to it from
  // above (system/wiring.h), by the host that runs it.
  Controller(Platform& platform, NumberFormat number_format, CodePage code_page);
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  ControllerState state;
  WindowModel window;
  EventLoop loop;
  Platform& platform;
  NumberFormat number_format;
  CodePage code_page;

  // The settings file: its name alone, in the working directory.
  std::string settings_path = "mytunes.log";
  // True while the settings reader or the per-cycle check has the file open for reading;
  // a save requested meanwhile writes nothing.
  bool settings_busy = false;
  // True when the file on disk did not load whole (or could not be read): the next save keeps
  // it beside as "<file>.bak" before replacing it, so the operator's version is never lost.
  bool keep_settings_file = false;
  // What replaces the settings file; the scripted operator puts a failing one here.
  std::function<void(const std::string&, const std::vector<std::string>&, CodePage)>
      write_settings_file = write_lines_atomically;

  // A scroll bar's change reaction, run inside its assignment (settings/bars.h); wired from
  // above with the timers (system/wiring.h).
  std::function<void(Controller&, const ScrollBar&)> bar_changed;
  // Each tick's reads of the log and of the settings file, each with a deadline on a thread of
  // its own, so that a file system that hangs never holds the cycle.
  TickReads reads;

  // The last log line the acquisition read, for the observers.
  LogReading last_reading;
  // Who watches the controller after every event (model/observers.h).
  Observers observers;

  // The shared conversions with this controller's number format.
  double strict(std::string_view text) const { return strict_number(text, number_format); }
  std::string format(double x) const { return format_number(x, number_format); }
};

}  // namespace column
