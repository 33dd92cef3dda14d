// Physics on Bullet.
// Every enabled Collider is a Bullet collision object that only detects: contacts, trigger
// events and queries. A Rigidbody is a separate btRigidBody whose compound shape holds copies
// of the solid colliders it carries, so the solver sees one body per Rigidbody; solid colliders
// without a body are the (transform-moved) world that bodies bounce off.
// Each step: sync transforms into Bullet, detect (and simulate when bodies exist), turn the
// touching collider pairs into a sorted list, diff it against the last step's list, write
// dynamic bodies back to their transforms, then deliver the events.
#include "platform/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/log.h"

namespace ml {
namespace {

// Shapes touch when their distance is at most this; GJK answers to well within it.
constexpr btScalar kTouch = 1e-4f;
// Smallest shape dimension Bullet is given (a zero scale would make degenerate shapes).
constexpr float kMinSize = 1e-4f;

struct Settings {
  Vector3 gravity{0.f, -9.81f, 0.f};
  uint32_t collide[32];  // bit b of collide[a]: layers a and b interact
  uint32_t version = 1;  // bumped on every matrix change
  Settings() { std::fill(std::begin(collide), std::end(collide), ~0u); }
};

Settings& Global() {
  static Settings s;
  return s;
}

btVector3 Bt(const Vector3& v) {
  return btVector3(v.x, v.y, v.z);
}
btQuaternion Bt(const Quaternion& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
Vector3 Ml(const btVector3& v) {
  return Vector3(v.x(), v.y(), v.z());
}
Quaternion Ml(const btQuaternion& q) {
  return Quaternion(q.w(), q.x(), q.y(), q.z());
}

bool Finite(const Vector3& v) {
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

WorldPose ComposeChild(WorldPose w, const Transform& t) {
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

WorldPose Compose(const Transform& t) {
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

bool SamePosition(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  const float scale =
      std::max(1.f, std::max(std::fabs(a.x), std::max(std::fabs(a.y), std::fabs(a.z))));
  return glm::dot(d, d) <= 1e-10f * scale * scale;
}

bool SameRotation(const Quaternion& a, const Quaternion& b) {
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
  bool moved = true;        // pose or shape changed since the last step
  bool attachDirty = true;  // look for the carrying body again
  bool warned = false;
  uint64_t chain = 0;
  Vector3 dims{-1.f, -1.f, -1.f};  // box: half extents; sphere: (r); capsule: (r, half, axis)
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
  std::vector<ColliderEntry*> solids;  // compound children in order; valid while !compoundDirty
  std::vector<std::unique_ptr<btCollisionShape>> childShapes;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
};

const Tag* TagOf(const btCollisionObject* o) {
  return static_cast<const Tag*>(o->getUserPointer());
}

int GroupOf(int layer) {
  return static_cast<int>(1u << layer);
}
int MaskOf(int layer) {
  return static_cast<int>(Global().collide[layer]);
}

bool Interacts(const Tag& a, const Tag& b) {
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

Vector3 DimsOf(const Collider& c, ShapeKind kind, const Vector3& lossy, bool& bad) {
  const Vector3 s = glm::abs(lossy);
  switch (kind) {
    case ShapeKind::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      return glm::max(glm::abs(b.size) * s * 0.5f, Vector3(kMinSize));
    }
    case ShapeKind::Sphere: {
      const auto& sp = static_cast<const SphereCollider&>(c);
      const float r = std::fabs(sp.radius) * std::max(s.x, std::max(s.y, s.z));
      return {std::max(r, kMinSize), 0.f, 0.f};
    }
    case ShapeKind::Capsule: {
      const auto& cp = static_cast<const CapsuleCollider&>(c);
      int axis = cp.direction;
      if (axis < 0 || axis > 2) {
        bad = true;
        axis = 1;
      }
      const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      const float r = std::max(std::fabs(cp.radius) * across, kMinSize);
      const float half = std::max(0.f, std::fabs(cp.height) * s[axis] * 0.5f - r);
      return {r, half, static_cast<float>(axis)};
    }
  }
  return Vector3(kMinSize);
}

std::unique_ptr<btCollisionShape> MakeShape(ShapeKind kind, const Vector3& d) {
  switch (kind) {
    case ShapeKind::Box:
      return std::make_unique<btBoxShape>(Bt(d));
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(d.x);
    case ShapeKind::Capsule:
      if (d.z < 0.5f) return std::make_unique<btCapsuleShapeX>(d.x, 2.f * d.y);
      if (d.z > 1.5f) return std::make_unique<btCapsuleShapeZ>(d.x, 2.f * d.y);
      return std::make_unique<btCapsuleShape>(d.x, 2.f * d.y);
  }
  return nullptr;
}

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

uint64_t Key(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t{a} << 32 | b) : (uint64_t{b} << 32 | a);
}

Ref<GameObject> BodyObject(const ColliderEntry& e) {
  if (!e.attached) return {};
  const GameObject& o = e.attached->rb->gameObject();
  return &o == e.owner ? Ref<GameObject>() : Ref<GameObject>(o);
}

Event MakeEvent(EventKind kind, const ColliderEntry& a, const ColliderEntry& b) {
  return {kind, Ref<Collider>(a.collider), Ref<Collider>(b.collider), BodyObject(a), BodyObject(b)};
}

void Send(EventKind kind, GameObject& target, Collider& other) {
  // By index: a handler may add components to this object.
  const auto& comps = target.components();
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->isActiveAndEnabled()) continue;
    switch (kind) {
      case EventKind::TriggerEnter:
        c->OnTriggerEnter(other);
        break;
      case EventKind::TriggerStay:
        c->OnTriggerStay(other);
        break;
      case EventKind::TriggerExit:
        c->OnTriggerExit(other);
        break;
      case EventKind::CollisionEnter:
        c->OnCollisionEnter(other);
        break;
    }
  }
}

void Deliver(const Event& e) {
  // Destruction waits for the end of the frame, so both still resolve unless the frame ended.
  Collider* a = e.a.get();
  Collider* b = e.b.get();
  if (!a || !b) return;
  Send(e.kind, a->gameObject(), *b);
  if (GameObject* o = e.bodyA.get()) Send(e.kind, *o, *b);
  if (!(a = e.a.get()) || !(b = e.b.get())) return;
  Send(e.kind, b->gameObject(), *a);
  if (GameObject* o = e.bodyB.get()) Send(e.kind, *o, *a);
}

}  // namespace

// ---------------------------------------------------------------- the world

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Prepare(float dt);
  void PrepareBody(BodyEntry& b);
  void SyncCollider(ColliderEntry& e, bool forQuery);
  void SyncBody(BodyEntry& b, float dt);
  void RebuildCompound(BodyEntry& b, const btTransform& bodyPose);
  void UpdateChildPoses(BodyEntry& b, const btTransform& bodyPose);
  void CollectPairs();
  void WriteBack();
  void DeliverAll();
  void FlushNew();
  void FlushExitsOf(const Collider& c);
  BodyEntry* FindBody(const GameObject& go) const;
  int ValidLayer(ColliderEntry* e, int layer);

