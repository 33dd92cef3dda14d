#pragma once
// The shooting of an ally body: its shooting clips call these by name at set points of each
// cycle, and each call fires one pooled bullet on "AllyBullet" from the muzzle.
#include <string>

#include "platform/scene.h"

namespace ml {

class AlliesAnimationEventHandle : public Behaviour<AlliesAnimationEventHandle> {
 public:
  Ref<GameObject> gun;
  Ref<GameObject> muzzleFX;      // particle effect of the pistol
  Ref<GameObject> firePoint;     // position and axes of the muzzle
  Ref<GameObject> bulletPrefab;  // kept for the body; bullets come from the pool
  bool canShoot = true;          // kept for the body; not read

  /// "RifleBurst" at 0.7, the muzzle flash and one bullet along the fire point's right axis.
  void PlayRifleGunSound();
  /// One bullet along the fire point's right axis.
  void PlayRifleGunFX();
  /// The limited pistol sound, the pistol's flash and one bullet along the fire point's forward.
  void PlayPistolFX();

  /// Calls the event of that name; unknown names are ignored.
  void OnAnimationEvent(const std::string& name);

  void Awake() override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(gun);
    map.Remap(muzzleFX);
    map.Remap(firePoint);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Transform* FirePoint() const;
};

}  // namespace ml
