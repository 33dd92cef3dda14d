// Physics on Bullet.
// Every enabled Collider is a Bullet collision object that only detects: contacts, trigger
// events and queries. A Rigidbody is a separate btRigidBody whose compound shape holds copies
// of the solid colliders it carries, so the solver sees one body per Rigidbody; solid colliders
// without a body are the (transform-moved) world that bodies bounce off.
// Each step: sync transforms into Bullet, detect (and simulate when bodies exist), turn the
// touching collider pairs into a sorted list, diff it against the last step's list, write
// dynamic bodies back to their transforms, then deliver the events.
#include "platform/physics_world.h"

#include <cassert>
#include <string>

#include "platform/log.h"

namespace ml {
using namespace physics_detail;

Settings& physics_detail::Global() {
  static Settings s;
  return s;
}

// ---------------------------------------------------------------- the world

PhysicsWorld::Impl::Impl() {
  broadphase.m_deferedcollide = true;
  // A moving collider's bounds in the tree reach one half-size ahead in the way it goes, so a
  // crowd running on leaves its leaves alone most steps. Only the pairs tested grow: contacts
  // still come from the shapes.
  broadphase.m_prediction = 1.f;
  // Bullet re-balances a hundredth of the resting tree each step after anything came to rest,
  // which on a long track is every step, and costs as many steps as the track has leaves. One
  // leaf a step is enough: that tree is built balanced, and batches join it balanced.
  broadphase.m_fupdates = 0;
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
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && Access::Slot(*rb))
        return static_cast<BodyEntry*>(Access::Slot(*rb));
    const Transform* p = o->transform().parent();
    o = p ? &p->gameObject() : nullptr;
  }
  return nullptr;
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
  if (Access::Slot(c)) return;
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
  Access::Slot(c) = &e;
  // Writes to its transform or an ancestor now reach the world.
  Transform& home = c.gameObject().transform();
  e.home = &home;
  ColliderEntry*& first = Access::Entries(home);
  e.nextOnObject = first;
  if (first) first->prevOnObject = &e;
  first = &e;
  for (Transform* t = &home; t; t = t->parent())
    if (Access::Colliders(*t)++ == 0) Access::Link(*t);
  w.Queue(e);
  w.MarkMoved(e);
}

void PhysicsWorld::Remove(Collider& c) {
  auto* e = static_cast<ColliderEntry*>(Access::Slot(c));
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
  if (e->queuedAt >= 0) w.dirty[static_cast<size_t>(e->queuedAt)] = nullptr;
  if (e->movedAt >= 0) w.movedList[static_cast<size_t>(e->movedAt)] = nullptr;
  if (e->prevOnObject)
    e->prevOnObject->nextOnObject = e->nextOnObject;
  else
    Access::Entries(*e->home) = e->nextOnObject;
  if (e->nextOnObject) e->nextOnObject->prevOnObject = e->prevOnObject;
  for (Transform* t = e->home; t; t = t->parent()) {
    if (--Access::Colliders(*t) != 0) continue;
    Access::Unlink(*t);
    if (Access::Reported(*t)) w.Forget(*t);
  }
  ColliderEntry* last = w.colliders.back();
  w.colliders[e->dense] = last;
  last->dense = e->dense;
  w.colliders.pop_back();
  w.slots[slot].reset();
  w.freeSlots.push_back(slot);
  Access::Slot(c) = nullptr;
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
  Access::World(world).FlushExitsOf(*this);
}

std::unique_ptr<Component> BoxCollider::Clone() const {
  auto c = std::make_unique<BoxCollider>(*this);
  Access::Slot(*c) = nullptr;
  return c;
}
std::unique_ptr<Component> SphereCollider::Clone() const {
  auto c = std::make_unique<SphereCollider>(*this);
  Access::Slot(*c) = nullptr;
  return c;
}
std::unique_ptr<Component> CapsuleCollider::Clone() const {
  auto c = std::make_unique<CapsuleCollider>(*this);
  Access::Slot(*c) = nullptr;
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

Vector3 Physics::gravity() {
  return Global().gravity;
}

void Physics::SetGravity(const Vector3& g) {
  if (Finite(g)) Global().gravity = g;
}

}  // namespace ml
