#pragma once
// Physics on Bullet: colliders, triggers, rigid bodies, layers and queries.
//   Collider (BoxCollider, SphereCollider, CapsuleCollider)  shape on an object; isTrigger;
//            enabled with the component; its object's tag and layer filter contacts
//   Rigidbody    dynamics: gravity, forces, impulses, explosion force, movement constraints
//   Physics      layer collision matrix, OverlapSphere, Raycast, gravity
//   PhysicsWorld the scene's world; Step() runs once per fixed step and delivers
//                OnTriggerEnter / OnTriggerStay / OnTriggerExit to both objects' components
// Game code includes this header only; Bullet stays inside the physics*.cpp files (their
// shared insides are in physics_world.h).
//
// Rules the game relies on (docs/engine.md, "Physics"):
// - A pair interacts only when the layer matrix lets its two layers collide. Colliders on one
//   object, or carried by one rigid body, never interact with each other.
// - Trigger events need one trigger in the pair; no rigid body is required, because content
//   moves characters and obstacles by their transforms. Enter on the first step of contact,
//   Stay on every later step, Exit on the step they part, or on the next step after one of
//   them is disabled (at once, from OnDestroy, when it is destroyed).
// - OnCollisionEnter: two solid colliders, at least one on a non-kinematic rigid body.
// - Events are collected after the step, then delivered; a handler may disable, deactivate
//   or Destroy anything. Every event of a step is delivered to the behaviours that are still
//   enabled when their turn comes.
// - Queries see the poses of the last physics step (and colliders enabled since then);
//   Physics::SyncTransforms() pushes the current transforms first.
#include <memory>
#include <vector>

#include "platform/scene.h"

namespace ml {

class Rigidbody;
namespace physics_detail {
struct Access;
}

/// Writes to any collider's settings so far (see ColliderField).
inline uint64_t ColliderFieldWrites = 0;

/// A collider setting that counts its writes: the physics world reads the settings of resting
/// colliders again only on a step after one was written. Reads convert to the value.
template <class T>
class ColliderField {
 public:
  ColliderField(const T& v) : v_(v) {}  // NOLINT(google-explicit-constructor)
  ColliderField(const ColliderField&) = default;
  ColliderField& operator=(const ColliderField& o) { return *this = o.v_; }
  ColliderField& operator=(const T& v) {
    v_ = v;
    ++ColliderFieldWrites;
    return *this;
  }
  operator const T&() const { return v_; }  // NOLINT(google-explicit-constructor)
  const T& get() const { return v_; }

 private:
  T v_;
};

class Collider : public Component {
 public:
  ColliderField<bool> isTrigger = false;
  ColliderField<Vector3> center{Vector3(0, 0, 0)};  // local offset of the shape

  /// The rigid body on this object or a parent, or nullptr.
  Rigidbody* attachedRigidbody() const;
  /// World-space bounds centre and half extents (approximate for rotated shapes).
  Vector3 WorldCenter() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  friend struct physics_detail::Access;
  void* userSlot_ = nullptr;  // the world's entry while enabled
};

class BoxCollider : public Collider {
 public:
  ColliderField<Vector3> size{Vector3(1, 1, 1)};
  std::unique_ptr<Component> Clone() const override;
};

class SphereCollider : public Collider {
 public:
  ColliderField<float> radius = 0.5f;
  std::unique_ptr<Component> Clone() const override;
};

class CapsuleCollider : public Collider {
 public:
  ColliderField<float> radius = 0.5f;
  ColliderField<float> height = 2.f;  // end to end, including the caps
  ColliderField<int> direction = 1;   // 0 x, 1 y, 2 z
  std::unique_ptr<Component> Clone() const override;
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

/// Movement constraints, combinable.
enum RigidbodyConstraints : int {
  None = 0,
  FreezePositionX = 1 << 1,
  FreezePositionY = 1 << 2,
  FreezePositionZ = 1 << 3,
  FreezeRotationX = 1 << 4,
  FreezeRotationY = 1 << 5,
  FreezeRotationZ = 1 << 6,
  FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
  FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
  FreezeAll = FreezePosition | FreezeRotation,
};

class Rigidbody : public Behaviour<Rigidbody> {
 public:
  float mass = 1.f;
  float drag = 0.f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  int constraints = RigidbodyConstraints::None;

  Vector3 velocity() const;
  void SetVelocity(const Vector3& v);
  Vector3 angularVelocity() const;
  void SetAngularVelocity(const Vector3& v);
  /// Force in newtons (or per mode) at the centre of mass, applied on the next step.
  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  /// Push away from `position`, falling off linearly to 0 at `radius`; `upwards` lifts the
  /// apparent centre below the body by that many units.
  void AddExplosionForce(float force, const Vector3& position, float radius, float upwards = 0.f,
                         ForceMode mode = ForceMode::Force);
  void Sleep();
  void WakeUp();

  /// True while the body rests and is not simulated (after Sleep or when it came to rest).
  bool IsSleeping() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  /// The copy starts outside any world.
  std::unique_ptr<Component> Clone() const override;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::Access;
  void* userSlot_ = nullptr;  // the world's entry while enabled
  Vector3 pendingVelocity_{0, 0, 0};
  Vector3 pendingAngular_{0, 0, 0};
  bool hasPendingVelocity_ = false;
};

class Physics {
 public:
  /// Contacts between the two layers are ignored (or restored).
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  /// Colliders whose shapes touch the sphere, on layers of `layerMask`; valid this frame.
  static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                              int layerMask = ~0, bool includeTriggers = true);
  struct RaycastHit {
    Collider* collider = nullptr;
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float distance = 0;
  };
  /// Closest hit along the ray within maxDistance; false when nothing is hit.
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = 1e6f, int layerMask = ~0, bool includeTriggers = false);
  static Vector3 gravity();
  static void SetGravity(const Vector3& g);
  /// Pushes the current transforms of every collider into the world, so that queries made
  /// later in this frame see objects moved since the last physics step.
  static void SyncTransforms();
};

/// The scene's physics world. Owned by the Scene.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld();
  /// One fixed step of `dt` seconds: sync moved objects, simulate, deliver trigger events.
  void Step(float dt);

  void Add(Collider& c);
  void Remove(Collider& c);
  void Add(Rigidbody& rb);
  void Remove(Rigidbody& rb);

  /// Inside the world (physics_world.h); not for game code.
  struct Impl;

 private:
  friend struct physics_detail::Access;
  Scene& scene_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ml
