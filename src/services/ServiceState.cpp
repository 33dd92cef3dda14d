/*
 * Connects the service objects with the driver: it adds them to one scene object, writes part of
 * their state as JSON and passes remote documents on. AddServiceComponents has to run first, since
 * the other two functions reach GameHelper and FIRhelper through their Instance pointers and fall
 * back to empty texts or an error while those are null. The ad settings come from the AdsHelper
 * singleton instead.
 */
#include "services/ServiceState.h"

#include "platform/analytics.h"
#include "platform/dispatcher.h"
#include "platform/scene.h"
#include "services/AdjustHelper.h"
#include "services/AdsHelper.h"
#include "services/AnalyticCommonParam.h"
#include "services/ApiManager.h"
#include "services/FIRhelper.h"
#include "services/GameHelper.h"
#include "services/LogInstallApi.h"
#include "services/SDKManager.h"

namespace ml {

namespace {
std::string Str(const std::string& s) {
  return JsonQuote(s);
}

// Writes the numbers as a JSON array: {3, 5} becomes [3,5] and an empty list becomes [].
std::string Codes(const std::vector<int>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
  return out + "]";
}

std::string AdsConfigJson(const ObjectAdsCf& c) {
  // The key goes between quotes unescaped, so it must be a plain literal such as those below.
  auto i = [](const char* k, int v) { return std::string("\"") + k + "\":" + std::to_string(v); };
  std::string s = "{\"countrycode\":" + Str(c.countrycode);
  s += "," + i("showSplashAt", c.showSplashAt);
  s += "," + i("countWaitSplash", c.countWaitSplash);
  s += "," + i("typeBanner", c.typeBanner);
  s += ",\"stepBanner\":" + Str(ObjectAdsCf::StepText(c.bnStepShowCircle, c.bnStepShowRe));
  s += ",\"nativeStepShow\":" + Codes(c.nativeStepShow);
  s += "," + i("fullTotalOfday", c.fullTotalOfday);
  s += "," + i("fullLevelStart", c.fullLevelStart);
  s += "," + i("fullDeltatime", c.fullDeltatime);
  s += "," + i("fullDefaultNumover", c.fullDefaultNumover);
  s += ",\"intervalShowFull\":" + Str(ObjectAdsCf::IntervalsText(c.listIntervalShow));
  s += ",\"stepFull\":" + Str(ObjectAdsCf::StepText(c.fullStepShowCircle, c.fullStepShowRe));
  s += "," + i("giftTotalOfday", c.giftTotalOfday);
  s += "," + i("giftDeltatime", c.giftDeltatime);
  s += ",\"stepGift\":" + Str(ObjectAdsCf::StepText(c.giftStepShowCircle, c.giftStepShowRe));
  s += "," + i("typeLoadStart", c.typeLoadStart);
  std::string regions;
  // Lists just the region codes, not their settings; the comma goes in front of all but the first.
  for (const auto& [code, cfg] : AdsHelper::Instance().adsConfigAllRegion)
    regions += (regions.empty() ? "" : ",") + Str(code);
  return s + ",\"regions\":[" + regions + "]}";
}
}  // namespace

void AddServiceComponents(GameObject& services) {
  // Ad settings and install-report state are prepared before the first component is added, so no
  // component added below can meet them unprepared.
  AdsHelper::Instance().InitConfig();
  LogInstallApi::Instance().ResetRun();
  services.AddComponent<MainThreadDispatcher>();
  services.AddComponent<AnalyticCommonParam>();
  services.AddComponent<AdjustHelper>();
  services.AddComponent<SDKManager>();
  services.AddComponent<ApiManager>();
  services.AddComponent<FIRhelper>();
  services.AddComponent<GameHelper>();
}

std::vector<std::pair<std::string, std::string>> ServiceStateFields() {
  // Null until a GameHelper exists; country and language are then written as the JSON text "",
  // keeping the fields present.
  GameHelper* g = GameHelper::Instance;
  return {
      {"country", Str(g ? g->countryCode : "")},
      {"language", Str(g ? g->languageCode : "")},
      {"adsConfig", AdsConfigJson(AdsHelper::Instance().currConfig)},
  };
}

bool DeliverRemoteDocument(const std::string& document, std::string& error) {
  FIRhelper* f = FIRhelper::Instance;
  // Without this test a document delivered before AddServiceComponents has run would go through a
  // null pointer.
  if (!f) {
    error = "no remote-configuration service in the scene";
    return false;
  }
  return f->DeliverDocument(document, &error);
}

}  // namespace ml
