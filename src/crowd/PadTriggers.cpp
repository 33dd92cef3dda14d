/*
 * Applies boost and jump pads to the crowd members that touch them. Both handlers accept only the
 * standard character collider and climb from it to the character; boosting goes one parent
 * further, to the crowd that carries AlliesMovement. A missing link in that chain ends the call
 * before any effect or sound.
 */
#include "crowd/PadTriggers.h"

#include "core/Utilities.h"
#include "crowd/AlliesMovement.h"
#include "crowd/AllyJumping.h"
#include "crowd/CrowdHooks.h"
#include "platform/particles.h"

namespace ml {

namespace U = Utilities;

void BoostingTrigger::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(U::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  Transform* character = other.transform().parent();
  Transform* crowd = character ? character->parent() : nullptr;
  AlliesMovement* movement = crowd ? crowd->gameObject().GetComponent<AlliesMovement>() : nullptr;
  if (!movement) return;
  movement->StartBoosting();
  CrowdSound::PlayOneShot("Boost", 1.f);
  if (GameObject* fx = grapFX.get()) {
    fx->SetActive(true);
    if (auto* ps = fx->GetComponent<ParticleSystem>()) ps->Play(true);
  }
  // The trigger is itself a child of the pad, so the part to hide is reached through the parent.
  if (Transform* pad = transform().parent(); pad && pad->childCount() > 0)
    pad->GetChild(0).gameObject().SetActive(false);
}

void JumperTrigger::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(U::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  Transform* character = other.transform().parent();
  AllyJumping* jumping = character ? character->gameObject().GetComponent<AllyJumping>() : nullptr;
  if (!jumping) return;
  jumping->Jump();
  // The flag limits only the sound: ten members entering make ten Jump calls but one "Jump" sound.
  if (!isTrigged) {
    isTrigged = true;
    CrowdSound::PlayOneShot("Jump", 0.7f);
  }
}

}  // namespace ml
