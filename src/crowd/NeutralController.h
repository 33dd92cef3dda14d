#pragma once
// A neutral soldier's own component. On the run it waits to be rescued; its bonus-level
// behaviour (walking to a firing position and shooting) belongs to the wave-defence level.
#include "crowd/CharacterAnimator.h"
#include "platform/render.h"

namespace ml {

class NeutralController : public Behaviour<NeutralController> {
 public:
  Ref<Animator> anim;
  MaterialPtr allyMAT;
  Ref<MeshRenderer> skinnedMesh;
  AnimationStates animationStates = AnimationStates::None;
  bool canShoot = true;
  bool isMoving = false;
  bool isMainChar = false;
  int damageCount = 0;  // enemy bullets that hit this character

  void Start() override;
  void SetColorAllyMaterial();
  void PlayIdleAnim();
  /// Nothing on a normal run; the wave-defence level hooks its behaviour here.
  void Update() override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(anim);
    map.Remap(skinnedMesh);
  }

  /// Installed by the wave-defence level: one frame of a bonus-level soldier.
  static inline void (*bonusBehaviour)(NeutralController&) = nullptr;
  /// Off a bonus level a neutral has nothing to do each frame and leaves the update phase;
  /// whoever starts a bonus level brings every neutral of the scene back.
  static void WakeAll(Scene& scene);
};

}  // namespace ml
