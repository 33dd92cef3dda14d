#pragma once
// How game code asks a character for an animation: idle, run, flip, dance, shoot. Each
// character's own animator turns a request into one cross-fade per change of state.
//   AnimationStates           the state last requested
//   AnimationSpeedMultiplier  float parameters of the animation controllers
//   CharacterAnimator         the request interface (battle enemies have their own variants)
//   HeroAnimator              the hero: state names carry the gun's prefix ("Rifle_", "AUG_")
//   AllyTroopAnimator         a rescued troop: random start offsets keep a crowd out of step
#include <string>
#include <string_view>

#include "platform/animation.h"

namespace ml {

class AllyStatus;

enum class AnimationStates {
  None = 0,
  Idle = 1,
  Running_Straight = 2,
  Running_And_Shooting_Straight = 3,
  ShowingOff = 4,
  Flipping = 5,
  Dancing = 6,
  Shooting_1 = 7,
  Shooting_2 = 8,
};
/// The enumerator's name ("Running_Straight").
std::string_view AnimationStateName(AnimationStates s);

enum class AnimationSpeedMultiplier { Running_Straight_Multiplier = 0 };
/// The parameter name of the animation controllers ("Running_Straight_Multiplier").
std::string_view AnimationSpeedMultiplierName(AnimationSpeedMultiplier m);

enum class HeroGuns { AK47 = 0, AKS = 1, AUG = 2, M4 = 3 };
enum class HeroAnimationPrefix { Rifle_ = 0, AUG_ = 1 };

class CharacterAnimator : public Component {
 public:
  virtual void UpdateGun() = 0;
  virtual void OnDanceTrigger(bool instantAct) = 0;
  virtual void OnIdleTrigger(bool instantAct) = 0;
  virtual void OnRunTrigger(bool instantAct) = 0;
  virtual void OnShoot1Trigger(bool instantAct) = 0;
  virtual void OnShoot2Trigger(bool instantAct) = 0;
  virtual void OnFlipTrigger(bool /*instantAct*/) {}
  virtual void OnRunAndShootStraightTrigger(bool /*instantAct*/) {}
  virtual void ChangeAnimationSpeedMultiplier(AnimationSpeedMultiplier /*name*/,
                                              float /*multiplier*/) {}

  /// The state last requested (None before any request).
  AnimationStates CurrentState() const { return currentState; }

 protected:
  /// Cross-fades into `animationName`, starting at a random point of [0, maxOffset] of it.
  virtual void TriggerAnimation(const std::string& animationName, float maxOffset) = 0;
  bool WantsFrameCalls() const override { return false; }

  AnimationStates currentState = AnimationStates::None;
};

/// Shared by both crowd animators: the once-per-change rule and the cross-fade.
class CrowdCharacterAnimator : public CharacterAnimator {
 public:
  Ref<Animator> selfAnimator;
  Ref<AllyStatus> allyStatus;

  void ChangeAnimationSpeedMultiplier(AnimationSpeedMultiplier name, float multiplier) override;

 protected:
  /// The state change to S: false when S is already playing, or when an idle or run request
  /// meets a character in the air.
  bool Request(AnimationStates s, bool blockedInAir);
  void TriggerAnimation(const std::string& animationName, float maxOffset) override;
  void FindStatus();
  bool InAir() const;

 private:
  // The speed multiplier last handed to the animator of that id.
  ObjectId multiplierOn_;
  AnimationSpeedMultiplier multiplierName_ = AnimationSpeedMultiplier::Running_Straight_Multiplier;
  float multiplierValue_ = 0;
  bool multiplierSet_ = false;
};

class AllyTroopAnimator : public CrowdCharacterAnimator {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<AllyTroopAnimator>(*this);
  }
  void OnCloned(const CloneMap& map) override;
  void Start() override;

  void UpdateGun() override { OnIdleTrigger(false); }
  void OnDanceTrigger(bool instantAct) override;
  void OnIdleTrigger(bool instantAct) override;
  void OnRunTrigger(bool instantAct) override;
  void OnShoot1Trigger(bool instantAct) override;
  void OnShoot2Trigger(bool instantAct) override;
  void OnFlipTrigger(bool instantAct) override;

 private:
  void Go(AnimationStates s, std::string_view name, float maxOffset, bool instantAct,
          bool blockedInAir);
};

class HeroAnimator : public CrowdCharacterAnimator {
 public:
  HeroGuns currentGun = HeroGuns::AK47;
  HeroAnimationPrefix currentPrefix = HeroAnimationPrefix::Rifle_;

  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<HeroAnimator>(*this);
  }
  void OnCloned(const CloneMap& map) override;
  void Start() override;

  /// Takes the gun from the hero's equipment, picks the prefix and goes to idle at once.
  void UpdateGun() override;
  void OnDanceTrigger(bool instantAct) override;
  void OnIdleTrigger(bool instantAct) override;
  void OnRunTrigger(bool instantAct) override;
  void OnShoot1Trigger(bool instantAct) override;
  /// The hero has no second shooting pose: a programming error (asserts; ignored in release).
  void OnShoot2Trigger(bool instantAct) override;
  void OnFlipTrigger(bool instantAct) override;
  /// Shows off a new gun.
  void ShowOffWeapon();

  /// "Rifle_" or "AUG_".
  std::string_view Prefix() const;

 private:
  void Go(AnimationStates s, std::string_view name, bool blockedInAir);
  void FindAnimator();
};

}  // namespace ml
