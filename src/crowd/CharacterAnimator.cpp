/*
 * Turns animation requests for troops and the hero into cross-fades on an Animator. An
 * On...Trigger call goes to its class's Go, which asks Request whether the change is allowed,
 * passes the state name to TriggerAnimation and then records currentState. That shared field lets
 * a request repeated every frame end at its first test. Troops may start a state at a random
 * offset, while the hero puts the current gun's prefix before the name.
 */
#include "crowd/CharacterAnimator.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "core/Utilities.h"
#include "crowd/AllyStatus.h"
#include "crowd/HeroEquipment.h"
#include "platform/log.h"
#include "platform/random.h"

namespace ml {

namespace U = Utilities;

std::string_view AnimationStateName(AnimationStates s) {
  switch (s) {
    case AnimationStates::None:
      return "None";
    case AnimationStates::Idle:
      return "Idle";
    case AnimationStates::Running_Straight:
      return "Running_Straight";
    case AnimationStates::Running_And_Shooting_Straight:
      return "Running_And_Shooting_Straight";
    case AnimationStates::ShowingOff:
      return "ShowingOff";
    case AnimationStates::Flipping:
      return "Flipping";
    case AnimationStates::Dancing:
      return "Dancing";
    case AnimationStates::Shooting_1:
      return "Shooting_1";
    case AnimationStates::Shooting_2:
      return "Shooting_2";
  }
  // Reached only by a value that matches no enumerator, such as a bad cast. Without a default
  // label, compilers can warn when a new enumerator has no case.
  return "None";
}

std::string_view AnimationSpeedMultiplierName(AnimationSpeedMultiplier m) {
  switch (m) {
    case AnimationSpeedMultiplier::Running_Straight_Multiplier:
      return "Running_Straight_Multiplier";
  }
  return "Running_Straight_Multiplier";
}

// ---------------------------------------------------------------- shared

void CrowdCharacterAnimator::FindStatus() {
  if (!allyStatus) allyStatus = GetComponent<AllyStatus>();
}

// A character without an AllyStatus counts as grounded, so its idle and run requests are not held
// back.
bool CrowdCharacterAnimator::InAir() const {
  AllyStatus* s = allyStatus.get();
  return s && s->Jumping();
}

// A refused request is not queued: an idle or run asked for during a jump is lost unless the
// caller asks again after landing.
bool CrowdCharacterAnimator::Request(AnimationStates s, bool blockedInAir) {
  if (currentState == s) return false;
  if (blockedInAir && InAir()) return false;
  return true;
}

void CrowdCharacterAnimator::TriggerAnimation(const std::string& animationName, float maxOffset) {
  Animator* a = selfAnimator.get();
  if (!a) return;
  // With a maximum of 0.6, one member may begin at 0.1 and its neighbour at 0.5. A maximum of 0
  // skips the random draw.
  const float offset = maxOffset > 0.f ? Random::Range(0.f, maxOffset) : 0.f;
  a->CrossFade(animationName, 0.15f, -1, offset);
}

void CrowdCharacterAnimator::ChangeAnimationSpeedMultiplier(AnimationSpeedMultiplier name,
                                                            float multiplier) {
  // Asked every frame of the run with the same value: only a change reaches the animator (this
  // is the only writer of the parameter).
  if (multiplierSet_ && multiplierOn_ == selfAnimator.id() && multiplierName_ == name &&
      SameBits(multiplierValue_, multiplier))
    return;
  // Leaving before the fields below are written means a value asked for while the animator is
  // missing is tried again on the next call.
  Animator* a = selfAnimator.get();
  if (!a) return;
  a->SetFloat(AnimationSpeedMultiplierName(name), multiplier);
  multiplierSet_ = true;
  // The id belongs to the remembered value because Clone copies these fields too; a copy that
  // drives a different animator must send the same multiplier again.
  multiplierOn_ = selfAnimator.id();
  multiplierName_ = name;
  multiplierValue_ = multiplier;
}

// ---------------------------------------------------------------- troop

void AllyTroopAnimator::OnCloned(const CloneMap& map) {
  // Clone copies the references as they are, so they name the source character's parts until the
  // map redirects them.
  map.Remap(selfAnimator);
  map.Remap(allyStatus);
}

void AllyTroopAnimator::Start() {
  // The status has to be known first, because the idle request that follows is checked against
  // InAir.
  FindStatus();
  OnIdleTrigger(false);
}

void AllyTroopAnimator::Go(AnimationStates s, std::string_view name, float maxOffset,
                           bool instantAct, bool blockedInAir) {
  if (!Request(s, blockedInAir)) return;
  // instantAct removes only the random offset; the 0.15 cross-fade still runs.
  TriggerAnimation(std::string(name), instantAct ? 0.f : maxOffset);
  currentState = s;
}

void AllyTroopAnimator::OnIdleTrigger(bool instantAct) {
  Go(AnimationStates::Idle, U::IDLE_ANIMATION_NAME, 1.f, instantAct, true);
}
void AllyTroopAnimator::OnRunTrigger(bool instantAct) {
  Go(AnimationStates::Running_Straight, U::RUN_ANIMATION_NAME, 1.f, instantAct, true);
}
void AllyTroopAnimator::OnFlipTrigger(bool instantAct) {
  // Flip, dance and both shots pass false for blockedInAir, so they can start in the middle of a
  // jump, unlike idle and run.
  Go(AnimationStates::Flipping, U::FLIP_ANIMATION_NAME, 0.6f, instantAct, false);
}
void AllyTroopAnimator::OnDanceTrigger(bool instantAct) {
  Go(AnimationStates::Dancing, U::DANCE_ANIMATION_NAME, 0.5f, instantAct, false);
}
void AllyTroopAnimator::OnShoot1Trigger(bool instantAct) {
  Go(AnimationStates::Shooting_1, U::SHOOT1_ANIMATION_NAME, 0.7f, instantAct, false);
}
void AllyTroopAnimator::OnShoot2Trigger(bool instantAct) {
  Go(AnimationStates::Shooting_2, U::SHOOT2_ANIMATION_NAME, 0.7f, instantAct, false);
}

// ---------------------------------------------------------------- hero

void HeroAnimator::OnCloned(const CloneMap& map) {
  map.Remap(selfAnimator);
  map.Remap(allyStatus);
}

void HeroAnimator::Start() {
  FindStatus();
}

// Go calls this for each accepted request, so a model attached as child 0 after Start is still
// found. An animator already set is kept.
void HeroAnimator::FindAnimator() {
  if (selfAnimator || transform().childCount() == 0) return;
  selfAnimator = transform().GetChild(0).gameObject().GetComponent<Animator>();
}

std::string_view HeroAnimator::Prefix() const {
  return currentPrefix == HeroAnimationPrefix::AUG_ ? "AUG_" : "Rifle_";
}

void HeroAnimator::Go(AnimationStates s, std::string_view name, bool blockedInAir) {
  if (!Request(s, blockedInAir)) return;
  FindAnimator();
  // The hero always starts a state from its beginning.
  TriggerAnimation(std::string(Prefix()) + std::string(name), 0.f);
  currentState = s;
}

void HeroAnimator::UpdateGun() {
  FindAnimator();
  FindStatus();
  // Without a HeroEquipment the gun set earlier stays, AK47 by default.
  if (auto* eq = GetComponent<HeroEquipment>()) currentGun = eq->CurrentGun();
  // AK47, AKS and M4 share the "Rifle_" states. The prefix must be chosen before the idle request,
  // since Go builds the state name from it.
  currentPrefix =
      currentGun == HeroGuns::AUG ? HeroAnimationPrefix::AUG_ : HeroAnimationPrefix::Rifle_;
  OnIdleTrigger(true);
}

void HeroAnimator::OnIdleTrigger(bool) {
  Go(AnimationStates::Idle, U::IDLE_ANIMATION_NAME, true);
}
void HeroAnimator::OnRunTrigger(bool) {
  Go(AnimationStates::Running_Straight, U::RUN_ANIMATION_NAME, true);
}
void HeroAnimator::OnFlipTrigger(bool) {
  Go(AnimationStates::Flipping, U::FLIP_ANIMATION_NAME, false);
}
void HeroAnimator::OnDanceTrigger(bool) {
  Go(AnimationStates::Dancing, U::DANCE_ANIMATION_NAME, false);
}
void HeroAnimator::OnShoot1Trigger(bool) {
  Go(AnimationStates::Shooting_1, U::SHOOT1_ANIMATION_NAME, false);
}
void HeroAnimator::OnShoot2Trigger(bool) {
  // Logged ahead of the assert so that the message is written even when the assert ends the
  // program. currentState stays as it was.
  Debug::LogError("HeroAnimator: the hero has no second shooting pose; request OnShoot1Trigger");
  assert(false && "HeroAnimator::OnShoot2Trigger: the hero has no Shoot2; use OnShoot1Trigger");
}
void HeroAnimator::ShowOffWeapon() {
  Go(AnimationStates::ShowingOff, U::SHOW_OFF_ANIMATION_NAME, false);
}

}  // namespace ml
