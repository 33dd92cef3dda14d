#include "platform/http.h"

#include <cctype>
#include <mutex>

#include "platform/dispatcher.h"
#include "platform/log.h"

namespace ml {

namespace {
HttpClient* g_client = nullptr;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 2, digits = 0;  // "127." is the first part
  for (size_t i = 4; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 4 && digits > 0;
}
}  // namespace

std::string Http::Escape(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, so bytes from 128 up index the hex table correctly. A space, 0x20, becomes %20.
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool Http::CheckUrl(std::string_view url, std::string* why) {
  if (url.size() > 2048) return Fail(why, "address longer than 2048 bytes");
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f)
      return Fail(why, "address holds a space, control or non-ASCII byte");
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return Fail(why, "address has no scheme");
  const std::string scheme = Lower(url.substr(0, sep));
  if (scheme != "https" && scheme != "http") return Fail(why, "only http and https are allowed");
  const std::string_view rest = url.substr(sep + 3);
  // When no path, query or fragment follows, the search gives npos and substr takes the whole
  // rest.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return Fail(why, "address holds user info");
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return Fail(why, "unclosed [ in the host");
    // The brackets stay part of the host, because IsLoopback compares with "[::1]" and the colons
    // inside must not be taken for a port.
    host = Lower(authority.substr(0, close + 1));
  } else {
    host = Lower(authority.substr(0, authority.find(':')));
  }
  if (host.empty()) return Fail(why, "address has no host");
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '[' ||
          c == ']' || c == ':'))
      return Fail(why, "host holds a byte that is not a letter, digit, '.' or '-'");
  if (scheme == "http" && !IsLoopback(host))
    return Fail(why, "plain http is allowed only to this machine; use https");
  return true;
}

namespace {

class UnavailableClient final : public HttpClient {
 public:
  void Send(HttpRequest request, HttpCallback done) override {
    if (!warned_) {
      warned_ = true;
      Debug::LogWarning("http: web requests are unavailable in this build");
    }
    if (!done) return;
    // Queued rather than called here, so the handler does not run inside the caller's Send.
    MainThreadDispatcher::Enqueue([url = std::move(request.url), done = std::move(done)] {
      HttpResponse r;
      r.error = "web requests are unavailable in this build";
      DeliverHttpReply(url, done, std::move(r));
    });
  }
  bool WaitIdle(double) override { return true; }

 private:
  bool warned_ = false;
};

}  // namespace

void DeliverHttpReply(const std::string& url, const HttpCallback& done, HttpResponse r) {
  // Stops the exception here, so a failing handler cannot unwind into the code that delivers
  // replies.
  try {
    done(std::move(r));
  } catch (...) {
    Debug::LogError("http: a reply handler failed for ", url);
  }
}

HttpClient& UnavailableHttpClient() {
  static UnavailableClient client;
  return client;
}

namespace {
std::mutex g_agentLock;  // the client reads it on its own threads
std::string g_agent;
}  // namespace

void Http::SetUserAgent(std::string agent) {
  std::lock_guard lock(g_agentLock);
  g_agent = std::move(agent);
}

std::string Http::UserAgent() {
  std::lock_guard lock(g_agentLock);
  return g_agent;
}

void Http::SetClient(HttpClient* client) {
  g_client = client;
}

HttpClient& Http::Client() {
  // The platform client is created only when this fallback is first reached, so a client set early
  // enough keeps it from starting.
  return g_client ? *g_client : PlatformHttpClient();
}

void Http::Send(HttpRequest request, HttpCallback done) {
  std::string why;
  if (!CheckUrl(request.url, &why)) {
    HttpResponse r;
    r.error = "refused address: " + why;
    // The handler runs before Send returns, so a caller must not hold a lock that its handler also
    // takes.
    if (done) done(std::move(r));
    return;
  }
  Client().Send(std::move(request), std::move(done));
}

void Http::Get(std::string url, HttpCallback done) {
  HttpRequest r;
  r.url = std::move(url);
  Send(std::move(r), std::move(done));
}

void Http::Post(std::string url, std::string body, std::string contentType, HttpCallback done) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(contentType));
  Send(std::move(r), std::move(done));
}

}  // namespace ml