  std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int mask,
                                       bool triggers);
  bool Raycast(const Vector3& origin, const Vector3& direction, Physics::RaycastHit& hit,
               float maxDistance, int mask, bool triggers);

  PairFilter filter;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<ColliderEntry>> slots;
  std::vector<uint32_t> freeSlots;
  std::vector<ColliderEntry*> colliders;  // dense, for the per-step walk
  std::vector<std::unique_ptr<BodyEntry>> bodies;
  std::vector<Pair> pairs, scratch;
  std::vector<Event> events, pendingExits, batch;
  size_t pendingNew = 0;  // colliders enabled since the last sync
  uint32_t matrixVersion = 0;
  PoseCache poses;  // valid within one sync pass
};

PhysicsWorld::Impl::Impl() {
  broadphase.m_deferedcollide = true;
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  // Resting colliders are put to sleep so their bounds stay in the broadphase's fixed tree.
  world.setForceUpdateAllAabbs(false);
  matrixVersion = Global().version;
}

PhysicsWorld::Impl::~Impl() {
  for (auto& b : bodies)
    if (b->inWorld) world.removeRigidBody(b->body.get());
  for (ColliderEntry* e : colliders)
    if (e->inWorld) world.removeCollisionObject(&e->object);
}

int PhysicsWorld::Impl::ValidLayer(ColliderEntry* e, int layer) {
  if (layer >= 0 && layer < 32) return layer;
  if (e && !e->warned) {
    e->warned = true;
    Debug::LogWarning("Physics: object '", e->owner->name(), "' is on layer ", layer,
                      ", outside 0..31; treated as layer 0");
  }
  return 0;
}

BodyEntry* PhysicsWorld::Impl::FindBody(const GameObject& go) const {
  for (const GameObject* o = &go; o;) {
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->userSlot)
        return static_cast<BodyEntry*>(rb->userSlot);
    const Transform* p = o->transform().parent();
    o = p ? &p->gameObject() : nullptr;
  }
  return nullptr;
}

void PhysicsWorld::Impl::Prepare(float dt) {
  if (matrixVersion != Global().version) {
    matrixVersion = Global().version;
    for (ColliderEntry* e : colliders) e->readd = true;
    for (auto& b : bodies) b->readd = true;
  }
  for (auto& b : bodies) PrepareBody(*b);
  poses.Reset();
  for (ColliderEntry* e : colliders) SyncCollider(*e, false);
  pendingNew = 0;
  for (auto& b : bodies) SyncBody(*b, dt);
}

