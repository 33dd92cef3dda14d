// Interim link stand-ins for the bullet pool, which the bonus fighters shoot through when it
// exists. Removed when the pool's own source lands. With no pool the fighters count their
// hits directly.
#include "battle/PoolingBullet.h"

namespace ml {

PoolingBullet* PoolingBullet::Instance = nullptr;

// The sanitizer build checks the dynamic type of the pool, which needs its virtual functions.
void PoolingBullet::Awake() {
  Instance = this;
}

void PoolingBullet::Start() {}

void PoolingBullet::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

GameObject* PoolingBullet::spawnEnemy(const Vector3& /*pos*/, Transform* /*par*/, int /*layer*/,
                                      const Vector3& /*dir*/, int /*gunType*/) {
  return nullptr;
}

void PoolingBullet::deSpawnEnemy(GameObject& bullet) {
  bullet.SetActive(false);
}

}  // namespace ml
