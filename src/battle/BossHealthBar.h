#pragma once
// The boss's floating health bar: a fill image and a whole-number text that follow the boss.
#include "platform/scene.h"

namespace ml {

class BossHealthBar : public Behaviour<BossHealthBar> {
 public:
  static BossHealthBar* Instance;  // set on its first frame

  Ref<GameObject> healthBarPrefab;  // template of the bar display
  float currentHealth = 0;
  float maxHealth = 0;
  bool isDead = false;
  Ref<GameObject> hpBar;  // the bar display, made on the first frame it is needed

  /// Shows the bar display (when it exists).
  void SetActiveHPbar();

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnCloned(const CloneMap& map) override { map.Remap(healthBarPrefab); }
};

}  // namespace ml
