/*
 * Runs both sides of the wave-defence fight around the lists kept by BonusLevelController. Zone
 * triggers drive the enemies: one puts an enemy on the soldiers' target list, one starts its
 * shooting loop, one kills it on contact. A hit merely raises a damageCount; the death follows in
 * EnemyController::Update or BonusSoldier::Step, which report it to the controller so that its
 * lists stay right. Between shots canShoot is each fighter's lock, cleared on firing and set again
 * by a timed routine.
 */
#include "bonus/EnemyController.h"

#include <algorithm>

#include "battle/AlliesAnimationEventHandle.h"
#include "battle/PoolingBullet.h"
#include "bonus/BonusLevelController.h"
#include "core/Utilities.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/CharactersDeathFX.h"
#include "crowd/NeutralController.h"
#include "economy/PlayerStats.h"
#include "game/GameMaster.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/tween.h"

namespace ml {

namespace U = Utilities;

namespace {

bool Ended() {
  return GameMaster::gameStates == GameStates::ENDGAME;
}

void AddCoins(int value) {
  if (PlayerStats* stats = PlayerStats::Instance) stats->AddCoins(value);
}

// Turns about y only, so a fighter never leans towards a target on other ground.
void FaceFlat(Transform& t, const Vector3& target) {
  Vector3 p = target;
  p.y = t.position().y;
  // A target straight above, below or on the spot leaves no flat direction to look in, so the old
  // heading stays.
  if (Distance(p, t.position()) > 1e-4f) t.LookAt(p);
}

// Gives null for anything but a tagged body collider, so the zone triggers can ignore the rest
// with one test. The search starts at the parent because the tagged object is a child of the
// enemy.
EnemyController* EnemyOf(Collider& other) {
  if (!other.gameObject().CompareTag(ENEMY_CHARS_TAG)) return nullptr;
  Transform* parent = other.transform().parent();
  return parent ? parent->gameObject().GetComponentInParent<EnemyController>() : nullptr;
}

// Holds a Ref because the soldier may be gone when the wait ends.
Routine SoldierReload(Ref<NeutralController> soldier, float seconds) {
  co_await Wait(seconds);
  if (NeutralController* s = soldier.get()) s->canShoot = true;
}

}  // namespace

// ---- gunfire

void BonusGunfire::Fire(GameObject& shooter, GameObject& target, bool fromAlly) {
  // The muzzle lies 0.6 along the shooter's forward direction, so callers turn the shooter to its
  // target before firing.
  const Vector3 muzzle =
      shooter.transform().position() + Vector3{0, 1.2f, 0} + shooter.transform().forward() * 0.6f;
  const Vector3 aim = target.transform().position() + Vector3{0, 1.f, 0};
  if (PoolingBullet* pool = PoolingBullet::Instance) {
    // A soldier's own shooting clip fires its rifle; a second bullet here would double its fire.
    if (fromAlly && shooter.GetComponentInParent<AlliesAnimationEventHandle>()) return;
    static const int ally = LayerMask::NameToLayer(ALLY_BULLET_LAYER);
    static const int enemy = LayerMask::NameToLayer(ENEMY_BULLET_LAYER);
    const Vector3 d = aim - muzzle;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Muzzle and aim on one point give no direction, and the division below would be by zero.
    if (len < 1e-4f) return;
    pool->spawnEnemy(muzzle, nullptr, fromAlly ? ally : enemy, d / len, 1);
    return;
  }
  if (fromAlly) {
    if (auto* e = target.GetComponent<EnemyController>()) e->TakeDamage();
  } else if (auto* n = target.GetComponent<NeutralController>()) {
    // Enemies fire blind over the barrier: without flying bullets, most of their shots miss.
    if (Random::Range(0.f, 1.f) < kEnemyHitChance) ++n->damageCount;
  }
}

// ---- enemy

void EnemyController::Start() {
  isDead = false;
}

void EnemyController::SetColorEnemyMaterial() {
  if (MeshRenderer* mr = skinnedMesh.get(); mr && enemyMAT) mr->material = enemyMAT;
}

// One round of a loop: the shot clears canShoot, and Reload sets it and calls Attack again, so a
// single zone contact keeps the enemy firing. A second contact during the wait is turned away by
// canShoot and starts no second loop. Death or the end of the game stops it at the first test.
void EnemyController::Attack() {
  if (!canShoot || isDead || Ended()) return;
  BonusLevelController* b = BonusLevelController::Instance;
  GameObject* target = nullptr;
  if (b) {
    auto& allies = b->listAllies;
    const size_t n = allies.size();
    // While the hero heads the list the pick starts at index 1: with the hero and three soldiers
    // it falls on 1 to 3. With the hero gone it starts at 0, and a hero left alone is taken by the
    // n == 1 case.
    const bool heroAlive = n > 0 && b->hero && allies.front() == b->hero;
    if (n == 1)
      target = allies.front().get();
    else if (n >= 2)
      target =
          allies[static_cast<size_t>(Random::Range(heroAlive ? 1 : 0, static_cast<int>(n)))].get();
  }
  if (target) FaceFlat(transform(), target->transform().position());
  // With no target the clip and the reload still run, so the loop survives an empty list and finds
  // a soldier who arrives later.
  canShoot = false;
  if (Animator* a = anim.get())
    a->CrossFade(U::SHOOT1_ANIMATION_NAME, 0.f, -1, Random::Range(0.3f, 1.f));
  if (target) BonusGunfire::Fire(gameObject(), *target, false);
  StartCoroutine(Reload(Random::Range(0.3f, 1.f)));
}

Routine EnemyController::Reload(float seconds) {
  co_await Wait(seconds);
  // Must come before Attack, which would otherwise return at once and end the loop.
  canShoot = true;
  Attack();
}

// Hits are weighed once a frame, so several bullets in one frame give one death. Setting isDead
// first also makes a later Die() return without paying. A boss does not die here, however many
// hits it has.
void EnemyController::Update() {
  if (damageCount < kDeathHits || isDead || isBoss) return;
  isDead = true;
  if (auto* fx = GetComponent<CharactersDeathFX>())
    fx->DisplayDeathFX(CharactersDeathFX::CharType::Enemy);
  DropCoins();
  if (BonusLevelController* b = BonusLevelController::Instance)
    b->OnEnemyDied(gameObject(), true);
  else
    scene().Destroy(gameObject());
}

void EnemyController::DropCoins() {
  GameObject* prefab = coinPrefab.get();
  // Without a template nothing is paid either, since the money is credited by the coin's own
  // tween.
  if (!prefab) return;
  GameObject* counter = GameMaster::Instance ? GameMaster::Instance->posCoinUI.get() : nullptr;
  const Ref<GameObject> target = counter;
  for (int i = 0; i < kCoins; ++i) {
    const Vector3 p = transform().position() + Vector3{static_cast<float>(Random::Range(-1, 1)), 2,
                                                       static_cast<float>(Random::Range(-1, 1))};
    GameObject& coin = scene().Instantiate(*prefab, p, kIdentity);
    // The coin has to outlive both its tweens: 1.5 s of rising and 1.4 s of flight make 2.9 s of
    // its 3 s.
    scene().Destroy(coin, 3.f);
    const Ref<GameObject> self = coin;
    // The enemy may be destroyed before these callbacks run, so they capture the coin and the
    // counter and not this. With no counter the coin shrinks where it is and still pays.
    Tweens::MoveY(coin, p.y + 10, 1.5f).OnComplete([self, target] {
      GameObject* c = self.get();
      if (!c) return;
      Tweens::Scale(*c, 0.05f, 1.4f).OnComplete([] { AddCoins(kCoinValue); });
      if (GameObject* t = target.get()) Tweens::Move(*c, t->transform().position(), 1.4f);
      if (c->transform().childCount() > 0)
        Tweens::Rotate(c->transform().GetChild(0).gameObject(), Vec3::zero, 1.4f);
    });
  }
}

// Pays its coins at once instead of dropping them, and takes a boss too, since isBoss is not
// tested.
void EnemyController::Die() {
  if (isDead) return;
  isDead = true;
  if (auto* fx = GetComponent<CharactersDeathFX>())
    fx->DisplayDeathFX(CharactersDeathFX::CharType::Enemy);
  AddCoins(kDeadZoneCoins);
  if (BonusLevelController* b = BonusLevelController::Instance) {
    b->OnEnemyDied(gameObject(), false);
    b->ShakeCastle();
  }
}

// ---- soldier

void BonusSoldier::Step(NeutralController& s) {
  BonusLevelController* b = BonusLevelController::Instance;
  if (!b) return;
  const auto& targets = b->listEnemies;
  GameObject* first = targets.empty() ? nullptr : targets.front().get();
  if (first) FaceFlat(s.transform(), first->transform().position());
  if (!targets.empty() && s.canShoot && !Ended()) {
    s.canShoot = false;
    s.animationStates = AnimationStates::Shooting_1;
    if (s.isMainChar) {
      if (auto* hero = s.GetComponent<HeroAnimator>()) hero->OnShoot1Trigger(true);
    } else if (Animator* a = s.anim.get()) {
      // The shared shooting clip stands in for animators without a ShootDown state; the random
      // start point keeps soldiers from moving in step.
      const std::string_view state =
          a->HasState("ShootDown") ? "ShootDown" : U::SHOOT1_ANIMATION_NAME;
      a->CrossFade(state, 0.f, -1, Random::Range(0.f, 1.f));
    }
    if (first) BonusGunfire::Fire(s.gameObject(), *first, true);
    s.StartCoroutine(SoldierReload(s, Random::Range(0.5f, 1.f)));
  }
  // Testing the state makes the change to idle happen once, rather than restarting the clip every
  // frame.
  if ((targets.empty() || Ended()) && s.animationStates != AnimationStates::Idle) {
    s.animationStates = AnimationStates::Idle;
    if (s.isMainChar)
      if (auto* hero = s.GetComponent<HeroAnimator>()) hero->OnIdleTrigger(true);
    if (Animator* a = s.anim.get()) a->Play(U::IDLE_ANIMATION_NAME);
  }
  // Comes last, because OnAllyDied takes the soldier out of the fight.
  if (s.damageCount >= (s.isMainChar ? kHeroDeathHits : kDeathHits)) {
    if (auto* fx = s.GetComponent<CharactersDeathFX>())
      fx->DisplayDeathFX(CharactersDeathFX::CharType::Allied);
    b->OnAllyDied(s.gameObject());
  }
}

// ---- trigger objects

void AttackZoneAlly::OnTriggerEnter(Collider& other) {
  EnemyController* e = EnemyOf(other);
  BonusLevelController* b = BonusLevelController::Instance;
  if (!e || !b || e->isDead) return;
  const Ref<GameObject> enemy = e->gameObject();
  // Soldiers aim at the front entry, so order of arrival decides who is shot first. The search
  // keeps an enemy that enters again from being listed twice.
  if (std::find(b->listEnemies.begin(), b->listEnemies.end(), enemy) == b->listEnemies.end())
    b->listEnemies.push_back(enemy);
}

void AttackZoneEnemy::OnTriggerEnter(Collider& other) {
  if (EnemyController* e = EnemyOf(other)) e->Attack();
}

void DeadZone::OnTriggerEnter(Collider& other) {
  if (EnemyController* e = EnemyOf(other)) e->Die();
}

void CoverExplosion::Start() {
  // No bullet is caught until EnableColl, which has to come after Start or the collider is
  // switched off again.
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(false);
}

void CoverExplosion::EnableColl() {
  if (auto* c = GetComponent<Collider>()) c->SetEnabled(true);
}

void CoverExplosion::OnTriggerEnter(Collider& other) {
  static const int enemyBullet = LayerMask::NameToLayer(ENEMY_BULLET_LAYER);
  GameObject& o = other.gameObject();
  if (o.layer() != enemyBullet) return;
  if (PoolingBullet* pool = PoolingBullet::Instance)
    pool->deSpawnEnemy(o);
  else
    o.SetActive(false);
}

}  // namespace ml
