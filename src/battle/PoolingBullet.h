#pragma once
// Pooled bullets of the battle and the track gunmen: 50 made in advance, hidden and reused.
//   PoolingBullet   spawnEnemy / deSpawnEnemy / desSpawnAllUse; global Instance
// Bullets stay children of the pool; each returns itself 1.5 s after it was fired.
#include <vector>

#include "platform/pool.h"
#include "platform/scene.h"

namespace ml {

// listUse: in flight; listFree: hidden, ready for reuse (ObjectPool).
class PoolingBullet : public Behaviour<PoolingBullet>, public ObjectPool {
 public:
  static PoolingBullet* Instance;
  static constexpr int kPreload = 50;

  Ref<GameObject> bulletPrefab;  // template carrying a BulletController

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// Fills the pool once (also done before the first spawn).
  void Preload();
  /// A bullet in flight at `pos` on layer `layer` moving by 2 x `dir` a frame. `par` is unused:
  /// bullets stay under the pool. Gun types 1 to 4 start a motion; others leave it still.
  GameObject* spawnEnemy(const Vector3& pos, Transform* par, int layer, const Vector3& dir,
                         int gunType);
  /// Hides `bullet` and puts it back in listFree.
  void deSpawnEnemy(GameObject& bullet);
  /// Returns every bullet in flight, last first.
  void desSpawnAllUse();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
