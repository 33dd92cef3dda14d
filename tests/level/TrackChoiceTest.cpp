// Choosing a track: texts, the generator's rules, castles, bonus maps and the level
// bookkeeping after each outcome.
#include <algorithm>
#include <map>
#include <set>

#include "level/LevelFixture.h"
#include "platform/analytics.h"
#include "services/AnalyticCommonParam.h"

namespace ml::testing {
namespace {

using T = Map_item_type;

// Starts from the bare level with four castles and no modules in the generator's lists. A test
// fills the lists with SetLists before it draws from them, and may then compare modules by
// address, because listCurr refers to the templates themselves.
class TrackTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    UseBareLevel(4);
  }

  // One letter a module, road order: F filler, E the given end module, S speed, J jump, M module.
  std::string Shape(const ItemMapModel* end = nullptr) const {
    std::string s;
    for (const auto& r : level->listCurr) {
      const ItemMapModel* m = r.get();
      if (m && m->type == T::Module_empty2)
        s += 'F';
      else if (m == end)
        s += 'E';
      else if (m && m->type == T::Speed)
        s += 'S';
      else if (m && m->type == T::Jumping)
        s += 'J';
      else
        s += 'M';
    }
    return s;
  }
  // `at` throws on an index beyond the list, so a wrong index in a test is reported instead of
  // reading past the end.
  ItemMapModel& ListModule(std::vector<Ref<GameObject>>& list, size_t i) {
    return *list.at(i)->GetComponent<ItemMapModel>();
  }
  // Needs a track that is not empty, since back() on an empty list is undefined.
  const ItemMapModel& End() const { return *level->listCurr.back(); }
  // A fresh generated first visit of `lvl`.
  void FreshStart(int lvl) {
    PlayerPrefsUtil::Level = lvl;
    // Saved text and castle are the same for each call, so calls can be repeated in a loop. The
    // replay flag and the hard-end counters are left as the test set them.
    PlayerPrefsUtil::MemMapgen = "";
    level->idxCastleCurr = 0;
    level->GenStartLevel(lvl);
  }
};

// ---------------------------------------------------------------------------------------------
// Track texts

TEST_F(TrackTest, TheTrackTextIsTheModuleCodesInRoadOrder) {
  // A code is a base plus the index in the list: 1000 for jumps, 2000 for modules, 3000 for speed
  // modules, and 0 for the filler. Thirteen modules are needed for index 12 to exist as 2012.
  SetLists(Many(2), Many(13), Many(1));
  SetTrack({&ListModule(level->mapItemModule, 5), level->prefabStart->GetComponent<ItemMapModel>(),
            &ListModule(level->mapItemJump, 0), &ListModule(level->mapItemModule, 12)});
  EXPECT_EQ(level->TrackText(), "2005,0,1000,2012");
  level->idxCastleCurr = 2;
  level->SaveListCurr();
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "2005,0,1000,2012");
  EXPECT_EQ(PlayerPrefsUtil::memCastleCurr.get(), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "checkplay: save map=2005,0,1000,2012, catle=2"));

  level->listCurr.clear();
  // A marker text shows that saving an empty track leaves the store untouched instead of writing
  // "".
  PlayerPrefsUtil::MemMapgen = "kept";
  level->SaveListCurr();
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "kept") << "an empty track saves nothing";
}

TEST_F(TrackTest, ATrackTextIsReadPieceByPieceAndWhatNamesNoModuleIsSkipped) {
  // These sizes fix which codes exist: 1000 and 1001, 2000 to 2012, and 3000 alone. So 1002, 2013
  // and 3001 each lie just one past their list.
  SetLists(Many(2), Many(13), Many(1));
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"2005,0,1000,2012", {2005, 0, 1000, 2012}},
      {"2005,0,1000", {2005, 0, 1000}},  // 11 characters
      {"2005,1000", {}},                 // 10 or fewer: nothing
      {"", {}},
      {"2005,-5,999,1000", {2005, 0, 0, 1000}},    // -999..999 is the filler
      {"2005,2013,3001,4000,1000", {2005, 1000}},  // beyond the lists or the ranges
      {"2005,-1000,1002,3000", {2005, 3000}},
      {"2005,abc,1000,2012", {2005, 1000, 2012}},  // not a number
      {"2005,,1000,2012,", {2005, 1000, 2012}},    // empty pieces
      {"2005, 1000 ,2012", {2005, 1000, 2012}},    // spaces around a number
      {"2005,1000.5,2012,2001", {2005, 2012, 2001}},
      {"99999999999,2001,2002", {2001, 2002}},  // out of int range
  };
  // A bad piece costs only itself and the rest of the text is still read. The length test comes
  // first and covers the whole text, so the 9 characters of "2005,1000" give nothing though both
  // codes exist.
  for (const auto& [text, codes] : cases) {
    SCOPED_TRACE(text);
    level->listCurr.clear();
    level->addMappFromString(text);
    EXPECT_EQ(Codes(), codes);
  }
  // The list already holds one module, so the result shows whether reading adds to it or replaces
  // it.
  SetTrack({&ListModule(level->mapItemJump, 1)});
  level->addMappFromString("2001,2002,2003");
  EXPECT_EQ(Codes(), (std::vector<int>{1001, 2001, 2002, 2003})) << "appended";
}

