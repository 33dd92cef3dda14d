#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/Driver.h"
#include "local_server.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/dispatcher.h"
#include "platform/log.h"
#include "core/JsonDecoder.h"

namespace ml {
namespace {

// The driver's remote command and its service state fields, on the real game scene.
class DriverServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThreadDispatcher::Clear(); }
  JsonValue Run(Driver& d, const std::string& line) {
    JsonDecoder dec;
    JsonValue v = dec.DecodeText(d.Execute(line));
    EXPECT_EQ(dec.errorMessage, "") << line;
    return v;
  }
  std::string File(const std::string& name, const std::string& text) {
    const auto p = std::filesystem::temp_directory_path() /
                   ("ml_drv_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(p) << text;
    files_.push_back(p);
    return p.string();
  }
  void TearDown() override {
    for (const auto& f : files_) std::filesystem::remove(f);
  }
  std::vector<std::filesystem::path> files_;
};

TEST_F(DriverServicesTest, RemoteDocumentsChangeTheStateAndMalformedOnesChangeNothing) {
  LogCapture quiet;
  Driver d(GameOptions{});
  ASSERT_TRUE(Run(d, "sets mem_countryCode vn")["ok"].AsBool());
  ASSERT_TRUE(Run(d, "boot")["ok"].AsBool());
  JsonValue s = Run(d, "state");
  EXPECT_EQ(s["country"].AsString(), "vn");
  EXPECT_TRUE(s["language"].IsString());
  EXPECT_EQ(s["adsConfig"]["giftTotalOfday"].AsInt(), 200);

  const std::string good =
      File("good.json",
           R"({"ads_region":{"default":{"typeBanner":0,)"
           R"("fullTotalOfday":5,"fullLevelStart":3,"defaultFullNumover":2,"fullDeltatime":30,)"
           R"("giftTotalOfday":12,"giftDeltatime":45},"vn":{"typeBanner":0,"fullTotalOfday":5,)"
           R"("fullLevelStart":3,"defaultFullNumover":2,"fullDeltatime":30,"giftTotalOfday":20,)"
           R"("giftDeltatime":15,"step_show_gift":"cir:3,0"}},"cf_sensitivity_Android":"200"})");
  ASSERT_TRUE(Run(d, "remote " + good)["ok"].AsBool());
  s = Run(d, "state");
  EXPECT_EQ(s["adsConfig"]["countrycode"].AsString(), "vn");
  EXPECT_EQ(s["adsConfig"]["giftTotalOfday"].AsInt(), 20);
  EXPECT_EQ(s["adsConfig"]["giftDeltatime"].AsInt(), 15000);
  EXPECT_EQ(s["adsConfig"]["stepGift"].AsString(), "cir:3,0");
  EXPECT_EQ(Run(d, "get cf_sensitivity")["value"].AsInt(), 80);

  // Cut short: refused. Readable but missing required members: taken, and changes nothing.
  const std::string cut = File("cut.json", R"({"ads_region":{"vn":{"giftTotalOfday":1}})");
  const JsonValue r = Run(d, "remote " + cut);
  EXPECT_FALSE(r["ok"].AsBool());
  EXPECT_NE(r["error"].AsString().find("Invalid token"), std::string::npos);
  const std::string partial = File("partial.json", R"({"ads_region":{"vn":{"giftTotalOfday":1}}})");
  EXPECT_TRUE(Run(d, "remote " + partial)["ok"].AsBool());
  EXPECT_EQ(Run(d, "state")["adsConfig"], s["adsConfig"]);
  EXPECT_FALSE(Run(d, "remote /no/such/file.json")["ok"].AsBool());
  EXPECT_FALSE(Run(d, "remote")["ok"].AsBool());
}

}  // namespace
}  // namespace ml

namespace ml {
namespace {

TEST_F(DriverServicesTest, SettleLetsTheInstallReportArriveOncePerInstall) {
  LogCapture quiet;
  testing::LocalServer server([](const testing::SeenRequest&) {
    return testing::Reply{200, R"({"status":1})"};
  });
  Driver d(GameOptions{});
  ASSERT_TRUE(Run(d, "sets svc_install_url " + server.Url("/api/trackinginstall?"))["ok"].AsBool());
  ASSERT_TRUE(Run(d, "sets mem_countryCode fr")["ok"].AsBool());
  ASSERT_TRUE(Run(d, "boot")["ok"].AsBool());
  const JsonValue s = Run(d, "settle 10");
  EXPECT_TRUE(s["settled"].AsBool());
  EXPECT_EQ(Run(d, "get key_is_check_install")["value"].AsInt(), 10);
  ASSERT_EQ(server.Count(), 1u);
  EXPECT_NE(server.Seen()[0].target.find("&country=fr"), std::string::npos);
  ASSERT_TRUE(Run(d, "restart")["ok"].AsBool());
  Run(d, "settle 10");
  EXPECT_EQ(server.Count(), 1u);
  EXPECT_FALSE(Run(d, "settle -1")["ok"].AsBool());
  EXPECT_FALSE(Run(d, "settle soon")["ok"].AsBool());
}

}  // namespace
}  // namespace ml

namespace ml {
namespace {

TEST_F(DriverServicesTest, TheSettingsRatingButtonOpensTheStorePage) {
  LogCapture quiet;
  setenv("ML_NO_URL_OPENER", "1", 1);
  Driver d(GameOptions{});
  ASSERT_TRUE(Run(d, "sets svc_store_url https://example.com/marchlight")["ok"].AsBool());
  ASSERT_TRUE(Run(d, "boot")["ok"].AsBool());
  ASSERT_TRUE(Run(d, "press settingButton")["ok"].AsBool());
  const size_t before = Device::OpenedUrls().size();
  ASSERT_TRUE(Run(d, "press rattingButton")["ok"].AsBool());
  const auto urls = Device::OpenedUrls();
  ASSERT_EQ(urls.size(), std::min<size_t>(before + 1, 64));
  EXPECT_EQ(urls.back(), "https://example.com/marchlight");
}

}  // namespace
}  // namespace ml

namespace ml {
namespace {

TEST_F(DriverServicesTest, ADeathOnTheTrackCountsTheLossBeforeItsAttributionEvent) {
  LogCapture quiet;
  Driver d(GameOptions{});
  ASSERT_TRUE(Run(d, "sets svc_event_token_Level_Fail dead01")["ok"].AsBool());
  ASSERT_TRUE(Run(d, "boot")["ok"].AsBool());
  ASSERT_TRUE(Run(d, "press panelStart")["ok"].AsBool());
  Run(d, "frames 5");
  Analytics::Drain();
  ASSERT_TRUE(Run(d, "kill")["ok"].AsBool());
  Run(d, "frames 120");
  std::vector<AnalyticsEvent> fails;
  for (AnalyticsEvent& e : Analytics::Drain())
    if (e.channel == "attribution" && e.name == "dead01") fails.push_back(std::move(e));
  ASSERT_EQ(fails.size(), 1u);
  auto param = [&](const char* name) {
    for (const auto& [k, v] : fails[0].params)
      if (k == name) return v;
    return std::string("(absent)");
  };
  EXPECT_EQ(param("Count_level_lose"), "1") << "the event carries the new count";
  EXPECT_EQ(param("level"), "1");
  EXPECT_EQ(param("reason"), "dead");
  EXPECT_EQ(fails[0].params.size(), 22u + 2u);
}

}  // namespace
}  // namespace ml
