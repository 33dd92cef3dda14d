#pragma once
// The shooting of an enemy body (castle troops, the boss, the track gunman): each gun's clips
// call one of these by name at set points of each cycle. Bullets go on "EnemyBullet"; the
// heavy guns send a rocket at a crowd member while the castle still has allies to fight.
#include <string>

#include "platform/scene.h"

namespace ml {

class EnemyAnimationEvent : public Behaviour<EnemyAnimationEvent> {
 public:
  Ref<GameObject> firePointMachineGun, firePointRifle, firePointRocket, firePointCanon;
  Ref<GameObject> firePoint, firePoint1;
  Ref<GameObject> gun;
  Ref<GameObject> bulletPrefab;  // kept for the body; bullets come from the pool
  Ref<GameObject> rocketPrefab;
  bool canShoot = true;  // kept for the body; not read

  void PlayPistolFX();
  void PlayShotGunFX();
  void PlayRifleGunSound();
  void PlayRifleGunFX();
  void PlayMachineGunFX();
  void PlayDualHandGun1();
  void PlayDualHandGun2();
  void PlayRocketFX();
  void PlayCanonGunFX();

  /// Calls the event of that name; unknown names are ignored.
  void OnAnimationEvent(const std::string& name);

  void Awake() override;
  void OnCloned(const CloneMap& map) override;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  void LaunchRocket(const Transform& from, const Vector3& direction);
};

}  // namespace ml
