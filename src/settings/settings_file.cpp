#include "settings/settings_file.h"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "model/controller.h"
#include "platform/deadline_read.h"
#include "platform/failure.h"
#include "platform/scoped_flag.h"
#include "platform/text_file.h"
#include "settings/bars.h"

namespace column {

namespace {

struct ChangeFlag {};
// What one line of the file holds: F a menu flag, N a bar or a check box (and the change
// flag), S a text.
using Slot = std::variant<ChangeFlag, bool*, ScrollBar*, CheckBox*, std::string*>;

template <typename T, std::size_t N>
void add_all(std::vector<Slot>& out, Array1<T, N>& items) {
  for (int i = items.first(); i <= items.last(); ++i) out.push_back(&items[i]);
}

std::vector<Slot> layout(ControllerState& s) {
  std::vector<Slot> out;
  out.reserve(kSettingsLines);
  out.push_back(ChangeFlag{});
  out.push_back(&s.LogPath[1]);
  out.push_back(&s.Path);
  add_all(out, s.opstop);
  for (auto* role : {&s.ps, &s.pf, &s.ss, &s.lu, &s.ld, &s.zm, &s.puls}) add_all(out, *role);
  add_all(out, s.T2);
  add_all(out, s.V);
  out.push_back(&s.Inter);
  out.push_back(&s.Interval);
  for (auto* role : {&s.da, &s.na, &s.kub, &s.kul}) add_all(out, *role);
  for (std::string* text : {&s.time3_def, &s.peregrev_def, &s.voda_vkl_def, &s.step_up, &s.step_d})
    out.push_back(text);
  out.push_back(&s.hot);
  out.push_back(&s.Ch_log);
  for (std::string* text :
       {&s.lift_up_def, &s.lift_down_def, &s.lift_speed, &s.net_vodi_def, &s.wait_def})
    out.push_back(text);
  out.push_back(&s.wait_ch);
  out.push_back(&s.Ch_pulse);
  out.push_back(&s.dopusk);
  out.push_back(&s.time_error_def);
  out.push_back(&s.sound_ch);
  return out;
}

constexpr int kIntervalLine = 74;

// N: one blank (the sign's place, taken by a minus), the digits, one blank.
std::string encode_number(long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  return (value < 0 ? "-" : " ") + digits + " ";
}

// F: the words True and False in any letter case, or a number (non-zero is true).
bool decode_flag(const std::string& line, const NumberFormat& format) {
  std::string word;
  std::size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
  if (b != std::string::npos) word = line.substr(b, e - b + 1);
  for (char& ch : word)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (word == "true") return true;
  if (word == "false") return false;
  return strict_number(line, format) != 0;
}

// Lines 2 to 111 into the record; each line fails on its own and is skipped. A short file
// leaves the fields of its missing lines as they are. Returns whether every line was there and
// accepted.
bool apply_lines(Controller& c, const std::vector<std::optional<std::string>>& lines) {
  std::vector<Slot> slots = layout(c.state);
  bool whole = lines.size() >= static_cast<std::size_t>(kSettingsLines) && lines[0].has_value();
  for (int n = 2; n <= kSettingsLines; ++n) {
    if (static_cast<std::size_t>(n) <= lines.size()) {
      const std::optional<std::string>& line = lines[static_cast<std::size_t>(n - 1)];
      try {
        // A line too long to be any setting is refused like one that does not convert.
        if (!line) throw Failure("line too long");
        std::visit(
            [&](auto field) {
              using T = decltype(field);
              if constexpr (std::is_same_v<T, bool*>) {
                *field = decode_flag(*line, c.number_format);
              } else if constexpr (std::is_same_v<T, ScrollBar*>) {
                assign_bar(c, *field, strict_int16(*line, c.number_format));
              } else if constexpr (std::is_same_v<T, CheckBox*>) {
                assign_check(*field, strict_int16(*line, c.number_format));
              } else if constexpr (std::is_same_v<T, std::string*>) {
                *field = *line;
              }
            },
            slots[static_cast<std::size_t>(n - 1)]);
      } catch (const Failure&) {
        whole = false;  // the field keeps its value
      }
    }
    // Setting the interval restarts the cycle's countdown: an unchanged one is left alone, so
    // that a re-read (every pin or sensor menu click) never holds the cycle off.
    if (n == kIntervalLine && c.loop.interval(Timer1) != c.state.Interval.value() * 1000LL) {
      c.loop.set_interval(Timer1, c.state.Interval.value() * 1000LL);
    }
  }
  return whole;
}

std::vector<std::optional<std::string>> read_settings_file(const std::string& path, CodePage page,
                                                           int lines) {
  return read_lines(path, page, static_cast<std::size_t>(lines), kSettingsLineBytes,
                    kSettingsFileBytes);
}

std::vector<std::optional<std::string>> read_settings(const Controller& c, int lines) {
  return read_settings_file(c.settings_path, c.code_page, lines);
}

// The per-cycle check's read, as one read within the tick's deadline: line 1, and the whole file
// only when an outside editor marked it (nothing otherwise). A file that does not answer in time
// is a file that cannot be read.
std::optional<std::vector<std::optional<std::string>>> read_marked_settings(Controller& c) {
  return c.reads.settings.run(
      c.settings_path, read_deadline(c.loop.interval(Timer1)),
      [path = c.settings_path, page = c.code_page, format = c.number_format] {
        std::optional<std::vector<std::optional<std::string>>> marked;
        const std::vector<std::optional<std::string>> flag = read_settings_file(path, page, 1);
        if (!flag.empty() && flag[0] && strict_number(*flag[0], format) != 0)
          marked = read_settings_file(path, page, kSettingsLines);
        return marked;
      });
}

}  // namespace

std::vector<std::string> settings_lines(Controller& c) {
  std::vector<std::string> lines;
  lines.reserve(kSettingsLines);
  for (Slot& slot : layout(c.state)) {
    std::visit(
        [&](auto field) {
          using T = decltype(field);
          if constexpr (std::is_same_v<T, ChangeFlag>) {
            lines.push_back(encode_number(0));
          } else if constexpr (std::is_same_v<T, bool*>) {
            lines.push_back(*field ? "True" : "False");
          } else if constexpr (std::is_same_v<T, ScrollBar*>) {
            lines.push_back(encode_number(field->value()));
          } else if constexpr (std::is_same_v<T, CheckBox*>) {
            lines.push_back(encode_number(*field));
          } else {
            lines.push_back(*field);
          }
        },
        slot);
  }
  return lines;
}

void save_settings(Controller& c) {
  WindowModel& w = c.window;
  w.set_visible(PanelId::F1, false);
  w.set_visible(PanelId::F2, false);
  w.set_visible(PanelId::F5, false);
  w.set_visible(PanelId::F4, true);
  w.menu_File = w.menu_Tunes = w.menu_Work = true;
  w.size(4185, 5605);
  // The reader holds the file open: the save cannot create it and says nothing.
  if (c.settings_busy) return;
  try {
    // A file that did not load whole is the operator's own: it is kept before it is replaced,
    // and a save that cannot keep it does not replace it.
    std::string kept;
    if (c.keep_settings_file) {
      kept = keep_beside(c.settings_path);
      c.keep_settings_file = false;
    }
    c.write_settings_file(c.settings_path, settings_lines(c), c.code_page);
    c.state.News = "Файл настроек сохранен";
    if (!kept.empty()) c.state.News += "\r\nПрежний файл сохранен как " + kept;
    w.settings_unsaved.clear();
  } catch (const Failure& f) {
    c.state.News = std::string("Файл настроек не сохранен\r\n") + f.what();
    // The next tick replaces the status text; this stays until a save succeeds.
    w.settings_unsaved = f.what();
  }
}

SettingsLoad load_settings(Controller& c) {
  c.state.load_done = false;
  std::vector<std::optional<std::string>> lines;
  try {
    lines = read_settings(c, kSettingsLines);
  } catch (const Failure& f) {
    return {false, f.what()};  // a file that cannot be read leaves every setting as it is
  }
  ScopedFlag reading(c.settings_busy);  // a save meanwhile writes nothing
  return {apply_lines(c, lines), {}};
}

std::string not_whole_text(const Controller& c, const SettingsLoad& load) {
  std::string text = load.failure.empty() ? "Файл настроек загружен не полностью."
                                          : "Файл настроек не загружен: " + load.failure;
  const std::string refusal = refused_target(c.settings_path);
  if (!refusal.empty()) return text + "\r\nФайл настроек не будет перезаписан: " + refusal;
  return text + "\r\nПрежний файл будет сохранен как " + backup_path(c.settings_path);
}

void show_thresholds(Controller& c) {
  for (int i = 1; i <= 5; ++i) c.state.T2[i] = c.format(c.state.V[i].value() / 10.0);
}

bool check_settings(Controller& c) {
  // Line 1 alone decides; the rest of the file is read only when an outside editor marked it.
  std::vector<std::optional<std::string>> lines;
  try {
    std::optional<std::vector<std::optional<std::string>>> marked = read_marked_settings(c);
    if (!marked) return false;
    lines = std::move(*marked);
  } catch (const Failure&) {
    // A file that is missing or whose change flag is no number is not applied; the cycle
    // goes on with the settings it has, and the next save writes the file anew.
    return false;
  }
  bool whole = false;
  {
    ScopedFlag reading(c.settings_busy);  // a save meanwhile writes nothing
    whole = apply_lines(c, lines);
  }
  show_thresholds(c);
  c.state.News =
      "Файл настроек изменен из внешнего источника.\r\nИспользуются измененные настройки.";
  if (!whole) {
    c.keep_settings_file = true;
    c.state.News += "\r\n" + not_whole_text(c, {});
  }
  return true;
}

}  // namespace column
