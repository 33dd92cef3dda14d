// The level content pack: the shipped data is clean, a broken copy is named file by file and
// field by field, and the templates the scene builds from it are what the generator needs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "bonus/BonusLevelController.h"
#include "content/LevelPack.h"
#include "level/LevelFixture.h"
#include "level/PoolEnemy.h"
#include "platform/render.h"
#include "platform/resources.h"

namespace ml::testing {
namespace {

namespace fs = std::filesystem;

// The validator appends its faults to the list and also returns a verdict. Turning each entry into
// a failure of its own makes one run show the whole list of faults instead of just a false result.
TEST(LevelContentPack, TheShippedDataIsClean) {
  std::vector<std::string> errors;
  EXPECT_TRUE(content::ValidateContent(errors));
  for (const std::string& e : errors) ADD_FAILURE() << e;
}

TEST(LevelContentPack, TheCommandLineCheckAgreesAndExitsZero) {
  // The path is compiled in, but the program is a separate build target. A tree with only the
  // tests built skips here rather than failing.
  if (!fs::exists(ML_MARCHLIGHT_EXE)) GTEST_SKIP() << "marchlight not built";
  // The redirect folds the error stream into the pipe, so the test sees messages from both streams
  // and the empty-output check below covers them together.
  const std::string cmd = std::string(ML_MARCHLIGHT_EXE) + " --validate-content 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  // The pipe is drained to its end before pclose waits for the child. Waiting first could leave a
  // child with much to print stuck on a full pipe. Lines longer than the buffer arrive in pieces
  // and are joined again in out.
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) out += buf;
  // pclose gives the wait status of the command, which is 0 only for a normal exit with code 0, so
  // death by a signal fails here too.
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out, "");
}

