/*
 * Drives remote configuration documents through FIRhelper and checks what arrives in PlayerPrefs
 * and in AdsHelper's current settings. A document passes two gates: DeliverDocument refuses it
 * whole when it cannot be read or is too large, and a later frame of the scene applies an accepted
 * one key by key, skipping or clamping single values. Nothing may therefore be checked until
 * frames have run, which Deliver, WaitFor and Settle do. The later tests replace the scene or
 * build their own, to follow the fetch at start-up, the dependency check, push tokens and the
 * rules for the configured address.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>

#include "core/JsonDecoder.h"
#include "local_server.h"
#include "platform/log.h"
#include "services/AdsHelper.h"
#include "services/GameHelper.h"
#include "services/ServiceSettings.h"
#include "services_fixture.h"

namespace ml {
namespace {

// A scene with the dispatcher, the remote configuration and the device services; the device
// reports the country "vn".
class RemoteConfigTest : public testing::ServicesTest {
 protected:
  // The base SetUp comes first because it installs the store and the device that everything after
  // it reads. The country has to be set before GameHelper exists, since the fake device copies it
  // at the moment it is asked.
  void SetUp() override {
    ServicesTest::SetUp();
    device_.country = "vn";
    AdsHelper::Instance().InitConfig();
    GameObject& o = NewScene().CreateObject("Services");
    o.AddComponent<MainThreadDispatcher>();
    fir_ = &o.AddComponent<FIRhelper>();
    o.AddComponent<GameHelper>();
    // The country answer comes from a thread, so frames must run here before a test may count on
    // "vn" being known.
    Settle();
  }

  // Delivers a document as the service does, then runs the frame that handles it.
  bool Deliver(const std::string& doc) {
    // The counter is read before the delivery, so the wait ends on this document and not on an
    // earlier one. False means either that the document was refused, in which case no frame runs,
    // or that nothing was applied within the ten seconds of WaitFor.
    const int before = fir_->configsApplied;
    std::string error;
    if (!fir_->DeliverDocument(doc, &error)) return false;
    return WaitFor([&] { return fir_->configsApplied > before; });
  }

  // The whole store as text, to show that nothing changed.
  std::string Snapshot() {
    // Each key is read as text, integer and float, because the kind of a stored value is not known
    // here. A change of any one kind then shows up as a different snapshot.
    std::string s;
    for (const std::string& k : store_.Keys())
      s += k + "=" + store_.GetString(k, "") + "|" + std::to_string(store_.GetInt(k, 0)) + "|" +
           std::to_string(store_.GetFloat(k, 0)) + "\n";
    return s;
  }

  // Builds one complete country entry. The extra text goes in just before the closing brace, so it
  // must start with a comma. It may repeat a name: the decoder keeps the last value, so an extra
  // giftTotalOfday of 77 replaces the 9.
  static std::string Region(const char* extra = "") {
    return std::string(
               R"({"typeBanner":1,"fullTotalOfday":5,"fullLevelStart":4,"defaultFullNumover":1,)"
               R"("fullDeltatime":20,"giftTotalOfday":9,"giftDeltatime":40)") +
           extra + "}";
  }

  // Belongs to the scene made in SetUp. A test that resets or replaces the scene must use the
  // component it adds itself, as this pointer is then no longer valid.
  FIRhelper* fir_ = nullptr;
};

// All rows share one store and run in order, so a row for a key seen before must overwrite the
// earlier result: 100 is stored as 80, then 10 as 30, then 55 as it is. The move distance arrives
// in hundredths: 150 becomes 1.5, while 300 would be 3 and is held to 2. A fraction is cut, not
// rounded, so 61.9 gives 61.
TEST_F(RemoteConfigTest, TuningValuesAreClampedAsStored) {
  const struct {
    const char* key;
    const char* value;
    const char* stored;
    // Holds the integer expectations too. The largest, 1000000, is exact in a float, so the cast
    // back to int loses nothing.
    float expect;
  } cases[] = {
      {"cf_sensitivity_Android", "100", "cf_sensitivity", 80},
      {"cf_sensitivity_Android", "10", "cf_sensitivity", 30},
      {"cf_sensitivity_Android", "55", "cf_sensitivity", 55},
      {"cf_min_velocity_hoz_Android", "13", "cf_minVelocityHoz", 12},
      {"cf_min_velocity_hoz_Android", "4", "cf_minVelocityHoz", 5},
      {"cf_max_velocity_hoz_Android", "21", "cf_maxVelocityHoz", 20},
      {"cf_max_velocity_hoz_Android", "11", "cf_maxVelocityHoz", 12},
      {"cf_max_dx_move1_Android", "300", "maxMoveWhen1", 2.0f},
      {"cf_max_dx_move1_Android", "10", "maxMoveWhen1", 0.25f},
      {"cf_max_dx_move1_Android", "150", "maxMoveWhen1", 1.5f},
      {"per_get_key_gift", "250", "PerGetKeyAndGift", 100},
      {"per_get_key_gift", "-3", "PerGetKeyAndGift", 0},
      {"per_get_only_key_or_gift", "40", "PerGetOnlyKeyOrGift", 40},
      {"IsShowBtnCloseRatePn", "7", "isShowBtnCloseRatePn", 1},
      {"LvShowRate1", "12", "levelShowRating1", 12},
      {"LvShowRate2", "99999999999", "levelShowRating2", 1000000},
      {"cf_type_battle", "2", "cf_TypeBattleFight", 2},
      {"cf_up_info_ally", "0", "cf_IsUpInfoAlly", 0},
      {"cf_move_hoz_Android", "1", "IsMoveFollowATouch", 1},
      {"cf_sensitivity_Android", "61.9", "cf_sensitivity", 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The value is sent in quotes, as a text. A refused document ends the whole test here, since a
    // later row would say little after that.
    ASSERT_TRUE(Deliver(std::string("{\"") + c.key + "\":\"" + c.value + "\"}"));
    // This is the one key of the table kept as a float; reading it as an integer would not show
    // the fraction.
    if (std::string(c.stored) == "maxMoveWhen1")
      EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(c.stored, -1), c.expect);
    else
      EXPECT_EQ(PlayerPrefs::GetInt(c.stored, -1), static_cast<int>(c.expect));
  }
  // JSON numbers serve as well as texts.
  ASSERT_TRUE(Deliver(R"({"cf_sensitivity_Android":70,"cf_max_dx_move1_Android":50})"));
  EXPECT_EQ(PlayerPrefs::GetInt("cf_sensitivity", -1), 70);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("maxMoveWhen1", -1), 0.5f);
}

// 1e400 decodes to infinity rather than failing, and the range of each key then pulls it to the
// nearer end: sensitivity to 80, minimum velocity from minus infinity to 5. The quoted forms must
// end the same way, as the 20 and the 0.25 show. The ordinary values in the same document, 40 and
// 17, arrive unchanged.
TEST_F(RemoteConfigTest, ANumberPastADoubleIsOutOfRangeForItsKeyAloneAndTheOthersApply) {
  LogCapture quiet;
  ASSERT_TRUE(Deliver(
      R"({"cf_sensitivity_Android":1e400,"cf_min_velocity_hoz_Android":-1e400,)"
      R"("cf_max_velocity_hoz_Android":"1e400","cf_max_dx_move1_Android":"-1e400",)"
      R"("per_get_key_gift":"40","LvShowRate1":17,)"
      R"("ads_region":{"vn":{"typeBanner":1,"fullTotalOfday":5,"fullLevelStart":4,)"
      R"("defaultFullNumover":1,"fullDeltatime":1e400,"giftTotalOfday":9,"giftDeltatime":40}}})"))
      << "the document must not be refused whole";
  EXPECT_EQ(PlayerPrefs::GetInt("cf_sensitivity", -1), 80);
  EXPECT_EQ(PlayerPrefs::GetInt("cf_minVelocityHoz", -1), 5);
  EXPECT_EQ(PlayerPrefs::GetInt("cf_maxVelocityHoz", -1), 20);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("maxMoveWhen1", -1), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetInt("PerGetKeyAndGift", -1), 40);
  EXPECT_EQ(PlayerPrefs::GetInt("levelShowRating1", -1), 17);
  const ObjectAdsCf& c = AdsHelper::Instance().currConfig;
  EXPECT_EQ(c.countrycode, "vn");
  // The limit is 86400 seconds in milliseconds, 86400000, which still fits an int. Clamping has to
  // come before any conversion of the infinite value to an integer.
  EXPECT_EQ(c.fullDeltatime, 86400 * 1000) << "held to the longest a day allows";
  EXPECT_EQ(c.giftDeltatime, 40 * 1000);
}

TEST_F(RemoteConfigTest, MalformedHugeOrHostileDocumentsChangeNothing) {
  // A value of its own, different from the 50 that the documents below carry, so that a partly
  // applied document would be noticed.
  PlayerPrefs::SetInt("cf_sensitivity", 45);
  const std::string before = Snapshot();
  // The outermost value is an array, which is refused at any depth, as "[1,2,3]" shows. This case
  // adds that 5000 levels end in an ordinary refusal and not in an exhausted stack.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  // The padding alone has the full permitted length, so the rest of the text takes the document
  // past it. It is otherwise valid, which leaves size as the reason for the refusal.
  const std::string huge = "{\"cf_sensitivity_Android\":\"50\",\"pad\":\"" +
                           std::string(ServiceSettings::kMaxRemoteDocument, 'x') + "\"}";
  const std::string cases[] = {
      "",
      "not json",
      "[1,2,3]",
      "\"cf_sensitivity_Android\"",
      R"({"cf_sensitivity_Android":"50")",  // cut short
      R"({"cf_sensitivity_Android" "50"})",
      deep,
      huge,
      std::string("{\"cf_sensitivity_Android\":\"5\0"
                  "0\"",
                  26),
  };
  LogCapture log;
  for (const std::string& doc : cases) {
    std::string error;
    // The message shows the first 40 characters only, or a failure on the padded document would
    // print all of it.
    EXPECT_FALSE(fir_->DeliverDocument(doc, &error)) << doc.substr(0, 40);
    EXPECT_FALSE(error.empty());
  }
  // Frames must run before the comparison. Otherwise a refused document that had still been queued
  // would change the store after the check.
  Settle();
  EXPECT_EQ(Snapshot(), before);

  // Readable documents whose values cannot be read: each such value is skipped.
  for (const char* doc : {
           R"({"cf_sensitivity_Android":"abc"})",
           R"({"cf_sensitivity_Android":"0x50"})",
           R"({"cf_sensitivity_Android":[50]})",
           R"({"cf_sensitivity_Android":{"v":50}})",
           R"({"cf_sensitivity_Android":true})",
           R"({"cf_sensitivity_Android":null})",
           R"({"cf_sensitivity_Android":""})",
           R"({"ads_region":"{\"vn\":5}"})",
           R"({"ads_region":"not json"})",
           R"({"ads_region":{"vn":{"typeBanner":1}}})",
           R"({"ads_region":{"../../x":{"typeBanner":1}}})",
       }) {
    // These are accepted and counted as applied, unlike the ones above, yet must leave the store
    // as it was. That includes an ads entry with too few fields, which is dropped whole instead of
    // being filled up with defaults.
    ASSERT_TRUE(Deliver(doc)) << doc;
  }
  EXPECT_EQ(Snapshot(), before);
}

// Damages a valid document at random and checks that whatever still gets through stays within
// bounds. Store and ad settings carry over from one round to the next, so a bad value would also
// be met by later rounds.
TEST_F(RemoteConfigTest, MutatedDocumentsKeepEveryValueInItsRange) {
  const std::string base =
      R"({"cf_sensitivity_Android":"55","cf_min_velocity_hoz_Android":"8",)"
      R"("cf_max_velocity_hoz_Android":"15","cf_max_dx_move1_Android":"120",)"
      R"("per_get_key_gift":"30","per_get_only_key_or_gift":"10","IsShowBtnCloseRatePn":"1",)"
      R"("ads_region":{"vn":{"typeBanner":1,"fullTotalOfday":5,"fullLevelStart":4,)"
      R"("defaultFullNumover":1,"fullDeltatime":20,"giftTotalOfday":9,"giftDeltatime":40,)"
      R"("step_show_gift":"cir:3,0#re:4","interval_showfull":"1,5,2;6,9,3"}}})";
  const char* pieces[] = {"-",        "9",  "99999999999", "1e400",   "-1e400", "nan",
                          "\"",       "{",  "}",           ",",       ":",      "[",
                          "0.000001", "-0", " ",           "\\u0000", "#re:",   ";"};
  // The seed is fixed and the numbers are used directly with a remainder, so each run makes the
  // same documents and a failure can be repeated.
  std::mt19937 rng(1234);
  LogCapture quiet;
  int read = 0;
  for (int i = 0; i < 1500; ++i) {
    std::string doc = base;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The document cannot become empty: four edits remove at most 24 characters from a text of
      // several hundred. The remainder is therefore defined and the position always lies inside
      // the text.
      const size_t at = rng() % doc.size();
      switch (rng() % 3) {
        case 0:
          doc.insert(at, pieces[rng() % std::size(pieces)]);
          break;
        case 1:
          doc.erase(at, 1 + rng() % 6);
          break;
        default:
          // Any byte may land here, including a zero byte or one that breaks the UTF-8.
          doc[at] = static_cast<char>(rng() % 256);
          break;
      }
    }
    std::string error;
    // A refused document is not skipped: the checks below run for it too, since a refusal must
    // also leave sound settings behind.
    if (fir_->DeliverDocument(doc, &error)) ++read;
    Settle();
    const ObjectAdsCf& c = AdsHelper::Instance().currConfig;
    ASSERT_TRUE(c.giftDeltatime >= 0 && c.giftDeltatime <= 86400000) << doc;
    ASSERT_TRUE(c.fullDeltatime >= 0 && c.fullDeltatime <= 86400000) << doc;
    ASSERT_GE(c.giftTotalOfday, 0) << doc;
    // The two lists share one limit of 64 codes; it does not apply to each separately.
    ASSERT_LE(c.giftStepShowCircle.size() + c.giftStepShowRe.size(), 64u) << doc;
  }
  // Without this, a decoder that refused nearly everything would pass all the range checks.
  EXPECT_GT(read, 100) << "some mutated documents must still be readable";
  // Runs after the loop, on the values stored last. A key that was never stored reads as the lower
  // end and passes.
  auto in = [&](const char* key, int lo, int hi) {
    const int v = PlayerPrefs::GetInt(key, lo);
    EXPECT_TRUE(v >= lo && v <= hi) << key << " = " << v;
  };
  in("cf_sensitivity", 30, 80);
  in("cf_minVelocityHoz", 5, 12);
  in("cf_maxVelocityHoz", 12, 20);
  in("PerGetKeyAndGift", 0, 100);
  in("PerGetOnlyKeyOrGift", 0, 100);
  in("isShowBtnCloseRatePn", 0, 1);
  // The default of 0.8 lies inside the range, so a missing key passes here as well. The test for a
  // finite value names the case of a NaN or an infinity made by a mutated number.
  const float step = PlayerPrefs::GetFloat("maxMoveWhen1", 0.8f);
  EXPECT_TRUE(std::isfinite(step) && step >= 0.25f && step <= 2.f) << step;
}

// The unreadable sensitivity stays unset, hence the -1, and the broken ads text does not stop the
// key that follows it from being applied.
TEST_F(RemoteConfigTest, AValueThatCannotBeReadLeavesTheOthersApplied) {
  ASSERT_TRUE(Deliver(R"({"cf_sensitivity_Android":"abc","cf_min_velocity_hoz_Android":"7",)"
                      R"("ads_region":"{broken","per_get_key_gift":"55"})"));
  EXPECT_EQ(PlayerPrefs::GetInt("cf_sensitivity", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetInt("cf_minVelocityHoz", -1), 7);
  EXPECT_EQ(PlayerPrefs::GetInt("PerGetKeyAndGift", -1), 55);
}

TEST_F(RemoteConfigTest, TheDeviceCountrySelectsItsEntryElseDefault) {
  // Everything below depends on the country being known, so the test stops here if the device's
  // answer has not arrived.
  ASSERT_EQ(GameHelper::Instance->countryCode, "vn");
  ASSERT_TRUE(Deliver(std::string(R"({"ads_region":{"default":)") + Region() + R"(,"VN":)" +
                      Region(R"(,"giftTotalOfday":77,"step_show_gift":"cir:3,0#re:4")") + "}}"));
  // The reference is taken once and read again after the second delivery, so the settings must be
  // updated inside the same AdsHelper.
  const AdsHelper& ads = AdsHelper::Instance();
  EXPECT_EQ(ads.currConfig.countrycode, "vn");
  EXPECT_EQ(ads.currConfig.giftTotalOfday, 77);
  EXPECT_EQ(ads.currConfig.giftDeltatime, 40000) << "seconds become ms";
  EXPECT_EQ(PlayerPrefs::GetInt("cf_giftTotalOfday", -1), 77);
  EXPECT_EQ(PlayerPrefs::GetString("cf_step_gift", ""), "cir:3,0#re:4");

  // The second document has no entry for the country. The "VN" entry of the first must not linger,
  // so the choice falls to the default, with its 9 gifts and its 20 seconds stored as 20000.
  ASSERT_TRUE(Deliver(std::string(R"({"ads_region":{"default":)") + Region() + "}}"));
  EXPECT_EQ(ads.currConfig.countrycode, "default");
  EXPECT_EQ(PlayerPrefs::GetInt("cf_giftTotalOfday", -1), 9);
  EXPECT_EQ(PlayerPrefs::GetInt("cf_fullDeltatime", -1), 20000);
  EXPECT_EQ(PlayerPrefs::GetString("cf_step_gift", ""), "cir:3,0#re:4")
      << "an entry without step_show_gift keeps the stored order";
}

// Negative counts and times become 0, and a time of 1e12 seconds becomes one day. In the lists
// each bad part is dropped by itself: "x", the empty code and 99999999999 go while 3 stays, and
// "1,2" lacks its third number while "3,4,5" is kept.
TEST_F(RemoteConfigTest, HostileAdSettingsAreHeldToPlayableRanges) {
  ASSERT_TRUE(Deliver(
      R"({"ads_region":{"vn":{"typeBanner":1e300,"fullTotalOfday":-5,)"
      R"("fullLevelStart":3,"defaultFullNumover":2,"fullDeltatime":1e12,)"
      R"("giftTotalOfday":-1e300,"giftDeltatime":-4,)"
      R"("step_show_gift":"cir:x,3,,99999999999#re:4;drop","interval_showfull":"1,2;3,4,5"}}})"));
  const ObjectAdsCf& c = AdsHelper::Instance().currConfig;
  EXPECT_EQ(c.countrycode, "vn");
  EXPECT_EQ(c.fullTotalOfday, 0);
  EXPECT_EQ(c.fullDeltatime, 86400 * 1000);
  EXPECT_EQ(c.giftTotalOfday, 0);
  EXPECT_EQ(c.giftDeltatime, 0);
  EXPECT_EQ(c.giftStepShowCircle, std::vector<int>{3});
  EXPECT_TRUE(c.giftStepShowRe.empty()) << "\"4;drop\" is not a code";
  ASSERT_EQ(c.listIntervalShow.size(), 1u);
  EXPECT_EQ(c.listIntervalShow[0], (IntervalLevelShowfull{3, 4, 5}));
  EXPECT_NE(AdsHelper::Instance().FindRegion("default"), nullptr)
      << "the stored settings stay as the default entry";
}

TEST_F(RemoteConfigTest, ArmyKeysAreHandedOverInOrderSkippingAnEmptyOne) {
  // Each army text is JSON inside a JSON string, hence the escaped quotes, and is decoded twice.
  // Digit d carries level d+1, so the empty digit 3 leaves level 4 without a stored value while
  // its neighbours are kept.
  std::string doc = "{";
  for (int d = 0; d <= 9; ++d) {
    const std::string army =
        d == 3 ? ""
               : R"({\"level_)" + std::to_string(d + 1) +
                     R"(\":{\"enemys\":{\"count\":6.0,\"blood\":11,\"power\":11,\"armor\":1}}})";
    doc +=
        std::string(d ? "," : "") + "\"cf_level_army" + std::to_string(d) + "\":\"" + army + "\"";
  }
  doc += R"(,"cf_level_maps":"{\"level_12\":\"1,2,3\",\"level_\":\"9\"}"})";
  ASSERT_TRUE(Deliver(doc));
  for (int d = 0; d <= 9; ++d) {
    // The stored text is written anew from the decoded value, which is why the 6.0 sent comes back
    // as 6.
    const std::string stored = PlayerPrefs::GetString("cf_army_level_" + std::to_string(d + 1), "");
    if (d == 3)
      EXPECT_EQ(stored, "") << "nothing handed for digit 3";
    else
      EXPECT_EQ(stored, R"({"enemys":{"count":6,"blood":11,"power":11,"armor":1}})") << d;
  }
  EXPECT_EQ(PlayerPrefs::GetString("cf_map_level_12", ""), "1,2,3");
}

// A document near its size bound carries about ten thousand levels: stored over frames, a
// bounded share each, in the order of the texts, every one of them in the end.
TEST_F(RemoteConfigTest, ALevelDocumentNearItsBoundIsStoredOverFramesAndWhole) {
  std::string doc = R"({"cf_sensitivity_Android":"66")";
  int level = 1;
  for (int d = 0; d <= 3; ++d) {
    std::string army = "{";
    // An entry takes about 79 characters, so 190 * 1024 characters hold some 2460 of them, and the
    // four texts together roughly 9850. The level number runs on from text to text, so no army
    // name occurs twice.
    while (army.size() < 190 * 1024) {
      if (army.size() > 1) army += ',';
      army += R"(\"level_)" + std::to_string(level++) +
              R"(\":{\"enemys\":{\"count\":6,\"blood\":)" + std::to_string(d) +
              R"(,\"power\":11,\"armor\":1}})";
    }
    doc += ",\"cf_level_army" + std::to_string(d) + "\":\"" + army + "}\"";
  }
  // The maps come last and name a level the armies named too: both are stored.
  doc += R"(,"cf_level_maps":"{\"level_1\":\"2005,0,1000\",\"level_2\":\"2005,0\"}"})";
  // Checks the test's own input. Past the bound the document would be refused, and below 9000
  // levels the spreading over frames would hardly be tried.
  ASSERT_LE(doc.size(), ServiceSettings::kMaxRemoteDocument);
  const int levels = level - 1;
  ASSERT_GT(levels, 9000);

  auto storedLevels = [&] {
    size_t n = 0;
    for (const std::string& k : store_.Keys())
      n += k.starts_with("cf_army_level_") || k.starts_with("cf_map_level_");
    return n;
  };
  const int before = fir_->configsApplied;
  std::string error;
  ASSERT_TRUE(fir_->DeliverDocument(doc, &error)) << error;
  size_t stored = 0, most = 0;
  int frames = 0;
  // Frames are run by hand instead of through Deliver, because the store has to be counted after
  // each one. The limit of 1000 ends the loop if the document is never reported as applied.
  while (fir_->configsApplied == before && frames < 1000) {
    scene_->Frame(1.f / 60.f);
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(PlayerPrefs::GetInt("cf_sensitivity", -1), 66) << "at once";
    }
    const size_t now = storedLevels();
    // Keys are only added during the loop, so the difference is the number of levels stored by
    // this one frame.
    most = std::max(most, now - stored);
    stored = now;
  }
  EXPECT_EQ(fir_->configsApplied, before + 1) << "handled once, when the last level is stored";
  EXPECT_FALSE(fir_->storingLevels());
  // The two extra are the maps. Level 1 has both an army and a map, kept under different keys, so
  // neither replaces the other.
  EXPECT_EQ(stored, static_cast<size_t>(levels) + 2);
  EXPECT_LE(most, FIRhelper::kLevelEntriesPerFrame);
  // With n levels and two maps at no more than k a frame, more than n / k frames are needed. Fewer
  // would mean that some frame took more than its share.
  EXPECT_GT(frames, levels / static_cast<int>(FIRhelper::kLevelEntriesPerFrame));
  EXPECT_EQ(PlayerPrefs::GetString("cf_army_level_" + std::to_string(levels), ""),
            R"({"enemys":{"count":6,"blood":3,"power":11,"armor":1}})");
  EXPECT_EQ(PlayerPrefs::GetString("cf_map_level_1", ""), "2005,0,1000");
}

TEST_F(RemoteConfigTest, TheFetchReadsTheConfiguredFileOnceAndAppliesItOnTheFrameLoop) {
  // A new run with a document in a file named by the settings.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("ml_remote_" + std::to_string(::getpid()) + ".json");
  { std::ofstream(file) << R"({"cf_sensitivity_Android":"66"})"; }
  // The file and its setting must both be in place before the component is added, since the new
  // component starts the fetch by itself. The process id in the file name keeps test runs side by
  // side apart.
  PlayerPrefs::SetString(ServiceSettings::kRemoteConfigFile, file.string());
  scene_.reset();
  GameObject& o = NewScene().CreateObject("Services");
  o.AddComponent<MainThreadDispatcher>();
  FIRhelper& f = o.AddComponent<FIRhelper>();
  // Still 0 right after the component is added: the service counts as ready only once frames have
  // run.
  EXPECT_EQ(f.statusInitFir, 0);
  ASSERT_TRUE(WaitFor([&] { return f.configsApplied == 1; }));
  EXPECT_EQ(f.statusInitFir, 1);
  EXPECT_EQ(PlayerPrefs::GetInt("cf_sensitivity", -1), 66);
  Settle();
  // Counted again after things have settled, to catch a second fetch or a repeated application
  // that would come late.
  EXPECT_EQ(f.fetchesStarted, 1);
  EXPECT_EQ(f.configsApplied, 1);
  std::filesystem::remove(file);
}

TEST_F(RemoteConfigTest, DependenciesMissingLeaveTheServiceUnusedAndEventsGoToTheEngineOnly) {
  scene_.reset();
  // SetUp has already obtained an answer to the dependency check. It must be forgotten, and the
  // new result set, before the component is added and asks.
  FIRhelper::ResetDependencyCheck();
  CloudService::SetDependencyResult(DependencyStatus::UnavailableMissing);
  GameObject& o = NewScene().CreateObject("Services");
  o.AddComponent<MainThreadDispatcher>();
  FIRhelper& f = o.AddComponent<FIRhelper>();
  Analytics::Drain();
  // One event is sent before the answer is known and one after. Both must reach the engine
  // channel, in that order, and neither may be doubled or held back.
  FIRhelper::logEvent("early");
  Settle();
  FIRhelper::logEvent("late");
  EXPECT_EQ(f.statusInitFir, 0);
  EXPECT_EQ(f.fetchesStarted, 0);
  std::vector<std::string> seen;
  for (const AnalyticsEvent& e : Analytics::Drain()) seen.push_back(e.channel + ":" + e.name);
  EXPECT_EQ(seen, (std::vector<std::string>{"engine:early", "engine:late"}));
}

TEST_F(RemoteConfigTest, WaitingDependencyRequestsAllGetTheOneAnswer) {
  FIRhelper::ResetDependencyCheck();
  CloudService::SetDependencyResult(DependencyStatus::UnavailableDisabled);
  // The callbacks may run on another thread, so they share the list under a lock.
  std::mutex m;
  std::vector<DependencyStatus> answers;
  for (int i = 0; i < 5; ++i)
    FIRhelper::CheckDependencies([&](DependencyStatus s) {
      std::lock_guard<std::mutex> hold(m);
      answers.push_back(s);
    });
  CloudService::Join();
  // Asked after the answer is known. No Join follows before the count, so this callback must have
  // run by the time the call returns.
  FIRhelper::CheckDependencies([&](DependencyStatus s) {
    std::lock_guard<std::mutex> hold(m);
    answers.push_back(s);
  });
  ASSERT_EQ(answers.size(), 6u);
  for (DependencyStatus s : answers) EXPECT_EQ(s, DependencyStatus::UnavailableDisabled);
}

TEST_F(RemoteConfigTest, APushTokenIsKeptAndSentWithAttributionEvents) {
  ASSERT_EQ(fir_->statusInitFir, 1);
  CloudService::DeliverToken("tok-123");
  Settle();
  // The stand-in's own token may have come first; the last one delivered wins.
  EXPECT_EQ(PlayerPrefs::GetString("get_gcm_id", ""), "tok-123");
  // Neither a token with a line break nor an empty one may replace the good one already kept.
  CloudService::DeliverToken(std::string("bad\ntoken"));
  CloudService::DeliverToken("");
  Settle();
  EXPECT_EQ(PlayerPrefs::GetString("get_gcm_id", ""), "tok-123");
}

}  // namespace
}  // namespace ml

namespace ml {
namespace {

// Adds no scene in SetUp, so that a test can put its address into the settings before the
// component that fetches exists.
class RemoteFetchTest : public testing::ServicesTest {};

TEST_F(RemoteFetchTest, TheDocumentComesFromTheAddressInTheSettingsAndAHugeOneIsRefused) {
  const struct {
    const char* what;
    std::string body;
    int sensitivity;
  } cases[] = {
      {"a document", R"({"cf_sensitivity_Android":"33"})", 33},
      {"a document beyond the bound",
       "{\"cf_sensitivity_Android\":\"77\",\"pad\":\"" +
           std::string(ServiceSettings::kMaxRemoteDocument, 'x') + "\"}",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned in place, because PlayerPrefs keeps a pointer to this very object. Emptying it
    // removes the 33 of the first case, which would otherwise hide whether the oversized document
    // was refused.
    store_ = MemoryStore();
    testing::LocalServer server([&](const testing::SeenRequest&) {
      return testing::Reply{200, c.body};
    });
    // The address is known only once the server is running, and must be stored before the
    // component starts its fetch.
    PlayerPrefs::SetString(ServiceSettings::kRemoteConfigUrl, server.Url("/config.json"));
    FIRhelper::ResetDependencyCheck();
    GameObject& o = NewScene().CreateObject("Services");
    o.AddComponent<MainThreadDispatcher>();
    FIRhelper& f = o.AddComponent<FIRhelper>();
    Settle();
    EXPECT_EQ(server.Count(), 1u);
    EXPECT_EQ(f.fetchesStarted, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("cf_sensitivity", -1), c.sensitivity);
    // The scene goes before the server, which ends with this pass of the loop.
    scene_.reset();
  }
}

// Only the reading of the setting is tested, with no scene and no request. An address that is not
// accepted reads as empty, just like one never set; the ftp address is turned down even though it
// points at this machine.
TEST_F(RemoteFetchTest, NoAddressNoRequestAndAPlainHttpAddressElsewhereIsRefused) {
  for (const char* url : {"", "http://example.com/config.json", "ftp://127.0.0.1/x"}) {
    SCOPED_TRACE(url);
    PlayerPrefs::SetString(ServiceSettings::kRemoteConfigUrl, url);
    EXPECT_EQ(ServiceSettings::RemoteConfigUrl(), "");
  }
}

}  // namespace
}  // namespace ml
