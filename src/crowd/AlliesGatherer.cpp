#include "crowd/AlliesGatherer.h"

#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/CrowdHooks.h"
#include "platform/physics.h"

namespace ml {

void AlliesGatherer::OnTriggerEnter(Collider& other) {
  // A second contact in the same step finds the trigger already switched off.
  if (!gameObject().activeInHierarchy()) return;
  // A neutral killed where it stood keeps this trigger until it is removed; the dead never join.
  if (GameObject* body = selfStandardCollider.get())
    if (const auto* capsule = body->GetComponent<Collider>(); capsule && !capsule->enabled())
      return;
  Transform* character = other.transform().parent();
  Transform* crowdT = character ? character->parent() : nullptr;
  AlliesController* crowd =
      crowdT ? crowdT->gameObject().GetComponent<AlliesController>() : nullptr;
  if (!crowd) return;
  alliesController = crowd;
  if (GameObject* body = selfStandardCollider.get())
    body->SetLayer(LayerMask::NameToLayer(Utilities::ALLY_CHARACTER_LAYER));
  AddSelfToCrowd(*crowd);
}

void AlliesGatherer::AddSelfToCrowd(AlliesController& crowd) {
  CrowdHaptics::Pulse(HapticPulse::Light);
  Transform* neutral = transform().parent();
  if (!neutral) return;
  neutral->SetParent(&crowd.transform(), true);
  crowd.OnCrowdGrowth();
  CrowdSound::PlayOneShot("ConnectAllies", 0.7f);
  gameObject().SetActive(false);
}

}  // namespace ml