void PhysicsWorld::Impl::PrepareBody(BodyEntry& b) {
  const bool dynamic = !b.rb->isKinematic;
  if (!b.body) {
    b.compound = std::make_unique<btCompoundShape>(false);
    btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, b.compound.get());
    info.m_friction = 0.6f;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(static_cast<Tag*>(&b));
    b.body->setSleepingThresholds(0.1f, 0.1f);
    const WorldPose w = Compose(b.rb->transform());
    b.lastPosition = w.position;
    b.lastRotation = glm::normalize(w.rotation);
    const btTransform pose(Bt(b.lastRotation), Bt(b.lastPosition));
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    b.dynamic = dynamic;
    return;
  }
  if (dynamic != b.dynamic) {
    b.dynamic = dynamic;
    b.readd = b.massDirty = true;
    // Whether its solid colliders raise collision events depends on it.
    for (ColliderEntry* e : colliders)
      if (e->attached == &b) e->readd = true;
  }
}

void PhysicsWorld::Impl::SyncCollider(ColliderEntry& e, bool forQuery) {
  Collider& c = *e.collider;
  const GameObject& go = *e.owner;
  const ShapePose w = poses.Of(go.transform(), c.center);
  bool readd = e.readd || !e.inWorld;

  if (e.attachDirty || w.chain != e.chain) {
    e.chain = w.chain;
    e.attachDirty = false;
    BodyEntry* body = FindBody(go);
    if (body != e.attached) {
      if (e.attached) e.attached->compoundDirty = true;
      if (body) body->compoundDirty = true;
      e.attached = body;
      readd = true;
    }
  }
  const int layer = ValidLayer(&e, go.layer());
  if (layer != e.layer || c.isTrigger != e.isTrigger) {
    e.layer = layer;
    e.isTrigger = c.isTrigger;
    readd = true;
    if (e.attached) e.attached->compoundDirty = true;
  }
  bool badAxis = false;
  const Vector3 dims = DimsOf(c, e.shapeKind, w.scale, badAxis);
  if (badAxis && !e.warned) {
    e.warned = true;
    Debug::LogWarning("Physics: capsule on '", go.name(), "' has direction ",
                      static_cast<const CapsuleCollider&>(c).direction, "; using 1 (y)");
  }
  const bool reshape = dims != e.dims && Finite(dims);
  if (reshape) readd = true;

  Vector3 position = w.position;
  Quaternion rotation = glm::normalize(w.rotation);
  if (!Finite(position) || !std::isfinite(rotation.w)) {
    if (!e.warned) {
      e.warned = true;
      Debug::LogWarning("Physics: collider on '", go.name(),
                        "' has a non-finite pose; left where it was");
    }
    position = e.position;
    rotation = e.rotation;
  }
  const bool poseChanged = !(position == e.position) || !(rotation == e.rotation);

  if (readd && e.inWorld) {
    world.removeCollisionObject(&e.object);
    e.inWorld = false;
  }
  if (reshape || !e.shape) {
    e.dims = Finite(dims) ? dims : Vector3(0.5f);
    e.shape = MakeShape(e.shapeKind, e.dims);
    e.object.setCollisionShape(e.shape.get());
    if (e.attached) e.attached->compoundDirty = true;
  }
  if (poseChanged || !e.inWorld) {
    e.position = position;
    e.rotation = rotation;
    e.object.setWorldTransform(btTransform(Bt(rotation), Bt(position)));
  }
  if (!e.inWorld) {
    int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
    if (e.isTrigger || e.attached) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    e.object.setCollisionFlags(flags);
    e.object.setFriction(0.6f);
    world.addCollisionObject(&e.object, GroupOf(e.layer), MaskOf(e.layer));
    e.inWorld = true;
    e.readd = false;
  } else if (forQuery && poseChanged) {
    world.updateSingleAabb(&e.object);
  }
  if (poseChanged || readd) e.moved = true;
  e.object.forceActivationState(e.moved ? ACTIVE_TAG : ISLAND_SLEEPING);
}

void PhysicsWorld::Impl::RebuildCompound(BodyEntry& b, const btTransform& bodyPose) {
  auto compound = std::make_unique<btCompoundShape>(false);
  b.childShapes.clear();
  b.solids.clear();
  const btTransform toBody = bodyPose.inverse();
  for (ColliderEntry* e : colliders) {
    if (e->attached != &b || e->isTrigger || !e->inWorld) continue;
    b.childShapes.push_back(MakeShape(e->shapeKind, e->dims));
    compound->addChildShape(toBody * e->object.getWorldTransform(), b.childShapes.back().get());
    b.solids.push_back(e);
  }
  b.body->setCollisionShape(compound.get());
  b.compound = std::move(compound);
  b.hasShape = !b.solids.empty();
  b.compoundDirty = false;
  b.massDirty = true;
}

void PhysicsWorld::Impl::UpdateChildPoses(BodyEntry& b, const btTransform& bodyPose) {
  const btTransform toBody = bodyPose.inverse();
  bool changed = false;
  for (size_t i = 0; i < b.solids.size(); ++i) {
    const btTransform local = toBody * b.solids[i]->object.getWorldTransform();
    const btTransform& old = b.compound->getChildTransform(static_cast<int>(i));
    if ((local.getOrigin() - old.getOrigin()).length2() > 1e-10f ||
        std::fabs(local.getRotation().dot(old.getRotation())) < 1.f - 1e-7f) {
      b.compound->updateChildTransform(static_cast<int>(i), local, false);
      changed = true;
    }
  }
  if (changed) {
    b.compound->recalculateLocalAabb();
    b.massDirty = true;
  }
}

