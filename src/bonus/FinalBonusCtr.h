#pragma once
// The end of a chest track: the crowd files into rows in front of a treasure chest, shoots it,
// the chest bursts and pays 300 coins, the crowd dances and the bonus win screen follows.
//   FinalBonusCtr        DeployAlly (called at the trigger line), GenAllyPositions, the chest
//                        sequence and the coin count; publishes itself as Instance on creation
//   ChestBonusController the chest: hit sparks, ChestDestroy
//   BonusFinalTrigger    the trigger line: fires once for the first crowd body
#include <vector>

#include "platform/scene.h"

namespace ml {

class ChestBonusController;
class Rigidbody;

class FinalBonusCtr : public Behaviour<FinalBonusCtr> {
 public:
  static FinalBonusCtr* Instance;
  static constexpr int kCoinsPerFrame = 5;
  static constexpr int kCoinTotal = 300;

  Ref<GameObject> chest;  // carries ChestBonusController
  Ref<GameObject> deployingAnchorAlly;
  Ref<GameObject> chestAnchor;  // not read
  float rowSizeAlly = 8.f;
  std::vector<Vector3> deployingPositionsAlly;
  std::vector<Ref<GameObject>> alliesCrowd;
  int coinsPaid = 0;  // of the running coin count

  /// Rows from the centre outwards (x0, x0 - 1.5, x0 + 1.5, ...) keeping |x| <= rowSize, rows
  /// 1.5 apart towards -z, until there are `count` positions.
  static std::vector<Vector3> GenAllyPositions(const Vector3& anchor, int count, float rowSize);
  /// Seconds a member takes from `from` to `to` at the crowd's speed, less 0.2; 0 or less is
  /// an immediate move.
  static float MoveTime(const Vector3& from, const Vector3& to);

  void Awake() override;
  void OnDestroy() override;
  void OnCloned(const CloneMap& map) override;

  /// Stops the crowd, files it in front of the chest and starts the chest sequence.
  void DeployAlly();

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine ChestSequence();
  Routine MoneyCount();
  bool deployed_ = false;
};

class ChestBonusController : public Behaviour<ChestBonusController> {
 public:
  Ref<GameObject> explosion, chestExplosion;
  Ref<GameObject> walls;   // not read
  Ref<GameObject> impact;  // template of the hit spark
  Ref<Rigidbody> rigidBody;
  std::vector<Ref<GameObject>> coins;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void OnCloned(const CloneMap& map) override;
  /// The burst: effects, coins shown, loose pieces blown away, the chest hidden.
  void ChestDestroy();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class BonusFinalTrigger : public Behaviour<BonusFinalTrigger> {
 public:
  void OnTriggerEnter(Collider& other) override;
  /// A crowd that passed the line unseen (in a jump, or between two steps) fires it too.
  void Update() override;

 private:
  /// During the run only, before the line has been crossed (as at the castle).
  bool CanFire() const;
  void Fire();
};

}  // namespace ml
