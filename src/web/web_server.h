// The web page's HTTP server, on libmicrohttpd's threads: one that accepts, and one for each
// connection, so that a client that reads slowly or not at all holds up nobody but itself.
// Connections are limited in number (in all and from one address), in the memory a request may
// take and in idle time; a request's body is refused beyond a few bytes.
//
// What it serves: the page's own resources, the state (GET /state), the live stream of states
// and chart points (GET /events, server-sent events) and, where web.conf allows it, the one
// command (POST /stop), which it hands to the `stop` callback and never runs itself, and the
// operator's notes on the run (POST /note, the note's text as the body), which it checks and
// hands to the `note` callback.
//
// On a loopback address it answers only requests for a loopback host name (a page of another
// site cannot reach it through a name of its own). On any other address every request needs
// the token: in the cookie the page sets, as a bearer token, or once as ?token= on the page's
// address, which sets the cookie.
#pragma once

#include <microhttpd.h>

#include <atomic>
#include <functional>
#include <string>

#include "web/web_config.h"
#include "web/web_feed.h"

namespace column {

class WebServer {
 public:
  static constexpr unsigned kMaxConnections = 32;
  static constexpr unsigned kMaxPerAddress = 16;
  static constexpr std::size_t kMemoryLimit = 16 * 1024;  // a request's head must fit it
  static constexpr std::size_t kMaxBody = 1024;
  static constexpr unsigned kIdleSeconds = 60;
  static constexpr int kKeepAliveMs = 15000;  // a comment on an idle stream

  // Listens at once; a Failure saying why when it cannot (the address taken, TLS that does
  // not load). `token` is empty on a loopback address.
  // Without `note` the page takes no notes.
  WebServer(const WebConfig& config, std::string token, WebFeed& feed, std::function<void()> stop,
            std::function<void(const std::string&)> note = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  int port() const { return port_; }
  // The page's address, e.g. "https://192.168.1.5:8080/".
  std::string url() const;
  // Stop commands handed over, for tests.
  unsigned stops() const { return stops_; }
  // Notes handed over, for tests.
  unsigned notes() const { return notes_; }

  struct Request;

 private:
  static MHD_Result access(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* upload,
                           std::size_t* upload_size, void** request);
  MHD_Result respond(MHD_Connection* connection, const std::string& url, const std::string& method,
                     const Request& request);
  bool host_allowed(MHD_Connection* connection) const;
  bool token_given(MHD_Connection* connection, bool& in_query) const;
  MHD_Result take_note(MHD_Connection* connection, const std::string& method,
                       const Request& request);

  const WebConfig config_;
  const std::string token_;
  WebFeed& feed_;
  const std::function<void()> stop_;
  const std::function<void(const std::string&)> note_;
  std::string cert_, key_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<unsigned> stops_{0};
  std::atomic<unsigned> notes_{0};
};

}  // namespace column
