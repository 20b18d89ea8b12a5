// Besides the commands of the scripted operator, one for the path panels' lists:
//
//   choose NAME TEXT   the operator picks the entry TEXT (the rest of the line after one
//                      blank) in the folder list Dir1/Dir2 (`..`, a subfolder or a path from
//                      the open folder) or the file list File1/File2 (a file's name)
//
// A position or a name that a list does not hold is an error of the script (exit 2); a folder
// that cannot be read fails inside the event and shows its text in News.
//
// One that keeps the run's journal:
//
//   journal PATH       from now on every run (system start to stop) appends its rows to the
//                      file PATH, its wall clock the virtual time; when a row cannot go in,
//                      `@T journal "TEXT"` is printed once, and `@T journal resumed` when rows
//                      go in again
//
// And one for an operator who takes his time:
//
//   hold MS            the next message box stays open for MS ms of virtual time, while the
//                      clock runs and the timers fire as ever: the same text shown again
//                      meanwhile is counted on it (`@T message "TEXT (2)"`), a different one
//                      waits until it has closed (`@T closed "TEXT"`), and then shows
//
// One for the operator's notes on the run:
//
//   note TEXT          a note at the current virtual time (the rest of the line after one
//                      blank), as the chart's "Добавить заметку" adds it: a `note` row of the
//                      run's journal, a mark on the chart; a note of blanks only is none
//
// And one for a reader of the window:
//
//   names              prints every name with what a script does with it and the caption of
//                      the control it stands for; an unknown name's error offers the nearest
//
#include "script/script_runner.h"

#include <charconv>
#include <fstream>
#include <istream>
#include <ostream>

#include "folder_guard.h"
#include "journal/journal.h"
#include "platform/event_loop.h"
#include "script/file_commands.h"
#include "script/names.h"
#include "script/words.h"
#include "system/create_window.h"

namespace column {

ScriptRunner::ScriptRunner(std::ostream& out, std::ostream& err)
    : out_(out),
      err_(err),
      table_(make_control_table()),
      number_format_(NumberFormat::from_system_locale()),
      code_page_(system_code_page()) {
  platform_.on_effect = [this](const Effect& e) { print_effect(e); };
  platform_.now = [this] { return controller_ ? controller_->loop.now() : 0; };
}

int ScriptRunner::run(std::istream& in) {
  // The script writes the folder's files (the settings, the log): never under a controller.
  const auto folder = take_working_folder("column-sim script", err_);
  if (!folder) return 1;
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      execute(line);
    } catch (const std::exception& e) {
      // A failure of the core escaping an event lands here too: the run cannot go on either way.
      out_.flush();
      err_ << "error: line " << number << ": " << e.what() << '\n';
      return 2;
    }
  }
  out_.flush();
  return 0;
}

void ScriptRunner::execute(std::string_view line) {
  if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') return;
  if (run_file_command(line, {number_format_, code_page_, controller_.get(), out_})) return;
  Words w(line);
  std::string_view command = w.word("command");
  if (command == "locale") return locale(w);
  if (command == "driver") return driver(w);
  if (command == "sound" || command == "program") {
    std::string_view how = w.word("ok or fail");
    if (how != "ok" && how != "fail") throw ScriptError("expected ok or fail");
    w.end();
    (command == "sound" ? platform_.sound_ok : platform_.program_ok) = how == "ok";
    return;
  }
  if (command == "create") return create(w);
  if (command == "click") return click(w);
  if (command == "move") return move(w);
  if (command == "type") return type(w);
  if (command == "log") return log(w);
  if (command == "advance") return advance(w);
  if (command == "show") return show(w);
  if (command == "choose") return choose(w);
  if (command == "hold") return hold(w);
  if (command == "names") {
    w.end();
    return print_names(table_, out_);
  }
  if (command == "journal") return journal(w);
  if (command == "note") return note(w);
  throw ScriptError("unknown command '" + std::string(command) + "'");
}

Controller& ScriptRunner::controller() {
  if (!controller_) throw ScriptError("no window yet: create comes first");
  return *controller_;
}

