#pragma once
// The crowd scene of the crowd tests with the battle's own bodies and pools added, and the
// sounds the battle plays.
#include <gtest/gtest.h>

#include "battle/BattleController.h"
#include "battle/BulletController.h"
#include "battle/PoolingBullet.h"
#include "content/BattleBodies.h"
#include "crowd/crowd_fixture.h"

namespace ml::testing {

class BattleTest : public CrowdTest {
 protected:
  BattleTest() {
    scene.Find("GameMaster")->SetTag("GameController");
    bodies = content::BuildBattleBodies(scene, chars);
    Frames(1);  // the pools' first frame fills them
    pool = PoolingBullet::Instance;
  }
  ~BattleTest() override { BattleController::Instance = nullptr; }

  /// A live copy of a battle template at `at`, turned to face `yaw` degrees.
  GameObject& Make(const Ref<GameObject>& tmpl, Vector3 at, float yaw = 0) {
    return scene.Instantiate(*tmpl.get(), at, Euler({0, yaw, 0}));
  }
  int FxCount(const char* clip) const { return Played(std::string("fx:") + clip); }
  std::vector<BulletController*> InFlight() const {
    std::vector<BulletController*> out;
    for (const auto& b : pool->listUse)
      if (b) out.push_back(b->GetComponent<BulletController>());
    return out;
  }

  content::BattleTemplates bodies;
  PoolingBullet* pool = nullptr;
};

}  // namespace ml::testing
