// Stored numbers from a damaged or edited store: each is read within the range the game can
// play, a float that is not finite reads as its default, and a level played on any of them
// stays clean under the sanitizers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "core/PlayerPrefsUtil.h"
#include "game/DriverFixture.h"
#include "platform/log.h"
#include "services/AnalyticCommonParam.h"

namespace ml {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN compares unequal to every value, itself included; the expectations that compare stored with
// read rely on this.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class StoredRange : public ::testing::Test {
 protected:
  void SetUp() override { PlayerPrefs::Use(&store); }
  // The store is a member of the fixture, so PlayerPrefs must let go of it before the fixture is
  // destroyed.
  void TearDown() override { PlayerPrefs::Use(nullptr); }
  MemoryStore store;
};

TEST_F(StoredRange, NumbersAreHeldToWhatTheGameCanPlayAndLogged) {
  using P = PlayerPrefsUtil;
  // Holds the entry by reference, so each row tests the game's own Pref and takes the store key
  // from it. The first number is what lies in the store, the second what get() must return for it.
  struct Case {
    const Pref<int>& pref;
    int stored, read;
  };
  // Values out of range go to the nearest bound, not to the default: 140 for ProcessGiftBonus
  // reads as 100. The lower bound differs by entry, so -7 for memIdxbonusMap reads as -2 while -5
  // for countKeyGift reads as 0. Rows with equal numbers show that a playable value passes
  // unchanged.
  const Case cases[] = {
      {P::Level, 7, 7},
      {P::Level, -2, 1},  // a level of -2 used to have no castle
      {P::Level, INT_MIN, 1},
      {P::Level, 103'596, kMaxLevel},  // the boss army arithmetic overflowed from here
      {P::Level, INT_MAX, kMaxLevel},  // used to wrap to a negative level on a win
      {P::countKeyGift, INT_MAX, kMaxLevel},
      {P::countKeyGift, -5, 0},
      {P::enemyLvPower, INT_MAX, kMaxUpgradeLevel},
      {P::enemyLvArmor, INT_MIN, 1},
      {P::enemyLvPowerDeltaic, INT_MAX, kMaxUpgradeLevel},
      {P::enemyLvArmorDeltaic, -1, 0},
      {P::ATKLevel, INT_MAX, kMaxUpgradeLevel},
      {P::DEFLevel, 0, 1},
      {P::CoinHavestLevel, INT_MIN, 1},
      {P::CurrentKeyPlayer, INT_MAX, kMaxKeys},
      {P::CurrentCoinPlayer, -40, 0},
      {P::Count4Hard3, INT_MIN, 0},
      {P::PerGetKeyAndGift, INT_MAX, 100},
      {P::ProcessGiftBonus, 140, 100},
      {P::memIdxbonusMap, -7, -2},
      {P::NormalLevelBonusCount, INT_MAX, kPrefIntBound},
      {AnalyticCommonParam::totalEarnMoney, INT_MAX, kPrefIntBound},
      {P::TypeBattleFight, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pref.key << " = " << c.stored);
    // A capture for each row, opened before the read, so a warning from an earlier row with the
    // same key cannot satisfy this one.
    LogCapture log;
    // Written straight to the store, not through the Pref, to stand for a number the game did not
    // put there itself.
    store.SetInt(c.pref.key, c.stored);
    EXPECT_EQ(c.pref.get(), c.read);
    // The warning must name the key, and must appear exactly when the value was changed: a level
    // of -2 read as 1 is logged, a level of 7 is not.
    EXPECT_EQ(log.Contains(LogLevel::Warning, c.pref.key), c.stored != c.read);
    EXPECT_EQ(store.GetInt(c.pref.key, 0), c.stored) << "reading must not rewrite the store";
  }
}

TEST_F(StoredRange, AFloatThatIsNotFiniteReadsAsItsDefaultWithALogLine) {
  struct Case {
    float stored, read;
  };
  // Two rules meet here. Infinities and NaN fall back to the default 0.8, while finite values out
  // of range go to the nearest bound: -3 reads as 0.25 and 1e30 as 2.
  const Case cases[] = {{-kInf, 0.8f}, {kInf, 0.8f},  {kNaN, 0.8f},
                        {1.5f, 1.5f},  {-3.f, 0.25f}, {1e30f, 2.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    LogCapture log;
    store.SetFloat("maxMoveWhen1", c.stored);
    EXPECT_EQ(PlayerPrefsUtil::maxMoveWhen1.get(), c.read);
    // For NaN the comparison is true by definition, so a warning is expected there as for the
    // infinities.
    EXPECT_EQ(log.Contains(LogLevel::Warning, "maxMoveWhen1"), c.stored != c.read);
  }
}

TEST_F(StoredRange, AValueReadEveryFrameIsLoggedOnce) {
  store.SetFloat("maxMoveWhen1", -kInf);
  PlayerPrefsUtil::maxMoveWhen1.get();  // an earlier test may have logged this value already
  // Opened after the first read, so it sees only the repeats, which must add no warning.
  LogCapture log;
  for (int i = 0; i < 10; ++i) PlayerPrefsUtil::maxMoveWhen1.get();
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
  // NaN is the hard case for logging once: a plain comparison with the last logged value would
  // find it different on each of the ten reads.
  store.SetFloat("maxMoveWhen1", kNaN);
  for (int i = 0; i < 10; ++i) PlayerPrefsUtil::maxMoveWhen1.get();
  EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "a new unusable value is logged again";
}

// ---------------------------------------------------------------- through the driver

class StoredRangeDriver : public testing::DriverTest {
 protected:
  StoredRangeDriver() : DriverTest(Seeded()) {}
  // Static because it supplies the base class's constructor argument, before any member of this
  // object exists. The fixed seed gives each run the same starting options.
  static GameOptions Seeded() {
    GameOptions o;
    o.seed = 7;
    return o;
  }
  // A state without a crowd, or without an array for either axis, counts as a failure, so a broken
  // state cannot pass as finite. An empty array does pass: a crowd with no members left has no bad
  // position.
  static bool AllFinite(const JsonValue& state) {
    const JsonValue* crowd = state.Find("crowd");
    if (!crowd) return false;
    for (const char* axis : {"x", "z"}) {
      const JsonValue* list = crowd->Find(axis);
      if (!list || !list->IsArray()) return false;
      for (const JsonValue& v : list->AsArray())
        if (!v.IsNumber() || !std::isfinite(v.AsDouble())) return false;
    }
    return true;
  }
  /// Runs a level with a drag to both sides, wins it and starts the next.
  void PlayALevel() {
    // Takes in the log lines of the whole level; nothing here inspects them, since the logging has
    // its own tests above.
    LogCapture quiet;
    Ok("boot");
    // Sent through Execute with the reply dropped, as is the win below; what counts is that the
    // level runs on and the positions stay finite.
    driver.Execute("press panelStart");
    Ok("down 540 600");
    Ok("frames 30");
    Ok("move 200 600");
    Ok("frames 90");
    Ok("move 900 620");
    Ok("frames 90");
    Ok("up");
    Ok("frames 60");
    const JsonValue s = State();
    EXPECT_TRUE(AllFinite(s));
    // Winning moves the run on to the next level, so arithmetic on the stored level and rewards is
    // exercised too, and the state is checked again after that level has run for 60 frames.
    driver.Execute("win");
    driver.Execute("press panelStart");
    Ok("frames 60");
    EXPECT_TRUE(AllFinite(State()));
  }
};

TEST_F(StoredRangeDriver, ALevelBelowOneStillHasItsCastle) {
  // Only the first pass boots; the later ones restart the same driver so that the scene is built
  // again from the new level.
  bool booted = false;
  for (int level : {-2, -100, INT_MIN}) {
    SCOPED_TRACE(level);
    // The level has to be stored before the boot or restart, which builds the scene that the state
    // below describes.
    Ok("set play_level " + std::to_string(level));
    Ok(booted ? "restart" : "boot");
    booted = true;
    const JsonValue s = State();
    EXPECT_EQ(Num(s, "level"), 1);
    EXPECT_GE(Num(s, "castle"), 0);
    const JsonValue* castleZ = s.Find("castleZ");
    EXPECT_TRUE(castleZ && castleZ->IsNumber());
  }
}

TEST_F(StoredRangeDriver, AnInfiniteFollowStepLeavesTheCrowdWhereItCanBe) {
  Ok("set IsMoveFollowATouch 1");
  // Follows the set command above because that opens the store, and precedes the boot so that the
  // game starts with the value. It should be read as 0.8, the default.
  PlayerPrefs::SetFloat("maxMoveWhen1", -kInf);
  Ok("boot");
  Ok("press panelStart");
  Ok("down 540 600");
  Ok("frames 2");
  Ok("move 300 600");
  Ok("frames 2");
  const JsonValue s = State();
  EXPECT_TRUE(AllFinite(s)) << driver.Execute("state");
}

// Every stored number of the game at its extremes, one at a time and all together, through a
// level and a win. The asan preset makes any undefined behaviour fatal here.
TEST(StoredExtremes, EveryIntAndFloatKeyPlaysALevelCleanly) {
  using P = PlayerPrefsUtil;
  using A = AnalyticCommonParam;
  // Kept by hand: an int entry that is not listed here is not covered by the loops below. Pointers
  // are held because the loops write through set() to the game's own entries.
  const Pref<int>* ints[] = {&P::Level,
                             &P::memIdxbonusMap,
                             &P::NormalLevelBonusCount,
                             &P::IsSecondPlay,
                             &P::memCastleCurr,
                             &P::Count4Hard3,
                             &P::Count4Hard4,
                             &P::countKeyGift,
                             &P::enemyLvPower,
                             &P::enemyLvPowerDeltaic,
                             &P::enemyLvArmor,
                             &P::enemyLvArmorDeltaic,
                             &P::memGunBoss,
                             &P::FirstPlayBonusLevel,
                             &P::CurrentCoinPlayer,
                             &P::CurrentKeyPlayer,
                             &P::ATKLevel,
                             &P::DEFLevel,
                             &P::CoinHavestLevel,
                             &P::ProcessGiftBonus,
                             &P::IsReceivedHalloweenGift,
                             &P::MusicSetting,
                             &P::IsMoveFollowATouch,
                             &P::sensitivity,
                             &P::minVelocityHoz,
                             &P::maxVelocityHoz,
                             &P::TypeBattleFight,
                             &P::IsUpInfoAlly,
                             &P::PerGetKeyAndGift,
                             &P::PerGetOnlyKeyOrGift,
                             &P::levelShowRating1,
                             &P::levelShowRating2,
                             &P::isShowBtnCloseRatePn,
                             &P::isShowRate,
                             &P::isUsingSkin,
                             &A::levelLose,
                             &A::battleLose,
                             &A::countShowAdsFull,
                             &A::countShowAdsGift,
                             &A::dayReturn,
                             &A::countPlayCurrLevel,
                             &A::countGiftGetMoneyEndgame,
                             &A::countGiftGetMoreKey,
                             &A::countGiftGetMoreBox,
                             &A::countGiftGetMoneyInSkin,
                             &A::countGiftUpgrade,
                             &A::spendMoneyUpgradeAtk,
                             &A::spendMoneyUpgradeLvMoney,
                             &A::spendMoneyUpgradeDef,
                             &A::spendMoneyBuySkin,
                             &A::totalEarnMoney};
  const Pref<float>* floats[] = {&P::maxMoveWhen1};

  // A fixture used as a plain object, so that one test can play many levels. TestBody is pure
  // virtual in the base and needs a body, though an empty one will do, and the using lines open
  // protected members to the lambda below.
  struct Run : StoredRangeDriver {
    void TestBody() override {}
    using StoredRangeDriver::Ok;
    using StoredRangeDriver::PlayALevel;
  };
  // Plays one case in a fixture of its own; `store` is the callback that writes the values under
  // test.
  const auto play = [&](const std::string& what, const auto& store) {
    SCOPED_TRACE(what);
    Run run;
    run.Ok("set play_level 1");  // opens the store
    // Runs after the store is open and before PlayALevel boots, so the scene is built from the
    // extreme values and not from the defaults.
    store();
    run.PlayALevel();
  };
  for (const int v : {INT_MAX, INT_MIN}) {
    for (const Pref<int>* p : ints)
      play(std::string(p->key) + " = " + std::to_string(v), [&] { p->set(v); });
    // Late levels too, whose armies are generated: boss levels (a multiple of 3) and others,
    // up to the last playable one with every enemy and upgrade level at its largest.
    for (const int level : {3000, kMaxLevel - 2, kMaxLevel - 1})
      play("play_level " + std::to_string(level) + ", " + std::to_string(v) + " elsewhere", [&] {
        // The list includes Level, so this loop overwrites it as well; the wanted level must be
        // written after it.
        for (const Pref<int>* p : ints) p->set(v);
        P::Level = level;
      });
  }
  for (const float v : {kInf, -kInf, kNaN}) {
    for (const Pref<float>* p : floats)
      play(std::string(p->key) + " = " + std::to_string(v), [&] {
        // The step is tried with touch following on, as in the infinite follow step test above.
        P::IsMoveFollowATouch = 1;
        p->set(v);
      });
  }
  play("every key at its largest", [&] {
    // Level is among these, so this case plays at kMaxLevel, which is what INT_MAX reads as.
    for (const Pref<int>* p : ints) p->set(INT_MAX);
    // The largest float is still finite, so unlike infinity it is held to the upper bound, 2, and
    // does not fall back to the default.
    for (const Pref<float>* p : floats) p->set(std::numeric_limits<float>::max());
  });
}

}  // namespace
}  // namespace ml
