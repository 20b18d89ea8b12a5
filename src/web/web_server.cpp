/*
 * Serves the page through libmicrohttpd, one thread to a connection. The library calls access()
 * several times for a request; it gathers the body and then hands over to respond(), which checks
 * size, method and the Host name or token before it chooses a route. Streams are pulled by the
 * library through read_stream(), which blocks in the feed until there is news. Commands leave
 * through the functions given to the constructor. Shutting down depends on order: the closing
 * flag, then the feed, then the daemon.
 */
#include "web/web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/observers.h"
#include "platform/failure.h"
#include "platform/private_file.h"
#include "platform/text_file.h"
#include "web/web_resources.h"
#include "web/web_token.h"

namespace column {

// What is kept of one request between the calls of access(), which makes it; the completion
// callback deletes it. The count goes on past the limit while the text stops growing, so respond()
// can tell a cut body from a whole one.
struct WebServer::Request {
  std::size_t body = 0;
  std::string text;  // the body while it is within kMaxBody (a note's text)
};

namespace {

constexpr const char* kCookie = "column_token";

// A client's place in the stream, owned by its response.
struct Stream {
  WebFeed* feed;
  // The server's own flag; the daemon, and with it the streams, stops before the server's members
  // are destroyed.
  const std::atomic<bool>* closing;
  WebFeed::Cursor cursor;
  // Sent first: it tells the browser to reconnect 2 seconds after a lost connection.
  std::string pending = "retry: 2000\n\n";
  std::size_t offset = 0;
};

// Called by the library each time it has room for more of the stream. A message larger than the
// buffer goes out in pieces: 20000 bytes with room for 16384 leave 3616 for the next call, and a
// new message is fetched after the last byte.
ssize_t read_stream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
  auto* s = static_cast<Stream*>(cls);
  while (s->offset >= s->pending.size()) {
    if (s->closing->load()) return MHD_CONTENT_READER_END_OF_STREAM;
    s->pending = s->feed->next(s->cursor, WebServer::kKeepAliveMs);
    s->offset = 0;
    // Tested again because next() may have waited long, and returns empty when the feed closes;
    // without this a closing stream would send one more keep-alive.
    if (s->closing->load()) return MHD_CONTENT_READER_END_OF_STREAM;
    // Nothing new for a while: a comment keeps the connection and the browser awake.
    if (s->pending.empty()) s->pending = ":\n\n";
  }
  const std::size_t n = std::min(max, s->pending.size() - s->offset);
  std::memcpy(buffer, s->pending.data() + s->offset, n);
  s->offset += n;
  return static_cast<ssize_t>(n);
}

// Called by the library when the last reference to the response is gone, also when the client
// drops the connection.
void free_stream(void* cls) { delete static_cast<Stream*>(cls); }

void add_common_headers(MHD_Response* r, bool tls) {
  MHD_add_response_header(r, "Cache-Control", "no-store");
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, "X-Frame-Options", "DENY");
  MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
  // Inline scripts and styles are refused by the browser under this policy, so the page's own must
  // stay in separate files.
  MHD_add_response_header(r, "Content-Security-Policy",
                          "default-src 'self'; script-src 'self'; style-src 'self'; "
                          "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; "
                          "form-action 'none'; base-uri 'none'");
  // Over plain HTTP browsers ignore this header.
  if (tls) MHD_add_response_header(r, "Strict-Transport-Security", "max-age=31536000");
}

MHD_Result send(MHD_Connection* c, unsigned status, std::string_view type, std::string_view body,
                bool tls, const std::string& cookie = {}, const char* location = nullptr) {
  // The body is often a temporary string, gone before the library sends it, hence the copy.
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (!r) return MHD_NO;
  add_common_headers(r, tls);
  MHD_add_response_header(r, "Content-Type", std::string(type).c_str());
  if (!cookie.empty()) MHD_add_response_header(r, "Set-Cookie", cookie.c_str());
  if (location) MHD_add_response_header(r, "Location", location);
  const MHD_Result result = MHD_queue_response(c, status, r);
  // Gives up this function's reference; a queued response is kept by the library until it is sent.
  MHD_destroy_response(r);
  return result;
}

MHD_Result send_text(MHD_Connection* c, unsigned status, std::string_view text, bool tls) {
  return send(c, status, "text/plain; charset=utf-8", text, tls);
}

std::string header(MHD_Connection* c, const char* name, MHD_ValueKind kind = MHD_HEADER_KIND) {
  const char* v = MHD_lookup_connection_value(c, kind, name);
  // A missing value becomes an empty string, so callers compare without a null check.
  return v ? v : "";
}

