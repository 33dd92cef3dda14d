#pragma once
// One pooled bullet: moves 2 x dir every frame and goes back to its pool 1.5 s after it was
// fired. Its hits are tested along the segment it travels each frame, so a bullet that moves
// further in a frame than a target is thick still meets it.
#include "platform/physics.h"

namespace ml {

class BulletController : public Behaviour<BulletController> {
 public:
  static constexpr float kLifetime = 1.5f;

  Vector3 dir{0, 0, 0};          // distance per frame before the factor 2
  Ref<GameObject> bulletImpact;  // kept for the body; not used
  bool isShotgun = false;        // kept for the body; not used

  /// Straight along `d`.
  void Move(const Vector3& d);
  /// A shotgun pellet: x spread by up to 0.1 either way, aimed 0.3 lower.
  void ShotGunMove(const Vector3& d);
  /// Aimed 0.2 lower.
  void RifleGunMove(const Vector3& d);
  /// Aimed 0.2 lower.
  void DualPistolMove(const Vector3& d);

  void Update() override;
  void OnDisable() override;
  void OnCloned(const CloneMap& map) override { map.Remap(bulletImpact); }

 private:
  void Launch(const Vector3& d);
  Routine Lifetime();
  /// Hands the hit to the trigger handlers of `target` as a physics contact would.
  void Deliver(Collider& target);
  void ReturnToPool();
  /// The parent's matrices, composed again only when the parent chain was written: every bullet
  /// of a pool hangs under the same still parent, and composing it twice a frame per bullet
  /// was most of the cost of a flight.
  void FollowParent(const Transform& parent);
  Vector3 WorldPosition();
  void SetWorldPosition(const Vector3& p);

  const Transform* parentSeen_ = nullptr;
  uint64_t parentStamp_ = 0;
  Matrix4 toWorld_{1.f}, toLocal_{1.f};
  bool moving_ = false;
  int maskLayer_ = -1;
  int mask_ = 0;
  Ref<Collider> lastHit_;
};

}  // namespace ml
