// A small HTTP client for the web page's tests, on libcurl: one request, its status, headers
// and body.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace column::testing {

// What http() brings back. `error` stays empty on success and also when reading stopped at the
// body limit.
struct Reply {
  long status = 0;  // 0 when no answer came
  std::string headers, body;
  std::string error;
};

// The constructor's defaults let a test name just the leading arguments in braces. The body limit
// is 4 MiB unless given.
struct Ask {
  Ask(std::string method_ = "GET", std::vector<std::string> headers_ = {}, std::string body_ = {},
      std::string ca_file_ = {}, long timeout_ms_ = 5000, std::size_t max_body_ = 1 << 22)
      : method(std::move(method_)),
        headers(std::move(headers_)),
        body(std::move(body_)),
        ca_file(std::move(ca_file_)),
        timeout_ms(timeout_ms_),
        max_body(max_body_) {}
  std::string method;
  std::vector<std::string> headers;
  std::string body;
  std::string ca_file;  // trust this certificate for https
  long timeout_ms;
  std::size_t max_body;  // stop reading beyond this (a stream)
};

// libcurl takes any count other than the one it offered as a failure, so the full size is
// returned.
inline std::size_t keep_text(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// libcurl passes its callback one pointer, so the text and its limit travel together.
struct Capped {
  std::string* out;
  std::size_t max;
};

// Appends the piece before looking at the limit, so the body can end up longer than `max`. With a
// limit of 1, the first piece is kept whole and the 0 returned ends the transfer.
inline std::size_t keep_capped(char* data, std::size_t size, std::size_t n, void* cls) {
  auto* c = static_cast<Capped*>(cls);
  c->out->append(data, size * n);
  return c->out->size() >= c->max ? 0 : size * n;
}

inline Reply http(const std::string& url, const Ask& ask = {}) {
  Reply r;
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& h : ask.headers) headers = curl_slist_append(headers, h.c_str());
  Capped capped{&r.body, ask.max_body};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl's timeouts off signals, which matters when requests run in several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ask.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, ask.method.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // the path goes out as written, dots and all
  if (ask.method == "POST") {
    // libcurl keeps only the pointer; ask.body outlives the transfer. The explicit size lets a
    // body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ask.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(ask.body.size()));
  }
  // The custom method changes only the word sent; without this libcurl would wait for a body that
  // a HEAD answer does not have.
  if (ask.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!ask.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ask.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_capped);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &capped);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keep_text);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
  const CURLcode code = curl_easy_perform(curl);
  // Read even after a failure: a stream cut by the timeout still reports its 200.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  if (code != CURLE_OK && code != CURLE_WRITE_ERROR) r.error = curl_easy_strerror(code);
  // Freed only now, because the transfer uses the list without copying it.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return r;
}

}  // namespace column::testing
