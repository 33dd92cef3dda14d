/*
 * Recycles bullet objects: a shot takes a hidden one, or clones the template when none is free,
 * then places it, sets its layer and starts the motion of its gun type. Awake publishes the pool
 * and hooks the crowd code's despawn call to it.
 */
#include "battle/PoolingBullet.h"

#include "battle/BulletController.h"
#include "crowd/CrowdHooks.h"
#include "platform/log.h"

namespace ml {

PoolingBullet* PoolingBullet::Instance = nullptr;

namespace {
Quaternion Turned() {
  return Euler({0, 180, 0});
}

void SetLayerDeep(GameObject& o, int layer) {
  o.SetLayer(layer);
  for (GameObject* c : o.transform().children()) SetLayerDeep(*c, layer);
}
}  // namespace

void PoolingBullet::Awake() {
  Instance = this;
  // Captures nothing and looks Instance up on every call, so the hook still works after the pool
  // is destroyed: bullets are then just hidden.
  CrowdBullets::despawn = [](GameObject& bullet) {
    if (PoolingBullet* pool = PoolingBullet::Instance)
      pool->deSpawnEnemy(bullet);
    else
      bullet.SetActive(false);
  };
}

void PoolingBullet::Start() {
  Preload();
}

void PoolingBullet::OnDestroy() {
  // A newer pool may already have published itself in its Awake, and its pointer must survive this
  // one's end.
  if (Instance == this) Instance = nullptr;
}

void PoolingBullet::Preload() {
  if (isPreload) return;
  GameObject* tmpl = bulletPrefab.get();
  if (!tmpl) {
    Debug::LogError("PoolingBullet: no bullet template; no bullets will fly");
    return;
  }
  Fill(kPreload, [&]() -> GameObject& {
    return scene().Instantiate(*tmpl, Vec3::zero, Turned(), &transform());
  });
}

GameObject* PoolingBullet::spawnEnemy(const Vector3& pos, Transform* /*par*/, int layer,
                                      const Vector3& dir, int gunType) {
  Preload();
  GameObject* b = Take();
  if (!b) {
    GameObject* tmpl = bulletPrefab.get();
    if (!tmpl) return nullptr;
    b = &scene().Instantiate(*tmpl, pos, Turned(), &transform());
  }
  Use(*b);
  b->transform().SetPosition(pos);
  b->SetActive(true);
  // A reused bullet may have last flown for the other side, so children get the new layer too.
  SetLayerDeep(*b, layer);
  if (auto* bc = b->GetComponent<BulletController>()) {
    switch (gunType) {
      case 1:
        bc->Move(dir);
        break;
      case 2:
        bc->ShotGunMove(dir);
        break;
      case 3:
        bc->RifleGunMove(dir);
        break;
      case 4:
        bc->DualPistolMove(dir);
        break;
      default:
        break;
    }
  }
  return b;
}

void PoolingBullet::deSpawnEnemy(GameObject& bullet) {
  Give(bullet, transform());
}

void PoolingBullet::desSpawnAllUse() {
  GiveAll([this](GameObject& b) { deSpawnEnemy(b); });
}

}  // namespace ml
