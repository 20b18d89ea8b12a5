/*
 * Carries each controller event to the registered observers and prepares the operator's notes that
 * travel with it. An event is wrapped in a view of references, which notify passes to the
 * observers in turn on the caller's thread. The view holds good only during that call, so an
 * observer that needs it longer takes an EventRecord.
 */
#include "model/observers.h"

#include <algorithm>

#include "model/controller.h"
#include "platform/text_file.h"

namespace column {

Observers::Id Observers::add(Observer observer) {
  // Ids only count up, so the id of a removed observer is not given to a later one.
  const Id id = next_id_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void Observers::remove(Id id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Observers::notify(const EventView& view) const noexcept {
  for (const auto& [id, observer] : observers_) {
    try {
      observer(view);
    } catch (...) {
      // An observer's trouble is its own: the event and the other observers go on.
    }
  }
}

EventRecord EventRecord::of(const EventView& v) {
  EventRecord r{v.state, v.window, v.loop, v.now_ms, v.reading, v.source, v.timer, {}};
  // The text itself is copied, since the view's pointer may lead to a string that ends with the
  // call, as in add_run_note.
  if (v.note) r.note = *v.note;
  return r;
}

std::string_view run_note_text(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // A character that is no blank was found above, so the search from the end finds one too. The
  // result points into the caller's text.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

RunNoteFault run_note_fault(std::string_view text) {
  text = run_note_text(text);
  if (text.empty()) return RunNoteFault::empty;
  if (text.size() > kRunNoteMax) return RunNoteFault::too_long;
  // This must come before the loop: in valid UTF-8 a C2 byte has a byte after it, so reading i + 1
  // stays inside the text.
  if (!is_utf8(text)) return RunNoteFault::not_utf8;
  for (std::size_t i = 0; i < text.size(); i += utf8_sequence(text, i)) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C0 and DEL in one byte, C1 (U+0080..U+009F) as C2 80..C2 9F.
    if (byte < 0x20 || byte == 0x7F ||
        (byte == 0xC2 && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80))
      return RunNoteFault::control;
  }
  return RunNoteFault::none;
}

void add_run_note(const Controller& c, std::string_view text) {
  text = run_note_text(text);
  if (text.empty() || c.observers.size() == 0) return;
  if (text.size() > kRunNoteMax) {
    // Steps back over continuation bytes to the start of a character: if a two-byte one fills
    // bytes 499 and 500, the cut falls at 499 and drops it whole.
    std::size_t end = kRunNoteMax;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  const std::string note(text);
  c.observers.notify(EventView{c.state, c.window, c.loop, c.loop.now(), c.last_reading,
                               EventSource::operator_action, Timer1, &note});
}

const std::string* role_reading(const ControllerState& s, const LogReading& r, int role) {
  // The range test comes first, as role 0 would wrap to a huge index into the zero-based
  // role_read.
  if (role < 1 || role > 4 || !r.role_read[static_cast<std::size_t>(role - 1)] || !s.row_on[role])
    return nullptr;
  return &s.T[role];
}

void notify_observers(const Controller& c, EventSource source, TimerId timer) {
  if (c.observers.size() == 0) return;
  c.observers.notify(
      EventView{c.state, c.window, TimerStates(c.loop), c.loop.now(), c.last_reading, source,
                timer});
}

}  // namespace column
