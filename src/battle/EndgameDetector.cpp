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

void EndgameDetector::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(Utilities::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  Fire();
}

void EndgameDetector::Update() {
  const auto* box = GetComponent<BoxCollider>();
  if (!box) return;
  if (!box->enabled()) return;
  const EndgameController* eg = EndgameController::Instance;
  if (!eg) return;
  const EndgameStates phase = eg->CurrentState();
  const bool running = phase == EndgameStates::Ready4Play;
  if (!(running || (!prebattleTrigger && phase == EndgameStates::Prebattle))) return;
  if (CrowdPassed(*box)) Fire();
}

}  // namespace ml
