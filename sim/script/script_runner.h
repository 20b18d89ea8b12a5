// The scripted operator: reads one command per line and runs it against a controller on the
// fake platform in virtual time, printing every effect and every shown value.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "journal/journal.h"
#include "model/controller.h"
#include "model/numbers.h"
#include "platform/fake_platform.h"
#include "platform/text_file.h"
#include "script/controls.h"
#include "script/script_error.h"
#include "system/host.h"

namespace column {

class Words;

class ScriptRunner {
 public:
  ScriptRunner(std::ostream& out, std::ostream& err);
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Runs every line; stops at the first line it cannot carry out. Returns the exit status:
  // 0, or 2 after an error, which goes to `err` with its line number.
  int run(std::istream& in);

  // One line, without its line end. Throws ScriptError.
  void execute(std::string_view line);

  // For a host that drives the same controller in its own time (column-sim plant): the
  // platform, and the controller once `create` has run.
  FakePlatform& platform() { return platform_; }
  // The settings file the controller of `create` uses (default: mytunes.log in the current
  // folder).
  void set_settings_path(std::string path) { settings_path_ = std::move(path); }
  Controller* existing_controller() { return controller_.get(); }
  Host* existing_host() { return host_.get(); }

 private:
  Controller& controller();
  SimContext context();
  std::string now() const;
  void print_effect(const Effect& e);
  // The index of a row from the words, or 0 for a plain row. A list may stand without K where
  // `whole_list` allows it: kWholeList then.
  int index_of(const Control& row, Words& words, bool whole_list = false) const;
  const Control& control(std::string_view name) const;
  bool refused(const Control& row, int k);

  void locale(Words& w);
  void driver(Words& w);
  void create(Words& w);
  void click(Words& w);
  void move(Words& w);
  void type(Words& w);
  void log(Words& w);
  void advance(Words& w);
  void show(Words& w);
  void choose(Words& w);
  void hold(Words& w);
  void journal(Words& w);
  void note(Words& w);

  std::ostream& out_;
  std::ostream& err_;
  ControlTable table_;
  FakePlatform platform_;
  NumberFormat number_format_;
  CodePage code_page_;
  std::unique_ptr<Controller> controller_;  // from `create` on
  std::unique_ptr<Host> host_;              // runs controller_'s events in virtual time
  std::unique_ptr<Journal> journal_;        // from `journal` on; observes controller_
  std::string settings_path_;
};

}  // namespace column
