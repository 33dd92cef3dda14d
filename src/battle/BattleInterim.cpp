// Interim definitions of the boss bar and the bullet pool so the battle links on its own; this
// file is replaced when their real bodies land.
#include "battle/BossHealthBar.h"
#include "battle/PoolingBullet.h"

namespace ml {

BossHealthBar* BossHealthBar::Instance = nullptr;
void BossHealthBar::SetActiveHPbar() {
  if (GameObject* bar = hpBar.get()) bar->SetActive(true);
}
void BossHealthBar::Start() {
  Instance = this;
}
void BossHealthBar::Update() {}
void BossHealthBar::OnDisable() {}
void BossHealthBar::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

PoolingBullet* PoolingBullet::Instance = nullptr;
void PoolingBullet::Awake() {
  Instance = this;
}
void PoolingBullet::Start() {}
void PoolingBullet::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}
void PoolingBullet::Preload() {}
GameObject* PoolingBullet::spawnEnemy(const Vector3&, Transform*, int, const Vector3&, int) {
  return nullptr;
}
void PoolingBullet::deSpawnEnemy(GameObject&) {}
void PoolingBullet::desSpawnAllUse() {}

}  // namespace ml
