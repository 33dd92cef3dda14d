#pragma once
// Inside the physics world: the Bullet objects behind colliders and rigid bodies, the pair
// bookkeeping and the events. For the physics*.cpp files only; game code includes physics.h.
//   physics.cpp           the world: entries in and out, the step, the layer matrix, gravity
//   physics_sync.cpp      poses and sync: transforms and shapes into Bullet
//   physics_contacts.cpp  contacts and events: touching pairs, enter / stay / exit, delivery
//   physics_queries.cpp   OverlapSphere and Raycast
//   physics_bodies.cpp    rigid bodies: compound shapes, mass, forces, write-back
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/physics.h"

namespace ml {
namespace physics_detail {

// Shapes touch when their distance is at most this; GJK answers to well within it.
inline constexpr btScalar kTouch = 1e-4f;
// Smallest shape dimension Bullet is given (a zero scale would make degenerate shapes).
inline constexpr float kMinSize = 1e-4f;

struct Settings {
  Vector3 gravity{0.f, -9.81f, 0.f};
  uint32_t collide[32];  // bit b of collide[a]: layers a and b interact
  uint32_t version = 1;  // bumped on every matrix change
  Settings() { std::fill(std::begin(collide), std::end(collide), ~0u); }
};

Settings& Global();

inline btVector3 Bt(const Vector3& v) {
  return btVector3(v.x, v.y, v.z);
}
inline btQuaternion Bt(const Quaternion& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Vector3 Ml(const btVector3& v) {
  return Vector3(v.x(), v.y(), v.z());
}
inline Quaternion Ml(const btQuaternion& q) {
  return Quaternion(q.w(), q.x(), q.y(), q.z());
}

inline bool Finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// World pose composed the way Transform composes it (points through the matrix chain,
// rotation and lossy scale as products), in one walk. `chain` changes with any ancestor.
struct WorldPose {
  glm::mat3 linear;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
  uint64_t chain;
};

inline WorldPose ComposeChild(WorldPose w, const Transform& t) {
  const Quaternion lr = t.localRotation();
  const Vector3 ls = t.localScale();
  glm::mat3 local = glm::mat3_cast(lr);
  local[0] *= ls.x;
  local[1] *= ls.y;
  local[2] *= ls.z;
  w.position += w.linear * t.localPosition();
  w.linear = w.linear * local;
  w.rotation = w.rotation * lr;
  w.scale *= ls;
  w.chain = w.chain * 0x9E3779B97F4A7C15ull + reinterpret_cast<uintptr_t>(&t);
  return w;
}
inline WorldPose Compose(const Transform& t) {
  if (const Transform* p = t.parent()) return ComposeChild(Compose(*p), t);
  return ComposeChild(
      {glm::mat3(1.f), Vector3(0.f), Quaternion(1.f, 0.f, 0.f, 0.f), Vector3(1.f), 0}, t);
}

// Where a collider's shape sits: its centre point, the object's rotation and lossy scale.
struct ShapePose {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
  uint64_t chain;
};

// Colliders of one character share their ancestors: each ancestor is composed once per
// pass (a small direct-mapped cache), and the collider's own level without matrices.
class PoseCache {
 public:
  /// Forget everything; call whenever transforms may have changed.
  void Reset() {
    for (Slot& s : slots_) s.t = nullptr;
  }
  ShapePose Of(const Transform& t, const Vector3& center) {
    const Quaternion lr = t.localRotation();
    const Vector3 ls = t.localScale();
    const Vector3 local = t.localPosition() + lr * (ls * center);
    const uint64_t self = reinterpret_cast<uintptr_t>(&t);
    const Transform* p = t.parent();
    if (!p) return {local, lr, ls, self};
    const WorldPose w = Node(*p);
    return {w.position + w.linear * local, w.rotation * lr, w.scale * ls,
            w.chain * 0x9E3779B97F4A7C15ull + self};
  }

 private:
  WorldPose Node(const Transform& t) {
    const size_t i = (reinterpret_cast<uintptr_t>(&t) >> 6) % kSlots;
    if (slots_[i].t == &t) return slots_[i].pose;
    const Transform* p = t.parent();
    const WorldPose w = p ? ComposeChild(Node(*p), t) : Compose(t);
    slots_[i] = {&t, w};
    return w;
  }
  static constexpr size_t kSlots = 32;
  struct Slot {
    const Transform* t = nullptr;
    WorldPose pose{};
  };
  Slot slots_[kSlots];
};
inline bool SamePosition(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  const float scale =
      std::max(1.f, std::max(std::fabs(a.x), std::max(std::fabs(a.y), std::fabs(a.z))));
  return glm::dot(d, d) <= 1e-10f * scale * scale;
}

inline bool SameRotation(const Quaternion& a, const Quaternion& b) {
  return std::fabs(glm::dot(a, b)) >= 1.f - 1e-7f;
}

// ---------------------------------------------------------------- entries

enum class Kind : uint8_t { Collider, Body };
enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

struct Tag {
  Kind kind;
};

struct BodyEntry;

struct ColliderEntry : Tag {
  Collider* collider = nullptr;
  const GameObject* owner = nullptr;
  BodyEntry* attached = nullptr;  // the body that carries this collider
  uint32_t slot = 0;              // stable while enabled; pair keys use it
  uint32_t dense = 0;             // index in Impl::colliders
  ShapeKind shapeKind = ShapeKind::Box;
  int layer = -1;
  bool isTrigger = false;
  bool inWorld = false;
  bool readd = false;       // filter inputs changed: leave and re-enter the broadphase
  bool moved = false;       // pose or shape changed since the last step (in Impl::movedList)
  bool attachDirty = true;  // look for the carrying body again
  bool warned = false;
  // The bounds it has swept since it last left them, and whether the broadphase holds those
  // instead of its own (see Impl::UpdateBounds).
  bool swept = false;
  bool holdsSweep = false;
  bool boundsTold = false;  // a query's sync told the broadphase its pose of this step
  btVector3 sweepMin, sweepMax;
  uint64_t chain = 0;
  // Where it is in Impl::dirty and Impl::movedList, or -1.
  int32_t queuedAt = -1;
  int32_t movedAt = -1;
  // The other colliders on the same object, from Transform's list.
  Transform* home = nullptr;
  ColliderEntry* prevOnObject = nullptr;
  ColliderEntry* nextOnObject = nullptr;
  // What the last sync read of the collider's own settings.
  Vector3 center{0.f, 0.f, 0.f};
  glm::vec4 inputs{0.f, 0.f, 0.f, 0.f};  // the collider's own shape fields
  Vector3 dims{-1.f, -1.f, -1.f};        // box: half extents; sphere: (r); capsule: (r, half, axis)
  Vector3 position{0.f, 0.f, 0.f};
  Quaternion rotation{1.f, 0.f, 0.f, 0.f};
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject object;
};

struct BodyEntry : Tag {
  Rigidbody* rb = nullptr;
  bool inWorld = false;
  bool readd = false;
  bool dynamic = true;
  bool hasShape = false;
  bool compoundDirty = true;
  bool massDirty = true;
  bool sleepRequest = false;
  int layer = -1;
  int constraints = -1;
  float mass = -1.f;
  Vector3 lastPosition{0.f, 0.f, 0.f};
  Quaternion lastRotation{1.f, 0.f, 0.f, 0.f};
  // Input gathered between steps, applied at the start of the next one.
  Vector3 force{0.f}, acceleration{0.f}, impulse{0.f}, velocityChange{0.f};
  Vector3 torque{0.f}, angularAcceleration{0.f}, torqueImpulse{0.f}, angularChange{0.f};
  Vector3 velocity{0.f}, angular{0.f};
  bool hasVelocity = false, hasAngular = false;
  // What the last sync read, to tell a sleeping body that nothing touched since (Settled).
  uint64_t syncedAt = 0;  // Transform::writeCount() then
  float syncedDt = -1.f, syncedDrag = 0.f, syncedAngularDrag = 0.f;
  bool syncedUseGravity = false;
  Vector3 syncedGravity{0.f};
  std::vector<ColliderEntry*> solids;  // compound children in order; valid while !compoundDirty
  std::vector<std::unique_ptr<btCollisionShape>> childShapes;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
};

inline const Tag* TagOf(const btCollisionObject* o) {
  return static_cast<const Tag*>(o->getUserPointer());
}

inline int GroupOf(int layer) {
  return static_cast<int>(1u << layer);
}
inline int MaskOf(int layer) {
  return static_cast<int>(Global().collide[layer]);
}

inline bool Interacts(const Tag& a, const Tag& b) {
  if (a.kind == Kind::Collider && b.kind == Kind::Collider) {
    const auto& x = static_cast<const ColliderEntry&>(a);
    const auto& y = static_cast<const ColliderEntry&>(b);
    if (x.owner == y.owner) return false;
    if (x.attached && x.attached == y.attached) return false;
    if (x.isTrigger || y.isTrigger) return true;
    return (x.attached && x.attached->dynamic) || (y.attached && y.attached->dynamic);
  }
  if (a.kind == Kind::Body && b.kind == Kind::Body) {
    const auto& x = static_cast<const BodyEntry&>(a);
    const auto& y = static_cast<const BodyEntry&>(b);
    return x.hasShape && y.hasShape && (x.dynamic || y.dynamic);
  }
  const auto& body = static_cast<const BodyEntry&>(a.kind == Kind::Body ? a : b);
  const auto& c = static_cast<const ColliderEntry&>(a.kind == Kind::Body ? b : a);
  return body.dynamic && body.hasShape && !c.isTrigger && !c.attached;
}

// Called for every pair of overlapping bounds, every step: the layer bits first.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    return Interacts(*TagOf(static_cast<const btCollisionObject*>(p0->m_clientObject)),
                     *TagOf(static_cast<const btCollisionObject*>(p1->m_clientObject)));
  }
};

