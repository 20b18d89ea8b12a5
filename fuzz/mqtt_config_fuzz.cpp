// mqtt.conf on any bytes: a configuration is accepted or refused with a failure that names a
// file; one accepted has a host, a port in its range, topic words that are words, and no CA
// file that is not a regular one.
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "mqtt/mqtt_config.h"
#include "platform/failure.h"

namespace {

bool is_word(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace column;
  static const std::string path = fuzz::temp_file("mqtt.conf");
  fuzz::write_file(path, fuzz::as_text(data, size));
  try {
    const auto config = read_mqtt_config(path);
    if (!config) fuzz::fail("the file is there, yet no configuration and no failure");
    if (config->host.empty()) fuzz::fail("no host");
    if (config->port < 1 || config->port > 65535) fuzz::fail("a port out of range");
    if (!is_word(config->topic_prefix) || !is_word(config->column))
      fuzz::fail("a topic level that is no word");
    if (!config->discovery_prefix.empty() && !is_word(config->discovery_prefix))
      fuzz::fail("a discovery prefix that is no word");
    struct stat st {};
    if (config->tls() && ::stat(config->ca_file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      fuzz::fail("a CA file that is no regular file was taken");
  } catch (const Failure& f) {
    // "FILE: what is wrong", the file being mqtt.conf or the password or CA file it names.
    const std::string w = f.what();
    if (w.find(": ") == std::string::npos) fuzz::fail("a failure that names no file: " + w);
  }
  return 0;
}