TEST_F(TrackTest, ASavedTrackIsReloadedModuleForModuleWithItsCastle) {
  SetLists(Many(2), Many(13), Many(1));
  PlayerPrefsUtil::Level = 12;
  PlayerPrefsUtil::MemMapgen = "2005,0,1000,2012";
  PlayerPrefsUtil::memCastleCurr = 3;
  level->LoadMapifHasGen(12);
  EXPECT_EQ(Codes(), (std::vector<int>{2005, 0, 1000, 2012}));
  EXPECT_EQ(level->idxCastleCurr, 3);
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "2005,0,1000,2012");
}

TEST_F(TrackTest, ASavedTextThatNamesNoModuleIsReplacedByAGeneratedTrack) {
  SetLists(Many(4), Many(16), Many(2));
  // The first three texts have at most 10 characters and fall to the length rule. The last has 11,
  // so it is read, but none of its pieces is a number.
  for (const char* saved : {"2005,1000", "9999,99999", "abc", "x,y,z,w,v,u"}) {
    SCOPED_TRACE(saved);
    PlayerPrefsUtil::MemMapgen = saved;
    level->listCurr.clear();
    level->LoadMapifHasGen(12);
    EXPECT_GE(level->listCurr.size(), 4u);
    // The unusable text must also be overwritten in the store, or each later start would meet it
    // again.
    EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), level->TrackText());
  }
}

TEST_F(TrackTest, ARemoteTrackIsPlayedOnTheFirstVisitAndSavedButAShortOneIsIgnored) {
  SetLists(Many(4), Many(16), Many(2));
  // This text has 14 characters and passes the length rule; the 9 characters of "2001,2002" below
  // do not. Three modules would be too few for a generated track, so the exact codes prove that
  // the remote text was played.
  PlayerPrefs::SetString(PlayerPrefsUtil::RemoteMapKey(12), "2001,2002,1003");
  FreshStart(12);
  EXPECT_EQ(Codes(), (std::vector<int>{2001, 2002, 1003}));
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "2001,2002,1003");

  PlayerPrefs::SetString(PlayerPrefsUtil::RemoteMapKey(13), "2001,2002");
  FreshStart(13);
  EXPECT_GE(level->listCurr.size(), 4u) << "generated";
  EXPECT_NE(Codes(), (std::vector<int>{2001, 2002}));
}

// ---------------------------------------------------------------------------------------------
// Handcrafted levels

TEST_F(TrackTest, HandcraftedLevelsAreTheirOneModuleAndAreNeverSaved) {
  SetLists(Many(4), Many(16), Many(2));
  ItemMapModel& h1 = Module(T::Module, 20);
  ItemMapModel& h2 = Module(T::Module, 22);
  // Two entries make levels 1 and 2 handcrafted and level 3 the first one beyond them.
  level->mapStart = {h1.gameObject(), h2.gameObject()};
  for (int lvl : {1, 2}) {
    PlayerPrefsUtil::Level = lvl;
    level->listCurr.clear();
    level->LoadMapifHasGen(lvl);
    ASSERT_EQ(level->listCurr.size(), 1u);
    EXPECT_EQ(level->listCurr[0].get(), lvl == 1 ? &h1 : &h2);
    EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "");
    EXPECT_EQ(PlayerPrefsUtil::memCastleCurr.get(), -1);
    EXPECT_EQ(level->idxCastleCurr, 0) << "castle 0 serves levels 1 to 3";
    // Back to "none chosen", so that level 2 has to pick its castle itself and does not simply
    // keep the one of level 1.
    level->idxCastleCurr = -1;
  }
  // Past the handcrafted ones, and the replay of a lost one, are generated and saved.
  for (auto [lvl, second] : {std::pair{3, 0}, std::pair{1, 1}}) {
    PlayerPrefsUtil::Level = lvl;
    // With the replay flag set, level 1 is generated although mapStart has an entry for it.
    PlayerPrefsUtil::IsSecondPlay = second;
    PlayerPrefsUtil::MemMapgen = "";
    level->listCurr.clear();
    level->LoadMapifHasGen(lvl);
    EXPECT_GE(level->listCurr.size(), 4u);
    EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), level->TrackText());
  }
}

