/*
 * Sends web requests and carries each reply from the network callback to the frame loop. The
 * public request methods differ just in verb, body and content type, and meet in Send. BaseApi
 * wraps the same path in an object, whose Handler turns the reply into onLoadOk or onLoadErr while
 * that object still exists.
 */
#include "services/ApiManager.h"

#include "platform/dispatcher.h"
#include "platform/http.h"
#include "platform/log.h"

namespace ml {

ApiManager* ApiManager::Instance = nullptr;

void ApiManager::Awake() {
  if (Instance && Instance != this) {
    scene().Destroy(*this);
    return;
  }
  Instance = this;
}

void ApiManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void ApiManager::Send(std::string method, const std::string& url, std::string body,
                      std::string contentType, ApiResult cb) {
  // Copied here because cb is moved into the reply handler below. Without a published Instance the
  // request is still sent.
  if (Instance) Instance->result = cb;
  Debug::Log("api: ", method, " ", url);
  HttpRequest req;
  req.method = std::move(method);
  req.url = url;
  req.body = std::move(body);
  req.maxBytes = kMaxReply;
  // A GET passes an empty type and so gets no Content-Type header.
  if (!contentType.empty()) req.headers.emplace_back("Content-Type", std::move(contentType));
  Http::Send(std::move(req), [url, cb = std::move(cb)](HttpResponse r) {
    // Back to the frame loop; the callback is kept until its own reply arrives.
    MainThreadDispatcher::Enqueue([url, cb, r = std::move(r)] {
      if (!r.ok) {
        Debug::LogWarning("api: ", url, " failed: ", r.error);
        if (cb) cb(false, r.error);
        return;
      }
      Debug::Log("api: ", url, " done");
      if (cb) cb(true, r.body);
    });
  });
}

void ApiManager::getRequest(const std::string& url, ApiResult cb) {
  Send("GET", url, "", "", std::move(cb));
}

void ApiManager::postRequest(const std::string& url, ApiResult cb) {
  Send("POST", url, "", "application/x-www-form-urlencoded", std::move(cb));
}

void ApiManager::postRequest(const std::string& url, std::string body, ApiResult cb) {
  Send("POST", url, std::move(body), "application/json", std::move(cb));
}

ApiResult BaseApi::Handler() {
  // A weak pointer keeps the pending request from prolonging the flag's life, so a failed lock
  // means the object is gone.
  std::weak_ptr<bool> alive = alive_;
  return [this, alive](bool ok, const std::string& reply) {
    const auto a = alive.lock();
    // This test must come before the virtual calls, since `this` may dangle once the flag is gone
    // or false.
    if (!a || !*a) return;
    if (ok)
      onLoadOk(reply);
    else
      onLoadErr(reply);
  };
}

void BaseApi::GetRequest(const std::string& url) {
  ApiManager::getRequest(url, Handler());
}

void BaseApi::PostRequest(const std::string& url) {
  ApiManager::postRequest(url, Handler());
}

void BaseApi::PostRequest(const std::string& url, std::string body) {
  ApiManager::postRequest(url, std::move(body), Handler());
}

}  // namespace ml
