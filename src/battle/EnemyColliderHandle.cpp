/*
 * Handles ally bullets that hit an enemy: it counts damage where an EnemyController is present,
 * plays a limited blood effect and takes the bullet out of play. BulletController calls
 * OnTriggerEnter in the middle of its Update, and switching the bullet off here is what stops its
 * flight. Awake also installs the shared hook that switches off a character's hit colliders.
 */
#include "battle/EnemyColliderHandle.h"

#include <vector>

#include "battle/BulletController.h"
#include "battle/Gunfire.h"
#include "battle/PoolingBullet.h"
#include "bonus/EnemyController.h"
#include "core/Utilities.h"
#include "crowd/CharactersDeathFX.h"
#include "game/GameMaster.h"

namespace ml {

// The first handle to wake installs the hook for all. It captures nothing, so it stays usable
// after that handle is gone.
void EnemyColliderHandle::Awake() {
  if (!hitCollider) hitCollider = GetComponent<Collider>();
  if (!CharactersDeathFX::switchOffEnemyHitCollider)
    CharactersDeathFX::switchOffEnemyHitCollider = [](GameObject& character) {
      std::vector<EnemyColliderHandle*> handles;
      character.GetComponentsInChildren(handles, true);
      for (EnemyColliderHandle* h : handles) h->SetColliderEnabled(false);
    };
}

// A delayer already set is kept, then the GameMaster's is tried. Among tagged objects the last
// match wins, as the loop does not stop.
void EnemyColliderHandle::Start() {
  if (bloodFXDelayer) return;
  if (GameMaster* gm = GameMaster::Instance) bloodFXDelayer = gm->GetComponent<BloodFXDelayer>();
  if (!bloodFXDelayer)
    for (GameObject* o : scene().FindGameObjectsWithTag(Utilities::GAME_MASTER_TAG))
      if (auto* d = o->GetComponent<BloodFXDelayer>()) bloodFXDelayer = d;
}

void EnemyColliderHandle::SetColliderEnabled(bool on) {
  if (Collider* c = hitCollider.get()) c->SetEnabled(on);
}

void EnemyColliderHandle::OnTriggerEnter(Collider& other) {
  if (other.gameObject().layer() != Gunfire::AllyBulletLayer()) return;
  // The wave-defence enemies count their hits; a castle troop and a track gunman only bleed.
  if (auto* counted = GetComponentInParent<EnemyController>()) counted->TakeDamage();
  BloodFXDelayer* delayer = bloodFXDelayer.get();
  // The delayer is asked first and may refuse; without one no blood is shown, but the bullet is
  // still consumed.
  if (delayer && delayer->IncreasePlayingEnemyBloodFx()) Gunfire::PlayFX(bloodFX.get());
  GameObject* bullet = &other.gameObject();
  // The collider may sit on a child of the bullet, and the pool must get the object that carries
  // the BulletController.
  if (auto* bc = other.GetComponentInParent<BulletController>()) bullet = &bc->gameObject();
  if (PoolingBullet* pool = PoolingBullet::Instance)
    pool->deSpawnEnemy(*bullet);
  else
    bullet->SetActive(false);
}

}  // namespace ml
