/*
 * Turns a crowd member's entry into one of two EndgameController calls, switching its own box off
 * first so that members right behind find it disabled.
 */
#include "battle/EndgameDetector.h"

#include "battle/EndgameController.h"
#include "core/Utilities.h"
#include "platform/physics.h"

namespace ml {

void EndgameDetector::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(Utilities::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  if (auto* box = GetComponent<BoxCollider>()) {
    if (!box->enabled()) return;  // a second entry in the same step
    box->SetEnabled(false);
  }
  EndgameController* eg = EndgameController::Instance;
  if (!eg) return;
  if (prebattleTrigger) {
    eg->OnPreBattle();
  } else {
    // Without an anchor the trigger's own position stands in for it.
    const Vector3 anchor =
        allyCrowdAnchor ? allyCrowdAnchor->transform().position() : transform().position();
    eg->OnBattleStart(anchor);
  }
}

}  // namespace ml