// Bullet's tree broadphase. Colliders resting for two steps move from its tree of moving
// objects to its tree of resting ones, one insertion each; when many move at once (a level's
// track, in order along it) that would make the tree a chain each insertion walks, so they
// are moved here first, as one batch built into a balanced tree that joins the resting one.
class Broadphase : public btDbvtBroadphase {
 public:
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  static constexpr int kBatchFrom = 64;
};

// Joins `leaf` to a tree being built at its top; the tree is rebuilt balanced afterwards.
void Graft(btDbvtNode*& root, btDbvtNode* leaf);
// Joins the balanced tree `sub` of `leaves` leaves to `tree`, under the deepest node that holds
// all of it.
void Adopt(btDbvt& tree, btDbvtNode* sub, int leaves);

// Bullet's world, with the two per-step walks over every object cut down to the objects that
// can take part: moved colliders and bodies. Same calls in the same order as Bullet's own.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(PhysicsWorld::Impl& owner, btDispatcher* dispatcher, btBroadphaseInterface* bp,
                btConstraintSolver* solver, btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, bp, solver, config), owner_(owner) {}
  void updateAabbs() override;

 protected:
  void saveKinematicState(btScalar timeStep) override;
  // While every body sleeps and nothing that moved pushes on anything, a step has no motion to
  // predict, no islands to find and nothing to solve: those passes are left out.
  void predictUnconstraintMotion(btScalar timeStep) override;
  void calculateSimulationIslands() override;
  void solveConstraints(btContactSolverInfo& info) override;

 private:
  bool AllAsleep() const;
  bool SomethingPushes();
  PhysicsWorld::Impl& owner_;
  std::vector<btCollisionObject*> active_, byIndex_;
  bool asleep_ = false;  // every body slept as the step began
  bool quiet_ = false;   // ... and no moving solid collider touches anything
};

