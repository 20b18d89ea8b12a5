/*
 * Lets a test read the settings file back from disk, append lines to a log and pick the port bytes
 * out of the effects the fake platform has recorded.
 */
#include "controller_fixture.h"

#include <cstdio>
#include <fstream>

#include "model/log_line.h"
#include "platform/text_file.h"

namespace column::testing {

std::vector<std::string> ControllerFixture::settings_file() const {
  return split_lines(TempDir::read(c.settings_path));
}

void ControllerFixture::log(const std::string& line) const {
  // Binary mode keeps CR LF as written, and the stream closes on return, so the line is in the
  // file by then.
  std::ofstream out(c.state.LogPath[1], std::ios::binary | std::ios::app);
  out << line << "\r\n";
}

std::string ControllerFixture::log_line(const std::string& time,
                                        const std::vector<std::string>& readings) {
  return log_line_of_texts(time, readings);
}

std::vector<int> ControllerFixture::take_port_writes() {
  std::vector<int> out;
  // The index outlives the call, so a byte is returned once; effects of other kinds are passed
  // over for good.
  for (; seen_effects_ < platform.effects.size(); ++seen_effects_) {
    const Effect& e = platform.effects[seen_effects_];
    if (e.kind == Effect::Kind::port_first || e.kind == Effect::Kind::port_second)
      out.push_back(e.byte);
  }
  return out;
}

}  // namespace column::testing
