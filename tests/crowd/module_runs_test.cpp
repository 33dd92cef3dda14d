// Every module of the pack run through by the real game, headless: a crowd that runs straight
// down the middle must meet each obstacle's threat, a crowd steered along a lane must be able to
// get through, and a jump pad must throw the whole crowd.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content/LevelContent.h"
#include "crowd/AlliesController.h"
#include "crowd/AllyStatus.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"
#include "level/LevelController.h"

namespace ml::testing {
namespace {

// Finger pixels per world unit of sideways drag (the stored default sensitivity).
constexpr float kPxPerUnit = 45.f;

struct RunResult {
  int neutrals = 0;         // neutrals waiting on the track
  int joined = 0;           // most members at once
  int deaths = 0;           // members lost
  int maxAirborne = 0;      // most members jumping at once
  int members = 0;          // members at the end
  bool reachedEnd = false;  // the last member passed the module
};

class ModuleRuns : public DriverTest {
 protected:
  /// The crowd's target centre x as a function of its z; empty: straight down the middle.
  using Lane = std::function<float(float z)>;

  /// Runs `0,code,0,0,0` after `delay` seconds in the menu, steering along `lane`.
  RunResult Run(int code, float delay, const Lane& lane = {}) {
    Ok("set play_level 5");
    Ok("sets mem_map_genlv 0," + std::to_string(code) + ",0,0,0");
    Ok("set mem_castle_curr 0");
    Ok(booted ? "restart" : "boot");
    booted = true;
    LevelController* level = LevelController::Instance;
    EXPECT_NE(level, nullptr);
    if (!level || level->placedModuleZ.size() < 2) return {};
    const float end = level->placedModuleZ[1] + level->listCurr[1]->lenght * 6.25f / 2 + 2;
    // The last row of neutrals of the module: steering starts once the crowd has them all.
    std::vector<content::LevelItem*> items;
    level->gameObject().GetComponentsInChildren(items, true);
    lastNeutralZ = -1e9f;
    int neutrals = 0;
    for (content::LevelItem* li : items)
      if (li->kind == "neutral") {
        lastNeutralZ = std::max(lastNeutralZ, li->transform().position().z);
        ++neutrals;
      }
    if (delay > 0) Ok("wait " + std::to_string(delay));
    Ok("press panelStart");
    float fingerX = 540;
    Ok("down 540 900");
    RunResult r;
    r.neutrals = neutrals;
    AlliesController* allies = GameMaster::Instance->alliesController.get();
    int prev = static_cast<int>(allies->AlliesCrowd().size());
    for (int frame = 0; frame < 60 * 30; ++frame) {
      Ok("frames 1");
      const auto& crowd = allies->AlliesCrowd();
      const int n = static_cast<int>(crowd.size());
      if (n < prev) r.deaths += prev - n;
      prev = n;
      r.joined = std::max(r.joined, n);
      if (n == 0) break;
      int airborne = 0;
      float sumX = 0, minZ = 1e9f;
      for (const auto& m : crowd) {
        GameObject* o = m.get();
        if (!o) continue;
        if (auto* s = o->GetComponent<AllyStatus>(); s && s->jumping) ++airborne;
        sumX += o->transform().position().x;
        minZ = std::min(minZ, o->transform().position().z);
      }
      r.maxAirborne = std::max(r.maxAirborne, airborne);
      if (minZ > end) {
        r.reachedEnd = true;
        break;
      }
      if (lane) {
        const float centre = sumX / static_cast<float>(n);
        const float want = lane(minZ) - centre;
        fingerX += std::clamp(want, -0.5f, 0.5f) * kPxPerUnit;
        Ok("move " + std::to_string(fingerX) + " 900");
      }
    }
    r.members = prev;
    Ok("up");
    return r;
  }
  bool booted = false;
  float lastNeutralZ = 0;
  /// Straight until the neutrals are in, then to centre x `x`.
  Lane SideLane(float x) {
    return [this, x](float z) { return z < lastNeutralZ + 0.5f ? 0.f : x; };
  }
};

// Start delays in the menu, so the crowd meets each obstacle at other points of its motion.
constexpr float kDelays[] = {0.f, 0.4f, 0.8f, 1.2f, 1.6f, 2.f, 2.4f, 2.8f};
// Where a steered crowd may keep its centre (its edge members stay inside the fences).
constexpr float kLanes[] = {-4.f, 4.f, -2.f, 2.f};

TEST_F(ModuleRuns, EveryObstacleModuleHurtsAStraightCrowdAndLetsASteeredOneThrough) {
  Ok("boot");
  booted = true;
  const int modules = static_cast<int>(LevelController::Instance->mapItemModule.size());
  ASSERT_GE(modules, 20);
  for (int i = 0; i < modules; ++i) {
    const int code = 2000 + i;
    SCOPED_TRACE(code);
    bool hurt = false;
    for (float delay : kDelays) {
      const RunResult r = Run(code, delay);
      ASSERT_GT(r.joined, 1) << "the crowd gathered no neutral";
      if (r.deaths > 0) {
        hurt = true;
        break;
      }
    }
    EXPECT_TRUE(hurt) << "a crowd running straight down the middle never loses a member";

    bool through = false;
    for (float x : kLanes) {
      for (float delay : kDelays) {
        const RunResult r = Run(code, delay, SideLane(x));
        // Unharmed, and with every neutral of the module on board: no lane around the rescue.
        if (r.reachedEnd && r.deaths == 0 && r.joined == r.neutrals + 1) {
          through = true;
          break;
        }
      }
      if (through) break;
    }
    EXPECT_TRUE(through) << "no lane and start time lets a steered crowd through unharmed";
  }
}

TEST_F(ModuleRuns, EveryJumpPadThrowsTheWholeCrowd) {
  Ok("boot");
  booted = true;
  const int modules = static_cast<int>(LevelController::Instance->mapItemJump.size());
  ASSERT_GE(modules, 8);
  for (int i = 0; i < modules; ++i) {
    SCOPED_TRACE(1000 + i);
    const RunResult r = Run(1000 + i, 0);
    ASSERT_EQ(r.joined, r.neutrals + 1);
    EXPECT_EQ(r.deaths, 0);
    EXPECT_EQ(r.maxAirborne, r.joined) << "members ran past the pad";
  }
}

}  // namespace
}  // namespace ml::testing
