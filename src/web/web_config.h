// The web page's configuration, from web.conf in the working folder. Without the file no page
// is served. One `key = value` a line; blank lines and lines starting with '#' are skipped.
//   listen      HOST:PORT, the address to listen on: an IPv4 address, an IPv6 one in brackets
//               or `localhost`; default 127.0.0.1:8080. Any address but a loopback one needs
//               the token.
//   token_file  where the token is kept (made at the first start, only its owner may read
//               it); default web.token beside web.conf
//   cert_file, key_file  a certificate (PEM, its chain after it) and its private key (PEM,
//               only its owner may read it): the page is served over TLS
//   allow_stop  yes or no (default): whether the page offers the emergency stop
#pragma once

#include <optional>
#include <string>

namespace column {

struct WebConfig {
  std::string host = "127.0.0.1";  // numeric, as the listening socket takes it
  int port = 8080;                 // 0: any free port (tests)
  std::string token_file;
  std::string cert_file, key_file;
  bool allow_stop = false;

  bool ipv6() const { return host.find(':') != std::string::npos; }
  bool loopback() const;
  bool tls() const { return !cert_file.empty(); }
  bool needs_token() const { return !loopback(); }
  // "127.0.0.1:8080", "[::1]:8080".
  std::string address() const;
};

inline constexpr const char* kWebConfigFile = "web.conf";

// The configuration in `path`: nothing when the file does not exist; a Failure naming the file,
// the line and what is wrong when it cannot be used.
std::optional<WebConfig> read_web_config(const std::string& path);

}  // namespace column
