#include "battle/EndgameDetector.h"

#include "battle/EndgameController.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "game/GameMaster.h"
#include "platform/physics.h"

namespace ml {

bool CrowdPassed(const BoxCollider& box) {
  GameMaster* gm = GameMaster::Instance;
  AlliesController* allies = gm ? gm->alliesController.get() : nullptr;
  if (!allies) return false;
  const float farSide = box.transform().position().z + box.center.get().z + box.size.get().z / 2;
  for (const Ref<GameObject>& m : allies->AlliesCrowd())
    if (const GameObject* o = m.get(); o && o->transform().position().z > farSide) return true;
  return false;
}

bool EndgameDetector::Armed() const {
  const auto* box = GetComponent<BoxCollider>();
  return !box || box->enabled();
}

void EndgameDetector::Fire() {
  auto* box = GetComponent<BoxCollider>();
  if (box) {
    if (!box->enabled()) return;  // a second entry in the same step
    box->SetEnabled(false);
  }
  EndgameController* eg = EndgameController::Instance;
  if (!eg) return;
  if (prebattleTrigger) {
    eg->OnPreBattle();
    return;
  }
  if (eg->CurrentState() == EndgameStates::Ready4Play)
    if (EndgameDetector* pre = prebattleDetector.get()) pre->Fire();
  const Vector3 anchor =
      allyCrowdAnchor ? allyCrowdAnchor->transform().position() : transform().position();
  eg->OnBattleStart(anchor);
}

bool EndgameDetector::CanFire() const {
  // Only a crowd on its run arrives: the next level's castle is placed while the crowd still
  // stands where the last battle left it, and may be placed right on top of it.
  if (GameMaster::gameStates != GameStates::INGAME) return false;
  const EndgameController* eg = EndgameController::Instance;
  if (!eg) return false;
  const EndgameStates phase = eg->CurrentState();
  return phase == EndgameStates::Ready4Play ||
         (!prebattleTrigger && phase == EndgameStates::Prebattle);
}

void EndgameDetector::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(Utilities::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  if (CanFire()) Fire();
}

void EndgameDetector::Update() {
  const auto* box = GetComponent<BoxCollider>();
  if (!box || !box->enabled() || !CanFire()) return;
  if (CrowdPassed(*box)) Fire();
}

}  // namespace ml
