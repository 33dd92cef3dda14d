// The level through the headless driver: the state it reports and the win / lose hooks.
#include "game/DriverFixture.h"

namespace ml::testing {
namespace {

// Plays the level through text commands and checks the JSON state that comes back, so it covers
// the joined game and not single methods. Stored values and the seed are set before "boot", since
// the level is built from them at that point. "win", "lose" and "restart" then move the game on,
// and a new State() is taken after each because an earlier one is only a snapshot. Member and
// Codes pick the track, army and castle out of these snapshots.
class LevelDriverTest : public DriverTest {
 protected:
  static const JsonValue& Member(const JsonValue& v, const char* key) {
    const JsonValue* m = v.Find(key);
    EXPECT_NE(m, nullptr) << key;
    // A missing member fails the test but still returns something to read, so the caller can go
    // on. It is static because a reference to it leaves the function.
    static const JsonValue null;
    return m ? *m : null;
  }
  static std::vector<int> Codes(const JsonValue& state) {
    std::vector<int> out;
    // Keeps the order of the modules along the track, so comparing two results compares the tracks
    // piece by piece.
    for (const JsonValue& m : Member(state, "track").AsArray()) out.push_back(m["code"].AsInt(-1));
    return out;
  }
};

TEST_F(LevelDriverTest, AFreshGameShowsLevel1WithItsCastleAndArmy) {
  Ok("seed 5");
  Ok("boot");
  const JsonValue s = State();
  const JsonValue& track = Member(s, "track");
  ASSERT_EQ(track.size(), 1u) << "the first level is handcrafted";
  const int lenght = track[0]["lenght"].AsInt();
  EXPECT_EQ(Num(s, "posStart"), 2);
  // Positions count in units of 6.25. The module begins 2 units in, so one of lenght 6 has its
  // centre at 6.25 x (2 + 3) = 31.25 and the castle stands at its far end, 31.25 + 18.75 = 50.
  EXPECT_EQ(track[0]["z"].AsDouble(), 6.25 * (2 + lenght / 2));
  ASSERT_EQ(Member(s, "startPieces").size(), 1u);
  EXPECT_EQ(Member(s, "startPieces")[0].AsDouble(), 6.25);
  EXPECT_EQ(Num(s, "castle"), 0);
  EXPECT_EQ(Num(s, "castleZ"), track[0]["z"].AsDouble() + 6.25 * lenght / 2);
  // The fallback is the opposite of the expected value, so a member that is not a boolean fails
  // instead of passing by default.
  EXPECT_FALSE(Member(s, "isBonusLevel").AsBool(true));
  EXPECT_TRUE(Member(s, "pickups").IsArray());
  EXPECT_EQ(Member(s, "pickups").size(), 0u) << "none before level 9";
  const JsonValue& army = Member(s, "army");
  ASSERT_EQ(army["enemies"].size(), 6u);
  for (const JsonValue& e : army["enemies"].AsArray()) {
    EXPECT_EQ(e["typeEnemy"].AsInt(-1), 0);
    EXPECT_EQ(e["blood"].AsDouble(), 11);
    EXPECT_EQ(e["power"].AsDouble(), 11);
    EXPECT_EQ(e["armor"].AsDouble(), 1);
    EXPECT_EQ(e["originBlood"].AsDouble(), 11);
  }
  EXPECT_EQ(army["allies"]["blood"].AsDouble(), 10);
  EXPECT_EQ(army["allies"]["power"].AsDouble(), 10);
  EXPECT_EQ(army["allies"]["armor"].AsDouble(), 1);
  // The state's track is what the game placed: the module under the level object at that z.
  const JsonValue found = Ok("find LevelController");
  EXPECT_GE(found["children"].size(), 4u);  // start area, start piece, module, castle
}

TEST_F(LevelDriverTest, WinningThreeLevelsLeadsThroughBonusMap2ToLevel4) {
  Ok("boot");
  // The third win raises the level to 4 and also opens a bonus level, which has to be played
  // before level 4 itself.
  for (int lvl = 1; lvl <= 3; ++lvl) Ok("win");
  JsonValue s = State();
  EXPECT_EQ(Num(s, "level"), 4);
  EXPECT_EQ(Num(s, "bonusIndex"), 2);
  EXPECT_TRUE(Member(s, "isBonusLevel").AsBool());
  EXPECT_TRUE(Member(s, "castleZ").IsNull());
  EXPECT_EQ(Member(s, "track").size(), 1u);
  EXPECT_FALSE(Fails("lose").empty()) << "a bonus level has no battle";

  Ok("win");  // the bonus level ends
  s = State();
  // Ending the bonus level does not raise the level again; it only clears the bonus, shown as an
  // index of -2.
  EXPECT_EQ(Num(s, "level"), 4);
  EXPECT_EQ(Num(s, "bonusIndex"), -2);
  EXPECT_FALSE(Member(s, "isBonusLevel").AsBool(true));
  EXPECT_GE(Member(s, "track").size(), 4u) << "generated";
  EXPECT_EQ(Num(s, "castle"), 1);
  EXPECT_FALSE(Member(s, "castleZ").IsNull());
  // Each module's placed centre follows from the one before it.
  const JsonValue& track = Member(s, "track");
  // The distance between two centres is half of both lengths: modules of 6 and 4 lie 6.25 x (6 +
  // 4) x 0.5 = 31.25 apart.
  for (size_t i = 1; i < track.size(); ++i)
    EXPECT_DOUBLE_EQ(
        track[i]["z"].AsDouble(),
        track[i - 1]["z"].AsDouble() +
            6.25 * (track[i - 1]["lenght"].AsInt() + track[i]["lenght"].AsInt()) * 0.5);
}

TEST_F(LevelDriverTest, LosingReplaysTheSameCastleOnANewTrackAgainstTheSameArmy) {
  Ok("set play_level 14");
  Ok("seed 9");
  Ok("boot");
  const JsonValue before = State();
  const std::vector<int> codes = Codes(before);
  Ok("lose");
  const JsonValue after = State();
  EXPECT_EQ(Num(after, "secondPlay"), 1);
  EXPECT_EQ(Num(after, "level"), 14);
  EXPECT_EQ(Num(after, "castle"), Num(before, "castle"));
  // Compares the whole army object, so the enemies' remaining blood and the allies' values must
  // also be unchanged.
  EXPECT_EQ(Member(after, "army"), Member(before, "army"));
  EXPECT_GE(Codes(after).size(), 4u);
  // The new track is saved, and a relaunch places it again.
  const JsonValue saved = Ok("get mem_map_genlv");
  Ok("restart");
  EXPECT_EQ(Codes(State()), Codes(after));
  EXPECT_FALSE(saved["value"].AsString().empty());
}

TEST_F(LevelDriverTest, ASavedTrackFromTheStoreIsPlacedAfterARestart) {
  Ok("set play_level 12");
  Ok("set mem_CastleCurlv 2");
  // The codes are listed in track order, and the state must report them in the same order after
  // booting.
  Ok("sets mem_map_genlv 2005,0,1000,2012");
  Ok("boot");
  const JsonValue s = State();
  EXPECT_EQ(Codes(s), (std::vector<int>{2005, 0, 1000, 2012}));
  EXPECT_EQ(Num(s, "castle"), 2);
  // Pick-ups may be rolled from level 9: each lies on the track.
  for (const JsonValue& p : Member(s, "pickups").AsArray()) {
    EXPECT_TRUE(p["kind"].AsString() == "key" || p["kind"].AsString() == "gift");
    EXPECT_LT(p["z"].AsDouble(), Num(s, "castleZ"));
  }
}

}  // namespace
}  // namespace ml::testing