// ---------------------------------------------------------------------------------------------
// GenListMapCurr

TEST_F(TrackTest, AFillerGoesBetweenAnOpenEndedModuleAndAnEndThatRunsOverItsBeginning) {
  struct Case {
    bool endOverBegin, modulesEmptyEnd;
    const char* shape;
  };
  for (const Case c :
       {Case{true, false, "MMFMFE"}, Case{true, true, "MMME"}, Case{false, false, "MMME"}}) {
    SCOPED_TRACE(c.shape);
    // Three drawn modules and the end, each of length 10, make 40. That is above the 22 level 5
    // needs, so no extra module blurs the shape.
    SetLists({}, Many(6, {10, 1, false, c.modulesEmptyEnd}), {});
    ItemMapModel& e = Module(T::Module, 10, 1, c.endOverBegin, true);
    // The second argument counts the end module but no fillers: 4 means three draws and the end.
    // The last argument allows or forbids a speed module.
    level->GenListMapCurr(5, 4, e, false);
    EXPECT_EQ(Shape(&e), c.shape);
  }
}

TEST_F(TrackTest, ShortTracksGetExtraModulesUpToTen) {
  struct Case {
    int level, n, lenght;
    size_t size;
  };
  const Case cases[] = {
      {5, 4, 6, 4},    // 24 >= 22
      {5, 4, 5, 5},    // 20 < 22: one more
      {45, 4, 4, 10},  // 16 < 40: six more
      {35, 4, 1, 14},  // 4 < 34: ten more, the tenth not counted
      {25, 5, 2, 14},  // 10 < 28: nine more
      {15, 4, 3, 8},   // 12 < 24: four more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " lenght " << c.lenght);
    // The twenty candidates all have the same length and the default hardness, so the size of the
    // track does not depend on which ones are drawn. The largest case needs 13 draws, which leaves
    // candidates to spare.
    SetLists(Many(5, {c.lenght}), Many(15, {c.lenght}), {});
    ItemMapModel& e = Module(T::Module, c.lenght);
    level->GenListMapCurr(c.level, c.n, e, false);
    EXPECT_EQ(level->listCurr.size(), c.size);
    // The extra modules go in front of the end, which has to stay last.
    EXPECT_EQ(level->listCurr.back().get(), &e);
  }
}

TEST_F(TrackTest, DrawingStopsWhenTheCandidatesRunOut) {
  // One of the three modules serves as the end and cannot be drawn, so two are left for the five
  // draws a track of six asks for. The track comes out short but still closes with its end.
  SetLists({}, Many(3, {1}), {});
  ItemMapModel& e = ListModule(level->mapItemModule, 0);
  level->GenListMapCurr(45, 6, e, false);
  EXPECT_EQ(Shape(&e), "MME");
  // The failed draws are counted, which is what the sweep over the game's content relies on to
  // notice a shortage.
  EXPECT_GT(level->emptyDraws, 0);
}

TEST_F(TrackTest, NoModuleIsDrawnTwiceNorTheEndNorAHardness4One) {
  // The eight modules of hardness 4 are decoys that must not be drawn. That leaves eight of
  // hardness 2 and, once the end is taken out, seven jumps: 15 candidates.
  std::vector<Spec> modules = Many(8, {4, 2});
  for (const Spec& s : Many(8, {4, 4})) modules.push_back(s);
  SetLists(Many(8, {4, 1}), modules, Many(2));
  ItemMapModel& e = ListModule(level->mapItemJump, 3);
  for (int i = 0; i < 200; ++i) {
    // Seven modules of length 4 make 28, below the 40 of level 45, so three more are added. Nine
    // of the 15 candidates are drawn each time, often enough for a repeat to show up over 200
    // tracks.
    level->GenListMapCurr(45, 7, e, false);
    std::set<const ItemMapModel*> seen;
    // The last entry is the end itself and is left out, since the loop asserts that the end is not
    // among the drawn modules.
    for (size_t j = 0; j + 1 < level->listCurr.size(); ++j) {
      const ItemMapModel* m = level->listCurr[j].get();
      EXPECT_NE(m, &e);
      EXPECT_LE(m->hardlevel, 3);
      EXPECT_TRUE(seen.insert(m).second) << "drawn twice";
    }
  }
}