void PhysicsWorld::Impl::SyncBody(BodyEntry& b, float dt) {
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  const WorldPose w = Compose(rb.transform());
  const Vector3 position = w.position;
  const Quaternion rotation = glm::normalize(w.rotation);
  const btTransform pose(Bt(rotation), Bt(position));

  const int layer = ValidLayer(nullptr, rb.gameObject().layer());
  if (layer != b.layer) {
    b.layer = layer;
    b.readd = true;
  }
  if (b.compoundDirty) {
    if (b.inWorld) {
      world.removeRigidBody(&body);
      b.inWorld = false;
    }
    RebuildCompound(b, pose);
  } else {
    UpdateChildPoses(b, pose);
  }
  if (b.readd && b.inWorld) {
    world.removeRigidBody(&body);
    b.inWorld = false;
  }

  const float mass = std::max(rb.mass, 1e-7f);
  if (b.massDirty || mass != b.mass) {
    b.mass = mass;
    b.massDirty = false;
    if (b.dynamic) {
      btVector3 inertia(0, 0, 0);
      if (b.hasShape)
        b.compound->calculateLocalInertia(mass, inertia);
      else
        inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a ball of radius 0.5
      body.setCollisionFlags(0);
      body.setMassProps(mass, inertia);
      if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
    } else {
      body.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      body.setMassProps(0.f, btVector3(0, 0, 0));
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      body.forceActivationState(DISABLE_DEACTIVATION);
    }
    body.updateInertiaTensor();
  }

  if (!b.dynamic) {
    // Bullet derives the kinematic velocity from the last pose to this one.
    body.setWorldTransform(pose);
  } else if (!SamePosition(position, b.lastPosition) || !SameRotation(rotation, b.lastRotation)) {
    // Game code moved a simulated body: teleport it, keeping its velocity.
    body.setWorldTransform(pose);
    body.setInterpolationWorldTransform(pose);
    body.activate(true);
  }
  b.lastPosition = position;
  b.lastRotation = rotation;

  if (!b.inWorld) {
    world.addRigidBody(&body, GroupOf(b.layer), MaskOf(b.layer));
    b.inWorld = true;
    b.readd = false;
  }

  if (rb.constraints != b.constraints) {
    b.constraints = rb.constraints;
    const int c = rb.constraints;
    const btVector3 lin(c & FreezePositionX ? 0.f : 1.f, c & FreezePositionY ? 0.f : 1.f,
                        c & FreezePositionZ ? 0.f : 1.f);
    const btVector3 ang(c & FreezeRotationX ? 0.f : 1.f, c & FreezeRotationY ? 0.f : 1.f,
                        c & FreezeRotationZ ? 0.f : 1.f);
    body.setLinearFactor(lin);
    body.setAngularFactor(ang);
    body.setLinearVelocity(body.getLinearVelocity() * lin);
    body.setAngularVelocity(body.getAngularVelocity() * ang);
  }

  if (b.dynamic) {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(rb.useGravity ? Bt(Global().gravity) : btVector3(0, 0, 0));
    // v *= 1 / (1 + drag dt) per step, in Bullet's per-second form.
    auto damping = [dt](float drag) {
      if (drag <= 0.f || dt <= 0.f) return 0.f;
      return 1.f - std::pow(1.f / (1.f + drag * dt), 1.f / dt);
    };
    body.setDamping(damping(rb.drag), damping(rb.angularDrag));

    bool push = false;
    if (b.hasVelocity) {
      body.setLinearVelocity(Bt(b.velocity) * body.getLinearFactor());
      push = true;
    }
    if (b.hasAngular) {
      body.setAngularVelocity(Bt(b.angular) * body.getAngularFactor());
      push = true;
    }
    const btVector3 force = Bt(b.force + b.acceleration * mass);
    const btVector3 impulse = Bt(b.impulse + b.velocityChange * mass);
    const btVector3 angularChange = Bt(b.angularAcceleration * dt + b.angularChange);
    if (!force.fuzzyZero()) body.applyCentralForce(force), push = true;
    if (!impulse.fuzzyZero()) body.applyCentralImpulse(impulse), push = true;
    if (!Bt(b.torque).fuzzyZero()) body.applyTorque(Bt(b.torque)), push = true;
    if (!Bt(b.torqueImpulse).fuzzyZero()) body.applyTorqueImpulse(Bt(b.torqueImpulse)), push = true;
    if (!angularChange.fuzzyZero()) {
      body.setAngularVelocity(body.getAngularVelocity() + angularChange * body.getAngularFactor());
      push = true;
    }
    if (push) {
      body.activate(true);
      b.sleepRequest = false;
    }
    if (b.sleepRequest) {
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      body.setActivationState(ISLAND_SLEEPING);
    }
  }
  b.force = b.acceleration = b.impulse = b.velocityChange = Vector3(0.f);
  b.torque = b.angularAcceleration = b.torqueImpulse = b.angularChange = Vector3(0.f);
  b.hasVelocity = b.hasAngular = b.sleepRequest = false;
}

