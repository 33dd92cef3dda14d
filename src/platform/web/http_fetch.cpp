// The web backend of platform/http.h: in a page the browser's fetch carries the requests
// (emscripten_fetch, linked with -sFETCH=1); under node (the headless driver, the unit suites)
// there is no XMLHttpRequest and every request answers "unavailable" on the next frame. Either
// way the answer reaches `done` on the frame loop.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/http.h"

namespace ml {

namespace {

// The browser's fetch. It follows redirects itself (unlike the native client) within the
// page's cross-origin rules; a reply above maxBytes is dropped once it has arrived.
class BrowserClient final : public HttpClient {
 public:
  static bool Available() {
    // JavaScript's `!==` would be split by clang-format, which reads this as C++.
    return EM_ASM_INT({ return typeof XMLHttpRequest != "undefined" ? 1 : 0; }) != 0;
  }

  void Send(HttpRequest request, HttpCallback done) override {
    auto pending = std::make_unique<Pending>();
    Pending& p = *pending;
    p.client = this;
    p.request = std::move(request);
    p.done = std::move(done);
    for (const auto& [name, value] : p.request.headers) {
      p.headers.push_back(name.c_str());
      p.headers.push_back(value.c_str());
    }
    p.headers.push_back(nullptr);

    emscripten_fetch_attr_t a;
    emscripten_fetch_attr_init(&a);
    const size_t n = std::min(p.request.method.size(), sizeof(a.requestMethod) - 1);
    std::memcpy(a.requestMethod, p.request.method.data(), n);
    a.requestMethod[n] = '\0';
    a.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    a.timeoutMSecs = static_cast<unsigned long>(std::max(0, p.request.timeoutMs));
    a.requestHeaders = p.headers.data();
    if (p.request.method == "POST") {
      a.requestData = p.request.body.data();
      a.requestDataSize = p.request.body.size();
    }
    a.userData = pending.release();
    a.onsuccess = &BrowserClient::OnEnd;
    a.onerror = &BrowserClient::OnEnd;
    ++inFlight_;
    emscripten_fetch(&a, p.request.url.c_str());
  }
  // The page cannot block for a reply: idle or not, at once.
  bool WaitIdle(double) override { return inFlight_ == 0; }

 private:
  struct Pending {
    BrowserClient* client = nullptr;
    HttpRequest request;
    HttpCallback done;
    std::vector<const char*> headers;  // name, value, ..., nullptr; points into request
  };

  static void OnEnd(emscripten_fetch_t* f) {
    std::unique_ptr<Pending> p(static_cast<Pending*>(f->userData));
    HttpResponse r;
    r.status = f->status;
    if (f->numBytes > p->request.maxBytes) {
      r.error = "reply larger than " + std::to_string(p->request.maxBytes) + " bytes";
    } else {
      r.body.assign(f->data ? f->data : "", static_cast<size_t>(f->numBytes));
      r.ok = f->status >= 200 && f->status < 300;
      if (!r.ok)
        r.error = f->status == 0 ? "no answer (network, timeout or cross-origin refusal)"
                                 : "status " + std::to_string(f->status);
    }
    emscripten_fetch_close(f);
    --p->client->inFlight_;
    if (!p->done) return;
    MainThreadDispatcher::Enqueue(
        [url = std::move(p->request.url), done = std::move(p->done), r = std::move(r)]() mutable {
          DeliverHttpReply(url, done, std::move(r));
        });
  }

  int inFlight_ = 0;
};

}  // namespace

HttpClient& PlatformHttpClient() {
  static const bool browser = BrowserClient::Available();
  if (!browser) return UnavailableHttpClient();
  static BrowserClient client;
  return client;
}

}  // namespace ml
