/*
 * Boots the whole game for each test and hands over the level 1 castle with empty crowds. After
 * SetUp, Ally and Enemy create a scene object with a fighter record and list it in the castle, so
 * a test decides both armies before it calls the castle. SetLevel writes and Phase reads state
 * that lives outside the castle, and ArmyText gives an army as JSON text.
 */
#pragma once
// The real game booted headless, with its level 1 castle; fighters are made directly on it or
// the armies come from the remote army texts.
#include <gtest/gtest.h>

#include <string>

#include "battle/BattleController.h"
#include "battle/EndgameController.h"
#include "core/PlayerPrefsUtil.h"
#include "game/DriverFixture.h"
#include "level/LevelController.h"

namespace ml::testing {

class CastleTest : public DriverTest {
 protected:
  void SetUp() override {
    Ok("boot");
    castle = EndgameController::Instance->battleController.get();
    ASSERT_NE(castle, nullptr) << "level 1 ends at a castle";
    castle->allyCrowd.clear();
    castle->enemyCrowd.clear();
  }

  Scene& TheScene() { return *driver.app().scene(); }

  // originBlood starts equal to blood, so a later difference between them comes from the code
  // under test.
  static BaseEnemyObj Rec(float blood, float power, float armor, int type = 0) {
    return {type, blood, power, armor, blood};
  }
  FighterRecord& Make(const std::string& name, const BaseEnemyObj& info) {
    GameObject& o = TheScene().CreateObject(name);
    auto& f = o.AddComponent<FighterRecord>();
    f.info = info;
    return f;
  }
  FighterRecord& Ally(const BaseEnemyObj& info, const std::string& name = "Ally") {
    FighterRecord& f = Make(name, info);
    castle->allyCrowd.emplace_back(f);
    return f;
  }
  FighterRecord& Enemy(const BaseEnemyObj& info) {
    FighterRecord& f = Make("Enemy", info);
    castle->enemyCrowd.emplace_back(f);
    return f;
  }
  // Writes the stored values and loads no level, so the level 1 castle stays while its code reads
  // another level.
  static void SetLevel(int level, bool secondPlay = false) {
    PlayerPrefsUtil::Level = level;
    PlayerPrefsUtil::IsSecondPlay = secondPlay ? 1 : 0;
  }
  static int Phase() { return static_cast<int>(EndgameController::Instance->CurrentState()); }

  BattleController* castle = nullptr;
};

/// A remote army text for level `level`: `count` troops, an optional boss, the allies' record.
inline std::string ArmyText(int count, float blood, float power, float armor, float allyBlood,
                            float allyPower, float allyArmor) {
  const auto rec = [](float b, float p, float a) {
    return "{\"blood\":" + std::to_string(b) + ",\"power\":" + std::to_string(p) +
           ",\"armor\":" + std::to_string(a);
  };
  return "{\"enemys\":" + rec(blood, power, armor) + ",\"count\":" + std::to_string(count) +
         "},\"allies\":" + rec(allyBlood, allyPower, allyArmor) + "}}";
}

}  // namespace ml::testing