void PhysicsWorld::Impl::CollectPairs() {
  scratch.clear();
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const Tag* t0 = TagOf(m->getBody0());
    const Tag* t1 = TagOf(m->getBody1());
    if (t0->kind != Kind::Collider || t1->kind != Kind::Collider) continue;
    const auto* a = static_cast<const ColliderEntry*>(t0);
    const auto* b = static_cast<const ColliderEntry*>(t1);
    if (!a->moved && !b->moved) continue;  // not tested this step; carried over below
    bool touching = false;
    for (int j = 0; j < m->getNumContacts() && !touching; ++j)
      touching = m->getContactPoint(j).getDistance() <= kTouch;
    // Only this step's points count: stale ones would keep parted pairs touching.
    m->clearManifold();
    if (touching) scratch.push_back({Key(a->slot, b->slot), a->isTrigger || b->isTrigger});
  }
  // Pairs of two resting colliders cannot have changed.
  for (const Pair& p : pairs)
    if (!slots[p.key >> 32]->moved && !slots[static_cast<uint32_t>(p.key)]->moved)
      scratch.push_back(p);
  std::sort(scratch.begin(), scratch.end(),
            [](const Pair& x, const Pair& y) { return x.key < y.key; });
  scratch.erase(std::unique(scratch.begin(), scratch.end(),
                            [](const Pair& x, const Pair& y) { return x.key == y.key; }),
                scratch.end());

  events.clear();
  auto entry = [this](uint64_t key, bool high) -> const ColliderEntry& {
    return *slots[high ? key >> 32 : static_cast<uint32_t>(key)];
  };
  auto exit = [&](const Pair& p) {
    if (p.trigger)
      events.push_back(MakeEvent(EventKind::TriggerExit, entry(p.key, true), entry(p.key, false)));
  };
  auto enter = [&](const Pair& p) {
    events.push_back(MakeEvent(p.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter,
                               entry(p.key, true), entry(p.key, false)));
  };
  size_t i = 0, j = 0;
  while (i < pairs.size() || j < scratch.size()) {
    if (j == scratch.size() || (i < pairs.size() && pairs[i].key < scratch[j].key)) {
      exit(pairs[i++]);
    } else if (i == pairs.size() || scratch[j].key < pairs[i].key) {
      enter(scratch[j++]);
    } else {
      if (pairs[i].trigger != scratch[j].trigger) {
        exit(pairs[i]);
        enter(scratch[j]);
      } else if (scratch[j].trigger) {
        events.push_back(MakeEvent(EventKind::TriggerStay, entry(scratch[j].key, true),
                                   entry(scratch[j].key, false)));
      }
      ++i;
      ++j;
    }
  }
  pairs.swap(scratch);
  for (ColliderEntry* e : colliders) e->moved = false;
}

void PhysicsWorld::Impl::WriteBack() {
  for (auto& b : bodies) {
    if (!b->dynamic || !b->inWorld || !b->body->isActive()) continue;
    const btTransform& t = b->body->getWorldTransform();
    Transform& tr = b->rb->transform();
    tr.SetPosition(Ml(t.getOrigin()));
    tr.SetRotation(glm::normalize(Ml(t.getRotation())));
    // Remember what the transform reads back, so the next step sees no teleport.
    const WorldPose w = Compose(tr);
    b->lastPosition = w.position;
    b->lastRotation = glm::normalize(w.rotation);
  }
}

void PhysicsWorld::Impl::DeliverAll() {
  // Handlers may disable colliders (queuing exits for the next step) or add new ones.
  batch.clear();
  batch.swap(pendingExits);
  batch.insert(batch.end(), events.begin(), events.end());
  events.clear();
  std::vector<Event> now;
  now.swap(batch);
  for (const Event& e : now) Deliver(e);
  now.clear();
  if (batch.empty()) batch.swap(now);  // keep the capacity for the next step
}

void PhysicsWorld::Impl::FlushNew() {
  if (pendingNew == 0) return;
  poses.Reset();
  for (ColliderEntry* e : colliders)
    if (!e->inWorld) SyncCollider(*e, true);
  pendingNew = 0;
}

void PhysicsWorld::Impl::FlushExitsOf(const Collider& c) {
  const ObjectId id = c.GetInstanceID();
  std::vector<Event> mine;
  auto it = std::stable_partition(pendingExits.begin(), pendingExits.end(), [id](const Event& e) {
    return !(e.a.id() == id) && !(e.b.id() == id);
  });
  std::move(it, pendingExits.end(), std::back_inserter(mine));
  pendingExits.erase(it, pendingExits.end());
  for (const Event& e : mine) Deliver(e);
}

