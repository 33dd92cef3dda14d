/*
 * Flies a rocket by two chained one-second tweens: the end of Move's climb calls Dive, and the end
 * of the dive calls Explode.
 */
#include "battle/RocketController.h"

#include "battle/Gunfire.h"
#include "game/AudioManager.h"
#include "platform/tween.h"

namespace ml {

void RocketController::Move(const Vector3& target, const Vector3& firePoint) {
  // The scaled direction is added to the current position: a firePoint of (0, 0, 1) climbs by (0,
  // 14.3, 13).
  const Vector3 climb = transform().position() + 13.f * (firePoint + Vector3{0, 1.1f, 0});
  // A handle, because the rocket may be destroyed while the tween runs.
  const Ref<RocketController> self(this);
  Tweens::Move(gameObject(), climb, 1.f).SetEase(Ease::InOutCirc).OnComplete([self, target] {
    if (RocketController* r = self.get()) r->Dive(target);
  });
}

void RocketController::Dive(const Vector3& target) {
  const Ref<RocketController> self(this);
  Tweens::Move(gameObject(), target, 1.f)
      .OnStart([self, target] {
        if (RocketController* r = self.get()) r->transform().LookAt(target);
      })
      .OnComplete([self] {
        if (RocketController* r = self.get()) r->Explode();
      });
}

void RocketController::Explode() {
  if (GameObject* b = bullet.get()) b->SetActive(false);
  PlayOneShot("RocketExplosion", 0.5f);
  Gunfire::PlayFX(explosion.get());
  scene().Destroy(gameObject(), 1.f);
}

}  // namespace ml
