/*
 * Turns named events of the shooting clips into shots. OnAnimationEvent picks the handler by name;
 * a handler plays its sound and muzzle effect, then either asks Gunfire for pooled bullets on the
 * enemy layer or goes through LaunchRocket. The bullet handlers fire without looking for a target,
 * while the two rocket handlers need a castle with allies and a crowd with members. A fire point
 * that is not set costs the shot, not a crash.
 */
#include "battle/EnemyAnimationEvent.h"

#include "battle/Gunfire.h"
#include "battle/RocketController.h"
#include "battle/ShooterEvents.h"
#include "crowd/AlliesController.h"
#include "game/AudioManager.h"
#include "game/GameMaster.h"
#include "platform/random.h"

namespace ml {

namespace {
constexpr int kShotgunPellets = 6;

Transform* T(const Ref<GameObject>& o) {
  GameObject* g = o.get();
  return g ? &g->transform() : nullptr;
}

// The game master's crowd comes first; the scene search runs only when there is no game master or
// it holds no crowd.
AlliesController* Crowd(const Scene& s) {
  if (GameMaster* gm = GameMaster::Instance)
    if (AlliesController* a = gm->alliesController.get()) return a;
  return s.FindObjectOfType<AlliesController>();
}
bool HasTarget(const Scene& s) {
  AlliesController* crowd = Crowd(s);
  return crowd && !crowd->AlliesCrowd().empty();
}
}  // namespace

void EnemyAnimationEvent::Awake() {
  RouteAnimationEvents(*this);
}

// The fire points and the gun belong to the body, so a clone must use its own. The prefab
// references are not remapped; LaunchRocket only instantiates from rocketPrefab.
void EnemyAnimationEvent::OnCloned(const CloneMap& map) {
  map.Remap(firePointMachineGun);
  map.Remap(firePointRifle);
  map.Remap(firePointRocket);
  map.Remap(firePointCanon);
  map.Remap(firePoint);
  map.Remap(firePoint1);
  map.Remap(gun);
}

void EnemyAnimationEvent::OnAnimationEvent(const std::string& name) {
  if (name == "PlayPistolFX")
    PlayPistolFX();
  else if (name == "PlayShotGunFX")
    PlayShotGunFX();
  else if (name == "PlayRifleGunSound")
    PlayRifleGunSound();
  else if (name == "PlayRifleGunFX")
    PlayRifleGunFX();
  else if (name == "PlayMachineGunFX")
    PlayMachineGunFX();
  else if (name == "PlayDualHandGun1")
    PlayDualHandGun1();
  else if (name == "PlayDualHandGun2")
    PlayDualHandGun2();
  else if (name == "PlayRocketFX")
    PlayRocketFX();
  else if (name == "PlayCanonGunFX")
    PlayCanonGunFX();
}

// The sound is limited and may be skipped, but the bullet still leaves. This handler shoots along
// the fire point's forward axis; the other bullet handlers use its right axis.
void EnemyAnimationEvent::PlayPistolFX() {
  Gunfire::PlayLimitedPistolSound();
  Gunfire::PlayMuzzle(T(gun));
  if (Transform* fp = T(firePoint))
    Gunfire::Fire(fp, Gunfire::EnemyBulletLayer(), fp->forward(), 1);
}

void EnemyAnimationEvent::PlayShotGunFX() {
  PlayOneShot("ShotGunSound", 0.7f);
  Transform* fp = T(firePointRifle);
  Gunfire::PlayMuzzle(fp);
  if (!fp) return;
  // All six pellets start at the same point with the same direction; no spread is added here.
  for (int i = 0; i < kShotgunPellets; ++i)
    Gunfire::Fire(fp, Gunfire::EnemyBulletLayer(), fp->right(), 2);
}

// Fires a bullet as well as playing the burst, so a clip that calls this and PlayRifleGunFX gets
// two bullets and one sound.
void EnemyAnimationEvent::PlayRifleGunSound() {
  PlayOneShot("RifleBurst1", 0.7f);
  Transform* fp = T(firePointRifle);
  Gunfire::PlayMuzzle(fp);
  if (fp) Gunfire::Fire(fp, Gunfire::EnemyBulletLayer(), fp->right(), 3);
}

void EnemyAnimationEvent::PlayRifleGunFX() {
  if (Transform* fp = T(firePointRifle))
    Gunfire::Fire(fp, Gunfire::EnemyBulletLayer(), fp->right(), 3);
}

void EnemyAnimationEvent::PlayMachineGunFX() {
  // Index 2 needs at least three children; with fewer, gun keeps its old value.
  if (transform().childCount() > 2) gun = transform().GetChild(2).gameObject();
  PlayOneShot("MachineGunSound", 0.7f);
  Transform* fp = T(firePointMachineGun);
  Gunfire::PlayMuzzle(fp);
  if (fp) Gunfire::Fire(fp, Gunfire::EnemyBulletLayer(), fp->right(), 1);
}

void EnemyAnimationEvent::PlayDualHandGun1() {
  PlayOneShot("PistolSound3", 1.f);
  Transform* fp = T(firePoint);
  Gunfire::PlayMuzzle(fp);
  if (fp) Gunfire::Fire(fp, Gunfire::EnemyBulletLayer(), fp->right(), 4);
}

void EnemyAnimationEvent::PlayDualHandGun2() {
  PlayOneShot("PistolSound3", 1.f);
  Transform* fp = T(firePoint1);
  Gunfire::PlayMuzzle(fp);
  if (fp) Gunfire::Fire(fp, Gunfire::EnemyBulletLayer(), fp->right(), 4);
}

void EnemyAnimationEvent::PlayRocketFX() {
  // Tested before the sound and the muzzle effect, so a gun with nobody to shoot at stays silent.
  if (!Gunfire::CastleAllyArmyPresent() || !HasTarget(scene())) return;
  Transform* fp = T(firePointRocket);
  if (!fp) return;
  PlayOneShot("MissileLaunch", 0.7f);
  Gunfire::PlayMuzzle(fp);
  LaunchRocket(*fp, fp->right());
}

void EnemyAnimationEvent::PlayCanonGunFX() {
  if (!Gunfire::CastleAllyArmyPresent() || !HasTarget(scene())) return;
  Transform* fp = T(firePointCanon);
  if (!fp) return;
  PlayOneShot("MissileLaunch", 0.7f);
  Gunfire::PlayMuzzle(fp);
  // The canon launches against its fire point's right axis, the opposite of the rocket gun.
  LaunchRocket(*fp, -fp->right());
}

void EnemyAnimationEvent::LaunchRocket(const Transform& from, const Vector3& direction) {
  GameObject* tmpl = rocketPrefab.get();
  AlliesController* crowd = Crowd(scene());
  if (!tmpl || !crowd || crowd->AlliesCrowd().empty()) return;
  const auto& members = crowd->AlliesCrowd();
  // Indexing relies on the upper bound of Range being exclusive: three members give 0 to 2. The
  // empty check above keeps the range valid. A member whose object is gone drops this rocket; no
  // other is picked.
  GameObject* target =
      members[static_cast<size_t>(Random::Range(0, static_cast<int>(members.size())))].get();
  if (!target) return;
  GameObject& rocket = scene().Instantiate(*tmpl, from.position(), Euler({180, 0, 0}));
  if (auto* rc = rocket.GetComponent<RocketController>())
    rc->Move(target->transform().position(), direction);
}

}  // namespace ml
