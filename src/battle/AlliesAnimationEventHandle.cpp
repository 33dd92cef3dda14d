/*
 * Turns named animation events into ally gunfire: Awake sets up the routing, OnAnimationEvent
 * picks a handler by name, and the handler fires through Gunfire from the muzzle.
 */
#include "battle/AlliesAnimationEventHandle.h"

#include "battle/Gunfire.h"
#include "battle/ShooterEvents.h"
#include "game/AudioManager.h"

namespace ml {

void AlliesAnimationEventHandle::Awake() {
  RouteAnimationEvents(*this);
}

// Null when firePoint holds no object; callers must test it before reading an axis, and then skip
// the bullet.
Transform* AlliesAnimationEventHandle::FirePoint() const {
  GameObject* fp = firePoint.get();
  return fp ? &fp->transform() : nullptr;
}

void AlliesAnimationEventHandle::OnAnimationEvent(const std::string& name) {
  if (name == "PlayRifleGunSound")
    PlayRifleGunSound();
  else if (name == "PlayRifleGunFX")
    PlayRifleGunFX();
  else if (name == "PlayPistolFX")
    PlayPistolFX();
}

void AlliesAnimationEventHandle::PlayRifleGunSound() {
  PlayOneShot("RifleBurst", 0.7f);
  Transform* fp = FirePoint();
  Gunfire::PlayMuzzle(fp);
  if (fp) Gunfire::Fire(fp, Gunfire::AllyBulletLayer(), fp->right(), 1);
}

// Fires its own bullet, so a clip raising both this and PlayRifleGunSound shoots twice per cycle.
void AlliesAnimationEventHandle::PlayRifleGunFX() {
  if (Transform* fp = FirePoint()) Gunfire::Fire(fp, Gunfire::AllyBulletLayer(), fp->right(), 1);
}

void AlliesAnimationEventHandle::PlayPistolFX() {
  Gunfire::PlayLimitedPistolSound();
  Gunfire::PlayFX(muzzleFX.get());
  if (Transform* fp = FirePoint()) Gunfire::Fire(fp, Gunfire::AllyBulletLayer(), fp->forward(), 1);
}

}  // namespace ml
