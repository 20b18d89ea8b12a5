// The web page's token: the secret that any address but a loopback one asks for. Made once, at
// the first start that needs it, from the kernel's random source, into a file only its owner
// may read; read from that file on every later start.
#pragma once

#include <string>
#include <string_view>

namespace column {

struct WebToken {
  std::string value;  // 43 characters of base64url: 256 random bits
  bool made = false;  // made by this start: the one time it is shown
};

// The token in `path`, made there when the file does not exist. A Failure naming the file when
// it cannot be read or made, when others may read it, or when it holds no token.
WebToken load_or_make_token(const std::string& path);

// Whether `given` is `token`, in a time that depends on the token's length alone.
bool same_token(std::string_view given, std::string_view token);

}  // namespace column