void discard_log(void*, const char*, va_list) {}

// A page of another site can send a form, but never this header without asking first, and
// this server never says yes to that.
bool from_the_page(MHD_Connection* c, std::string_view command) {
  return header(c, "X-Column-Command") == command;
}

// Why a note is refused, in the operator's words, and the answer's status.
struct NoteRefusal {
  unsigned status;
  std::string text;
};
NoteRefusal note_refusal(RunNoteFault fault) {
  switch (fault) {
    case RunNoteFault::empty:
      return {MHD_HTTP_BAD_REQUEST, "Заметка пуста\n"};
    case RunNoteFault::too_long:
      return {MHD_HTTP_CONTENT_TOO_LARGE,
              "Заметка длиннее " + std::to_string(kRunNoteMax) + " байт\n"};
    case RunNoteFault::not_utf8:
      return {MHD_HTTP_BAD_REQUEST, "Заметка не в UTF-8\n"};
    case RunNoteFault::control:
      return {MHD_HTTP_BAD_REQUEST, "В заметке управляющий символ (перевод строки, табуляция)\n"};
    case RunNoteFault::none:
      break;
  }
  return {MHD_HTTP_OK, ""};
}

}  // namespace

WebServer::WebServer(const WebConfig& config, std::string token, WebFeed& feed,
                     std::function<void()> stop, std::function<void(const std::string&)> note)
    : config_(config),
      token_(std::move(token)),
      feed_(feed),
      stop_(std::move(stop)),
      note_(std::move(note)) {
  // Refused before a socket is opened. read_web_config() cannot catch this, as the token is loaded
  // after it.
  if (config_.needs_token() && token_.empty())
    throw Failure("web.conf: " + config_.address() + " is no loopback address and needs a token");
  // A stream's thread sleeps in the feed for long stretches, so each connection needs its own.
  // poll has no limit on descriptor numbers, unlike select.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
  if (config_.ipv6()) flags |= MHD_USE_IPv6;
  if (config_.tls()) {
    // The library can be built without TLS; asked first, this gets a message of its own.
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
      throw Failure("web.conf: this libmicrohttpd has no TLS");
    const auto cert = read_small_file(config_.cert_file, 1 << 20, "a certificate");
    if (!cert) throw Failure(config_.cert_file + ": " + std::strerror(ENOENT));
    cert_ = *cert;
    key_ = read_private_file(config_.key_file, "the private key", 1 << 20);
    flags |= MHD_USE_TLS;
  }

  sockaddr_in a4{};
  sockaddr_in6 a6{};
  const sockaddr* address = nullptr;
  if (config_.ipv6()) {
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(static_cast<std::uint16_t>(config_.port));
    inet_pton(AF_INET6, config_.host.c_str(), &a6.sin6_addr);
    address = reinterpret_cast<const sockaddr*>(&a6);
  } else {
    a4.sin_family = AF_INET;
    a4.sin_port = htons(static_cast<std::uint16_t>(config_.port));
    inet_pton(AF_INET, config_.host.c_str(), &a4.sin_addr);
    address = reinterpret_cast<const sockaddr*>(&a4);
  }

  // Runs at the end of each request, however it ended. The pointer is cleared as well, since
  // access() takes null for the first call of a request.
  auto completed = [](void*, MHD_Connection*, void** request, MHD_RequestTerminationCode) {
    delete static_cast<Request*>(*request);
    *request = nullptr;
  };
  using Completed = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
  using Logger = void (*)(void*, const char*, va_list);
  // With a certificate the same daemon speaks TLS only; without, the array holds nothing.
  MHD_OptionItem tls[] = {{MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(cert_.c_str())},
                          {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(key_.c_str())},
                          {MHD_OPTION_END, 0, nullptr}};
  // An end mark in the first place makes the library skip the certificate and the key.
  if (!config_.tls()) tls[0] = tls[2];
  // Cleared so that a value found after a failed start comes from that start; if it is still 0,
  // the message falls back on the certificate or a general text.
  errno = 0;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &WebServer::access, this, MHD_OPTION_SOCK_ADDR, address,
      MHD_OPTION_CONNECTION_LIMIT, kMaxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      kMaxPerAddress, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kMemoryLimit,
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,
      MHD_OPTION_NOTIFY_COMPLETED, static_cast<Completed>(completed), nullptr,
      MHD_OPTION_EXTERNAL_LOGGER, static_cast<Logger>(discard_log), nullptr, MHD_OPTION_ARRAY,
      tls, MHD_OPTION_END);
  if (!daemon_) {
    const int error = errno;
    throw Failure("web.conf: cannot listen on " + config_.address() + ": " +
                  (error           ? std::strerror(error)
                   : config_.tls() ? "the certificate or the key does not load"
                                   : "the server does not start"));
  }
  // With port 0 the system chooses a free port, and only the daemon can tell which. url() and
  // host_allowed() need the real one.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : config_.port;
}

