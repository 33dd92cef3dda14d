/*
 * Turns state requests into Animator cross-fades for troops and the boss. Each trigger ends in Go,
 * which ignores a request for the current state, so repeated triggers do not restart a clip.
 * TriggerAnimation called directly plays a name without recording a state. Troops vary the start
 * offset, while the boss starts at zero and varies the name by gun, which BossEquipment must have
 * set before UpdateGun reads it.
 */
#include "battle/EnemyAnimators.h"

#include "battle/BossEquipment.h"
#include "core/Utilities.h"
#include "platform/random.h"

namespace ml {

namespace U = Utilities;

// The final return covers values outside the enum, which the cast in UpdateGun could produce.
std::string_view BossPrefixName(BossAnimationPrefix p) {
  switch (p) {
    case BossAnimationPrefix::Dual_Pistol_:
      return "Dual_Pistol_";
    case BossAnimationPrefix::Rifle_:
      return "Rifle_";
    case BossAnimationPrefix::Gatling_:
      return "Gatling_";
    case BossAnimationPrefix::Nova_:
      return "Nova_";
    case BossAnimationPrefix::Bazooka_:
      return "Bazooka_";
    case BossAnimationPrefix::Canon_:
      return "Canon_";
  }
  return "Dual_Pistol_";
}

// ---------------------------------------------------------------- troop

void EnemyTroopAnimator::TriggerAnimation(const std::string& animationName, float maxOffset) {
  Animator* a = selfAnimator.get();
  if (!a) return;
  // Zero starts the clip at its beginning without a random draw; 0.7 starts it somewhere from 0 up
  // to 0.7.
  const float offset = maxOffset > 0.f ? Random::Range(0.f, maxOffset) : 0.f;
  a->CrossFade(animationName, 0.15f, -1, offset);
}

void EnemyTroopAnimator::Go(AnimationStates s, std::string_view name, float maxOffset) {
  if (currentState == s) return;
  TriggerAnimation(std::string(name), maxOffset);
  currentState = s;
}

void EnemyTroopAnimator::OnIdleTrigger(bool instantAct) {
  Go(AnimationStates::Idle, U::IDLE_ANIMATION_NAME, instantAct ? 0.f : 1.f);
}
void EnemyTroopAnimator::OnRunTrigger(bool instantAct) {
  Go(AnimationStates::Running_Straight, U::RUN_ANIMATION_NAME, instantAct ? 0.f : 1.f);
}
// An instant shot starts at offset 0; otherwise the spread is 0.7, against 1 for idle and run.
void EnemyTroopAnimator::OnShoot1Trigger(bool instantAct) {
  Go(AnimationStates::Shooting_1, U::SHOOT1_ANIMATION_NAME, instantAct ? 0.f : 0.7f);
}
void EnemyTroopAnimator::OnShoot2Trigger(bool instantAct) {
  Go(AnimationStates::Shooting_2, U::SHOOT2_ANIMATION_NAME, instantAct ? 0.f : 0.7f);
}
// Here the flag means in step: true starts every troop at offset 0, false spreads them by up to
// 0.5.
void EnemyTroopAnimator::OnDanceTrigger(bool sync) {
  Go(AnimationStates::Dancing, U::DANCE_ANIMATION_NAME, sync ? 0.f : 0.5f);
}

// ---------------------------------------------------------------- boss

void BossAnimator::FindAnimator() {
  // The lookup is repeated on each call until it succeeds, so a model attached after the boss was
  // created is still found. It is the same first child that BossEquipment dresses.
  if (selfAnimator || transform().childCount() == 0) return;
  selfAnimator = transform().GetChild(0).gameObject().GetComponent<Animator>();
}

void BossAnimator::TriggerAnimation(const std::string& animationName, float /*maxOffset*/) {
  FindAnimator();
  if (Animator* a = selfAnimator.get()) a->CrossFade(animationName, 0.15f, -1, 0.f);
}

void BossAnimator::Go(AnimationStates s, std::string_view name) {
  if (currentState == s) return;
  TriggerAnimation(std::string(BossPrefixName(currentPrefix)) + std::string(name), 0.f);
  currentState = s;
}

void BossAnimator::UpdateGun() {
  FindAnimator();
  // Without the equipment component the current gun is kept.
  if (auto* eq = GetComponent<BossEquipment>()) currentGun = eq->CurrentGun();
  // The cast relies on both enums having the same order: AKM is 1 and so is Rifle_. A new gun
  // needs the same position in both, a case in BossPrefixName and a larger kBossGunCount.
  currentPrefix = static_cast<BossAnimationPrefix>(static_cast<int>(currentGun));
  // A new gun holds its own idle: the state is entered again whatever it was.
  currentState = AnimationStates::None;
  OnIdleTrigger(true);
}

// The flag has no effect for the boss, whose clips start at offset 0 in any case.
void BossAnimator::OnIdleTrigger(bool) {
  Go(AnimationStates::Idle, U::IDLE_ANIMATION_NAME);
}
void BossAnimator::OnRunTrigger(bool) {
  Go(AnimationStates::Running_Straight, U::RUN_ANIMATION_NAME);
}
// For the heavy guns the recorded state becomes Shooting_2, so a following OnShoot2Trigger changes
// nothing.
void BossAnimator::OnShoot1Trigger(bool instantAct) {
  if (currentGun == BossGuns::Bazooka || currentGun == BossGuns::Canon) {
    OnShoot2Trigger(true);
    return;
  }
  (void)instantAct;
  Go(AnimationStates::Shooting_1, U::SHOOT1_ANIMATION_NAME);
}
void BossAnimator::OnShoot2Trigger(bool) {
  Go(AnimationStates::Shooting_2, U::SHOOT2_ANIMATION_NAME);
}
void BossAnimator::OnDanceTrigger(bool) {
  Go(AnimationStates::Dancing, U::DANCE_ANIMATION_NAME);
}

}  // namespace ml
