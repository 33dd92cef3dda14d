/*
 * Checks the URL rules of the HTTP client without a network, then its transfers against a server
 * on this machine. Transfers are asynchronous, so the tests turn each callback into a blocking
 * call before looking at the response. A response is judged by its ok flag, its status and its
 * error text together, because a reply that did arrive can still count as a failure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "local_server.h"
#include "platform/http.h"

namespace ml {
namespace {

using testing::LocalServer;
using testing::Reply;
using testing::SeenRequest;

// Blocks on a future that the callback fulfils. After 20 seconds without an answer it returns a
// default response, so a hang shows up as a failed expectation in the test.
HttpResponse SendAndWait(HttpRequest req) {
  std::promise<HttpResponse> p;
  auto f = p.get_future();
  Http::Send(std::move(req), [&p](HttpResponse r) { p.set_value(std::move(r)); });
  if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
  return f.get();
}

TEST(HttpRules, EscapeKeepsOnlyUnreservedBytes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b&c=d?e/f#g", "a%20b%26c%3Dd%3Fe%2Ff%23g"},
      {"100%+", "100%25%2B"},
      {"\xc3\xa9\n", "%C3%A9%0A"},
      {"", ""},
  };
  // Escaping works on bytes, not characters: the two UTF-8 bytes of one accented letter become two
  // separate escapes, %C3%A9.
  for (const auto& c : cases) EXPECT_EQ(Http::Escape(c.in), c.out) << c.in;
}

TEST(HttpRules, HttpsAnywherePlainHttpOnlyToThisMachine) {
  const struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.com/api/x?", true},
      {"HTTPS://Example.COM:8443/a", true},
      {"http://127.0.0.1:8080/a", true},
      {"http://localhost/a", true},
      {"http://[::1]:9/a", true},
      {"http://example.com/a", false},
      {"http://127.0.0.1.evil.com/a", false},
      {"http://127.0.0.1@evil.com/a", false},
      {"https://user:pw@example.com/", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"https://exa mple.com/", false},
      {"https://example.com/\n", false},
      {"https:///nohost", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Http::CheckUrl(c.url), c.ok) << c.url;
  // This address is well formed and uses https, so its length of 20 + 3000 characters is what gets
  // it refused.
  EXPECT_FALSE(Http::CheckUrl("https://example.com/" + std::string(3000, 'a')));
}

TEST(HttpClientLocal, GetAndPostReachTheServerAndRepliesComeBack) {
  LocalServer server([](const SeenRequest& r) {
    if (r.target == "/missing") return Reply{404, "{}"};
    return Reply{200, r.method == "POST" ? "posted:" + r.body : "hello"};
  });
  HttpRequest get;
  get.url = server.Url("/hello?x=1");
  HttpResponse a = SendAndWait(get);
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "hello");

  HttpRequest post;
  post.method = "POST";
  post.url = server.Url("/p");
  post.body = R"({"k":1})";
  post.headers.emplace_back("Content-Type", "application/json");
  HttpResponse b = SendAndWait(post);
  EXPECT_EQ(b.body, R"(posted:{"k":1})");

  HttpRequest missing;
  missing.url = server.Url("/missing");
  HttpResponse c = SendAndWait(missing);
  // A 404 is a complete reply, so the status is kept, but ok is false and the error text names the
  // code.
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.status, 404);
  EXPECT_NE(c.error.find("404"), std::string::npos);

  // Each request was awaited before the next was sent, so the recorded order is the sending order
  // and the indexes below are stable.
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/hello?x=1");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_NE(seen[1].headers.find("Content-Type: application/json"), std::string::npos);
}

TEST(HttpClientLocal, ARefusedAddressNeverLeavesAndAHugeReplyIsRefused) {
  std::atomic<bool> called{false};
  HttpResponse refused;
  Http::Get("http://example.com/a", [&](HttpResponse r) {
    refused = std::move(r);
    called = true;
  });
  // There is no wait before this check: the callback has to run inside Get itself.
  EXPECT_TRUE(called) << "a refused address answers at once";
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("refused"), std::string::npos);

  LocalServer server([](const SeenRequest&) { return Reply{200, std::string(300000, 'x')}; });
  HttpRequest req;
  req.url = server.Url("/big");
  // The reply has 300000 bytes against a bound of 100000. The body must come back empty, not cut
  // to the bound.
  req.maxBytes = 100000;
  HttpResponse r = SendAndWait(req);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.empty());
  EXPECT_NE(r.error.find("larger"), std::string::npos) << r.error;
}

TEST(HttpClientLocal, NoServerIsAnErrorNotAHang) {
  int port;
  {
    // The server lives only in this inner block. Its port is kept after it is destroyed, which
    // gives an address where nothing is expected to listen.
    LocalServer gone([](const SeenRequest&) { return Reply{}; }, 0, 0);
    port = gone.port();
  }
  HttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  // Three seconds is well below the 20 that SendAndWait allows, so the client's own timeout would
  // end the request first.
  req.timeoutMs = 3000;
  HttpResponse r = SendAndWait(req);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(Http::WaitIdle(5));
}

}  // namespace
}  // namespace ml
