#pragma once
// Web requests: the engine's interface, and the address and query rules every request obeys.
//   HttpRequest / HttpResponse   one exchange: method, address, body, headers; status and body
//   HttpClient                   what a backend implements (libcurl by default, see http_curl.cpp)
//   Http::Send / Get / Post      off the calling thread; the callback runs on a worker thread
//   Http::Escape                 a query value, percent-encoded (RFC 3986 unreserved kept)
//   Http::CheckUrl               https anywhere, plain http only to this machine
//   Http::WaitIdle               waits for requests in flight (tests, shutdown)
// A reply body larger than the request's maxBytes is refused, so a hostile server cannot fill
// memory. Callers bring answers back to the frame loop through MainThreadDispatcher.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ml {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::string body;  // POST only
  std::vector<std::pair<std::string, std::string>> headers;
  size_t maxBytes = 1 << 20;  // larger replies fail
  int timeoutMs = 15000;      // whole exchange
};

struct HttpResponse {
  bool ok = false;  // transport succeeded and status was 2xx
  long status = 0;  // HTTP status, 0 when none arrived
  std::string body;
  std::string error;  // set when !ok
};

using HttpCallback = std::function<void(HttpResponse)>;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// Performs `request` off the calling thread and calls `done` once, from any thread.
  virtual void Send(HttpRequest request, HttpCallback done) = 0;
  /// Waits until nothing is in flight or `seconds` passed; true when idle.
  virtual bool WaitIdle(double seconds) = 0;
};

class Http {
 public:
  /// Sends through the current client. A refused address (CheckUrl) calls `done` at once, on
  /// the calling thread, with the reason; otherwise `done` runs on a worker thread.
  static void Send(HttpRequest request, HttpCallback done);
  static void Get(std::string url, HttpCallback done);
  /// POST of `body` with "Content-Type" = `contentType`.
  static void Post(std::string url, std::string body, std::string contentType, HttpCallback done);

  /// Percent-encodes every byte except letters, digits and "-._~".
  static std::string Escape(std::string_view value);
  /// True for "https://host..." and for "http://" to localhost, 127.x.x.x or [::1]; false, with
  /// `why` set, for anything else (other schemes, user info, spaces, control bytes, no host,
  /// more than 2048 bytes).
  static bool CheckUrl(std::string_view url, std::string* why = nullptr);

  /// The User-Agent the build's own client sends; the app names itself ("" sends none).
  static void SetUserAgent(std::string agent);
  static std::string UserAgent();

  /// Borrowed client; nullptr restores the build's own (PlatformHttpClient).
  static void SetClient(HttpClient* client);
  static HttpClient& Client();
  /// Waits for the current client to go idle; true when it did within `seconds`.
  static bool WaitIdle(double seconds) { return Client().WaitIdle(seconds); }
};

/// The build's own client, from the backend file the build compiles: libcurl natively
/// (http_curl.cpp: one worker thread per request, joined when done or at exit), the browser's
/// fetch on the web (web/http_fetch.cpp).
HttpClient& PlatformHttpClient();
/// A client that answers every request "web requests are unavailable in this build" on the
/// next frame (warned once): the backends' answer where they cannot send (no threads, no page).
HttpClient& UnavailableHttpClient();
/// Hands `r` to `done` for a backend; a handler that throws is logged with `url`.
void DeliverHttpReply(const std::string& url, const HttpCallback& done, HttpResponse r);

}  // namespace ml
