#include "controller_fixture.h"

#include <cstdio>
#include <fstream>

#include "platform/text_file.h"

namespace column::testing {

std::vector<std::string> ControllerFixture::settings_file() const {
  return split_lines(TempDir::read(c.settings_path));
}

void ControllerFixture::log(const std::string& line) const {
  std::ofstream out(c.state.LogPath[1], std::ios::binary | std::ios::app);
  out << line << "\r\n";
}

std::string ControllerFixture::log_line(const std::string& time,
                                        const std::vector<std::string>& readings) {
  std::string line = time;
  line.resize(8, ' ');
  for (const std::string& r : readings) {
    std::string field = r;
    if (field.size() < 9) field = std::string(9 - field.size(), ' ') + field;
    line += ' ' + field;
  }
  return line;
}

std::vector<int> ControllerFixture::take_port_writes() {
  std::vector<int> out;
  for (; seen_effects_ < platform.effects.size(); ++seen_effects_) {
    const Effect& e = platform.effects[seen_effects_];
    if (e.kind == Effect::Kind::port_first || e.kind == Effect::Kind::port_second)
      out.push_back(e.byte);
  }
  return out;
}

}  // namespace column::testing