Vector3 DimsOf(const Collider& c, ShapeKind kind, const Vector3& lossy, bool& bad);
glm::vec4 ShapeInputs(const Collider& c, ShapeKind kind);
std::unique_ptr<btCollisionShape> MakeShape(ShapeKind kind, const Vector3& d);

// ---------------------------------------------------------------- events

enum class EventKind : uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

struct Event {
  EventKind kind;
  Ref<Collider> a, b;
  Ref<GameObject> bodyA, bodyB;  // the carrying body's object, when not the collider's own
};

// The last step's touching pairs, by slot: low slot in the high half.
struct Pair {
  uint64_t key;
  bool trigger;
};

inline uint64_t Key(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t{a} << 32 | b) : (uint64_t{b} << 32 | a);
}

Ref<GameObject> BodyObject(const ColliderEntry& e);
bool HearsStay(const ColliderEntry& e);
Event MakeEvent(EventKind kind, const ColliderEntry& a, const ColliderEntry& b);
void Send(EventKind kind, GameObject& target, Collider& other);
void Deliver(const Event& e);

/// The world's slot on a collider or rigid body (its entry), and the world's insides.
struct Access {
  static void*& Slot(Collider& c) { return c.userSlot_; }
  static void* Slot(const Collider& c) { return c.userSlot_; }
  static void*& Slot(Rigidbody& rb) { return rb.userSlot_; }
  static void* Slot(const Rigidbody& rb) { return rb.userSlot_; }
  static PhysicsWorld::Impl& World(PhysicsWorld& w) { return *w.impl_; }
  // The bookkeeping a transform keeps for the world.
  static uint32_t& Colliders(Transform& t) { return t.colliders_; }
  static bool& Reported(Transform& t) { return t.reported_; }
  static ColliderEntry*& Entries(Transform& t) {
    return reinterpret_cast<ColliderEntry*&>(t.physicsEntries_);
  }
  static Transform* FirstWithColliders(const Transform& t) { return t.colliderChildren_; }
  static Transform* NextWithColliders(const Transform& t) { return t.colliderNext_; }
  // Into (out of) its parent's list of children with colliders below.
  static void Link(Transform& t) {
    Transform* p = t.parent();
    if (!p) return;
    t.colliderPrev_ = nullptr;
    t.colliderNext_ = p->colliderChildren_;
    if (t.colliderNext_) t.colliderNext_->colliderPrev_ = &t;
    p->colliderChildren_ = &t;
  }
  static void Unlink(Transform& t) {
    Transform* p = t.parent();
    if (!p) return;
    if (t.colliderPrev_)
      t.colliderPrev_->colliderNext_ = t.colliderNext_;
    else
      p->colliderChildren_ = t.colliderNext_;
    if (t.colliderNext_) t.colliderNext_->colliderPrev_ = t.colliderPrev_;
    t.colliderNext_ = t.colliderPrev_ = nullptr;
  }
};

}  // namespace physics_detail

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Prepare(float dt);
  // Resting colliders are never visited: transform writes (reported by Transform), setting
  // writes, enabling and body changes queue the colliders they affect into `dirty`.
  void Queue(physics_detail::ColliderEntry& e);
  void MarkMoved(physics_detail::ColliderEntry& e);
  void QueueBelow(Transform& t);
  void Gather();
  void SyncQueued(bool forQuery);
  void Forget(Transform& t);
  void OpenBatch(const std::vector<physics_detail::ColliderEntry*>& pass);
  void AddToBatch(physics_detail::ColliderEntry& e);
  void CloseBatch();
  void PrepareBody(physics_detail::BodyEntry& b);
  void SyncCollider(physics_detail::ColliderEntry& e, bool forQuery);
  // Tells the broadphase where a moved collider is. One that swings to and fro is given the
  // bounds of its whole swing once it comes back inside them, and then costs the broadphase
  // nothing while it stays inside: no tree update, and after two steps it rests in the tree.
  void UpdateBounds(physics_detail::ColliderEntry& e);
  // How far (per axis) a swing's bounds may reach beyond the collider's own.
  static constexpr float kSweepReach = 12.f;
  void SyncBody(physics_detail::BodyEntry& b, float dt);
  // A sleeping body that nothing wrote since its last sync: syncing it would change nothing.
  bool Settled(const physics_detail::BodyEntry& b, float dt);
  void RebuildCompound(physics_detail::BodyEntry& b, const btTransform& bodyPose);
  void UpdateChildPoses(physics_detail::BodyEntry& b, const btTransform& bodyPose);
  void CollectPairs();
  void WriteBack();
  void DeliverAll();
  void FlushNew();
  void FlushExitsOf(const Collider& c);
  physics_detail::BodyEntry* FindBody(const GameObject& go) const;
  int ValidLayer(physics_detail::ColliderEntry* e, int layer);

  std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int mask,
                                       bool triggers);
  bool Raycast(const Vector3& origin, const Vector3& direction, Physics::RaycastHit& hit,
               float maxDistance, int mask, bool triggers);

  physics_detail::PairFilter filter;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  physics_detail::Broadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  physics_detail::DynamicsWorld world{*this, &dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<physics_detail::ColliderEntry>> slots;
  std::vector<uint32_t> freeSlots;
  std::vector<physics_detail::ColliderEntry*> colliders;  // dense, for the per-step walk
  std::vector<std::unique_ptr<physics_detail::BodyEntry>> bodies;
  std::vector<physics_detail::Pair> pairs, scratch, fresh;
  std::vector<physics_detail::Event> events, pendingExits, batch;
  std::vector<Transform*> written;                        // transforms with colliders below
  std::vector<physics_detail::ColliderEntry*> dirty;      // to sync; null once removed
  std::vector<physics_detail::ColliderEntry*> movedList;  // `moved` set; null once removed
  // Colliders entering the broadphase together (see OpenBatch).
  static constexpr size_t kBatchFrom = 64;
  struct Batch {
    bool on = false;
    btDbvtNode* root = nullptr;
    int leaves = 0;
    int added = 0;
  } adding;
  uint64_t fieldWrites = 0;  // ColliderFieldWrites last looked at
  size_t pendingNew = 0;     // colliders enabled since the last sync
  uint32_t matrixVersion = 0;
  physics_detail::PoseCache poses;  // valid within one sync pass
};

}  // namespace ml
