/*
 * Each test writes small files into a fresh temporary directory, passes a path to the
 * configuration or password reader, and checks the outcome. Accepted input is checked field by
 * field on the returned object. Refused input is checked through failure_text, which runs the call
 * and yields the message as a string, or "(no failure)" when the call ends normally. Names inside
 * a configuration are relative, so the expected paths are built from the same directory.
 */
#include "mqtt/mqtt_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/failure.h"
#include "temp_dir.h"

namespace column {
namespace {

using testing::failure_text;
using testing::TempDir;

// Absence is an ordinary outcome here: an empty optional, not a failure. A dangling link under the
// same reader is a failure, as a later test shows.
TEST(MqttConfigFile, NoFileMeansNoBroker) {
  TempDir dir;
  EXPECT_FALSE(read_mqtt_config(dir.file("mqtt.conf")).has_value());
}

TEST(MqttConfigFile, DefaultsAndEveryKey) {
  TempDir dir;
  // The comment line ends in CR LF and the host line in LF alone, so both line endings must be
  // accepted within one file.
  const std::string plain =
      dir.write("plain.conf", "# the broker in the cellar\r\nhost = 10.0.0.5\n");
  auto c = read_mqtt_config(plain);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->host, "10.0.0.5");
  EXPECT_EQ(c->port, 1883);
  EXPECT_FALSE(c->tls());
  // The base topic is the prefix and the column id joined by '/'; both default to "column".
  EXPECT_EQ(c->base_topic(), "column/column");
  EXPECT_EQ(c->name, "column");
  EXPECT_EQ(c->discovery_prefix, "homeassistant");

  // Only the first line is the password, without its CR but with its inner space. Mode 0600 is
  // needed, since a secret that others may read makes the whole configuration fail.
  const std::string secret = dir.write("secret", "s3cret pass\r\nignored\n");
  ::chmod(secret.c_str(), 0600);
  const std::string full = dir.write("full.conf",
                                     "host=broker.lan\n"
                                     "  ca_file =  ca.pem  \n"
                                     "user = still\n"
                                     "password_file = secret\n"
                                     "topic_prefix = home\n"
                                     "column = big-one_2\n"
                                     "name = Большая колонна\n"
                                     "discovery_prefix = none\n");
  c = read_mqtt_config(full);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->port, 8883);  // TLS without a port: the usual one of TLS
  // A relative name is resolved against the configuration's own folder. No ca.pem was written, so
  // a missing CA file does not stop the reading.
  EXPECT_EQ(c->ca_file, dir.file("ca.pem"));
  EXPECT_EQ(c->user, "still");
  EXPECT_EQ(c->password, "s3cret pass");
  EXPECT_EQ(c->base_topic(), "home/big-one_2");
  EXPECT_EQ(c->name, "Большая колонна");
  // The word "none" turns into an empty prefix, in place of the default "homeassistant".
  EXPECT_TRUE(c->discovery_prefix.empty());
}

