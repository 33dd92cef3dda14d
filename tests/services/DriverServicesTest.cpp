/*
 * Sends text commands to a Driver and checks how a configuration document read from a file changes
 * the service state that it prints. Every command passes through one helper that decodes the reply
 * as JSON, so results are read by member name. The steps build on each other: the country is
 * stored before boot, and the state taken after the good document is the reference for the ones
 * that must change nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/Driver.h"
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
  // A reply that does not parse is reported together with the command, yet the value is still
  // returned, so the caller's own checks run too.
  JsonValue Run(Driver& d, const std::string& line) {
    JsonDecoder dec;
    JsonValue v = dec.DecodeText(d.Execute(line));
    EXPECT_EQ(dec.errorMessage, "") << line;
    return v;
  }
  // The process id in the name keeps parallel runs apart; the path is remembered so that TearDown
  // can remove the file.
  std::string File(const std::string& name, const std::string& text) {
    const auto p = std::filesystem::temp_directory_path() /
                   ("ml_drv_" + std::to_string(::getpid()) + "_" + name);
    // The stream is a temporary, so the text is flushed and the file closed before the path is
    // handed to the driver.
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

  // The two entries differ in giftTotalOfday, 12 against 20, so reading 20 below proves that the
  // "vn" entry was taken and not "default".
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
  // The document gives 15 seconds and the state holds milliseconds: 15 * 1000 = 15000.
  EXPECT_EQ(s["adsConfig"]["giftDeltatime"].AsInt(), 15000);
  EXPECT_EQ(s["adsConfig"]["stepGift"].AsString(), "cir:3,0");
  // The document's 200 is held to the upper bound of 80, and the value is read back under the key
  // without the platform suffix.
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