// A copy of assets/levels in a folder of its own, broken on purpose file by file.
class BrokenPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two suites (the default and sanitizer builds) run at once apart.
    dir = fs::temp_directory_path() /
          ("marchlight-levels-" + std::to_string(getpid()) + "-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that ended before TearDown may have left a folder of the same name. Removing it keeps
    // stale edits out of the new copy.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(ML_ASSETS_DIR) / "levels", dir / "levels");
    // The old root has to be saved before it is replaced, because TearDown needs it to give later
    // tests in the same process the real assets again.
    previousRoot = Resources::Root();
    Resources::SetRoot(dir);
  }
  void TearDown() override {
    // The root is put back before the folder goes, so resource lookups never point at a deleted
    // directory.
    Resources::SetRoot(previousRoot);
    fs::remove_all(dir);
  }
  // Returns the whole file as text, or an empty string when it can't be opened. Edit then reports
  // that as a text not found.
  std::string Read(const std::string& file) {
    std::ifstream in(dir / "levels" / file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the first `from` in `file` by `to`.
  void Edit(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = Read(file);
    const size_t at = text.find(from);
    // Without this check, a reworded asset would turn the edit into a no-op and the test would
    // look at unbroken data. The assertion leaves only this helper, so the calling test still runs
    // on.
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    // The stream is a temporary that closes at the end of the statement, so the new text is on
    // disk before the next validation reads it.
    std::ofstream(dir / "levels" / file, std::ios::trunc) << text;
  }
  // Validates the broken copy. A verdict of true fails the test even if the list holds messages.
  std::vector<std::string> Errors() {
    std::vector<std::string> errors;
    EXPECT_FALSE(content::ValidateContent(errors));
    return errors;
  }
  // Searches for a part of a message in the whole list, because one edit can cause several errors
  // and their order isn't fixed here.
  static bool Has(const std::vector<std::string>& errors, const std::string& fragment) {
    for (const std::string& e : errors)
      if (e.find(fragment) != std::string::npos) return true;
    return false;
  }

  fs::path dir, previousRoot;
};

// The control for the tests below: if copying the folder or moving the root caused errors by
// itself, their findings would prove nothing.
TEST_F(BrokenPackTest, TheCopyIsCleanUntilItIsBroken) {
  std::vector<std::string> errors;
  EXPECT_TRUE(content::ValidateContent(errors)) << (errors.empty() ? "" : errors[0]);
}

TEST_F(BrokenPackTest, EachFaultNamesItsFileAndField) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    const char* error;
  };
  // Edit changes the first match in the file, so the indices in an expected path say where that
  // first match sits. The first "trapAnimatorIndex": 0, for example, belongs to
  // modules[1].items[6]. Adding or reordering modules or items in the assets can shift these
  // paths.
  const Case cases[] = {
      {"obstacle.json", "\"hardlevel\": 1", "\"hardlevel\": 5",
       "levels/obstacle.json: modules[0].hardlevel: must be 1 to 4 (is 5)"},
      {"obstacle.json", "\"lenght\": 6", "\"lenght\": 6.5",
       "levels/obstacle.json: modules[0].lenght: must be a whole number"},
      {"obstacle.json", "\"lenght\": 6", "\"length\": 6",
       "levels/obstacle.json: modules[0].length: unknown field"},
      {"obstacle.json", "\"isEmptyEnd\": true", "\"isEmptyEnd\": 1",
       "levels/obstacle.json: modules[0].isEmptyEnd: must be true or false"},
      {"obstacle.json", "Obstacle1_MovingLongBox", "Obstacle1_MovingLongBoks",
       "levels/obstacle.json: modules[0].items[5].class: unknown obstacle class "
       "\"Obstacle1_MovingLongBoks\""},
      {"obstacle.json", "\"movingTime\": 1.6", "\"movingTime\": \"fast\"",
       "levels/obstacle.json: modules[0].items[5].fields.movingTime: must be a number"},
      {"obstacle.json", ", \"movingTime\": 1.6", "",
       "levels/obstacle.json: modules[0].items[5].fields.movingTime: missing (needed while moving "
       "is true)"},
      {"obstacle.json", "\"moving\": true", "\"movin\": true",
       "levels/obstacle.json: modules[0].items[5].fields.movin: not a field of "
       "Obstacle1_MovingLongBox"},
      {"obstacle.json", "\"kind\": \"neutral\"", "\"kind\": \"zombie\"",
       "levels/obstacle.json: modules[0].items[0].kind: unknown kind \"zombie\""},
      {"obstacle.json", "\"itemAnchor\": [0, 0.5, 16.75]", "\"itemAnchor\": [0, 0.5, 40]",
       "levels/obstacle.json: modules[0].itemAnchor: [0, 0.5, 40] is off the module"},
      {"obstacle.json", "\"pos\": [-3.0, 0, -15.75]", "\"pos\": [-3.0, 0]",
       "levels/obstacle.json: modules[0].items[0].pos: must be [x, y, z]"},
      {"start.json", "\"Module_empty2\"", "\"Module\"",
       "levels/start.json: type: must be \"Module_empty2\""},
      {"start.json", "\"code\": 0", "\"code\": 1000",
       "levels/start.json: code: must be -999 to 999 (is 1000)"},
      {"castles.json", "\"rowSizeEnemy\": 7", "\"rowSizeEnemy\": 0",
       "levels/castles.json: castles[0].rowSizeEnemy: must be 1 to 20 (is 0)"},
      {"bonus.json", "\"waveDefence\": true", "\"waveDefence\": false",
       "levels/bonus.json: maps: no map with waveDefence true"},
      {"bonus.json", "\"finalBonus\"", "\"finalBonos\"", "levels/bonus.json: finalBonus: missing"},
      {"jump.json", "{", "[",
       "levels/jump.json: not a JSON object Error: 'Invalid token' at line 2"},
      {"obstacle.json", "\"trapAnimatorIndex\": 0", "\"trapAnimatorIndex\": 0.5",
       "levels/obstacle.json: modules[1].items[6].fields.trapAnimatorIndex: must be a whole "
       "number"},
      {"obstacle.json", "\"movingTime\": 1.6", "\"movingTime\": 0",
       "levels/obstacle.json: modules[0].items[5].fields.movingTime: must lie in 0.05 .. 600"},
      {"obstacle.json", "\"trapAnimatorIndex\": 0", "\"trapAnimatorIndex\": 1000",
       "levels/obstacle.json: modules[1].items[6].fields.trapAnimatorIndex: must lie in -1 .. "
       "999"},
      {"speed.json", "\"kind\": \"boostPad\"", "\"kind\": \"boostPad\", \"fields\": {\"power\": 2}",
       "levels/speed.json: modules[0].items[5].fields: a boostPad takes no fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Restores this case's file, since many cases break obstacle.json in turn and their edits
    // would pile up. Files broken by earlier cases stay broken: the castles.json case still runs
    // with a bad start.json. Has copes with the extra messages.
    fs::copy_file(fs::path(ML_ASSETS_DIR) / "levels" / c.file, dir / "levels" / c.file,
                  fs::copy_options::overwrite_existing);
    Edit(c.file, c.from, c.to);
    const std::vector<std::string> errors = Errors();
    EXPECT_TRUE(Has(errors, c.error)) << (errors.empty() ? "no error" : errors[0]);
  }
}

