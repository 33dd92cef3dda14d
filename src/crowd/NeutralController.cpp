/*
 * Runs a neutral soldier's per-frame hook on bonus levels and takes the component out of updating
 * elsewhere.
 */
#include "crowd/NeutralController.h"

#include "core/Utilities.h"
#include "game/GameMaster.h"

namespace ml {

void NeutralController::Start() {
  animationStates = AnimationStates::None;
  damageCount = 0;
}

void NeutralController::SetColorAllyMaterial() {
  if (MeshRenderer* mr = skinnedMesh.get()) mr->material = allyMAT;
}

void NeutralController::PlayIdleAnim() {
  if (auto* hero = GetComponent<HeroAnimator>()) hero->OnIdleTrigger(true);
  if (Animator* a = anim.get()) a->Play(Utilities::IDLE_ANIMATION_NAME);
}

void NeutralController::Update() {
  GameMaster* gm = GameMaster::Instance;
  if (!gm || !gm->isBonusLevel) {
    PauseUpdate();
    return;
  }
  if (isMoving) return;
  if (bonusBehaviour) bonusBehaviour(*this);
}

// isBonusLevel must be set before the woken components next update, or they pause themselves
// again.
void NeutralController::WakeAll(Scene& scene) {
  for (NeutralController* n : scene.FindObjectsOfType<NeutralController>(true)) n->ResumeUpdate();
}

}  // namespace ml