std::vector<Collider*> PhysicsWorld::Impl::OverlapSphere(const Vector3& center, float radius,
                                                         int mask, bool triggers) {
  if (!(radius >= 0.f) || !Finite(center)) return {};
  FlushNew();
  btSphereShape sphere(std::max(radius, kMinSize));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(center)));

  struct Callback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    int mask = ~0;
    bool triggers = true;
    std::vector<const ColliderEntry*> hits;
    bool needsCollision(btBroadphaseProxy* p) const override {
      const Tag* t = TagOf(static_cast<const btCollisionObject*>(p->m_clientObject));
      if (t->kind != Kind::Collider) return false;
      const auto* e = static_cast<const ColliderEntry*>(t);
      return ((mask >> e->layer) & 1) && (triggers || !e->isTrigger);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
      if (cp.getDistance() > kTouch) return 0;
      const btCollisionObject* o =
          w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
      hits.push_back(static_cast<const ColliderEntry*>(TagOf(o)));
      return 0;
    }
  } cb;
  cb.probe = &probe;
  cb.mask = mask;
  cb.triggers = triggers;
  cb.m_closestDistanceThreshold = kTouch;
  world.contactTest(&probe, cb);

  std::sort(cb.hits.begin(), cb.hits.end(),
            [](const ColliderEntry* x, const ColliderEntry* y) { return x->slot < y->slot; });
  cb.hits.erase(std::unique(cb.hits.begin(), cb.hits.end()), cb.hits.end());
  std::vector<Collider*> out;
  out.reserve(cb.hits.size());
  for (const ColliderEntry* e : cb.hits) out.push_back(e->collider);
  return out;
}

bool PhysicsWorld::Impl::Raycast(const Vector3& origin, const Vector3& direction,
                                 Physics::RaycastHit& hit, float maxDistance, int mask,
                                 bool triggers) {
  const float len = glm::length(direction);
  if (!(len > 1e-12f) || !Finite(origin) || !(maxDistance > 0.f)) return false;
  FlushNew();
  const float reach = std::min(maxDistance, 1e5f);
  const Vector3 to = origin + direction / len * reach;

  struct Callback : btCollisionWorld::ClosestRayResultCallback {
    Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
    int mask = ~0;
    bool triggers = false;
    bool needsCollision(btBroadphaseProxy* p) const override {
      const Tag* t = TagOf(static_cast<const btCollisionObject*>(p->m_clientObject));
      if (t->kind != Kind::Collider) return false;
      const auto* e = static_cast<const ColliderEntry*>(t);
      return ((mask >> e->layer) & 1) && (triggers || !e->isTrigger);
    }
  } cb(Bt(origin), Bt(to));
  cb.mask = mask;
  cb.triggers = triggers;
  world.rayTest(Bt(origin), Bt(to), cb);
  if (!cb.hasHit()) return false;
  hit.collider = static_cast<const ColliderEntry*>(TagOf(cb.m_collisionObject))->collider;
  hit.point = Ml(cb.m_hitPointWorld);
  hit.normal = Ml(cb.m_hitNormalWorld.normalized());
  hit.distance = cb.m_closestHitFraction * reach;
  return true;
}

// ---------------------------------------------------------------- PhysicsWorld

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step(float dt) {
  Impl& w = *impl_;
  w.Prepare(dt);
  if (!w.bodies.empty())
    w.world.stepSimulation(dt, 0, dt);
  else
    w.world.performDiscreteCollisionDetection();
  w.CollectPairs();
  w.WriteBack();
  w.DeliverAll();
}

void PhysicsWorld::Add(Collider& c) {
  if (c.userSlot) return;
  Impl& w = *impl_;
  auto entry = std::make_unique<ColliderEntry>();
  ColliderEntry& e = *entry;
  e.kind = Kind::Collider;
  e.collider = &c;
  e.owner = &c.gameObject();
  if (dynamic_cast<SphereCollider*>(&c))
    e.shapeKind = ShapeKind::Sphere;
  else if (dynamic_cast<CapsuleCollider*>(&c))
    e.shapeKind = ShapeKind::Capsule;
  else {
    assert(dynamic_cast<BoxCollider*>(&c) &&
           "Collider: derive from BoxCollider, SphereCollider or CapsuleCollider");
    e.shapeKind = ShapeKind::Box;
  }
  e.object.setUserPointer(static_cast<Tag*>(&e));
  if (w.freeSlots.empty()) {
    e.slot = static_cast<uint32_t>(w.slots.size());
    w.slots.push_back(std::move(entry));
  } else {
    e.slot = w.freeSlots.back();
    w.freeSlots.pop_back();
    w.slots[e.slot] = std::move(entry);
  }
  e.dense = static_cast<uint32_t>(w.colliders.size());
  w.colliders.push_back(&e);
  ++w.pendingNew;
  c.userSlot = &e;
}