TEST_F(BrokenPackTest, TooFewModulesToDrawFromAreReported) {
  // Keep only the first two obstacle modules.
  std::string text = Read("obstacle.json");
  // The closing quote is part of the search, so a longer name that merely begins with Obstacle2
  // doesn't match.
  const size_t third = text.find("\"name\": \"Obstacle2\"");
  ASSERT_NE(third, std::string::npos);
  // Searching backwards from the third module's name finds the end of the second module. The cut
  // drops its "}," and the appended text closes the module, the array and the root object, leaving
  // valid JSON with two modules.
  const size_t cut = text.rfind("},", third);
  text = text.substr(0, cut) + "}\n  ]\n}\n";
  std::ofstream(dir / "levels" / "obstacle.json", std::ios::trunc) << text;
  const std::vector<std::string> errors = Errors();
  // The single cut breaks three separate rules, and all three must be reported: the minimum number
  // of entries, the number the generator draws from, and a module for hardness 4.
  EXPECT_TRUE(Has(errors, "levels/obstacle.json: modules: needs at least 20 entries (has 2)"));
  EXPECT_TRUE(Has(errors, "the generator needs 17"));
  EXPECT_TRUE(Has(errors, "no module of hardlevel 4"));
}

TEST_F(BrokenPackTest, AMissingFileIsNamedAndTheRestStillLoads) {
  fs::remove(dir / "levels" / "castles.json");
  std::vector<std::string> errors;
  // Loading returns a pack even when it reports errors. The absent file leaves its own list empty,
  // while the obstacle list still arrives in full.
  const content::LevelPack pack = content::LoadLevelPack(errors);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "levels/castles.json: missing");
  EXPECT_EQ(pack.obstacle.size(), 20u);
  EXPECT_TRUE(pack.castles.empty());
}

// ---------------------------------------------------------------------------------------------
// The templates built from the pack

class BuiltContentTest : public LevelTest {
 protected:
  void SetUp() override {
    // The base must come first: it creates the scene and the controller that the content is built
    // into, and clears what the controller's first frame left behind.
    LevelTest::SetUp();
    UseGameContent();
  }
};

