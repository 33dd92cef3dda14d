// Colour themes: the shipped palettes, their checks, and when a level gets a new palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bonus/ThemePalettes.h"
#include "bonus/ThemesController.h"
#include "crowd/AlliesController.h"
#include "game/GameMaster.h"
#include "platform/resources.h"
#include "tests/game/DriverFixture.h"

namespace ml {
namespace {

// Loading and checking add to the same list of errors, so a fault found by either one fails the
// test with its own text.
TEST(ThemePalettes, TheShippedFileHasEnoughColoursAndKeepsTheCrowdDistinctEverywhere) {
  std::vector<std::string> errors;
  const ThemePalettes p = LoadThemePalettes(errors);
  CheckThemePalettes(p, errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  EXPECT_GE(p.crowd.size(), 8u);
  EXPECT_GE(p.paths.size(), 6u);
  EXPECT_GE(p.obstacles.size(), 6u);
  EXPECT_GE(p.landscapes.size(), 6u);
  // Every combination the draw can make, measured directly rather than through the checker.
  for (const Color& ally : p.crowd) {
    EXPECT_GE(ColorDistance(ally, p.enemy), ThemePalettes::kMinCrowdContrast);
    for (const Color& obstacle : p.obstacles)
      EXPECT_GE(ColorDistance(ally, obstacle), ThemePalettes::kMinCrowdContrast);
    for (const ThemePalettes::Path& path : p.paths)
      EXPECT_GE(ColorDistance(ally, path.path), ThemePalettes::kMinCrowdContrast);
  }
  // The message below is only built when the check fails, so front() is not asked of an empty list
  // as long as a failed check leaves an error.
  std::vector<std::string> builtIn;
  EXPECT_TRUE(CheckThemePalettes(ThemePalettes::BuiltIn(), builtIn)) << builtIn.front();
}

// The first pair differs only in alpha, which must not count. Black to white sets the scale at
// about 100, and two similar reds stay under 10.
TEST(ThemePalettes, ColourDistanceIsZeroForEqualColoursAndLargeForOpposites) {
  EXPECT_NEAR(ColorDistance({0.3f, 0.4f, 0.5f, 1}, {0.3f, 0.4f, 0.5f, 0}), 0.f, 1e-4f);
  EXPECT_NEAR(ColorDistance({0, 0, 0, 1}, {1, 1, 1, 1}), 100.f, 0.5f);
  EXPECT_LT(ColorDistance({0.8f, 0.15f, 0.15f, 1}, {0.85f, 0.2f, 0.18f, 1}), 10.f);
}

// Points the resources at a temporary folder, so that each text is read through the same loader as
// the shipped file. The root is shared by the whole program and must be put back, or later tests
// would look for their files here.
class PaletteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, which keeps tests of this fixture out of each
    // other's files.
    dir = std::filesystem::temp_directory_path() /
          ("ml_palettes_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "themes");
    old = Resources::Root();
    Resources::SetRoot(dir);
  }
  void TearDown() override {
    Resources::SetRoot(old);
    std::filesystem::remove_all(dir);
  }
  std::vector<std::string> Load(const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is fully
    // written before it is loaded.
    std::ofstream(dir / "themes" / "palettes.json") << text;
    std::vector<std::string> errors;
    ThemePalettes p = LoadThemePalettes(errors);
    CheckThemePalettes(p, errors);
    return errors;
  }
  std::filesystem::path dir, old;
};

std::string Repeat(const std::string& item, int n) {
  std::string s;
  // Puts a comma before each item but the first, so three items give "a,a,a" with none left over
  // at the end.
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
  return s;
}

std::string File(const std::string& crowd, const std::string& paths, const std::string& enemy) {
  // The enemy text is pasted in as it comes, which lets a case add a further member behind the
  // colour. Obstacles and landscapes are fixed at six valid entries, so that only the parts passed
  // in can be at fault.
  return "{\"enemy\":" + enemy + ",\"crowd\":[" + crowd + "],\"paths\":[" + paths +
         "],\"obstacles\":[" + Repeat("[0.85,0.2,0.18]", 6) + "],\"landscapes\":[" +
         Repeat(R"({"land":[0.4,0.7,0.4],"fog":[0.7,0.8,0.9],"sky":[0.5,0.7,0.9]})", 6) + "]}";
}

TEST_F(PaletteFile, EveryFaultNamesItsFieldAndAGoodFilePasses) {
  const std::string blue = "[0.2,0.45,0.95]";
  const std::string path = R"({"path":[0.78,0.74,0.66],"fence":[0.95,0.94,0.9]})";
  const std::string red = "[0.8,0.15,0.15]";
  struct Case {
    const char* name;
    std::string text;
    const char* fault;  // "" for a clean file
  };
  // Indices in the messages count from 0: seven good colours put the bad one at crowd[7], and five
  // good paths put the incomplete one at paths[5].
  const Case cases[] = {
      {"clean", File(Repeat(blue, 8), Repeat(path, 6), red), ""},
      {"too few crowd colours", File(Repeat(blue, 7), Repeat(path, 6), red),
       "crowd: 7 entries, at least 8"},
      {"a path without its fence",
       File(Repeat(blue, 8), Repeat(path, 5) + R"(,{"path":[0.7,0.7,0.7]})", red),
       "paths[5].fence: missing"},
      {"a component above 1", File(Repeat(blue, 7) + ",[0.2,1.5,0.3]", Repeat(path, 6), red),
       "crowd[7]: components must be numbers from 0 to 1"},
      {"a crowd colour like the enemies",
       File(Repeat(blue, 7) + ",[0.82,0.17,0.16]", Repeat(path, 6), red),
       "crowd[7]: too close to enemy"},
      {"a crowd colour like the path",
       File(Repeat(blue, 7) + ",[0.76,0.73,0.66]", Repeat(path, 6), red),
       "crowd[7]: too close to paths[0].path"},
      {"an unknown member", File(Repeat(blue, 8), Repeat(path, 6), red + ",\"sun\":[1,1,1]"),
       "sun: unknown member"},
      {"not JSON", "{\"crowd\": [", "not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> errors = Load(c.text);
    if (!*c.fault) {
      EXPECT_TRUE(errors.empty()) << errors.front();
      continue;
    }
    bool found = false;
    // One error containing the expected text is enough, as a faulty file may report more than one.
    for (const std::string& e : errors) found = found || e.find(c.fault) != std::string::npos;
    EXPECT_TRUE(found) << (errors.empty() ? std::string("no error") : errors.front());
    // Searching backwards from position 0 can only match at the start, so this demands that the
    // message begins with the file's name.
    for (const std::string& e : errors) EXPECT_EQ(e.rfind("themes/palettes.json: ", 0), 0u) << e;
  }
}

// The driver's palette colours.
std::vector<float> Rgb(const JsonValue& palette, const char* key) {
  // The key must be present, since the result of Find is used without a check.
  std::vector<float> out;
  for (const JsonValue& v : palette.Find(key)->AsArray()) out.push_back(v.AsFloat());
  return out;
}

class Themes : public testing::DriverTest {
 protected:
  JsonValue Palette() {
    JsonValue s = State();
    const JsonValue* p = s.Find("palette");
    EXPECT_TRUE(p && p->IsObject());
    return p ? *p : JsonValue();
  }
  // Looked up anew at each call; null when there is no game master or it lacks the component.
  ThemesController* Controller() {
    return GameMaster::Instance ? GameMaster::Instance->GetComponent<ThemesController>() : nullptr;
  }
};

TEST_F(Themes, TheSharedMaterialsShowTheDrawnEntryAndTheFenceComesWithItsPath) {
  std::vector<std::string> errors;
  // Loaded a second time as the reference: the controller's indices pick the entries here that the
  // materials must show.
  const ThemePalettes file = LoadThemePalettes(errors);
  Ok("seed 7");
  Ok("boot");
  for (int level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    ThemesController* t = Controller();
    ASSERT_NE(t, nullptr);
    const JsonValue p = Palette();
    ASSERT_GE(t->pathIndex, 0);
    // One index serves both path and fence, which is what keeps the two together. Each colour is
    // compared by a single component.
    const ThemePalettes::Path& entry = file.paths[static_cast<size_t>(t->pathIndex)];
    EXPECT_FLOAT_EQ(Rgb(p, "path")[1], entry.path.g);
    EXPECT_FLOAT_EQ(Rgb(p, "fence")[1], entry.fence.g);
    EXPECT_FLOAT_EQ(Rgb(p, "ally")[2], file.crowd[static_cast<size_t>(t->allyIndex)].b);
    const ThemePalettes::Landscape& land = file.landscapes[static_cast<size_t>(t->landscapeIndex)];
    EXPECT_FLOAT_EQ(Rgb(p, "landscape")[0], land.land.r);
    EXPECT_FLOAT_EQ(Rgb(p, "fog")[0], land.fog.r);
    EXPECT_FLOAT_EQ(Rgb(p, "sky")[0], land.sky.r);
    // The bodies on the track are drawn with the shared materials, not copies.
    Transform& crowd = GameMaster::Instance->alliesController->transform();
    ASSERT_GT(crowd.childCount(), 0);
    GameObject* hero = &crowd.GetChild(0).gameObject();
    std::vector<MeshRenderer*> meshes;
    hero->GetComponentsInChildren(meshes);
    ASSERT_FALSE(meshes.empty());
    // Compares the materials themselves, not their colours; a copy with equal colours would fail.
    EXPECT_EQ(meshes.front()->material, t->baseAllyMaterial);
    Ok("win");
    Ok("frames 2");
  }
}

TEST_F(Themes, ANewLevelDrawsAFreshPaletteAndTheReplayOfALostBattleKeepsIt) {
  Ok("boot");
  // Fetched once and used through every win and loss below, so the controller has to outlive the
  // change of level.
  ThemesController* t = Controller();
  ASSERT_NE(t, nullptr);
  const auto indices = [t] {
    return std::vector<int>{t->allyIndex, t->pathIndex, t->obstacleIndex, t->landscapeIndex};
  };
  int redrawn = 0;
  for (int i = 0; i < 8; ++i) {
    const int count = t->resetCount;
    // A copy of the indices before the change, to be compared with the live ones after it.
    const std::vector<int> before = indices();
    const std::string ally = Palette().Find("ally")->AsArray()[0].IsNumber() ? "ok" : "";
    EXPECT_EQ(ally, "ok");
    // Losing is tried only when no bonus is waiting. It must leave both the reset count and the
    // four indices as they were.
    if (Num(State(), "bonusIndex") == -2) {
      Ok("lose");  // the replay of a lost battle
      Ok("frames 2");
      EXPECT_EQ(t->resetCount, count);
      EXPECT_EQ(indices(), before);
    }
    Ok("win");  // a new level
    Ok("frames 2");
    // Exactly one more than before the round: the win draws once, and the lost battle has added
    // nothing.
    EXPECT_EQ(t->resetCount, count + 1);
    // Adds 1 when at least one of the four indices has changed; a draw may repeat the old set, so
    // two of the eight rounds may stay without a change.
    redrawn += indices() != before;
  }
  // 1944 combinations: eight draws in a row all landing on the same one would be a fault.
  EXPECT_GE(redrawn, 6);
}

}  // namespace
}  // namespace ml