void PhysicsWorld::Remove(Collider& c) {
  auto* e = static_cast<ColliderEntry*>(c.userSlot);
  if (!e) return;
  Impl& w = *impl_;
  const uint32_t slot = e->slot;
  // Its trigger contacts end: the other side hears it on the next step (or at OnDestroy).
  auto it = std::remove_if(w.pairs.begin(), w.pairs.end(), [&](const Pair& p) {
    const uint32_t lo = static_cast<uint32_t>(p.key >> 32), hi = static_cast<uint32_t>(p.key);
    if (lo != slot && hi != slot) return false;
    if (p.trigger)
      w.pendingExits.push_back(MakeEvent(EventKind::TriggerExit, *w.slots[lo], *w.slots[hi]));
    return true;
  });
  w.pairs.erase(it, w.pairs.end());
  if (e->inWorld) w.world.removeCollisionObject(&e->object);
  if (e->attached) e->attached->compoundDirty = true;
  ColliderEntry* last = w.colliders.back();
  w.colliders[e->dense] = last;
  last->dense = e->dense;
  w.colliders.pop_back();
  w.slots[slot].reset();
  w.freeSlots.push_back(slot);
  c.userSlot = nullptr;
}

void PhysicsWorld::Add(Rigidbody& rb) {
  if (rb.userSlot) return;
  Impl& w = *impl_;
  auto entry = std::make_unique<BodyEntry>();
  entry->kind = Kind::Body;
  entry->rb = &rb;
  if (rb.hasPendingVelocity_) {
    entry->velocity = rb.pendingVelocity_;
    entry->angular = rb.pendingAngular_;
    entry->hasVelocity = entry->hasAngular = true;
    rb.hasPendingVelocity_ = false;
  }
  rb.userSlot = entry.get();
  w.bodies.push_back(std::move(entry));
  // Colliders below it may now belong to it.
  std::vector<Collider*> below;
  rb.gameObject().GetComponentsInChildren(below);
  for (Collider* c : below)
    if (auto* e = static_cast<ColliderEntry*>(c->userSlot)) e->attachDirty = true;
}

void PhysicsWorld::Remove(Rigidbody& rb) {
  auto* b = static_cast<BodyEntry*>(rb.userSlot);
  if (!b) return;
  Impl& w = *impl_;
  if (b->inWorld) w.world.removeRigidBody(b->body.get());
  for (ColliderEntry* e : w.colliders) {
    if (e->attached != b) continue;
    e->attached = nullptr;
    e->attachDirty = e->readd = true;
  }
  auto it =
      std::find_if(w.bodies.begin(), w.bodies.end(), [b](const auto& p) { return p.get() == b; });
  w.bodies.erase(it);
  rb.userSlot = nullptr;
}

// ---------------------------------------------------------------- components