TEST(MqttConfigFile, RefusesWhatCannotBeUsed) {
  const struct {
    // Only a fragment of the message is given, because the full text may begin with the temporary
    // directory's path.
    std::string text, failure;
  } cases[] = {
      {"port = 1883\n", "mqtt.conf: no host"},
      {"host = a\nport = 0\n", "line 2: the port must be a whole number 1..65535, not \"0\""},
      {"host = a\nport = 65536\n", "the port must be a whole number 1..65535, not \"65536\""},
      {"host = a\nport = 18x\n", "not \"18x\""},
      {"host a\n", "line 1: no '=' in \"host a\""},
      {"host = a\npasword_file = p\n", "line 2: unknown key \"pasword_file\""},
      {"host = a\ncolumn = still/1\n", "line 2: column: letters, digits, '-' and '_' only"},
      {"host = a\ntopic_prefix = #\n", "topic_prefix: letters, digits, '-' and '_' only"},
      {"host = a\ncolumn =\n", "column: letters"},
      {"host = a\npassword_file = p\n", "mqtt.conf: a password_file needs a user"},
      // A NUL byte would cut the path short: the folder instead of the CA file.
      {std::string("host = a\nca_file = ") + '\0' + "/dev/null\n",
       "line 2: a NUL byte in the value"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.write("mqtt.conf", c.text);
    const std::string text = failure_text([&] { read_mqtt_config(path); });
    EXPECT_NE(text.find(c.failure), std::string::npos) << c.text << " gave: " << text;
  }
}

// Root reads any file, so the refusal rests on the mode bits alone, whoever runs the test.
TEST(MqttPasswordFile, RefusedUnlessOnlyItsOwnerMayReadIt) {
  TempDir dir;
  const std::string secret = dir.write("secret", "pw\n");
  const std::string conf = dir.write("mqtt.conf", "host = a\nuser = u\npassword_file = secret\n");
  const struct {
    mode_t mode;
    // The read bits of group and others decide: 0640 & 0044 leaves 0040, so it is refused, while
    // 0620 & 0044 is 0 and passes although the group may write.
    bool refused;
  } cases[] = {{0600, false}, {0400, false}, {0700, false}, {0640, true},
               {0604, true},  {0644, true},  {0440, true},  {0620, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(secret.c_str(), c.mode), 0);
    const std::string text = failure_text([&] { read_mqtt_config(conf); });
    if (c.refused) {
      // The whole text is compared: it must name the password file, not the configuration that
      // points to it.
      EXPECT_EQ(text, secret + ": others may read the password file (chmod 600 it)") << c.mode;
    } else {
      EXPECT_EQ(text, "(no failure)") << std::oct << c.mode;
    }
  }
}

TEST(MqttConfigFile, AFileThatIsNoConfigurationIsRefusedWithoutWaiting) {
  // The controller reads mqtt.conf before its first tick: a FIFO must not keep it from starting.
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
  const std::string fifo = dir.file("mqtt.conf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure_text([&] { read_mqtt_config(fifo); }), fifo + ": Not a regular file");
  // The link itself exists but its target does not, which must not pass for "no configuration".
  const std::string link = dir.file("link.conf");
  ASSERT_EQ(::symlink("nowhere.conf", link.c_str()), 0);
  EXPECT_EQ(failure_text([&] { read_mqtt_config(link); }), link + ": No such file or directory");
  // One long line of '#' would be a valid comment, so size alone can be the reason for refusal.
  const std::string huge = dir.write("huge.conf", std::string(70000, '#'));
  EXPECT_EQ(failure_text([&] { read_mqtt_config(huge); }),
            huge + ": too long for a broker's configuration");
}

// The CA file is opened by the TLS library on the window's thread: a FIFO or a folder there is
// refused with the configuration, without waiting; a regular one, or one not there yet (the
// connection reports it), is taken.
TEST(MqttConfigFile, ACaFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  alarm(30);  // an open that waited for the FIFO's writer would hang here
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo.pem").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "folder.pem");
  dir.write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
  for (const char* name : {"fifo.pem", "folder.pem"}) {
    const std::string conf =
        dir.write("mqtt.conf", "host = b\nca_file = " + std::string(name) + "\n");
    EXPECT_EQ(failure_text([&] { read_mqtt_config(conf); }),
              dir.file(name) + ": Not a regular file");
  }
  // ca.pem exists as a regular file and later.pem is never created; both must come back as full
  // paths.
  for (const char* name : {"ca.pem", "later.pem"}) {
    const std::string conf =
        dir.write("mqtt.conf", "host = b\nca_file = " + std::string(name) + "\n");
    EXPECT_EQ(read_mqtt_config(conf)->ca_file, dir.file(name));
  }
  // Cancels the pending alarm, whose signal would otherwise end the process during a later test.
  alarm(0);
}

TEST(MqttPasswordFile, MissingOrNotAFile) {
  TempDir dir;
  EXPECT_EQ(failure_text([&] { read_password_file(dir.file("none")); }),
            dir.file("none") + ": No such file or directory");
  // Mode 0600 rules out the permission check as the cause, leaving the file's type.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure_text([&] { read_password_file(fifo); }), fifo + ": not a regular file");
  EXPECT_EQ(failure_text([&] { read_password_file(dir.path().string()); }),
            dir.path().string() + ": not a regular file");
}

}  // namespace
}  // namespace column
