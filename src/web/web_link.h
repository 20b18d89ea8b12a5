// The web page in a program: web.conf in the working folder names it (no file, no page, no
// listening socket). An observer of the controller feeds the page after every event; the
// server runs on threads of its own. The one command the page has, the emergency stop, goes to
// `stop`, and the operator's notes on the run go to `note`; the program's composition gives
// both: they post the stop or the note into the controller's event loop, and nothing here
// touches the controller.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/optional_module.h"

namespace column {

struct Controller;
struct EstimateValues;
class WebFeed;
class WebServer;

class WebLink {
 public:
  WebLink(Controller& c, std::unique_ptr<WebFeed> feed, std::unique_ptr<WebServer> server);
  ~WebLink();
  WebLink(const WebLink&) = delete;
  WebLink& operator=(const WebLink&) = delete;

  const WebServer& server() const { return *server_; }
  WebFeed& feed() { return *feed_; }

 private:
  Controller& c_;
  std::unique_ptr<WebFeed> feed_;
  std::unique_ptr<WebServer> server_;
  std::optional<int> observer_;
};

// Reads web.conf in the current folder and starts the page; none without the file or when it
// cannot start. `tell` gets, once, what the operator should read (the page's address, with the
// token the one time it is made, or why there is no page); it goes to standard error too.
// Call it between events, on the controller's thread. Without `note` the page takes no notes;
// `estimates`, when given, are registered with the observers before the page and outlive it.
std::unique_ptr<WebLink> start_web(Controller& c, std::function<void()> stop,
                                   const std::function<void(const std::string&)>& tell,
                                   std::function<void(const std::string&)> note = {},
                                   const EstimateValues* estimates = nullptr);

// The web module's entry (web.so, loaded when the working folder has web.conf): start_web's
// link, the caller's to delete, or null.
inline constexpr const char* kWebModule = "web.so";
inline constexpr const char* kWebEntry = "column_start_web";
using StartWeb = ModulePart* (*)(Controller& c, std::function<void()> stop,
                                 const std::function<void(const std::string&)>& tell,
                                 std::function<void(const std::string&)> note,
                                 const EstimateValues* estimates);

}  // namespace column
