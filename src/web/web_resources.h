// The page's own files, built into the program: the page, its script and style, and the
// chart library. Nothing else is ever served, and no path of a request reaches the file system.
#pragma once

#include <cstddef>
#include <string_view>

namespace column {

struct WebResource {
  std::string_view path;  // "/", "/app.js", ...
  std::string_view type;  // its Content-Type
  const unsigned char* data;
  std::size_t size;
};

// The resource served at exactly `path`; none for any other.
const WebResource* find_web_resource(std::string_view path);

}  // namespace column
