#include "mqtt/mqtt_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "platform/failure.h"
#include "platform/key_value_lines.h"
#include "platform/private_file.h"
#include "platform/text_file.h"

namespace column {

namespace {

// A topic level of our own: no wildcard, no separator, nothing a broker or Home Assistant
// would read otherwise.
bool is_topic_word(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char ch : text) {
    if (!(std::isalnum(ch) || ch == '-' || ch == '_')) return false;
  }
  return true;
}

// Far beyond a bundle of every public CA.
constexpr std::size_t kMaxCaFileBytes = 16 << 20;

}  // namespace

std::string read_password_file(const std::string& path) {
  return read_private_line(path, "the password file");
}

std::optional<MqttConfig> read_mqtt_config(const std::string& path) {
  const auto whole = read_key_value_file(path, "a broker's configuration");
  if (!whole) return std::nullopt;

  MqttConfig config;
  bool port_given = false, name_given = false;
  std::string password_file;
  for (const KeyValueLine& line : assignment_lines(path, *whole)) {
    auto bad = [&](const std::string& what) { return line.refused(path, what); };
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (key == "host") {
      config.host = value;
    } else if (key == "port") {
      int port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc{} || end != value.data() + value.size() || port < 1 || port > 65535)
        throw bad("the port must be a whole number 1..65535, not \"" + value + "\"");
      config.port = port;
      port_given = true;
    } else if (key == "ca_file") {
      config.ca_file = value.empty() ? "" : beside_config(path, value);
    } else if (key == "user") {
      config.user = value;
    } else if (key == "password_file") {
      password_file = value.empty() ? "" : beside_config(path, value);
    } else if (key == "topic_prefix") {
      if (!is_topic_word(value)) throw bad("topic_prefix: letters, digits, '-' and '_' only");
      config.topic_prefix = value;
    } else if (key == "column") {
      if (!is_topic_word(value)) throw bad("column: letters, digits, '-' and '_' only");
      config.column = value;
    } else if (key == "name") {
      config.name = value;
      name_given = !value.empty();
    } else if (key == "discovery_prefix") {
      if (value == "none") {
        config.discovery_prefix.clear();
      } else if (is_topic_word(value)) {
        config.discovery_prefix = value;
      } else {
        throw bad("discovery_prefix: letters, digits, '-' and '_' only, or none");
      }
    } else {
      throw bad("unknown key \"" + key + "\"");
    }
  }
  if (config.host.empty()) throw Failure(path + ": no host");
  if (!name_given) config.name = config.column;
  if (!port_given && config.tls()) config.port = 8883;
  // The TLS library opens the CA file on the window's thread and would wait there for a FIFO's
  // writer: it is checked as the configuration is, without waiting. One not there yet is the
  // connection's to report.
  if (config.tls()) read_small_file(config.ca_file, kMaxCaFileBytes, "a CA certificate");
  if (!password_file.empty()) {
    if (config.user.empty()) throw Failure(path + ": a password_file needs a user");
    config.password = read_password_file(password_file);
  }
  return config;
}

}  // namespace column
