/*
 * Turns the text of an outputs file into an OutputConfig and describes one in a line for the
 * operator. parse_output_config first collects all entries with their line numbers, then settles
 * the kind, refuses keys that do not belong to it, and only then converts the values. This order
 * lets keys stand in any order in the file. The first problem found is thrown as a Failure, so a
 * caller never gets a half-filled configuration; keys left out keep the struct's defaults, except
 * those that gpio requires.
 */
#include "platform/relays/output_config.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/failure.h"
#include "platform/key_value_lines.h"
#include "platform/text_file.h"

namespace column {

namespace {

// A whole decimal number within [low, high], nothing else.
bool whole_number(const std::string& text, long low, long high, long& value) {
  // from_chars takes no leading blanks or plus sign and reports overflow as an error; ptr == end
  // refuses trailing text such as "50ms". On failure value may already have been changed, so
  // callers use it only after true.
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty() && value >= low && value <= high;
}

// The line number is kept because most checks run after the whole text has been read, and their
// messages still have to name the line.
struct Entry {
  std::string value;
  int line;
};

// `yes` (all eight pins), `no` (none) or pins 2 to 9, apart by blanks or commas; bit i is pin
// i + 2.
template <typename Fail>
std::uint8_t active_low_pins(const std::string& value, Fail fail) {
  if (value == "yes") return 0xFF;
  if (value == "no") return 0;
  // "2, 5" becomes the words 2 and 5, which set bits 0 and 3 and so give 0x09. The words yes and
  // no count only when they are the whole value; "yes 3" fails as a bad pin.
  std::string words = value;
  for (char& ch : words)
    if (ch == ',') ch = ' ';
  std::istringstream in(words);
  unsigned mask = 0;
  bool any = false;
  for (std::string w; in >> w; any = true) {
    long pin = 0;
    if (!whole_number(w, 2, 9, pin))
      throw fail("active_low \"" + w + "\" is none of yes, no or pins 2 to 9");
    const unsigned bit = 1u << (pin - 2);
    if ((mask & bit) != 0) throw fail("active_low pin " + w + " is given twice");
    mask |= bit;
  }
  // Reached when the value holds only commas, which leave no words; without this check it would
  // pass as no pins at all.
  if (!any) throw fail("active_low \"" + value + "\" is none of yes, no or pins 2 to 9");
  return static_cast<std::uint8_t>(mask);
}

}  // namespace

const char* output_kind_name(OutputKind kind) {
  switch (kind) {
    case OutputKind::gpio:
      return "gpio";
    case OutputKind::hidrelay:
      return "hidrelay";
    case OutputKind::ftdi:
      return "ftdi";
    case OutputKind::parport:
      break;
  }
  // parport comes here through its break, and a value outside the enum would too, so a string is
  // returned in either case.
  return "parport";
}

std::string describe(const OutputConfig& config) {
  std::string low;
  if (config.active_low == 0xFF) {
    low = ", active low";
  } else if (config.active_low != 0) {
    // A mask of 0x05 reads ", active low pins 2 4".
    low = ", active low pins";
    for (int i = 0; i < 8; ++i)
      if ((config.active_low >> i) & 1u) low += " " + std::to_string(i + 2);
  }
  std::string text = output_kind_name(config.kind);
  switch (config.kind) {
    case OutputKind::parport:
      // Returns early because the timeout does not apply to this kind.
      return text + ": " + config.parport_device + ", then direct port I/O" + low;
    case OutputKind::gpio:
      text += ": chip " + config.gpio_chip + ", lines";
      for (unsigned line : config.gpio_lines) text += " " + std::to_string(line);
      break;
    case OutputKind::hidrelay:
      text += config.relay_serial.empty() ? ": the one USB relay board"
                                          : ": USB relay board " + config.relay_serial;
      break;
    case OutputKind::ftdi:
      text += config.relay_serial.empty() ? ": the one FTDI relay board"
                                          : ": FTDI relay board " + config.relay_serial;
      break;
  }
  return text + ", timeout " + std::to_string(config.timeout_ms) + " ms" + low;
}

OutputConfig parse_output_config(const std::string& text, const std::string& name) {
  const auto fail = [&](int line, const std::string& what) -> Failure {
    return Failure(name + (line > 0 ? ": line " + std::to_string(line) : std::string()) + ": " +
                   what);
  };
  // The keys of all kinds together. A misspelt key is refused here as unknown, while a real key of
  // another kind gets its own message further down.
  static const std::set<std::string> known = {"kind",   "device",  "chip",      "lines",
                                              "serial", "timeout", "active_low"};
  std::map<std::string, Entry> entries;
  for (const KeyValueLine& line : key_value_lines(text)) {
    const int number = line.number;
    const std::string& key = line.key;
    if (!line.has_equals) throw fail(number, "\"" + line.text + "\" is not key = value");
    if (known.count(key) == 0) throw fail(number, "unknown key \"" + key + "\"");
    if (entries.count(key) != 0) throw fail(number, "\"" + key + "\" is given twice");
    if (line.value.empty()) throw fail(number, "\"" + key + "\" has no value");
    entries[key] = {line.value, number};
  }

  OutputConfig config;
  std::set<std::string> allowed = {"kind", "active_low"};
  // Without a kind the default, parport, stands, so a file with only chip and lines is refused
  // rather than taken for gpio.
  if (const auto kind = entries.find("kind"); kind != entries.end()) {
    const std::string& k = kind->second.value;
    if (k == "parport") {
      config.kind = OutputKind::parport;
    } else if (k == "gpio") {
      config.kind = OutputKind::gpio;
    } else if (k == "hidrelay") {
      config.kind = OutputKind::hidrelay;
    } else if (k == "ftdi") {
      config.kind = OutputKind::ftdi;
    } else {
      throw fail(kind->second.line,
                 "kind \"" + k + "\" is none of parport, gpio, hidrelay, ftdi");
    }
  }
  switch (config.kind) {
    case OutputKind::parport:
      allowed.insert("device");
      break;
    case OutputKind::gpio:
      allowed.insert({"chip", "lines", "timeout"});
      break;
    case OutputKind::hidrelay:
    case OutputKind::ftdi:
      allowed.insert({"serial", "timeout"});
      break;
  }
  for (const auto& [key, entry] : entries) {
    if (allowed.count(key) == 0) {
      throw fail(entry.line,
                 "\"" + key + "\" is not a key of kind " + output_kind_name(config.kind));
    }
  }

  if (const auto e = entries.find("device"); e != entries.end())
    config.parport_device = e->second.value;
  if (const auto e = entries.find("serial"); e != entries.end()) {
    // A longer serial could never match a board: refused here rather than never found.
    const bool ftdi = config.kind == OutputKind::ftdi;
    // serial is allowed only for hidrelay and ftdi, so not being ftdi means a USB relay board
    // here.
    const std::size_t longest = ftdi ? kFtdiSerialLength : kRelaySerialLength;
    if (e->second.value.size() > longest) {
      throw fail(e->second.line, "serial \"" + e->second.value + "\" is longer than the " +
                                     std::to_string(longest) + " characters " +
                                     (ftdi ? "an FTDI board" : "a USB relay board") +
                                     " reports");
    }
    config.relay_serial = e->second.value;
  }
  if (const auto e = entries.find("active_low"); e != entries.end())
    config.active_low = active_low_pins(e->second.value, [&](const std::string& what) {
      // active_low_pins knows nothing of lines, so this adds the entry's line number to its
      // messages.
      return fail(e->second.line, what);
    });
  if (const auto e = entries.find("timeout"); e != entries.end()) {
    long ms = 0;
    if (!whole_number(e->second.value, 10, 1000, ms))
      throw fail(e->second.line, "timeout \"" + e->second.value + "\" is not 10 to 1000 ms");
    config.timeout_ms = static_cast<int>(ms);
  }
  if (config.kind == OutputKind::gpio) {
    const auto chip = entries.find("chip");
    // Only gpio has required keys, since no default chip or offsets could be right for every
    // machine.
    if (chip == entries.end()) throw fail(0, "kind gpio needs chip");
    config.gpio_chip = chip->second.value;
    const auto lines = entries.find("lines");
    if (lines == entries.end()) throw fail(0, "kind gpio needs lines (eight offsets)");
    std::istringstream words(lines->second.value);
    std::vector<std::string> offsets;
    for (std::string w; words >> w;) offsets.push_back(w);
    if (offsets.size() != 8)
      throw fail(lines->second.line, "lines needs eight offsets, for pins 2 to 9");
    std::set<long> seen;
    for (std::size_t i = 0; i < 8; ++i) {
      long offset = 0;
      if (!whole_number(offsets[i], 0, 65535, offset))
        throw fail(lines->second.line, "line offset \"" + offsets[i] + "\" is not a number");
      // Compares the numbers, not the words, so "1" and "01" count as the same line.
      if (!seen.insert(offset).second)
        throw fail(lines->second.line, "line offset " + offsets[i] + " is given twice");
      // The position in the list decides the pin: the first offset is for pin 2, the eighth for
      // pin 9.
      config.gpio_lines[i] = static_cast<unsigned>(offset);
    }
  }
  return config;
}

OutputConfig read_output_config(const std::string& path) {
  const auto text = read_small_file(path, 65536, "an outputs file");
  // No text gives the default configuration, parport on /dev/parport0; an empty text is parsed and
  // ends with the same values.
  return text ? parse_output_config(*text, path) : OutputConfig{};
}

}  // namespace column
