/*
 * Turns the text of the page's configuration into a WebConfig: every assignment replaces one
 * default, and a line that cannot be used throws instead of being skipped. The listen value is
 * reduced to a numeric address and a port here, and loopback() parses that address again, so
 * whether a token is needed follows from the address itself. TLS is decided by the certificate and
 * key paths, which are accepted together or not at all.
 */
#include "web/web_config.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "platform/failure.h"
#include "platform/key_value_lines.h"
#include "platform/text_file.h"

namespace column {

namespace {

// "HOST:PORT" into the config; false when it is not one.
bool parse_listen(const std::string& text, WebConfig& config) {
  // The last colon splits, so "[::1]:8080" gives the host "[::1]" and the port "8080".
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  int number = -1;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The number must use up the whole text: "80a" stops before the end, and 70000 is over the
  // range.
  if (port.empty() || error != std::errc{} || end != port.data() + port.size() || number < 0 ||
      number > 65535)
    return false;
  if (host == "localhost") host = "127.0.0.1";
  // The brackets go, and ipv6() later knows the address by its colons. An IPv6 address without
  // brackets falls to the IPv4 branch and is refused.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
  } else {
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
  }
  // Written after all the checks, so a refused value leaves the config as it was.
  config.host = host;
  config.port = number;
  return true;
}

}  // namespace

bool WebConfig::loopback() const {
  if (ipv6()) {
    in6_addr a6{};
    return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  in_addr a4{};
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

std::string WebConfig::address() const {
  return (ipv6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<WebConfig> read_web_config(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a link to nothing goes on to the read and is
  // reported instead of passing for "no page wanted".
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
    return std::nullopt;
  const auto whole = read_small_file(path, 65536, "the web page's configuration");
  if (!whole) throw Failure(path + ": " + std::strerror(ENOENT));

  WebConfig config;
  config.token_file = beside_config(path, "web.token");
  for (const KeyValueLine& line : assignment_lines(path, *whole)) {
    auto bad = [&](const std::string& what) { return line.refused(path, what); };
    const std::string& key = line.key;
    const std::string& value = line.value;
    if (key == "listen") {
      if (!parse_listen(value, config))
        throw bad(
            "listen: HOST:PORT with a numeric address (or localhost) and a port 0..65535, "
            "not \"" +
            value + "\"");
    } else if (key == "token_file") {
      if (value.empty()) throw bad("token_file: no file named");
      config.token_file = beside_config(path, value);
    } else if (key == "cert_file") {
      // An empty value stays empty, which means no TLS, and is not joined to the folder.
      config.cert_file = value.empty() ? "" : beside_config(path, value);
    } else if (key == "key_file") {
      config.key_file = value.empty() ? "" : beside_config(path, value);
    } else if (key == "allow_stop") {
      if (value != "yes" && value != "no")
        throw bad("allow_stop: yes or no, not \"" + value + "\"");
      config.allow_stop = value == "yes";
    } else {
      throw bad("unknown key \"" + key + "\"");
    }
  }
  if (config.cert_file.empty() != config.key_file.empty())
    throw Failure(path + ": cert_file and key_file go together");
  return config;
}

}  // namespace column