WebServer::~WebServer() {
  // The flag comes before the wake-up, so a woken stream finds it set and ends. Stopping the
  // daemon first would make it wait for threads still asleep in next().
  closing_ = true;
  feed_.close();  // wakes every stream's thread
  MHD_stop_daemon(daemon_);
}

std::string WebServer::url() const {
  WebConfig shown = config_;
  shown.port = port_;
  return std::string(config_.tls() ? "https://" : "http://") + shown.address() + "/";
}

// Stands in for the token on a loopback address. A site whose name has been pointed at this
// machine still sends its own name as Host, and is refused. With port 8080, "localhost" and
// "localhost:8080" pass, "localhost:9000" does not, and the configured address passes with its
// port.
bool WebServer::host_allowed(MHD_Connection* c) const {
  const std::string host = header(c, MHD_HTTP_HEADER_HOST);
  const std::string port = ":" + std::to_string(port_);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (host == name || host == name + port) return true;
  }
  WebConfig own = config_;
  own.port = port_;
  return host == own.address();
}

bool WebServer::token_given(MHD_Connection* c, bool& in_query) const {
  in_query = false;
  // The cookie and the header come before the query, so a browser that already has the cookie is
  // not redirected again for a token left in its address.
  if (same_token(header(c, kCookie, MHD_COOKIE_KIND), token_)) return true;
  const std::string bearer = header(c, MHD_HTTP_HEADER_AUTHORIZATION);
  // 7 is the length of "Bearer " with its space.
  if (bearer.rfind("Bearer ", 0) == 0 && same_token(bearer.substr(7), token_)) return true;
  if (same_token(header(c, "token", MHD_GET_ARGUMENT_KIND), token_)) {
    in_query = true;
    return true;
  }
  return false;
}

