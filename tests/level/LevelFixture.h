#pragma once
// A scene with only a LevelController, on a store of its own, either with the game's level
// content or with a few modules a test builds by hand.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/BattleController.h"
#include "content/BattleBodies.h"
#include "content/LevelContent.h"
#include "core/PlayerPrefsUtil.h"
#include "game/GameMaster.h"
#include "level/CastleInfo.h"
#include "level/LevelController.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/store.h"

namespace ml::testing {

/// The generator's view of a hand-built module.
struct ModuleRecord {
  int lenght = 5;
  int hardlevel = 1;
  bool isOverBegin = false;
  bool isEmptyEnd = true;
};

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousStore = PlayerPrefs::Use(warmUp.get());
    scene = std::make_unique<Scene>();
    gameMaster = &scene->CreateObject("GameMaster").AddComponent<GameMaster>();
    GameObject& obj = scene->CreateObject("LevelController");
    level = &obj.AddComponent<LevelController>();
    // The controller's first frame builds the stored level; let it pass on an empty scene and
    // a throwaway store, so each test starts from a fresh store and its own content.
    scene->Frame(1.f / 60.f);
    PlayerPrefs::Use(&store);
    level->listCurr.clear();
    level->ListEnemys.clear();
    level->alliesInfo = {};
    level->idxCastleCurr = -1;
    level->emptyDraws = 0;
    Random::SetReplaySeed(1);
  }
  void TearDown() override {
    scene.reset();
    PlayerPrefs::Use(previousStore);
  }

  /// The game's own modules, castles and bonus maps, as the scene builds them.
  void UseGameContent() {
    content::BuildBattleBodies(*scene, {});
    content::BuildLevelContent(*scene, *level);
  }

  /// A module template with the given record; `anchor` is where a pick-up may go.
  ItemMapModel& Module(Map_item_type type, int lenght, int hardlevel = 1, bool isOverBegin = false,
                       bool isEmptyEnd = true, std::optional<Vector3> anchor = std::nullopt) {
    GameObject& t = scene->CreateTemplate("Module" + std::to_string(++made));
    auto& m = t.AddComponent<ItemMapModel>();
    m.type = type;
    m.lenght = lenght;
    m.hardlevel = hardlevel;
    m.isOverBegin = isOverBegin;
    m.isEmptyEnd = isEmptyEnd;
    if (anchor) {
      GameObject& a = scene->CreateObject("ItemAnchor", &t.transform());
      a.transform().SetLocalPosition(*anchor);
      m.itemAnchor = a;
    }
    return m;
  }

  /// Start area (child 0), filler of length 2 and code 0, one castle, key and gift templates.
  void UseBareLevel(int castles = 1) {
    scene->CreateObject("StartArea", &level->transform());
    level->prefabStart = Module(Map_item_type::Module_empty2, 2).gameObject();
    level->listCastle.clear();
    for (int i = 0; i < castles; ++i) {
      GameObject& c = scene->CreateTemplate("Castle" + std::to_string(i));
      c.AddComponent<BattleController>();
      level->listCastle.emplace_back(c);
    }
    for (bool isKey : {true, false}) {
      GameObject& t = scene->CreateTemplate(isKey ? "KeyItem" : "GiftItem");
      t.AddComponent<TrackPickup>().isKey = isKey;
      (isKey ? level->keyItemPrefab : level->giftItemPrefab) = t;
    }
    GameObject& fb = scene->CreateTemplate("FinalBonus");
    fb.AddComponent<FinalBonusSlot>();
    level->mapItemFinalBonus = fb;
  }

  using Spec = ModuleRecord;
  /// Fills the generator's lists with hand-built modules and numbers them.
  void SetLists(const std::vector<Spec>& jump, const std::vector<Spec>& module,
                const std::vector<Spec>& speed) {
    const auto build = [&](Map_item_type type, const std::vector<Spec>& specs) {
      std::vector<Ref<GameObject>> out;
      for (const Spec& sp : specs)
        out.emplace_back(
            Module(type, sp.lenght, sp.hardlevel, sp.isOverBegin, sp.isEmptyEnd).gameObject());
      return out;
    };
    level->mapItemJump = build(Map_item_type::Jumping, jump);
    level->mapItemModule = build(Map_item_type::Module, module);
    level->mapItemSpeed = build(Map_item_type::Speed, speed);
    level->InitModuleLists();
  }
  /// `n` copies of one spec.
  static std::vector<Spec> Many(int n, Spec spec = {}) { return std::vector<Spec>(n, spec); }

  /// Puts a hand-built track in listCurr.
  void SetTrack(std::initializer_list<ItemMapModel*> modules) {
    level->listCurr.clear();
    for (ItemMapModel* m : modules) level->listCurr.emplace_back(*m);
  }

  /// Codes of listCurr in road order.
  std::vector<int> Codes() const {
    std::vector<int> out;
    for (const auto& r : level->listCurr) out.push_back(r ? r->Code() : -100000);
    return out;
  }

  /// Children of the track root placed by the last InstantiateMap (child 0 left out).
  std::vector<GameObject*> Placed() const {
    std::vector<GameObject*> out;
    const Transform& root = level->transform();
    for (int i = 1; i < root.childCount(); ++i) out.push_back(&root.GetChild(i).gameObject());
    return out;
  }

  /// Runs a frame, so that objects destroyed so far go.
  void Flush() { scene->Frame(1.f / 60.f); }

  std::unique_ptr<MemoryStore> warmUp = std::make_unique<MemoryStore>();
  MemoryStore store;
  KeyValueStore* previousStore = nullptr;
  std::unique_ptr<Scene> scene;
  LevelController* level = nullptr;
  GameMaster* gameMaster = nullptr;
  LogCapture log{true};
  int made = 0;
};

}  // namespace ml::testing
