/*
 * Turns the controller's record into alerts by comparing each event with the one before. A
 * condition gives an alert when it begins, not while it lasts, and the four flags carry its last
 * value to the next call, so events must arrive in order.
 */
#include "notify/alert_watch.h"

#include "model/controller_state.h"
#include "platform/event_loop.h"

namespace column {

namespace {

constexpr const char* kOverheatWarning = "Максимум охлаждения!";

// Line breaks become spaces and runs of spaces shrink to one: "a\r\n b" gives "a b". Trailing
// spaces go; a leading one stays.
std::string one_line(std::string text) {
  for (char& ch : text)
    if (ch == '\r' || ch == '\n') ch = ' ';
  std::string out;
  for (char ch : text)
    if (!(ch == ' ' && !out.empty() && out.back() == ' ')) out += ch;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::vector<Alert> AlertWatch::after_event(const EventView& v, const std::string& wall_time) {
  const ControllerState& s = v.state;
  std::vector<Alert> out;
  const bool running = v.loop.enabled(Timer1);
  if (running_ && !running) out.push_back({"stop", one_line(s.stop_reason), wall_time});
  // Tests the start of the text only, so a changing remainder raises no second alert. A stop
  // clears this and the cooler's flag, which arms both for the next run.
  const bool overheat = running && s.News.rfind(kOverheatWarning, 0) == 0;
  if (overheat && !overheat_) out.push_back({"countdown", one_line(s.News), wall_time});
  // The cooler counts down from its start value while the outlet stays too hot.
  const bool cooler = running && !s.net_vodi.empty() && s.net_vodi != s.net_vodi_def;
  if (cooler && !cooler_) {
    out.push_back({"countdown", "Перегрев спирта на выходе: до остановки " + s.net_vodi + " циклов",
                   wall_time});
  }
  if (s.restart_done && !restarted_) {
    out.push_back({"stale",
                   "В логе темп-кипера не меняется время показаний; ТемпКипер запущен заново",
                   wall_time});
  }
  running_ = running;
  overheat_ = overheat;
  cooler_ = cooler;
  restarted_ = s.restart_done;
  return out;
}

std::string alert_text(const Alert& alert, const std::string& column) {
  const char* what = alert.event == "stop"        ? "система остановлена"
                     : alert.event == "countdown" ? "отсчет до остановки"
                                                  : "лог не обновляется";
  return "Колонна " + column + ": " + what + ": " + alert.reason;
}

}  // namespace column
