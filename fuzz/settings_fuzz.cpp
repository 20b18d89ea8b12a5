// The settings reader on a whole file, as the start-up read and as the per-cycle check with an
// outside editor's mark. Whatever the file holds: nothing escapes, every bar stays in its range,
// the cycle period follows Interval, the check writes nothing, and what the writer then saves
// reads back to the same lines.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/controller.h"
#include "platform/event_loop.h"
#include "platform/fake_platform.h"
#include "platform/text_file.h"
#include "settings/settings_file.h"
#include "system/create_window.h"
#include "system/wiring.h"

namespace column::fuzz {
namespace {

void check_bar(const ScrollBar& bar, const char* name) {
  if (bar.value() < bar.min() || bar.value() > bar.max())
    fail(std::string(name) + " outside its range");
}

void check_record(Controller& c) {
  ControllerState& s = c.state;
  for (int i = 1; i <= 5; ++i) check_bar(s.V[i], "V");
  check_bar(s.Interval, "Interval");
  check_bar(s.dopusk, "dopusk");
  check_bar(s.hot, "hot");
  if (c.loop.interval(Timer1) != s.Interval.value() * 1000)
    fail("the cycle period does not follow Interval");
  if (static_cast<int>(settings_lines(c).size()) != kSettingsLines) fail("not 111 lines");
}

void run(std::string_view file, NumberFormat format, CodePage page) {
  static const std::string path = temp_file("mytunes.log");
  FakePlatform platform;

  // The start-up read, then a save and a read of what was saved.
  {
    write_file(path, file);
    Controller c(platform, format, page);
    wire_controller(c);
    c.settings_path = path;
    load_settings(c);
    check_record(c);
    const std::vector<std::string> loaded = settings_lines(c);
    save_settings(c);
    Controller again(platform, format, page);
    again.settings_path = path;
    load_settings(again);
    if (settings_lines(again) != loaded) fail("a saved file does not read back the same");
  }

  // A running controller's check of the file as an outside editor left it.
  {
    write_file(path, file);
    Controller c(platform, format, page);
    wire_controller(c);
    c.settings_path = path;
    create_window(c);
    write_file(path, file);  // the start-up may have created or kept it; the editor writes last
    check_settings(c);
    check_record(c);
    if (read_file(path) != file) fail("the check changed the file");
  }
}

}  // namespace
}  // namespace column::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  const std::string_view file = fuzz::as_text(data, size);
  fuzz::run(file, NumberFormat{','}, CodePage::cp1251);
  fuzz::run(file, NumberFormat{'.'}, CodePage::utf8);
  return 0;
}
