/*
 * Runs a duel between a track gunman and one crowd member. The detector picks the member and hands
 * the pair to the crowd's handler, which queues it and walks the member out; the end of that walk
 * calls OnFacing, which takes a pair off the queues and starts Duel. Objects are held as Ref
 * across tweens and waits, and looked up again before use, because either side may be gone by
 * then.
 */
#include "battle/GunFight.h"

#include <algorithm>

#include "battle/Gunfire.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/CharactersDeathFX.h"
#include "crowd/CrowdHooks.h"
#include "game/AudioManager.h"
#include "platform/tween.h"

namespace ml {

namespace U = Utilities;

namespace {
constexpr float kGunmanStep = 3.f;       // the gunman steps out towards the crowd
constexpr float kFacingDistance = 10.f;  // the challenger stops this far before him
constexpr float kDuelTime = 1.f;

CharacterAnimator* AnimatorOf(GameObject& o) {
  return o.GetComponent<CharacterAnimator>();
}
}  // namespace

// ---------------------------------------------------------------- detector

void GunFightDetector::OnTriggerEnter(Collider& other) {
  if (!ready) return;
  AlliesController* crowd = other.GetComponentInParent<AlliesController>();
  if (!crowd) return;
  alliesController = crowd;
  gunFightHandler = other.GetComponentInParent<AllyFightingHandler>();
  // The first contact with a crowd starts the one-second countdown, even if no challenger is
  // found. Later colliders can still supply one until then, since ready is cleared only at the
  // end.
  if (!ending_) {
    ending_ = true;
    StartCoroutine(EndSelf());
  }

  if (!other.CompareTag(U::NEUTRAL_STANDARD_COLLIDER_TAG)) return;
  Transform* bodyT = other.transform().parent();
  Transform* gunmanT = transform().parent();
  if (!bodyT || !gunmanT) return;
  GameObject& ally = bodyT->gameObject();
  const auto& members = crowd->AlliesCrowd();
  // A body that has already left the crowd cannot be chosen as challenger.
  if (std::find(members.begin(), members.end(), Ref<GameObject>(ally)) == members.end()) return;
  GameObject& gunman = gunmanT->gameObject();
  if (AllyFightingHandler* h = gunFightHandler.get()) h->OnGunFightDetected(gunman, ally);
  if (CharacterAnimator* a = AnimatorOf(gunman)) a->OnRunTrigger(false);
  const Ref<GameObject> gunmanRef(gunman);
  // Duration is distance over speed, so he walks at half the crowd's standard speed.
  Tweens::MoveZ(gunman, gunman.transform().position().z - kGunmanStep,
                kGunmanStep / (0.5f * U::CROWDS_STANDARD_MOVING_SPEED))
      .OnComplete([gunmanRef] {
        if (GameObject* g = gunmanRef.get())
          if (CharacterAnimator* a = AnimatorOf(*g)) a->OnIdleTrigger(false);
      });
  ready = false;
}

Routine GunFightDetector::EndSelf() {
  co_await Wait(1.f);
  PlayOneShot("Death", 0.7f);
  scene().Destroy(gameObject());
}

// ---------------------------------------------------------------- handler

void AllyFightingHandler::Awake() {
  if (!alliesController) alliesController = GetComponent<AlliesController>();
}

void AllyFightingHandler::OnGunFightDetected(GameObject& opponent, GameObject& ally) {
  triggeredAllies.emplace_back(ally);
  triggeredEnemies.emplace_back(opponent);

  for (GameObject* c : ally.transform().children())
    if (c->CompareTag(U::NEUTRAL_STANDARD_COLLIDER_TAG)) {
      c->SetActive(false);
      break;
    }
  // The ally is still moved below, so KillAnAlly must not free its object at once.
  if (AlliesController* crowd = alliesController.get()) crowd->KillAnAlly(ally);

  const Vector3 opponentPos = opponent.transform().position();
  // Measured before the gunman steps out: with him at z 50 the ally heads for 40, and his step to
  // 47 leaves 7 between them.
  const Vector3 spot = opponentPos - Vector3{0, 0, kFacingDistance};
  const float time =
      glm::length(spot - ally.transform().position()) / (1.8f * U::CROWDS_STANDARD_MOVING_SPEED);
  const Ref<GameObject> allyRef(ally);
  const Ref<AllyFightingHandler> self(this);
  // The turn is spread over the whole walk; the LookAt on completion sets the exact facing before
  // the duel.
  Tweens::Move(ally, spot, time)
      .OnStart([allyRef, opponentPos, time] {
        if (GameObject* a = allyRef.get()) Tweens::LookAt(*a, opponentPos, time);
      })
      .OnComplete([allyRef, opponentPos, self] {
        if (GameObject* a = allyRef.get()) a->transform().LookAt(opponentPos);
        if (AllyFightingHandler* h = self.get()) h->OnFacing();
      });
}

// Both queues are pushed and popped together, so their fronts belong to the same fight.
void AllyFightingHandler::OnFacing() {
  if (triggeredAllies.empty() || triggeredEnemies.empty()) return;
  Ref<GameObject> ally = triggeredAllies.front();
  Ref<GameObject> opponent = triggeredEnemies.front();
  triggeredAllies.pop_front();
  triggeredEnemies.pop_front();
  StartCoroutine(Duel(ally, opponent));
}

// The references are taken by value because the coroutine outlives OnFacing's locals. After the
// wait each side is checked separately, so one missing body does not stop the other's death
// effect.
Routine AllyFightingHandler::Duel(Ref<GameObject> ally, Ref<GameObject> opponent) {
  for (const Ref<GameObject>& side : {ally, opponent})
    if (GameObject* o = side.get())
      if (CharacterAnimator* a = AnimatorOf(*o)) a->OnShoot1Trigger(false);
  co_await Wait(kDuelTime);
  PlayOneShot("Death", 0.7f);
  if (GameObject* a = ally.get())
    if (auto* fx = a->GetComponent<CharactersDeathFX>())
      fx->DisplayDeathFX(CharactersDeathFX::CharType::Allied);
  if (GameObject* o = opponent.get())
    if (auto* fx = o->GetComponent<CharactersDeathFX>())
      fx->DisplayDeathFX(CharactersDeathFX::CharType::Enemy);
  CrowdHaptics::Pulse(HapticPulse::Light);
}

}  // namespace ml