TEST_F(TrackTest, Level9AlwaysGetsASpeedModuleNeverRightInFrontOfTheEnd) {
  SetLists(Many(6, {10}), Many(10, {10}), Many(2, {10}));  // long enough to need no extras
  ItemMapModel& e = ListModule(level->mapItemModule, 0);
  for (int n : {4, 7}) {
    std::set<size_t> slots;
    for (int i = 0; i < 200; ++i) {
      level->GenListMapCurr(9, n, e, true);
      const std::string shape = Shape(&e);
      ASSERT_EQ(std::count(shape.begin(), shape.end(), 'S'), 1) << shape;
      const size_t at = shape.find('S');
      // With n = 4 the drawn slots are 0, 1 and 2. Slot 2 touches the end, so the speed module may
      // stand at 0 or 1, which is n - 2 possible slots; with n = 7 there are five.
      EXPECT_LT(at, static_cast<size_t>(n - 2)) << shape;
      slots.insert(at);
    }
    EXPECT_EQ(slots.size(), static_cast<size_t>(n - 2)) << "every slot but the last occurs";
  }
  // No speed module when the end is one, when there are none, or when the caller says so.
  ItemMapModel& speedEnd = ListModule(level->mapItemSpeed, 0);
  // Repeated because a speed module that appeared only by chance could be missed in a single
  // track.
  for (int i = 0; i < 50; ++i) {
    level->GenListMapCurr(9, 4, speedEnd, true);
    EXPECT_EQ(Shape(&speedEnd).find('S'), std::string::npos);
    level->GenListMapCurr(9, 4, e, false);
    EXPECT_EQ(Shape(&e).find('S'), std::string::npos);
  }
  // SetLists builds new templates, so `e` no longer belongs to the lists and the end is fetched
  // again. All candidates left are jumps or plain modules, and Shape can do without the end.
  SetLists(Many(6), Many(10), {});
  level->GenListMapCurr(9, 4, ListModule(level->mapItemModule, 0), true);
  EXPECT_EQ(Shape().find('S'), std::string::npos);
}

TEST_F(TrackTest, TheSpeedModuleChanceFollowsTheLevelAndTheReplay) {
  SetLists(Many(6), Many(10), Many(2));
  ItemMapModel& e = ListModule(level->mapItemModule, 0);
  struct Case {
    int level, secondPlay;
    double chance;
  };
  // The replay flag raises the chance at level 15 from 0.55 to 0.90, but level 30 stays at 0.80
  // with or without it.
  for (const Case c : {Case{5, 0, 0.25}, Case{15, 0, 0.55}, Case{30, 0, 0.80}, Case{15, 1, 0.90},
                       Case{30, 1, 0.80}}) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " replay " << c.secondPlay);
    PlayerPrefsUtil::IsSecondPlay = c.secondPlay;
    int with = 0;
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
      level->GenListMapCurr(c.level, 4, e, true);
      with += Shape(&e).find('S') != std::string::npos;
    }
    // Over 1000 tracks the standard deviation of the share is at most about 0.016, so 0.04 leaves
    // room for chance. The replay seed set in SetUp makes the outcome the same on each run.
    EXPECT_NEAR(with / double(n), c.chance, 0.04);
  }
}

TEST_F(TrackTest, TheNumberOfModulesGrowsWithTheLevel) {
  const std::pair<int, std::set<int>> cases[] = {
      {1, {4}},  {39, {4}}, {40, {4, 5}},    {59, {4, 5}},
      {60, {5}}, {79, {5}}, {80, {5, 6, 7}}, {200, {5, 6, 7}},
  };
  for (const auto& [lvl, allowed] : cases) {
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) seen.insert(LevelController::GetNumitemMap(lvl));
    // Equality works both ways: no other count may appear, and each allowed count must turn up
    // within the 300 draws. The levels sit on both sides of the steps at 40, 60 and 80.
    EXPECT_EQ(seen, allowed) << "level " << lvl;
  }
}

