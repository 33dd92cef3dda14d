#pragma once
// The animators of the castle's enemies.
//   EnemyTroopAnimator  a troop: random start offsets keep a crowd of troops out of step
//   BossAnimator        the boss: state names carry the held gun's prefix ("Gatling_Shoot1");
//                       the heavy guns shoot with their second pose
//   BossGuns / BossAnimationPrefix  matched by position
#include <string>
#include <string_view>

#include "crowd/CharacterAnimator.h"

namespace ml {

enum class BossGuns { Dual_Pistol = 0, AKM = 1, Gatling = 2, Nova = 3, Bazooka = 4, Canon = 5 };
enum class BossAnimationPrefix {
  Dual_Pistol_ = 0,
  Rifle_ = 1,
  Gatling_ = 2,
  Nova_ = 3,
  Bazooka_ = 4,
  Canon_ = 5
};
inline constexpr int kBossGunCount = 6;
/// "Dual_Pistol_", "Rifle_", ... for the prefix at that position.
std::string_view BossPrefixName(BossAnimationPrefix p);

class EnemyTroopAnimator : public CharacterAnimator {
 public:
  Ref<Animator> selfAnimator;

  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<EnemyTroopAnimator>(*this);
  }
  void OnCloned(const CloneMap& map) override { map.Remap(selfAnimator); }
  void Start() override { OnIdleTrigger(false); }

  void UpdateGun() override { OnIdleTrigger(false); }
  void OnDanceTrigger(bool sync) override;
  void OnIdleTrigger(bool instantAct) override;
  void OnRunTrigger(bool instantAct) override;
  void OnShoot1Trigger(bool instantAct) override;
  void OnShoot2Trigger(bool instantAct) override;
  void TriggerAnimation(const std::string& animationName, float maxOffset) override;

 private:
  void Go(AnimationStates s, std::string_view name, float maxOffset);
};

class BossAnimator : public CharacterAnimator {
 public:
  Ref<Animator> selfAnimator;  // the first child's when not set
  BossGuns currentGun = BossGuns::Dual_Pistol;
  BossAnimationPrefix currentPrefix = BossAnimationPrefix::Dual_Pistol_;

  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<BossAnimator>(*this);
  }
  void OnCloned(const CloneMap& map) override { map.Remap(selfAnimator); }

  /// Takes the gun from the boss's equipment, picks the prefix and goes to idle at once.
  void UpdateGun() override;
  void OnDanceTrigger(bool sync) override;
  void OnIdleTrigger(bool instantAct) override;
  void OnRunTrigger(bool instantAct) override;
  /// The Bazooka and the Canon shoot with the second pose.
  void OnShoot1Trigger(bool instantAct) override;
  void OnShoot2Trigger(bool instantAct) override;
  void TriggerAnimation(const std::string& animationName, float maxOffset) override;

 private:
  void Go(AnimationStates s, std::string_view name);
  void FindAnimator();
};

}  // namespace ml