// The library calls this once when the headers are in, with *request null, then for each piece of
// the body, and a last time with an upload size of 0, when the answer is made.
MHD_Result WebServer::access(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char* upload,
                             std::size_t* upload_size, void** request) {
  auto* server = static_cast<WebServer*>(self);
  auto* r = static_cast<Request*>(*request);
  if (!r) {
    *request = r = new (std::nothrow) Request;
    // Allocated without throwing: an exception must not travel through the library's C code.
    if (!r) return MHD_NO;
    // A body announced too large is refused before a byte of it is read.
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length && std::strtoull(length, nullptr, 10) > kMaxBody) {
      // Puts the count over the limit, so respond() would refuse this request as well if it were
      // still reached.
      r->body = kMaxBody + 1;
      return send_text(connection, MHD_HTTP_CONTENT_TOO_LARGE, "too large\n",
                       server->config_.tls());
    }
    // No answer yet: the library goes on to the body, or to the last call if there is none.
    return MHD_YES;
  }
  if (*upload_size != 0) {
    // Counted, and kept only as far as a body may go (a note's text).
    r->body += *upload_size;
    // A body sent in chunks announces no length, so the limit is kept here too. The rest is read
    // and thrown away, and respond() answers from the count.
    if (r->body <= kMaxBody) r->text.append(upload, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  try {
    return server->respond(connection, url ? url : "", method ? method : "", *r);
  } catch (...) {
    return MHD_NO;  // out of memory at worst: the connection is closed
  }
}

// Reached through respond(), so size, host and token are already checked. A program that takes no
// notes answers as if the path did not exist. The text is judged before anything is counted or
// passed on.
MHD_Result WebServer::take_note(MHD_Connection* c, const std::string& method,
                                const Request& request) {
  const bool tls = config_.tls();
  if (!note_) return send_text(c, MHD_HTTP_NOT_FOUND, "not found\n", tls);
  if (method != "POST") return send_text(c, MHD_HTTP_METHOD_NOT_ALLOWED, "POST only\n", tls);
  if (!from_the_page(c, "note")) return send_text(c, MHD_HTTP_FORBIDDEN, "no command\n", tls);
  if (const RunNoteFault fault = run_note_fault(request.text); fault != RunNoteFault::none) {
    const NoteRefusal refusal = note_refusal(fault);
    return send_text(c, refusal.status, refusal.text, tls);
  }
  ++notes_;
  note_(std::string(run_note_text(request.text)));
  // Accepted, not done: the note is only handed over here and enters the run later.
  return send(c, MHD_HTTP_ACCEPTED, "application/json", "{\"note\":\"posted\"}", tls);
}

// The order matters: a cut body is refused before its text can be used, and no route is looked at
// until the host or the token has passed.
MHD_Result WebServer::respond(MHD_Connection* c, const std::string& url, const std::string& method,
                              const Request& request) {
  const bool tls = config_.tls();
  if (request.body > kMaxBody) return send_text(c, MHD_HTTP_CONTENT_TOO_LARGE, "too large\n", tls);
  // HEAD takes the same routes as GET; the library leaves out the body.
  if (method != "GET" && method != "HEAD" && method != "POST")
    return send_text(c, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n", tls);
  if (!config_.needs_token() && !host_allowed(c))
    return send_text(c, MHD_HTTP_FORBIDDEN, "unknown host\n", tls);
  if (config_.needs_token()) {
    bool in_query = false;
    if (!token_given(c, in_query)) {
      return send(c, MHD_HTTP_UNAUTHORIZED, "text/html; charset=utf-8",
                  "<!doctype html><meta charset=utf-8><title>Колонна</title>"
                  "<p>Нужен ключ доступа: откройте адрес страницы с <code>?token=</code> и "
                  "ключом из файла web.token.</p>\n",
                  tls);
    }
    if (in_query) {
      // Into a cookie and out of the address bar, the history and the logs of proxies.
      std::string cookie = std::string(kCookie) + "=" + token_ +
                           "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000";
      // Only with TLS: a browser would not send such a cookie back over plain HTTP.
      if (tls) cookie += "; Secure";
      // See Other makes the browser fetch "/" with GET, whatever was asked. A command whose token
      // stands only in the query is therefore not carried out; it needs the cookie or the header.
      return send(c, MHD_HTTP_SEE_OTHER, "text/plain; charset=utf-8", "", tls, cookie, "/");
    }
  }

  if (url == "/stop") {
    if (!config_.allow_stop) return send_text(c, MHD_HTTP_NOT_FOUND, "not found\n", tls);
    // A followed or preloaded link is a GET and must not stop the run.
    if (method != "POST") return send_text(c, MHD_HTTP_METHOD_NOT_ALLOWED, "POST only\n", tls);
    if (!from_the_page(c, "stop")) return send_text(c, MHD_HTTP_FORBIDDEN, "no command\n", tls);
    ++stops_;
    if (stop_) stop_();
    return send(c, MHD_HTTP_ACCEPTED, "application/json", "{\"stop\":\"posted\"}", tls);
  }
  if (url == "/note") return take_note(c, method, request);
  // The two commands are dealt with above; everything below only reads.
  if (method == "POST") return send_text(c, MHD_HTTP_METHOD_NOT_ALLOWED, "GET only\n", tls);
  // "{}" until the feed has published its first state.
  if (url == "/state") return send(c, MHD_HTTP_OK, "application/json", feed_.state(), tls);
  if (url == "/events") {
    auto stream = std::make_unique<Stream>(Stream{&feed_, &closing_, {}, "retry: 2000\n\n", 0});
    // The size is unknown because the stream has no end of its own; 16 KiB is the block
    // read_stream() is asked to fill.
    MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, read_stream,
                                                        stream.get(), free_stream);
    if (!r) return MHD_NO;
    // From here the response owns the stream and frees it through free_stream(). Released earlier,
    // it would leak when no response could be made.
    stream.release();
    add_common_headers(r, tls);
    MHD_add_response_header(r, "Content-Type", "text/event-stream; charset=utf-8");
    const MHD_Result result = MHD_queue_response(c, MHD_HTTP_OK, r);
    MHD_destroy_response(r);
    return result;
  }
  // Looked up last, by exact path, so a resource cannot take the place of a route above.
  if (const WebResource* resource = find_web_resource(url)) {
    return send(c, MHD_HTTP_OK, resource->type,
                std::string_view(reinterpret_cast<const char*>(resource->data), resource->size),
                tls);
  }
  return send_text(c, MHD_HTTP_NOT_FOUND, "not found\n", tls);
}

}  // namespace column