Rigidbody* Collider::attachedRigidbody() const {
  for (const GameObject* o = &gameObject(); o;) {
    if (Rigidbody* rb = o->GetComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
    const Transform* p = o->transform().parent();
    o = p ? &p->gameObject() : nullptr;
  }
  return nullptr;
}

Vector3 Collider::WorldCenter() const {
  return transform().TransformPoint(center);
}

void Collider::OnEnable() {
  scene().physics().Add(*this);
}
void Collider::OnDisable() {
  scene().physics().Remove(*this);
}
void Collider::OnDestroy() {
  PhysicsWorld& world = scene().physics();
  world.Remove(*this);
  // Gone before the next step: tell the other sides now.
  world.impl().FlushExitsOf(*this);
}

std::unique_ptr<Component> BoxCollider::Clone() const {
  auto c = std::make_unique<BoxCollider>(*this);
  c->userSlot = nullptr;
  return c;
}
std::unique_ptr<Component> SphereCollider::Clone() const {
  auto c = std::make_unique<SphereCollider>(*this);
  c->userSlot = nullptr;
  return c;
}
std::unique_ptr<Component> CapsuleCollider::Clone() const {
  auto c = std::make_unique<CapsuleCollider>(*this);
  c->userSlot = nullptr;
  return c;
}

namespace {
BodyEntry* BodyOf(const Rigidbody& rb) {
  return static_cast<BodyEntry*>(rb.userSlot);
}
}  // namespace

Vector3 Rigidbody::velocity() const {
  if (const BodyEntry* b = BodyOf(*this)) {
    if (b->hasVelocity || !b->body) return b->velocity;
    return Ml(b->body->getLinearVelocity());
  }
  return hasPendingVelocity_ ? pendingVelocity_ : Vector3(0.f);
}

void Rigidbody::SetVelocity(const Vector3& v) {
  if (BodyEntry* b = BodyOf(*this)) {
    b->velocity = v;
    b->hasVelocity = true;
    return;
  }
  pendingVelocity_ = v;
  hasPendingVelocity_ = true;
}

Vector3 Rigidbody::angularVelocity() const {
  if (const BodyEntry* b = BodyOf(*this)) {
    if (b->hasAngular || !b->body) return b->angular;
    return Ml(b->body->getAngularVelocity());
  }
  return hasPendingVelocity_ ? pendingAngular_ : Vector3(0.f);
}

void Rigidbody::SetAngularVelocity(const Vector3& v) {
  if (BodyEntry* b = BodyOf(*this)) {
    if (!b->hasVelocity && b->body) {
      b->velocity = Ml(b->body->getLinearVelocity());
      b->hasVelocity = true;
    }
    b->angular = v;
    b->hasAngular = true;
    return;
  }
  if (!hasPendingVelocity_) pendingVelocity_ = Vector3(0.f);
  pendingAngular_ = v;
  hasPendingVelocity_ = true;
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  BodyEntry* b = BodyOf(*this);
  if (!b || isKinematic || !Finite(force)) return;
  switch (mode) {
    case ForceMode::Force:
      b->force += force;
      break;
    case ForceMode::Acceleration:
      b->acceleration += force;
      break;
    case ForceMode::Impulse:
      b->impulse += force;
      break;
    case ForceMode::VelocityChange:
      b->velocityChange += force;
      break;
  }
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  BodyEntry* b = BodyOf(*this);
  if (!b || isKinematic || !Finite(torque)) return;
  switch (mode) {
    case ForceMode::Force:
      b->torque += torque;
      break;
    case ForceMode::Acceleration:
      b->angularAcceleration += torque;
      break;
    case ForceMode::Impulse:
      b->torqueImpulse += torque;
      break;
    case ForceMode::VelocityChange:
      b->angularChange += torque;
      break;
  }
}

void Rigidbody::AddExplosionForce(float force, const Vector3& position, float radius, float upwards,
                                  ForceMode mode) {
  const Vector3 at = transform().position();
  const Vector3 away = at - position;
  const float distance = glm::length(away);
  if (radius > 0.f && distance > radius) return;
  const float falloff = radius > 0.f ? 1.f - distance / radius : 1.f;
  // The direction comes from a centre `upwards` units lower, which lifts what it pushes.
  Vector3 dir = away + Vector3(0.f, upwards, 0.f);
  const float len = glm::length(dir);
  dir = len > 1e-6f ? dir / len : Vec3::up;
  AddForce(dir * (force * falloff), mode);
}

void Rigidbody::Sleep() {
  if (BodyEntry* b = BodyOf(*this)) {
    b->sleepRequest = true;
    b->hasVelocity = b->hasAngular = false;
    if (b->body && b->inWorld && b->dynamic) {
      b->body->setLinearVelocity(btVector3(0, 0, 0));
      b->body->setAngularVelocity(btVector3(0, 0, 0));
      b->body->setActivationState(ISLAND_SLEEPING);
    }
  }
}

void Rigidbody::WakeUp() {
  if (BodyEntry* b = BodyOf(*this)) {
    b->sleepRequest = false;
    if (b->body) b->body->activate(true);
  }
}

bool Rigidbody::IsSleeping() const {
  const BodyEntry* b = BodyOf(*this);
  if (!b || !b->body || !b->dynamic) return false;
  return b->sleepRequest || b->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::OnEnable() {
  scene().physics().Add(*this);
}
void Rigidbody::OnDisable() {
  scene().physics().Remove(*this);
}
void Rigidbody::OnDestroy() {
  scene().physics().Remove(*this);
}

std::unique_ptr<Component> Rigidbody::Clone() const {
  auto c = std::make_unique<Rigidbody>(*this);
  c->userSlot = nullptr;
  return c;
}

// ---------------------------------------------------------------- Physics

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  assert(a >= 0 && a < 32 && b >= 0 && b < 32 && "IgnoreLayerCollision: layers are 0..31");
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
  Settings& g = Global();
  const uint32_t before = g.collide[a];
  if (ignore) {
    g.collide[a] &= ~(1u << b);
    g.collide[b] &= ~(1u << a);
  } else {
    g.collide[a] |= 1u << b;
    g.collide[b] |= 1u << a;
  }
  if (g.collide[a] != before) ++g.version;
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
  return !((Global().collide[a] >> b) & 1u);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              bool includeTriggers) {
  Scene* s = Scene::Current();
  if (!s) return {};
  return s->physics().impl().OverlapSphere(center, radius, layerMask, includeTriggers);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, int layerMask, bool includeTriggers) {
  Scene* s = Scene::Current();
  if (!s) return false;
  return s->physics().impl().Raycast(origin, direction, hit, maxDistance, layerMask,
                                     includeTriggers);
}

Vector3 Physics::gravity() {
  return Global().gravity;
}

void Physics::SetGravity(const Vector3& g) {
  if (Finite(g)) Global().gravity = g;
}

void Physics::SyncTransforms() {
  Scene* s = Scene::Current();
  if (!s) return;
  PhysicsWorld::Impl& w = s->physics().impl();
  w.poses.Reset();
  for (ColliderEntry* e : w.colliders) w.SyncCollider(*e, true);
  w.pendingNew = 0;
}

}  // namespace ml
