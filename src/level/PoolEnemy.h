#pragma once
// Pool of enemy bodies for the castle battle: 10 preloaded, more made on demand.
#include <vector>

#include "platform/pool.h"
#include "platform/scene.h"

namespace ml {

// listUse, listFree and isPreload are ObjectPool's.
class PoolEnemy : public Behaviour<PoolEnemy>, public ObjectPool {
 public:
  static PoolEnemy* Instance;
  static constexpr int kPreload = 10;

  Ref<GameObject> enemyPrefab;  // body template, set in the scene

  void Awake() override { Instance = this; }
  void Start() override { Preload(); }
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }

  /// Creates the preloaded bodies once, hidden under the pool.
  void Preload();
  /// A body shown under `parent` at world `position`; nullptr without a template.
  GameObject* spawnEnemy(const Vector3& position, Transform* parent);
  /// Hides the body and returns it to the pool.
  void deSpawnEnemy(GameObject& body);
  /// Returns every body in use, last first.
  void desSpawnAllUse();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