// ---------------------------------------------------------------------------------------------
// GenStartLevel and GenSecondLevel

class EndModuleTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    std::vector<Spec> modules;
    // Each hardness from 1 to 4 gets five plain modules. Jumps reach hardness 3 and speed modules
    // only 2, so an end of hardness 4 is always a plain module.
    for (int h = 1; h <= 4; ++h)
      for (int i = 0; i < 5; ++i) modules.push_back({5, h});
    SetLists({{5, 1}, {5, 2}, {5, 3}, {5, 1}}, modules, {{5, 1}, {5, 2}});
  }
};

TEST_F(EndModuleTest, HardEndsComeEveryFewLevelsAndResetTheirCounter) {
  struct Case {
    int level;
    const Pref<int>* counter;
    int before;
    int hard;       // hardness of a hard end
    double chance;  // of a hard end
  };
  // The stored counter is raised by one before the roll, and the chance is that number times 18
  // percent for hardness 3 or 20 percent for hardness 4. A stored 2 becomes 3 and gives 54
  // percent; a stored 4 is already above 3 and needs no roll. Levels 12 to 25 here use the first
  // counter, levels 26 to 90 the second.
  const Case cases[] = {
      {12, &PlayerPrefsUtil::Count4Hard3, 4, 3, 1.0},   // above 3: forced
      {12, &PlayerPrefsUtil::Count4Hard3, 0, 3, 0.18},  // counter 1: roll below 18
      {20, &PlayerPrefsUtil::Count4Hard3, 2, 3, 0.54},
      {25, &PlayerPrefsUtil::Count4Hard3, 3, 3, 0.72},
      {26, &PlayerPrefsUtil::Count4Hard4, 4, 4, 1.0},
      {30, &PlayerPrefsUtil::Count4Hard4, 0, 4, 0.20},
      {90, &PlayerPrefsUtil::Count4Hard4, 1, 4, 0.40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " counter " << c.before);
    int hard = 0;
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
      *c.counter = c.before;
      FreshStart(c.level);
      const int h = End().hardlevel;
      // The end's hardness tells which way the roll went, and the counter must agree with it: back
      // to 0 after a hard end, one higher after an easy one.
      if (h == c.hard) {
        ++hard;
        EXPECT_EQ(c.counter->get(), 0);
      } else {
        EXPECT_LT(h, c.hard) << "easy ends are easier than the hard list";
        EXPECT_EQ(c.counter->get(), c.before + 1);
      }
    }
    EXPECT_NEAR(hard / double(n), c.chance, 0.04);
  }
}

TEST_F(EndModuleTest, EarlyLevelsHaveEasyEndsAndSpeedOnlyFromLevel9) {
  for (int lvl = 4; lvl <= 10; ++lvl) {
    int speed = 0;
    for (int i = 0; i < 200; ++i) {
      FreshStart(lvl);
      EXPECT_EQ(End().hardlevel, 1) << "level " << lvl;
      const std::string shape = Shape(&End());
      const bool hasSpeed = shape.substr(0, shape.size() - 1).find('S') != std::string::npos;
      speed += hasSpeed;
      // Level 9 promises a speed module on the road, except when the end is already one.
      if (lvl == 9 && End().type != T::Speed) {
        EXPECT_TRUE(hasSpeed);
      }
    }
    if (lvl <= 8) {
      EXPECT_EQ(speed, 0) << "level " << lvl;
    }
    // At level 10 speed modules are a matter of chance again, so it is enough that some of the 200
    // tracks have one.
    if (lvl == 10) {
      EXPECT_GT(speed, 0);
    }
  }
}

TEST_F(EndModuleTest, AReplayAfterALostBattleEndsOnAnEasyModule) {
  PlayerPrefsUtil::IsSecondPlay = 1;
  struct Case {
    int level, hardness;
    bool obstacleEnd;  // never a jump or speed end
  };
  // Up to level 8 the end must also be a plain module. Later replays accept any type, and by level
  // 35 the easy end has hardness 2 instead of 1.
  for (const Case c :
       {Case{5, 1, true}, Case{8, 1, true}, Case{20, 1, false}, Case{35, 2, false}}) {
    for (int i = 0; i < 200; ++i) {
      PlayerPrefsUtil::MemMapgen = "";
      level->idxCastleCurr = 0;
      level->GenSecondLevel(c.level);
      EXPECT_EQ(End().hardlevel, c.hardness) << "level " << c.level;
      if (c.obstacleEnd) {
        EXPECT_EQ(End().type, T::Module);
        EXPECT_EQ(Shape(&End()).find('S'), std::string::npos);
      }
      EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), level->TrackText());
    }
  }
  EXPECT_TRUE(log.Contains(LogLevel::Info, "checkplay: gen second 0"));
}

