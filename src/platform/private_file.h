// Secrets beside the settings (a broker's password, the web page's token, a TLS key, a bot's
// token) live in files that only their owner may read; anything else is refused, so that a
// secret others could read is never used as if it were one.
#pragma once

#include <cstddef>
#include <string>

namespace column {

// The whole of the regular file `path`, at most `max_bytes` of it; a Failure naming the file
// when it cannot be read, is no regular file or gives its group or others the right to read it
// (`what` names the secret in that message, e.g. "the password file").
std::string read_private_file(const std::string& path, const std::string& what,
                              std::size_t max_bytes = 4096);

// The first line of such a file, without its line end.
std::string read_private_line(const std::string& path, const std::string& what);

}  // namespace column
