// The operator's direct commands: the Work menu, the take-off buttons, the manual take-off
// percentage, and system start and stop.
#pragma once

#include <string>

namespace column {

struct Controller;

void click_Start(Controller& c);              // "Открыть клапан"
void click_stp(Controller& c);                // "Закрыть клапан"
void click_Auto(Controller& c);               // "Автоматически"
void click_otbor_up_button(Controller& c);    // "Увеличить отбор"
void click_otbor_down_button(Controller& c);  // "Уменьшить отбор"
// Runs after the check box manual_otb_Ch has taken its new value.
void click_manual_otb_Ch(Controller& c);
void click_Start_sys_button(Controller& c);  // "Старт системы"
void click_Stop_sys_button(Controller& c);   // "Стоп системы"
// The stop of "Стоп системы" with another reason: the program is closed while the system runs
// ("Программа закрыта"), a stop asked for from afar.
void stop_by_operator(Controller& c, const std::string& reason);
// The same stop from the web page's button: the journal and the broker say where it came from.
void web_Stop_sys_button(Controller& c);

// The tolerance and manual-share controls of pulse-width take-off: usable in automatic
// pulse-width work (the manual share and its temperature reaction only while manual_otb_Ch
// is ticked), out of use otherwise.
void enable_pulse_width_controls(Controller& c);
void disable_pulse_width_controls(Controller& c);

// Runs an operator event: a failure inside it, or any other exception, ends the event and
// shows its text in News.
template <typename F>
void operator_event(Controller& c, F&& event);

}  // namespace column

#include <utility>

#include "model/controller.h"
#include "platform/event_loop.h"

namespace column {
template <typename F>
void operator_event(Controller& c, F&& event) {
  run_guarded(std::forward<F>(event), [&c](const char* text) { c.state.News = text; });
}
}  // namespace column
