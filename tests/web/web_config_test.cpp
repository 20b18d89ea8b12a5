/*
 * Checks how web.conf is read and how the page's token file is made and reused. Configurations are
 * written into a temporary folder and read back: a good one gives its values, a missing one gives
 * no value, and a wrong one throws a Failure whose text says what is wrong. The token tests call
 * load_or_make_token repeatedly on real files, because the result depends on what is already on
 * the disk and on its permissions.
 */
#include "web/web_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/failure.h"
#include "temp_dir.h"
#include "web/web_token.h"

namespace column {
namespace {

using testing::TempDir;

TEST(WebConfig, LoopbackByDefaultAndTheKeysAsWritten) {
  TempDir dir;
  // A comment and a blank line set nothing, so everything checked next is a default.
  const std::string path = dir.write("web.conf", "# the page\n\n");
  const std::optional<WebConfig> plain = read_web_config(path);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->address(), "127.0.0.1:8080");
  EXPECT_TRUE(plain->loopback());
  EXPECT_FALSE(plain->needs_token());
  EXPECT_FALSE(plain->allow_stop);
  EXPECT_FALSE(plain->tls());
  // By default the token lies beside the configuration file, not in the working directory.
  EXPECT_EQ(plain->token_file, dir.file("web.token"));
  EXPECT_FALSE(read_web_config(dir.file("none.conf")));

  struct Case {
    const char* listen;
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1:9000", "127.0.0.1:9000", true}, {"127.1.2.3:80", "127.1.2.3:80", true},
      {"localhost:8081", "127.0.0.1:8081", true}, {"[::1]:8080", "[::1]:8080", true},
      {"0.0.0.0:8080", "0.0.0.0:8080", false},    {"192.168.1.5:443", "192.168.1.5:443", false},
      {"[::]:8080", "[::]:8080", false},          {"[fe80::1]:1", "[fe80::1]:1", false},
  };
  for (const Case& c : cases) {
    const auto config = read_web_config(dir.write("web.conf", std::string("listen = ") + c.listen +
                                                                  "\nallow_stop = yes\n"
                                                                  "token_file = /tmp/t\n"
                                                                  "cert_file = c.pem\n"
                                                                  "key_file = k.pem\n"));
    ASSERT_TRUE(config) << c.listen;
    EXPECT_EQ(config->address(), c.address) << c.listen;
    EXPECT_EQ(config->loopback(), c.loopback) << c.listen;
    EXPECT_EQ(config->needs_token(), !c.loopback) << c.listen;
    EXPECT_TRUE(config->allow_stop);
    EXPECT_EQ(config->token_file, "/tmp/t");
    // A relative name is taken from the configuration's folder, while the absolute /tmp/t above
    // stays as it is. Neither c.pem nor k.pem exists: reading the configuration does not open
    // them.
    EXPECT_EQ(config->cert_file, dir.file("c.pem"));
    EXPECT_EQ(config->key_file, dir.file("k.pem"));
  }
}

// The cases include a port one above the largest, 65535, and an IPv6 address without its brackets.
// A missing partner key is reported without a line number, since it belongs to no single line.
TEST(WebConfig, WhatIsWrongIsSaidWithItsLine) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"listen = example.org:80\n", "line 1: listen: HOST:PORT"},
      {"listen = 127.0.0.1\n", "line 1: listen: HOST:PORT"},
      {"listen = 127.0.0.1:65536\n", "line 1: listen: HOST:PORT"},
      {"listen = ::1:80\n", "line 1: listen: HOST:PORT"},
      {"\nallow_stop = true\n", "line 2: allow_stop: yes or no"},
      {"port = 80\n", "line 1: unknown key \"port\""},
      {"listen\n", "line 1: no '='"},
      {"cert_file = c.pem\n", "cert_file and key_file go together"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("web.conf", c.text);
    try {
      read_web_config(path);
      // Reached only when the wrong text was accepted without a throw.
      ADD_FAILURE() << c.text;
    } catch (const Failure& failure) {
      // Looks for the message anywhere in the text, so what surrounds it may change.
      EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
    }
  }
}

// Made once, only for its owner, and the same token on every later start; a file that others
// may read, or that holds no token, is refused, never replaced.
TEST(WebToken, MadeOnceForTheOwnerAlone) {
  TempDir dir;
  const std::string path = dir.file("web.token");
  const WebToken made = load_or_make_token(path);
  EXPECT_TRUE(made.made);
  EXPECT_EQ(made.value.size(), 43u);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions, which must be exactly read and
  // write for the owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const WebToken again = load_or_make_token(path);
  EXPECT_FALSE(again.made);
  EXPECT_EQ(again.value, made.value);
  // A second path gets a token of its own, so the value is not fixed by the program.
  EXPECT_NE(load_or_make_token(dir.file("other.token")).value, made.value);

  // The token inside is still good; the permissions alone cause the refusal.
  chmod(path.c_str(), 0644);
  EXPECT_THROW(load_or_make_token(path), Failure);
  const std::string empty = dir.write("empty.token", "\n");
  // Made private first, so that the refusal below can only be for the missing token.
  chmod(empty.c_str(), 0600);
  EXPECT_THROW(load_or_make_token(empty), Failure);
  EXPECT_EQ(TempDir::read(empty), "\n");
  // A link is never followed into making a file elsewhere.
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("link.token").c_str()), 0);
  // The link's target does not exist, so following the link while creating the file would make it
  // there; the next check shows that it was not made.
  EXPECT_THROW(load_or_make_token(dir.file("link.token")), Failure);
  EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
}

}  // namespace
}  // namespace column
