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

std::string beside(const std::filesystem::path& config, const std::string& file) {
  const std::filesystem::path p(file);
  if (p.is_absolute()) return file;
  return (config.parent_path() / p).string();
}

}  // namespace

std::string read_password_file(const std::string& path) {
  // Opened first and checked through the open file, so that what is checked is what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw Failure(path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure(path + ": " + std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Failure(path + ": not a regular file");
  }
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    ::close(fd);
    throw Failure(path + ": others may read the password file (chmod 600 it)");
  }
  std::string bytes;
  char buffer[512];
  while (bytes.size() < 4096) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw Failure(path + ": " + std::strerror(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const auto end = bytes.find_first_of("\r\n");
  return end == std::string::npos ? bytes : bytes.substr(0, end);
}

std::optional<MqttConfig> read_mqtt_config(const std::string& path) {
  const auto whole = read_key_value_file(path, "a broker's configuration");
  if (!whole) return std::nullopt;

  MqttConfig config;
  bool port_given = false, name_given = false;
  std::string password_file;
  int number = 0;
  auto bad = [&](const std::string& what) {
    return Failure(path + ": line " + std::to_string(number) + ": " + what);
  };
  for (const KeyValueLine& line : key_value_lines(*whole)) {
    number = line.number;
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (!line.has_equals) throw bad("no '=' in \"" + line.text + "\"");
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
      config.ca_file = value.empty() ? "" : beside(path, value);
    } else if (key == "user") {
      config.user = value;
    } else if (key == "password_file") {
      password_file = value.empty() ? "" : beside(path, value);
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
  if (!password_file.empty()) {
    if (config.user.empty()) throw Failure(path + ": a password_file needs a user");
    config.password = read_password_file(password_file);
  }
  return config;
}

}  // namespace column
