/*
 * Start throws the king's body with one impulse, and ground contacts, direct or passed on by the
 * relay, each spawn a short-lived effect until the limit is reached.
 */
#include "battle/KingDeathFX.h"

#include "core/Utilities.h"
#include "platform/particles.h"

namespace ml {

void KingDeathFX::Start() {
  Transform& t = transform();
  // The body is the first child of the first child; with the default values its impulse is (0, 10,
  // -10).
  if (t.childCount() == 0 || t.GetChild(0).childCount() == 0) return;
  if (auto* body = t.GetChild(0).GetChild(0).gameObject().GetComponent<Rigidbody>())
    body->AddForce(force * direction, ForceMode::Impulse);
}

void KingDeathFX::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag(Utilities::TERRAIN_TAG) || playedTimes >= playTimes) return;
  // Counted before the template is checked, so a landing without a template is used up too.
  ++playedTimes;
  GameObject* tmpl = deathFXPrefab.get();
  if (!tmpl) return;
  // Where the king is now: his pushed body, not the root he was thrown from.
  Vector3 at = transform().position();
  if (transform().childCount() > 0 && transform().GetChild(0).childCount() > 0)
    at = transform().GetChild(0).GetChild(0).position();
  GameObject& fx = scene().Instantiate(*tmpl, at, kIdentity);
  if (fx.transform().childCount() > 0) fx.transform().GetChild(0).gameObject().SetActive(false);
  if (auto* ps = fx.GetComponent<ParticleSystem>()) {
    ps->material = king1;
    ps->Play(true);
  }
  scene().Destroy(fx, 3.f);
}

void KingLandingRelay::OnTriggerEnter(Collider& other) {
  // A direct call would reach a disabled king as well, hence the check.
  if (auto* king = GetComponentInParent<KingDeathFX>(); king && king->isActiveAndEnabled())
    king->OnTriggerEnter(other);
}

}  // namespace ml
