/*
 * Checks which events the game sends, by logging through the helpers and then draining the queue
 * that Analytics keeps. AdjustLog puts a fixed list of counters ahead of the caller's parameters,
 * while FIRhelper writes to the engine channel and, once ready, to the analytics channel too.
 * Counters, settings and the ready flag are shared static state, so a test sets what it depends on
 * before it logs. The remaining tests cover the JSON line file, the start and pausing of
 * attribution, and the upper limit of the counters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/PlayerPrefsUtil.h"
#include "services/AdjustHelper.h"
#include "services/AnaLyticHelper.h"
#include "services/AnalyticCommonParam.h"
#include "core/JsonDecoder.h"
#include "services/ServiceSettings.h"
#include "services_fixture.h"

namespace ml {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

class AnalyticsTest : public testing::ServicesTest {
 protected:
  // Draining empties the queue, so events of other channels are dropped here and a second call
  // sees only what was logged in between.
  std::vector<AnalyticsEvent> Channel(const std::string& channel) {
    std::vector<AnalyticsEvent> out;
    for (AnalyticsEvent& e : Analytics::Drain())
      if (e.channel == channel) out.push_back(std::move(e));
    return out;
  }
  static std::string Param(const AnalyticsEvent& e, const std::string& name) {
    for (const auto& [k, v] : e.params)
      if (k == name) return v;
    return "(absent)";
  }
};

TEST_F(AnalyticsTest, EveryAttributionEventCarriesTheCountersInOrderThenItsOwnParameters) {
  using A = AnalyticCommonParam;
  A::levelLose = 2;
  A::battleLose = 3;
  A::dayReturn = 4;
  A::countGiftGetMoneyEndgame = 5;
  A::countGiftGetMoreKey = 6;
  A::countGiftGetMoreBox = 7;
  A::countGiftGetMoneyInSkin = 8;
  A::countGiftUpgrade = 9;
  // Each amount fits an int, whose limit is 2147483647, but the two together do not: 2000000000 +
  // 2000000000 + 300 + 45 = 4000000345.
  A::spendMoneyUpgradeAtk = 2000000000;
  A::spendMoneyUpgradeLvMoney = 2000000000;
  A::spendMoneyUpgradeDef = 300;
  A::spendMoneyBuySkin = 45;
  A::totalEarnMoney = 999;
  PlayerPrefsUtil::Level = 7;
  PlayerPrefsUtil::CurrentCoinPlayer = 1234;
  PlayerPrefsUtil::ATKLevel = 3;
  PlayerPrefsUtil::DEFLevel = 4;
  PlayerPrefsUtil::CoinHavestLevel = 5;
  PlayerPrefs::SetString("get_gcm_id", "push-token");
  AnaLyticHelper::AdjustLog(AdjustEventName::Level_Fail, {{"level", "7"}, {"reason", "dead"}});
  const auto events = Channel("attribution");
  // Fatal on purpose, because events[0] is read next.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, ServiceSettings::DefaultEventToken(AdjustEventName::Level_Fail));
  // A vector of pairs, so order counts as well as content, and keys are compared letter by letter
  // with their present spelling. The two Count_show entries are not set above and are expected at
  // 0.
  const Params expected = {
      {"Count_level_lose", "2"},
      {"Count_battle_lose", "3"},
      {"Count_show_full", "0"},
      {"Count_show_gift", "0"},
      {"day_return", "4"},
      {"Count_gift_get_money_endgame", "5"},
      {"Count_gift_get_key", "6"},
      {"Count_gift_get_box", "7"},
      {"Count_gift_get_money_in_skin", "8"},
      {"Count_gift_upgrade", "9"},
      {"Spend_money_upgrade_atk", "2000000000"},
      {"Spend_money_lv_money", "2000000000"},
      {"Spend_money_upgrade_def", "300"},
      {"Spend_money_buy_skin", "45"},
      {"Total_spend_moeny", "4000000345"},  // beyond the int range: summed without wrapping
      {"Total_eran_money", "999"},
      {"Current_level", "7"},
      {"Current_momey", "1234"},
      {"Atk_lv", "3"},
      {"Def_lv", "4"},
      {"Coin_havest_lv", "5"},
      {"gcm_key", "push-token"},
      {"level", "7"},
      {"reason", "dead"},
  };
  EXPECT_EQ(events[0].params, expected);
}

TEST_F(AnalyticsTest, EventTokensAreSettingsAndAnUnusableOneFallsBackToItsDefault) {
  // A usable token is exactly six lower-case letters or digits. The rows after the first break
  // that by upper case, by length five and seven, and by punctuation, and each falls back to
  // "lvpass".
  const struct {
    const char* stored;
    const char* sent;
  } cases[] = {
      {"abc123", "abc123"},  {"ABC123", "lvpass"}, {"abc12", "lvpass"},
      {"abc1234", "lvpass"}, {"ab/12_", "lvpass"},
  };
  for (const auto& c : cases) {
    // The setting is read at each send: a new value takes effect on the next AdjustLog with
    // nothing restarted.
    PlayerPrefs::SetString(ServiceSettings::EventTokenKey(AdjustEventName::Level_Pass), c.stored);
    AnaLyticHelper::AdjustLog(AdjustEventName::Level_Pass, {{"count_play", "2"}});
    const auto events = Channel("attribution");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, c.sent) << c.stored;
  }
  // Five distinct default tokens, six lower-case letters or digits each.
  std::set<std::string> tokens;
  // Walks the enum by number, so a sixth event needs both this bound and the count below raised.
  for (int e = 0; e <= 4; ++e) {
    const std::string t = ServiceSettings::DefaultEventToken(static_cast<AdjustEventName>(e));
    EXPECT_TRUE(ServiceSettings::IsLowerAlnum(t, 6, 6)) << t;
    tokens.insert(t);
  }
  // The set drops duplicates, so a size of five proves that no two events share a token.
  EXPECT_EQ(tokens.size(), 5u);
}

TEST_F(AnalyticsTest, NamedEventsReachTheServiceOnlyOnceReady) {
  // Logged before the service is ready, so it shows up on the engine channel alone and is not sent
  // on later.
  FIRhelper::logEvent(FIRhelper::LevelEventName(7, "_win"));
  FIRhelper::SetInitialized(true);
  FIRhelper::logEvent("watch_ad_to_get_key");
  FIRhelper::logEvent("p", "n", 3);
  // Switched off before the drain: the events keep the channels chosen when they were logged.
  FIRhelper::SetInitialized(false);
  std::vector<std::string> seen;
  for (const AnalyticsEvent& e : Analytics::Drain()) {
    std::string s = e.channel + ":" + e.name;
    for (const auto& [k, v] : e.params) s += " " + k + "=" + v;
    seen.push_back(s);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"engine:level_007_win", "analytics:watch_ad_to_get_key",
                                            "engine:watch_ad_to_get_key", "analytics:p n=3",
                                            "engine:p n=3"}));
  // Level numbers are padded to three digits, as 7 becomes 007, but longer ones are not cut.
  EXPECT_EQ(FIRhelper::LevelEventName(1234, "_play"), "level_1234_play");
}

TEST_F(AnalyticsTest, TheSinkWritesOneTimestampedJsonLinePerEvent) {
  // The process id keeps test runs that overlap from writing to the same file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("ml_events_" + std::to_string(::getpid()) + ".jsonl");
  std::filesystem::remove(file);
  Analytics::SetFile(file);
  // The quote and the line break must be escaped in the file; a raw line break would split this
  // event over two lines and break both the parsing and the count.
  AnaLyticHelper::AdjustLog(AdjustEventName::Upgrade, {{"upgrade", "atk\"\n"}});
  FIRhelper::logEvent("button_upgrade_atk_click");
  Analytics::SetFile({});
  std::ifstream in(file);
  std::vector<JsonValue> lines;
  for (std::string line; std::getline(in, line);) {
    JsonDecoder d;
    lines.push_back(d.DecodeText(line));
    EXPECT_EQ(d.errorMessage, "") << line;
  }
  // Deleted before the fatal checks, so a failing one does not leave the file behind.
  std::filesystem::remove(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["channel"].AsString(), "attribution");
  EXPECT_EQ(lines[0]["params"]["upgrade"].AsString(), "atk\"\n");
  EXPECT_EQ(lines[1]["name"].AsString(), "button_upgrade_atk_click");
  for (const JsonValue& l : lines) {
    const std::string t = l["time"].AsString();
    // Ten characters of date, the T, twelve of time with milliseconds and the Z make 24. The size
    // check is fatal because the next lines index into the text.
    ASSERT_EQ(t.size(), 24u) << t;  // 2026-12-25T08:16:23.120Z
    EXPECT_EQ(t[10], 'T');
    EXPECT_EQ(t.back(), 'Z');
  }
}

TEST_F(AnalyticsTest, AttributionStartsWithTheTokenSettingAndFollowsPauses) {
  // Stored before the component is added, as adding it is what starts attribution with this token;
  // no frame is run first.
  PlayerPrefs::SetString(ServiceSettings::kAttributionAppToken, "abcdef123456");
  Scene& s = NewScene();
  GameObject& o = s.CreateObject("Services");
  o.AddComponent<AdjustHelper>();
  o.AddComponent<AnalyticCommonParam>();
  ASSERT_TRUE(Attribution::Started());
  EXPECT_EQ(Attribution::Config().appToken, "abcdef123456");
  EXPECT_EQ(Attribution::Config().environment, "sandbox");
  EXPECT_TRUE(Attribution::Config().launchDeferredDeeplink);
  EXPECT_NE(AnalyticCommonParam::Instance, nullptr);
  s.SetPaused(true);
  EXPECT_TRUE(Attribution::Paused());
  s.SetPaused(false);
  EXPECT_FALSE(Attribution::Paused());
  // A second helper removes itself and leaves the first in charge.
  AdjustHelper* first = AdjustHelper::Instance;
  s.CreateObject("More").AddComponent<AdjustHelper>();
  // Run before the check, so that Instance is looked at after the scene has processed the
  // newcomer.
  s.Frame(1.f / 60.f);
  EXPECT_EQ(AdjustHelper::Instance, first);
}

TEST_F(AnalyticsTest, CountersStopAtTheIntLimitInsteadOfWrapping) {
  AnalyticCommonParam::totalEarnMoney = INT_MAX - 5;
  // INT_MAX - 5 + 100 would overflow, so the result is held at INT_MAX. The limit does not stick:
  // adding -1 afterwards counts down from it normally.
  AnalyticCommonParam::Add(AnalyticCommonParam::totalEarnMoney, 100);
  EXPECT_EQ(AnalyticCommonParam::totalEarnMoney.get(), INT_MAX);
  AnalyticCommonParam::Add(AnalyticCommonParam::totalEarnMoney, -1);
  EXPECT_EQ(AnalyticCommonParam::totalEarnMoney.get(), INT_MAX - 1);
}

}  // namespace
}  // namespace ml
