#pragma once
// The web client of the service layer.
//   ApiManager        GET and POST through platform/http.h; the reply reaches the callback on
//                     the frame loop (through the dispatcher), never on the network thread
//   BaseApi           a request as an object: onLoadOk / onLoadErr
//   SingleTonApi<T,O> one shared T whose JSON reply is read into a record O
//                     (O::FromJson(value, out, error)), then Process(O) or OnError(text)
// The endpoint addresses are settings (ServiceSettings); the ranking and gift-code paths are
// declared for a service the game does not call.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/scene.h"
#include "core/JsonDecoder.h"

namespace ml {

using ApiResult = std::function<void(bool ok, std::string reply)>;

class BaseApi;

class ApiManager : public Behaviour<ApiManager> {
 public:
  static ApiManager* Instance;

  // Paths after baseUrl (a setting; no running operation calls them).
  static constexpr const char* getRankBlockClassic = "getRankBlockClassic?";
  static constexpr const char* getRankBlockLevel = "getRankBlockLevel?";
  static constexpr const char* updateRankBlock = "updateInfo?";
  static constexpr const char* API_GIFT_CODE = "checkgiftcode?";
  static constexpr const char* API_LOG_EVENT = "logservice?";
  /// The largest reply taken.
  static constexpr size_t kMaxReply = 256 * 1024;

  bool isLoading = false;
  ApiResult result;  // the callback of the last request sent
  std::vector<BaseApi*> listApi;

  /// GET `url`; `cb` runs once on the frame loop with (true, body) or (false, error).
  static void getRequest(const std::string& url, ApiResult cb);
  /// POST of an empty form.
  static void postRequest(const std::string& url, ApiResult cb);
  /// POST of a raw body with "Content-Type" = "application/json".
  static void postRequest(const std::string& url, std::string body, ApiResult cb);

  void Awake() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  static void Send(std::string method, const std::string& url, std::string body,
                   std::string contentType, ApiResult cb);
};

class BaseApi {
 public:
  BaseApi() = default;
  BaseApi(const BaseApi&) = delete;
  BaseApi& operator=(const BaseApi&) = delete;
  virtual ~BaseApi() { *alive_ = false; }

  bool isLogContent = false;

  void GetRequest(const std::string& url);
  void PostRequest(const std::string& url);
  void PostRequest(const std::string& url, std::string body);

  virtual void onLoadOk(const std::string& text) = 0;
  virtual void onLoadErr(const std::string& text) = 0;

 private:
  ApiResult Handler();
  // Replies that arrive after this object is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class T, class O>
class SingleTonApi : public BaseApi {
 public:
  /// The T registered with ApiManager, else the one shared T.
  static T& Instance() {
    if (ApiManager* m = ApiManager::Instance)
      for (BaseApi* a : m->listApi)
        if (T* t = dynamic_cast<T*>(a)) return *t;
    static T instance;
    return instance;
  }

  void onLoadOk(const std::string& text) override {
    if (isLogContent) Debug::Log("api: reply ", text);
    JsonDecoder decoder;
    const JsonValue v = decoder.DecodeText(text);
    O record;
    std::string error = decoder.errorMessage;
    if (error.empty() && !O::FromJson(v, record, error)) {
      if (error.empty()) error = "reply is not the expected record";
    }
    if (!error.empty()) {
      OnError(error);
      return;
    }
    Process(record);
  }
  void onLoadErr(const std::string& text) override { OnError(text); }

  virtual void Process(const O& /*record*/) {}
  virtual void OnError(const std::string& /*text*/) {}
};

}  // namespace ml