TEST_F(TrackTest, AnEarlyReplayWithOnlyJumpAndSpeedEndsStillGetsATrack) {
  // No plain module has hardness 1, so the search for an early replay's end, easy and plain at
  // once, finds nothing. The last check shows that the type is then given up: the end is a jump or
  // a speed module.
  SetLists(Many(6), Many(10, {5, 2}), Many(2));  // hardness 1: jumps and speeds only
  PlayerPrefsUtil::IsSecondPlay = 1;
  level->GenSecondLevel(5);
  EXPECT_GE(level->listCurr.size(), 4u);
  EXPECT_NE(End().type, T::Module);
}

// ---------------------------------------------------------------------------------------------
// Castles and bonus maps

TEST_F(TrackTest, CastlesServeThreeLevelsEachThenComeAtRandomButNeverTheFirst) {
  // Up to level 12 the index is (level - 1) / 3 in whole numbers: level 6 gives 5 / 3 = 1 and
  // level 7 gives 6 / 3 = 2.
  const std::pair<int, int> fixed[] = {{1, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {10, 3}, {12, 3}};
  for (auto [lvl, castle] : fixed) {
    PlayerPrefsUtil::Level = lvl;
    level->GenCastle();
    EXPECT_EQ(level->idxCastleCurr, castle) << "level " << lvl;
  }
  std::set<int> seen;
  PlayerPrefsUtil::Level = 13;
  for (int i = 0; i < 200; ++i) {
    // The castle of the previous round is still set here, so the changing results also show that
    // GenCastle draws anew and does not keep an existing choice.
    level->GenCastle();
    seen.insert(level->idxCastleCurr);
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

TEST_F(TrackTest, BonusMapsByLevelAndAlwaysMap2FromLevel11) {
  std::vector<Ref<GameObject>> maps;
  for (int i = 0; i < 3; ++i) maps.emplace_back(Module(T::Module, 10).gameObject());
  level->mapItemBonus = maps;
  const std::pair<int, int> cases[] = {{4, 2}, {7, 0}, {10, 1}, {11, 2}, {14, 2}, {50, 2}, {5, 0}};
  for (auto [lvl, map] : cases) {
    SCOPED_TRACE(lvl);
    PlayerPrefsUtil::Level = lvl;
    // -1 means that a bonus is due and its map still has to be chosen. GenBonusMap then writes the
    // chosen index back, so the same map comes up if the level is loaded again.
    PlayerPrefsUtil::memIdxbonusMap = -1;
    level->GenBonusMap();
    EXPECT_EQ(PlayerPrefsUtil::memIdxbonusMap.get(), map);
    ASSERT_EQ(level->listCurr.size(), 1u);
    EXPECT_EQ(&level->listCurr[0]->gameObject(), maps[map].get());
    EXPECT_EQ(PlayerPrefsUtil::NormalLevelBonusCount.get(), 0);
  }
  // A chosen map stays chosen.
  PlayerPrefsUtil::memIdxbonusMap = 1;
  level->GenBonusMap();
  EXPECT_EQ(&level->listCurr[0]->gameObject(), maps[1].get());
}

// ---------------------------------------------------------------------------------------------
// TryLevel and the bookkeeping

TEST_F(TrackTest, AReplayAfterADeathOnTheTrackKeepsTrackAndArmyAndARestartReloadsThem) {
  SetLists(Many(4), Many(16), Many(2));
  PlayerPrefsUtil::Level = 14;
  level->TryLevel(14, true);
  const std::vector<int> codes = Codes();
  const std::string army = PlayerPrefsUtil::memdataenemy;
  ASSERT_GE(codes.size(), 4u);
  ASSERT_GT(army.size(), 10u);
  // Nothing was cleared in between, as after a death on the track, so the track and army in memory
  // are used again.
  level->TryLevel(14, false);
  EXPECT_EQ(Codes(), codes);
  EXPECT_EQ(level->ArmyText(), army);
  level->listCurr.clear();  // a restart of the game
  level->ListEnemys.clear();
  // Only the state in memory is dropped. The store keeps its texts, so the second TryLevel has to
  // rebuild track, army and castle from them.
  level->idxCastleCurr = -1;
  level->TryLevel(14, true);
  EXPECT_EQ(Codes(), codes);
  EXPECT_EQ(level->ArmyText(), army);
  EXPECT_EQ(level->idxCastleCurr, PlayerPrefsUtil::memCastleCurr.get());
}

TEST_F(TrackTest, TheTestLevelSwitchReplacesTheStoredLevelAndForgetsItsState) {
  SetLists(Many(4), Many(16), Many(2));
  struct Case {
    int status;
    bool isStart, applies;
  };
  // Status 2 applies on each call, status 1 only when the level is loaded at the start of the
  // game, and status 0 not at all.
  for (const Case c : {Case{2, false, true}, Case{2, true, true}, Case{1, true, true},
                       Case{1, false, false}, Case{0, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "status " << c.status << " start " << c.isStart);
    PlayerPrefsUtil::Level = 5;
    // The saved values belong to level 5. If the switch left any of them in place, level 30 would
    // be built from the wrong track, army or castle.
    PlayerPrefsUtil::MemMapgen = "2001,2002,2003";
    PlayerPrefsUtil::memdataenemy = "{\"enemys\":[],\"allies\":{\"blood\":1}}";
    PlayerPrefsUtil::memIdxbonusMap = -1;
    PlayerPrefsUtil::memGunBoss = 3;
    PlayerPrefsUtil::memCastleCurr = 2;
    level->listCurr.clear();
    level->statusTestLevel = c.status;
    level->levelTest = 30;
    level->TryLevel(5, c.isStart);
    EXPECT_EQ(PlayerPrefsUtil::Level.get(), c.applies ? 30 : 5);
    if (c.applies) {
      // Bonus and boss gun go back to their "none" values, which are -2 and -1.
      EXPECT_EQ(PlayerPrefsUtil::memIdxbonusMap.get(), -2);
      EXPECT_EQ(PlayerPrefsUtil::memGunBoss.get(), -1);
      EXPECT_NE(PlayerPrefsUtil::MemMapgen.get(), "2001,2002,2003");
      EXPECT_GT(level->ListEnemys.size(), 0u) << "the army of level 30 was generated";
      EXPECT_EQ(level->idxCastleCurr, PlayerPrefsUtil::memCastleCurr.get());
    } else {
      // Without the switch the stored track is loaded and saved again unchanged, and the boss gun
      // is kept.
      EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "2001,2002,2003");
      EXPECT_EQ(PlayerPrefsUtil::memGunBoss.get(), 3);
    }
  }
}

TEST_F(TrackTest, WinningForgetsTheLevelAndMakesABonusDueBeforeLevels4_7_10) {
  // The bonus is due after a win whose level is a multiple of 3: winning 3 gives -1 and so a bonus
  // before level 4, while winning 4 leaves -2.
  const std::pair<int, int> cases[] = {{1, -2}, {2, -2}, {3, -1}, {4, -2},
                                       {6, -1}, {9, -1}, {12, -1}};
  for (auto [won, bonus] : cases) {
    SCOPED_TRACE(won);
    PlayerPrefsUtil::Level = won;
    PlayerPrefsUtil::memIdxbonusMap = -2;
    // Each value starts out different from what a win should leave, so a reset that did not happen
    // is noticed.
    PlayerPrefsUtil::memdataenemy = "army";
    PlayerPrefsUtil::MemMapgen = "track";
    PlayerPrefsUtil::memCastleCurr = 2;
    PlayerPrefsUtil::IsSecondPlay = 1;
    PlayerPrefsUtil::memGunBoss = 4;
    // This counter is a static member outside the store, so the fixture's fresh store does not
    // reset it.
    AnalyticCommonParam::countPlayCurrLevel = 3;
    level->idxCastleCurr = 2;
    // One filler is enough to make the list non-empty, so that the check at the end has something
    // to see cleared.
    SetTrack({level->prefabStart->GetComponent<ItemMapModel>()});
    level->OnWinning();
    EXPECT_EQ(PlayerPrefsUtil::Level.get(), won + 1);
    EXPECT_EQ(PlayerPrefsUtil::memIdxbonusMap.get(), bonus);
    EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), "");
    EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "");
    EXPECT_EQ(PlayerPrefsUtil::memCastleCurr.get(), -1);
    EXPECT_EQ(level->idxCastleCurr, -1);
    EXPECT_EQ(PlayerPrefsUtil::IsSecondPlay.get(), 0);
    EXPECT_EQ(PlayerPrefsUtil::memGunBoss.get(), -1);
    EXPECT_EQ(AnalyticCommonParam::countPlayCurrLevel, 0);
    EXPECT_TRUE(level->listCurr.empty());
  }
}

