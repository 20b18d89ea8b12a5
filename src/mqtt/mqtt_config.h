// The broker the controller reports to, from the file mqtt.conf in the working folder. Without
// the file the controller opens no network connection at all.
//
// The file holds one `key = value` a line; blank lines and lines starting with '#' are skipped.
//   host           the broker's name or address (required)
//   port           1..65535; default 1883, or 8883 with TLS
//   ca_file        a CA certificate (PEM): the connection uses TLS and checks the broker by it
//   user           the user name
//   password_file  a file whose first line is the password; refused unless only its owner may
//                  read it (no read bit for group or others)
//   topic_prefix   the first level of every topic; default "column"
//   column         the column's id in topics and in Home Assistant: letters, digits, '-', '_';
//                  default "column"
//   name           the name Home Assistant shows; default the column's id
//   discovery_prefix  where Home Assistant's discovery listens; default "homeassistant",
//                  "none" publishes no discovery messages
#pragma once

#include <optional>
#include <string>

namespace column {

struct MqttConfig {
  std::string host;
  int port = 1883;
  std::string ca_file;  // empty: plain TCP
  std::string user;
  std::string password;
  std::string topic_prefix = "column";
  std::string column = "column";
  std::string name = "column";
  std::string discovery_prefix = "homeassistant";  // empty: no discovery

  bool tls() const { return !ca_file.empty(); }
  // "<topic_prefix>/<column>": the state, event and availability topics stand under it.
  std::string base_topic() const { return topic_prefix + "/" + column; }
};

// The configuration in `path`: nothing when the file does not exist; a Failure naming the file,
// the line and what is wrong when it cannot be used (a password file others may read among
// others). A relative password or CA file is taken from the folder of the configuration.
std::optional<MqttConfig> read_mqtt_config(const std::string& path);

// The first line of a password file that only its owner may read; a Failure otherwise.
std::string read_password_file(const std::string& path);

}  // namespace column
