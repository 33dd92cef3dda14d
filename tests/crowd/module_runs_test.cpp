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
  int gunmen = 0;           // each lone gunman trades one member for himself, whatever the lane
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
    int neutrals = 0, gunmen = 0;
    for (content::LevelItem* li : items) {
      if (li->kind == "neutral") {
        lastNeutralZ = std::max(lastNeutralZ, li->transform().position().z);
        ++neutrals;
      }
      if (li->kind == "gunman") ++gunmen;
    }
    if (delay > 0) Ok("wait " + std::to_string(delay));
    Ok("press panelStart");
    float fingerX = 540;
    Ok("down 540 900");
    RunResult r;
    r.neutrals = neutrals;
    r.gunmen = gunmen;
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
// The pack's obstacle and jump modules, one test case each (codes 2000 + i and 1000 + i).
constexpr int kObstacleModules = 20;
constexpr int kJumpModules = 8;

TEST_F(ModuleRuns, TheCasesCoverEveryModuleOfThePack) {
  Ok("boot");
  EXPECT_EQ(LevelController::Instance->mapItemModule.size(), size_t{kObstacleModules});
  EXPECT_EQ(LevelController::Instance->mapItemJump.size(), size_t{kJumpModules});
}

class ObstacleModule : public ModuleRuns, public ::testing::WithParamInterface<int> {
 protected:
  int Code() const { return 2000 + GetParam(); }
};

TEST_P(ObstacleModule, HurtsACrowdRunningStraightAtSomeStartTime) {
  bool hurt = false;
  for (float delay : kDelays) {
    const RunResult r = Run(Code(), delay);
    ASSERT_EQ(r.joined, r.neutrals + 1) << "the crowd missed neutrals";
    if (r.deaths > r.gunmen) {
      hurt = true;
      break;
    }
  }
  EXPECT_TRUE(hurt) << "a crowd running straight down the middle never loses a member";
}

TEST_P(ObstacleModule, LetsASteeredCrowdThroughUnharmedAtSomeStartTime) {
  bool through = false;
  for (float x : kLanes) {
    for (float delay : kDelays) {
      const RunResult r = Run(Code(), delay, SideLane(x));
      // Unharmed by the obstacles (a gunman always takes his one member), and with every
      // neutral of the module on board: no lane around the rescue.
      if (r.reachedEnd && r.deaths == r.gunmen && r.joined == r.neutrals + 1) {
        through = true;
        break;
      }
    }
    if (through) break;
  }
  EXPECT_TRUE(through) << "no lane and start time lets a steered crowd through unharmed";
}

INSTANTIATE_TEST_SUITE_P(Pack, ObstacleModule, ::testing::Range(0, kObstacleModules));

class JumpModule : public ModuleRuns, public ::testing::WithParamInterface<int> {};

TEST_P(JumpModule, ThrowsTheWholeCrowdAtOnce) {
  const RunResult r = Run(1000 + GetParam(), 0);
  ASSERT_EQ(r.joined, r.neutrals + 1);
  EXPECT_EQ(r.deaths, 0);
  EXPECT_EQ(r.maxAirborne, r.joined) << "members ran past the pad";
}

INSTANTIATE_TEST_SUITE_P(Pack, JumpModule, ::testing::Range(0, kJumpModules));

}  // namespace
}  // namespace ml::testing