SimContext ScriptRunner::context() { return SimContext{controller(), platform_, *host_}; }

std::string ScriptRunner::now() const {
  return "@" + std::to_string(controller_ ? controller_->loop.now() : 0);
}

void ScriptRunner::print_effect(const Effect& e) {
  out_ << now() << ' ';
  switch (e.kind) {
    case Effect::Kind::port_first:
      out_ << "port " << e.byte << " first";
      break;
    case Effect::Kind::port_second:
      out_ << "port " << e.byte << " second";
      break;
    case Effect::Kind::message:
      out_ << "message " << quote(e.text);
      break;
    case Effect::Kind::closed:
      out_ << "closed " << quote(e.text);
      break;
    case Effect::Kind::sound:
      out_ << "sound " << e.text;
      break;
    case Effect::Kind::program:
      out_ << "program " << quote(e.text);
      break;
    case Effect::Kind::topmost:
      out_ << "topmost";
      break;
  }
  out_ << '\n';
}

const Control& ScriptRunner::control(std::string_view name) const {
  const Control* row = table_.find(name);
  if (!row) {
    std::string text = "unknown name '" + std::string(name) + "'";
    const std::vector<std::string> near = nearest_names(table_, name);
    for (std::size_t i = 0; i < near.size(); ++i) text += (i == 0 ? "; nearest: " : ", ") + near[i];
    throw ScriptError(text + "; the command names lists every name");
  }
  return *row;
}

int ScriptRunner::index_of(const Control& row, Words& words, bool whole_list) const {
  if (!row.indexed) return 0;
  if (whole_list && row.whole && words.at_end()) return kWholeList;
  long long k = words.number("index");
  if (k < row.first || k > row.last) {
    throw ScriptError("index " + std::to_string(k) + " of " + row.name + " outside " +
                      std::to_string(row.first) + ".." + std::to_string(row.last));
  }
  return static_cast<int>(k);
}

bool ScriptRunner::refused(const Control& row, int k) {
  SimContext s = context();
  if (!row.enabled || row.enabled(s, k)) return false;
  out_ << now() << " refused " << row.label(k) << '\n';
  return true;
}

void ScriptRunner::locale(Words& w) {
  std::string_view which = w.word("comma or point");
  w.end();
  if (controller_) throw ScriptError("locale after create");
  if (which == "comma") {
    number_format_.decimal = ',';
  } else if (which == "point") {
    number_format_.decimal = '.';
  } else {
    throw ScriptError("expected comma or point");
  }
  // A chosen locale makes the run independent of the machine: the files are UTF-8 too.
  code_page_ = CodePage::utf8;
}

void ScriptRunner::driver(Words& w) {
  std::string_view which = w.word("first or second");
  std::string_view how = w.word("ok or fail");
  w.end();
  if ((which != "first" && which != "second") || (how != "ok" && how != "fail")) {
    throw ScriptError("expected driver first|second ok|fail");
  }
  (which == "first" ? platform_.first_driver_ok : platform_.second_driver_ok) = how == "ok";
}

void ScriptRunner::create(Words& w) {
  w.end();
  if (controller_) throw ScriptError("the window exists already");
  controller_ = std::make_unique<Controller>(platform_, number_format_, code_page_);
  host_ = std::make_unique<Host>(*controller_);
  // Virtual time: the files are local and a run must not depend on how threads are scheduled.
  controller_->reads.set_inline(true);
  if (!settings_path_.empty()) controller_->settings_path = settings_path_;
  SimContext s = context();
  run_event(s, [](Controller& c) { create_window(c); });
}

void ScriptRunner::click(Words& w) {
  const Control& row = control(w.word("name"));
  int k = index_of(row, w);
  w.end();
  if (!row.click) throw ScriptError(row.name + " cannot be clicked");
  if (refused(row, k)) return;
  SimContext s = context();
  // A list position the list does not hold is the script's mistake, not the operator's.
  try {
    row.click(s, k);
  } catch (const std::out_of_range& e) {
    throw ScriptError(row.label(k) + ": " + e.what());
  } catch (const std::invalid_argument& e) {
    throw ScriptError(row.label(k) + ": " + e.what());
  }
}

