// One frame of a castle-sized fight in the real game, booted headless: 300 allies and 50
// enemies in their shooting poses, with 200 bullets kept in flight between the two lines, their
// swept hits, blood and pool traffic. Game logic and physics of one frame, on one core.
#include <benchmark/benchmark.h>

#include "app/Driver.h"
#include "battle/EndgameController.h"
#include "battle/Gunfire.h"
#include "battle/PoolingBullet.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/NeutralController.h"
#include "game/GameMaster.h"
#include "level/PoolEnemy.h"
#include "platform/animation.h"
#include "platform/headless/HeadlessLoop.h"
#include "platform/log.h"

namespace {

using namespace ml;

class Firefight {
 public:
  Firefight(int allies, int enemies, int bullets) : driver_(GameOptions{}), bullets_(bullets) {
    previousStderr_ = Debug::SetStderr(false);
    driver_.Execute("seed 1");
    driver_.Execute("boot");
    scene_ = driver_.app().scene();
    crowd_ = GameMaster::Instance->alliesController.get();
    if (EndgameController::Instance)
      EndgameController::Instance->SetCurrentState(EndgameStates::Fighting);
    GameObject* troop = nullptr;
    for (NeutralController* n : scene_->FindObjectsOfType<NeutralController>())
      if (!n->isMainChar) troop = &n->gameObject();
    const int ally = LayerMask::NameToLayer(Utilities::ALLY_CHARACTER_LAYER);
    for (int i = 1; i < allies && troop; ++i) {
      const Vector3 at{-7.2f + 0.9f * static_cast<float>(i % 17), 0,
                       -0.9f * static_cast<float>(i / 17)};
      GameObject& m = scene_->Instantiate(*troop, at, kIdentity, &crowd_->transform());
      m.transform().GetChild(1).gameObject().SetLayer(ally);
      m.transform().GetChild(3).gameObject().SetActive(false);
    }
    crowd_->UpdateAllCrowdData();
    crowd_->UpdateCrowdImmortalityStatus(true);
    GameObject& field = scene_->CreateObject("Field");
    for (int i = 0; i < enemies && PoolEnemy::Instance; ++i) {
      const Vector3 at{-6.f + 1.5f * static_cast<float>(i % 9), 0,
                       30.f + 1.5f * static_cast<float>(i / 9)};
      if (GameObject* e = PoolEnemy::Instance->spawnEnemy(at, &field.transform()))
        enemies_.emplace_back(*e);
    }
    headless::Advance(*scene_, 1);
    // Everyone in the shooting pose; the shots themselves are the bullets kept below, so the
    // number in flight stays what is measured.
    std::vector<Animator*> animators;
    for (const Ref<GameObject>& m : crowd_->AlliesCrowd()) Shoot(m.get(), animators);
    for (const Ref<GameObject>& e : enemies_) Shoot(e.get(), animators);
    for (Animator* a : animators) a->onEvent = nullptr;
    Refill();
    headless::Advance(*scene_, 1);
  }
  ~Firefight() { Debug::SetStderr(previousStderr_); }

  void Frame() {
    Refill();
    headless::Advance(*scene_, 1);
  }
  size_t InFlight() const { return PoolingBullet::Instance->listUse.size(); }
  size_t Allies() const { return crowd_->AlliesCrowd().size(); }
  double Spawned() const { return next_; }

 private:
  static void Shoot(GameObject* body, std::vector<Animator*>& animators) {
    if (!body) return;
    if (auto* a = body->GetComponent<CharacterAnimator>()) a->OnShoot1Trigger(false);
    body->GetComponentsInChildren(animators);
  }
  // Tops the bullets up to the count, alternating sides, each aimed at the other line.
  void Refill() {
    PoolingBullet* pool = PoolingBullet::Instance;
    while (pool && static_cast<int>(pool->listUse.size()) < bullets_) {
      const bool allySide = (next_++ & 1) == 0;
      const float x = -6.f + static_cast<float>(next_ % 13);
      if (allySide)
        pool->spawnEnemy({x, 1.2f, 1.f}, nullptr, Gunfire::AllyBulletLayer(), {0, 0, 0.25f}, 1);
      else
        pool->spawnEnemy({x, 1.2f, 29.f}, nullptr, Gunfire::EnemyBulletLayer(), {0, 0, -0.25f}, 1);
    }
  }

  Driver driver_;
  Scene* scene_ = nullptr;
  AlliesController* crowd_ = nullptr;
  std::vector<Ref<GameObject>> enemies_;
  int bullets_ = 0;
  unsigned next_ = 0;
  bool previousStderr_ = true;
};

void BattleFrame(benchmark::State& state) {
  Firefight fight(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  static_cast<int>(state.range(2)));
  for (auto _ : state) fight.Frame();
  state.counters["spawned"] = static_cast<double>(fight.Spawned());
  state.counters["allies"] = static_cast<double>(fight.Allies());
  state.counters["bulletsInFlight"] = static_cast<double>(fight.InFlight());
}

}  // namespace

// Arguments: allies, enemies, bullets in flight; the second is the same fight without bullets.
BENCHMARK(BattleFrame)->Name("BattleFrame")->Args({300, 50, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK(BattleFrame)->Name("BattleFrame")->Args({300, 50, 0})->Unit(benchmark::kMicrosecond);