TEST_F(TrackTest, ALostBattleReplaysOnANewTrackInTheSameCastleAgainstTheSurvivors) {
  SetLists(Many(4), Many(16), Many(2));
  PlayerPrefsUtil::Level = 14;
  level->TryLevel(14, true);
  const int castle = level->idxCastleCurr;
  BaseEnemyObj hurt{0, 3.5f, 15, 2, 16};
  // Unlike a win, a lost battle keeps the level and its castle. Only the track is dropped, and the
  // survivors passed in become the army of the next try.
  level->OnFightingLose({hurt, hurt});
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "");
  EXPECT_EQ(PlayerPrefsUtil::IsSecondPlay.get(), 1);
  EXPECT_TRUE(level->listCurr.empty());
  EXPECT_EQ(PlayerPrefsUtil::memCastleCurr.get(), castle);

  // With the track gone and the replay flag set, this call goes to GenSecondLevel, as the log line
  // confirms. The records must come back exactly as they were handed over, with no healing and no
  // new soldiers.
  level->TryLevel(14, false);
  EXPECT_EQ(level->idxCastleCurr, castle);
  EXPECT_EQ(level->ListEnemys, (std::vector<BaseEnemyObj>{hurt, hurt}));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "checkplay: gen second 0"));
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), level->TrackText());
}

