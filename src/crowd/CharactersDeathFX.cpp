/*
 * Plays a character's death and removes the body, and limits how often blood spurts start.
 * DisplayDeathFX hides the model at once but keeps the object for the delay, ending in a timed
 * destroy or, for enemies, in a routine that can return the body to PoolEnemy. The blood limiter
 * runs both channels through Increase, which takes a slot, and Release, which gives it back in two
 * steps.
 */
#include "crowd/CharactersDeathFX.h"

#include "level/BaseEnemyObj.h"
#include "level/PoolEnemy.h"

namespace ml {

namespace {
constexpr float kRemoveAfter = 4.f;

void SetMaterial(GameObject& o, const MaterialPtr& m) {
  if (auto* ps = o.GetComponent<ParticleSystem>()) ps->material = m;
}
}  // namespace

void CharactersDeathFX::DisplayDeathFX(CharType type) {
  Transform& self = transform();
  if (self.childCount() > 0) self.GetChild(0).gameObject().SetActive(false);
  // The disc on the ground goes with the body it stood under.
  if (Transform* shadow = self.Find("Shadow")) shadow->gameObject().SetActive(false);

  if (GameObject* prefab = deathFXPrefab.get()) {
    GameObject& fx = scene().Instantiate(*prefab, self.position(), kIdentity);
    fx.transform().SetLocalScale(Vector3(fxScale));
    const MaterialPtr* first = &neutralChar1;
    const MaterialPtr* second = &neutralChar2;
    if (type == CharType::Enemy) {
      first = &enemyChar1;
      second = &enemyChar2;
    } else if (type == CharType::Allied) {
      first = &alliedChar1;
      second = &alliedChar2;
    }
    SetMaterial(fx, *first);
    if (fx.transform().childCount() > 0)
      SetMaterial(fx.transform().GetChild(0).gameObject(), *second);
    if (auto* ps = fx.GetComponent<ParticleSystem>()) ps->Play(true);
    scene().Destroy(fx, kRemoveAfter);
  }
  if (switchOffEnemyHitCollider) switchOffEnemyHitCollider(gameObject());

  // Enemies need a routine because a timed destroy could not hand the body back to the pool.
  if (type == CharType::Enemy)
    StartCoroutine(RemoveEnemyLater());
  else
    scene().Destroy(gameObject(), kRemoveAfter);
}

Routine CharactersDeathFX::RemoveEnemyLater() {
  co_await Wait(kRemoveAfter);
  GameObject& body = gameObject();
  // rfind with position 0 tests the start of the name: "Endgame Enemy 3" matches, "Big Endgame
  // Enemy" does not. If the record, the name or the pool is missing, the body is destroyed
  // instead.
  if (GetComponent<FighterRecord>() && body.name().rfind("Endgame Enemy", 0) == 0 &&
      PoolEnemy::Instance)
    PoolEnemy::Instance->deSpawnEnemy(body);
  else
    scene().Destroy(body);
}

bool BloodFXDelayer::IncreasePlayingAllyBloodFx() {
  return Increase(playingAllyBloodFx, maxAllyBloodFx, allyFxAvailable);
}

bool BloodFXDelayer::IncreasePlayingEnemyBloodFx() {
  return Increase(playingEnemyBloodFx, maxEnemyBloodFx, enemyFxAvailable);
}

// A refused call changes nothing. A spurt accepted at 0 s closes its channel until 0.2 s and holds
// its place in the count until 0.8 s.
bool BloodFXDelayer::Increase(int& playing, int max, bool& available) {
  if (!available || playing >= max) return false;
  available = false;
  ++playing;
  StartCoroutine(Release(&playing, &available));
  return true;
}

Routine BloodFXDelayer::Release(int* playing, bool* available) {
  // The fields belong to this component, and the routine dies with it.
  co_await Wait(0.2f);
  *available = true;
  co_await Wait(0.6f);
  --*playing;
}

}  // namespace ml