TEST_F(BuiltContentTest, TheGeneratorGetsItsListsNumberedAndSortedByHardness) {
  EXPECT_GE(level->mapStart.size(), 3u);
  EXPECT_GE(level->mapItemJump.size(), 8u);
  EXPECT_GE(level->mapItemModule.size(), 20u);
  EXPECT_GE(level->mapItemSpeed.size(), 3u);
  EXPECT_GE(level->listCastle.size(), 3u);
  ASSERT_EQ(level->mapItemBonus.size(), 3u);
  ASSERT_TRUE(level->prefabStart);
  const ItemMapModel* start = level->prefabStart->GetComponent<ItemMapModel>();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->type, Map_item_type::Module_empty2);
  EXPECT_TRUE(start->Code() >= -999 && start->Code() <= 999);

  // The numbering restarts at 0 in each of the three lists, so an index identifies a module only
  // together with its list.
  for (const auto* list : {&level->mapItemJump, &level->mapItemModule, &level->mapItemSpeed})
    for (size_t i = 0; i < list->size(); ++i)
      EXPECT_EQ((*list)[i]->GetComponent<ItemMapModel>()->idxinList, static_cast<int>(i));
  // Counts the modules across the four hardness lists. With 8 jump, 20 obstacle and 3 speed
  // modules the sum must be 31, so a module left out of its hardness list shows up as a shortfall.
  size_t sorted = 0;
  for (int h = 1; h <= 4; ++h) {
    const auto& list = h == 1   ? level->listEndHard1
                       : h == 2 ? level->listEndHard2
                       : h == 3 ? level->listEndHard3
                                : level->listEndHard4;
    EXPECT_FALSE(list.empty()) << "hardness " << h;
    for (const auto& m : list) EXPECT_EQ(m->hardlevel, h);
    sorted += list.size();
  }
  EXPECT_EQ(sorted,
            level->mapItemJump.size() + level->mapItemModule.size() + level->mapItemSpeed.size());

  // Map 2, the bonus of level 4 and of every bonus from level 11, is the wave-defence one;
  // the others are chest tracks ending at the final bonus.
  for (int b = 0; b < 3; ++b)
    EXPECT_EQ(level->mapItemBonus[b]->GetComponentInChildren<BonusLevelController>(true) != nullptr,
              b == 2);
  EXPECT_NE(level->mapItemFinalBonus->GetComponent<FinalBonusSlot>(), nullptr);
}

TEST_F(BuiltContentTest, EverythingOnATrackHasABodyToDraw) {
  int items = 0;
  std::set<std::string> kinds;
  // A failed assertion leaves only this lambda: the remaining items of that template are skipped,
  // but the loops below go on to the next template.
  const auto check = [&](const GameObject& t) {
    std::vector<content::LevelItem*> found;
    t.GetComponentsInChildren(found, true);
    for (content::LevelItem* li : found) {
      // Counting comes before the assertions, so an item without a body still adds to the totals
      // checked at the end.
      ++items;
      kinds.insert(li->kind);
      const Transform* mesh = li->transform().Find("Mesh");
      ASSERT_NE(mesh, nullptr) << li->kind;
      const MeshRenderer* mr = mesh->gameObject().GetComponent<MeshRenderer>();
      ASSERT_NE(mr, nullptr) << li->kind;
      // A renderer alone draws nothing, so it also needs a mesh with vertices and a material.
      EXPECT_TRUE(mr->mesh && !mr->mesh->positions.empty() && mr->material) << li->kind;
      if (li->kind == "obstacle") {
        EXPECT_EQ(li->gameObject().name(), li->className);
      }
    }
  };
  for (const auto* list : {&level->mapStart, &level->mapItemJump, &level->mapItemModule,
                           &level->mapItemSpeed, &level->mapItemBonus})
    for (const auto& t : *list) {
      check(*t.get());
      // Modules and bonus maps need ground under them. The final bonus is checked apart, for its
      // items alone.
      EXPECT_NE(t->transform().Find("Ground"), nullptr);
    }
  check(*level->mapItemFinalBonus.get());
  // A template without items passes the check unseen, so this total and the list of kinds guard
  // against a build that places nothing.
  EXPECT_GT(items, 100);
  for (const char* k : {"neutral", "boostPad", "jumpPad", "coin", "obstacle", "trapButton",
                        "gunman", "firingPosition", "chest"})
    EXPECT_TRUE(kinds.count(k)) << k;
  // Castles and pick-ups are held to a looser rule than track items: a renderer anywhere beneath
  // them is enough, whatever its child is called.
  for (const auto& c : level->listCastle)
    EXPECT_NE(c->GetComponentInChildren<MeshRenderer>(true), nullptr);
  EXPECT_NE(level->keyItemPrefab->GetComponentInChildren<MeshRenderer>(true), nullptr);
  EXPECT_NE(level->giftItemPrefab->GetComponentInChildren<MeshRenderer>(true), nullptr);
  ASSERT_NE(PoolEnemy::Instance, nullptr);
  // The pool is reached through its static instance, which must exist before its prefab can be
  // read, hence the assertion above.
  EXPECT_TRUE(PoolEnemy::Instance->enemyPrefab);
}

}  // namespace
}  // namespace ml::testing