TEST_F(TrackTest, AfterLevel3ComesBonusMap2ThenLevel4) {
  SetLists(Many(4), Many(16), Many(2));
  std::vector<Ref<GameObject>> maps;
  for (int i = 0; i < 3; ++i) maps.emplace_back(Module(T::Module, 10).gameObject());
  level->mapItemBonus = maps;
  PlayerPrefsUtil::Level = 3;
  level->TryLevel(3, true);
  level->OnWinning();
  // Discards the events sent so far, so the names collected below come only from the bonus map and
  // its end.
  Analytics::Drain();

  // OnWinning has already raised the level to 4 and marked the bonus as due, so this call builds
  // the bonus map and places no castle.
  level->TryLevel(PlayerPrefsUtil::Level, false);
  ASSERT_EQ(level->listCurr.size(), 1u);
  EXPECT_EQ(&level->listCurr[0]->gameObject(), maps[2].get());
  EXPECT_EQ(PlayerPrefsUtil::memIdxbonusMap.get(), 2);
  EXPECT_FALSE(level->castleZ.has_value());

  PlayerPrefsUtil::memdataenemy = "army";
  PlayerPrefsUtil::MemMapgen = "track";
  level->FinishBonus();
  EXPECT_EQ(PlayerPrefsUtil::memIdxbonusMap.get(), -2);
  // The level is not raised a second time: the bonus belongs to the win of level 3.
  EXPECT_EQ(PlayerPrefsUtil::Level.get(), 4);
  EXPECT_EQ(PlayerPrefsUtil::memdataenemy.get(), "");
  EXPECT_EQ(PlayerPrefsUtil::MemMapgen.get(), "");
  EXPECT_EQ(PlayerPrefsUtil::IsSecondPlay.get(), 0);
  EXPECT_EQ(level->idxCastleCurr, -1);
  std::vector<std::string> names;
  for (const AnalyticsEvent& e : Analytics::Drain())
    if (e.channel == "engine") names.push_back(e.name);
  // The event is found after the earlier ones were drained, so the win of level 3 is reported once
  // its bonus is finished. The name carries the number of the level won, not the stored 4.
  EXPECT_NE(std::find(names.begin(), names.end(), "level_003_win"), names.end());

  // With the bonus done the same level number now gives a normal track, in castle (4 - 1) / 3 = 1.
  level->TryLevel(PlayerPrefsUtil::Level, false);
  EXPECT_GE(level->listCurr.size(), 4u);
  EXPECT_EQ(level->idxCastleCurr, 1);
  ASSERT_TRUE(level->castleZ.has_value());
}

}  // namespace
}  // namespace ml::testing