void ScriptRunner::move(Words& w) {
  const Control& row = control(w.word("name"));
  int k = index_of(row, w);
  long long value = w.number("value");
  w.end();
  if (!row.move) throw ScriptError(row.name + " is not a scroll bar");
  if (refused(row, k)) return;
  SimContext s = context();
  row.move(s, k, value);
}

void ScriptRunner::type(Words& w) {
  const Control& row = control(w.word("name"));
  int k = index_of(row, w);
  std::string_view text = w.text();
  if (!row.text) throw ScriptError(row.name + " holds no text");
  SimContext s = context();
  row.text(s, k) = std::string(text);
}

void ScriptRunner::log(Words& w) {
  std::string_view text = w.text();
  const std::string& path = controller().state.LogPath[1];
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) throw ScriptError("cannot open the log '" + path + "'");
  file << text << "\r\n";
  if (!file.flush()) throw ScriptError("cannot write the log '" + path + "'");
}

void ScriptRunner::advance(Words& w) {
  long long ms = w.number("milliseconds");
  w.end();
  if (ms < 0) throw ScriptError("time cannot go back");
  controller();
  const std::int64_t until = controller_->loop.now() + ms;
  // The controller runs on under a held box; the box closes when its time comes.
  while (auto closes = platform_.held_until()) {
    if (*closes > until) break;
    host_->run_until(*closes);
    platform_.close_held_box();
  }
  host_->run_until(until);
}

void ScriptRunner::show(Words& w) {
  std::string_view name = w.word("name");
  bool enabled = name == "enabled";
  const Control& row = control(enabled ? w.word("name") : name);
  int k = index_of(row, w, true);
  w.end();
  SimContext s = context();
  if (enabled) {
    if (!row.enabled) throw ScriptError(row.name + " has no enabled state");
    out_ << "enabled " << row.label(k) << " = " << flag(row.enabled(s, k)) << '\n';
  } else {
    if (!row.value) throw ScriptError(row.name + " has no value to show");
    // The value first: a position a list lacks must not leave half a line behind.
    std::string value = row.value(s, k);
    out_ << row.label(k) << " = " << value << '\n';
  }
}

void ScriptRunner::choose(Words& w) {
  const Control& row = control(w.word("name"));
  std::string text(w.text());
  if (!row.choose) throw ScriptError(row.name + " has no entries to choose by name");
  if (text.empty()) throw ScriptError("entry missing");
  if (refused(row, kWholeList)) return;
  SimContext s = context();
  try {
    row.choose(s, text);
  } catch (const std::out_of_range& e) {
    throw ScriptError(row.name + " " + quote(text) + ": " + e.what());
  } catch (const std::invalid_argument& e) {
    throw ScriptError(row.name + " " + quote(text) + ": " + e.what());
  }
}

void ScriptRunner::journal(Words& w) {
  std::string path(w.word("file"));
  w.end();
  Controller& c = controller();
  if (journal_) throw ScriptError("the journal is kept already");
  JournalConfig config;
  config.new_file = [path] { return path; };
  config.write_in_event = true;  // virtual time: the same run writes the same rows
  config.wall_time = [&c] { return virtual_wall_time(c.loop.now()); };
  config.notice = [this](const std::string& text) {
    out_ << now() << " journal " << (text.empty() ? "resumed" : quote(text)) << '\n';
  };
  journal_ = std::make_unique<Journal>(std::move(config));
  c.observers.add(journal_->observer());
}

void ScriptRunner::note(Words& w) {
  const std::string text(w.text());
  if (text.find_first_not_of(" \t") == std::string::npos) throw ScriptError("note text missing");
  SimContext s = context();
  run_event(s, [&text](Controller& c) { add_run_note(c, text); });
}

void ScriptRunner::hold(Words& w) {
  long long ms = w.number("milliseconds");
  w.end();
  if (ms < 0) throw ScriptError("time cannot go back");
  platform_.hold_next_box_ms = ms;
}

}  // namespace column
