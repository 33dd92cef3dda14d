// Rigid bodies: one btRigidBody per Rigidbody with a compound of the solid colliders it
// carries; mass, constraints, gathered forces, and the pose written back after each step.
#include "platform/physics_world.h"

#include <cassert>

#include "platform/log.h"

namespace ml {
using namespace physics_detail;

// Requests for velocity, force and torque gather in the BodyEntry held in the Rigidbody's slot,
// and SyncBody spends and clears them before a step. PrepareBody must come first, since it creates
// the Bullet body SyncBody uses. The colliders are synced in between, so the compound is built
// from their current poses. Settled lets an unchanged sleeping body skip SyncBody. After the step
// WriteBack copies awake simulated bodies to their transforms and records the pose, which is how
// SyncBody later tells a move by game code from its own.
void PhysicsWorld::Impl::PrepareBody(BodyEntry& b) {
  const bool dynamic = !b.rb->isKinematic;
  if (!b.body) {
    b.compound = std::make_unique<btCompoundShape>(false);
    // There is no motion state: poses go in through setWorldTransform, and WriteBack reads them
    // out.
    btRigidBody::btRigidBodyConstructionInfo info(1.f, nullptr, b.compound.get());
    info.m_friction = 0.6f;
    b.body = std::make_unique<btRigidBody>(info);
    // The cast to Tag* matters: contact and query code reads this pointer as a Tag and checks its
    // kind before casting further.
    b.body->setUserPointer(static_cast<Tag*>(&b));
    b.body->setSleepingThresholds(0.1f, 0.1f);
    const WorldPose w = Compose(b.rb->transform());
    // Seeding the last pose keeps the first SyncBody from taking the starting pose for a teleport.
    b.lastPosition = w.position;
    b.lastRotation = glm::normalize(w.rotation);
    const btTransform pose(Bt(b.lastRotation), Bt(b.lastPosition));
    b.body->setWorldTransform(pose);
    // Bullet measures kinematic motion from the interpolation pose, so leaving it at the origin
    // would give a huge first velocity.
    b.body->setInterpolationWorldTransform(pose);
    b.dynamic = dynamic;
    return;
  }
  if (dynamic != b.dynamic) {
    b.dynamic = dynamic;
    // massDirty makes SyncBody swap the flags, mass and activation state; readd makes Bullet
    // register the body afresh under them.
    b.readd = b.massDirty = true;
    // Whether its solid colliders raise collision events depends on it.
    for (ColliderEntry* e : colliders)
      if (e->attached == &b) {
        e->readd = true;
        Queue(*e);
      }
  }
}

// Clears the child shapes the old compound still points to, so the body must be out of the world,
// as SyncBody sees to.
void PhysicsWorld::Impl::RebuildCompound(BodyEntry& b, const btTransform& bodyPose) {
  auto compound = std::make_unique<btCompoundShape>(false);
  b.childShapes.clear();
  b.solids.clear();
  // Children are placed relative to the body: with an unrotated body at x = 10, a collider at x =
  // 12 becomes a child at x = 2.
  const btTransform toBody = bodyPose.inverse();
  for (ColliderEntry* e : colliders) {
    if (e->attached != &b || e->isTrigger || !e->inWorld) continue;
    // The body gets its own copy of the shape, so a collider can replace its shape without leaving
    // a dangling child here.
    b.childShapes.push_back(MakeShape(e->shapeKind, e->dims));
    compound->addChildShape(toBody * e->object.getWorldTransform(), b.childShapes.back().get());
    // solids[i] must stay the collider of compound child i; UpdateChildPoses pairs them by index.
    b.solids.push_back(e);
  }
  // The body is pointed at the new compound before the next line frees the old one.
  b.body->setCollisionShape(compound.get());
  b.compound = std::move(compound);
  b.hasShape = !b.solids.empty();
  b.compoundDirty = false;
  // Inertia depends on the children, so SyncBody has to recompute it even if the mass is the same.
  b.massDirty = true;
}

void PhysicsWorld::Impl::UpdateChildPoses(BodyEntry& b, const btTransform& bodyPose) {
  const btTransform toBody = bodyPose.inverse();
  bool changed = false;
  for (size_t i = 0; i < b.solids.size(); ++i) {
    const btTransform local = toBody * b.solids[i]->object.getWorldTransform();
    const btTransform& old = b.compound->getChildTransform(static_cast<int>(i));
    // Ignores rounding noise: shifts up to 1e-5 units and turns up to about 0.001 radians. The
    // absolute value is there because q and -q are the same rotation.
    if ((local.getOrigin() - old.getOrigin()).length2() > 1e-10f ||
        std::fabs(local.getRotation().dot(old.getRotation())) < 1.f - 1e-7f) {
      // Passing false puts off the bounds update, which then runs once after the loop.
      b.compound->updateChildTransform(static_cast<int>(i), local, false);
      changed = true;
    }
  }
  if (changed) {
    b.compound->recalculateLocalAabb();
    b.massDirty = true;
  }
}

// The order counts: leave the world if the shape or filter changes, set mass and pose, enter
// again, then apply constraints, gravity and requests.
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
    // Bullet takes the collision group and mask only when a body is added, so a layer change needs
    // a re-add.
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

  // Bullet treats zero mass as immovable, so a simulated body keeps at least a tiny one.
  const float mass = std::max(rb.mass, 1e-7f);
  if (b.massDirty || mass != b.mass) {
    b.mass = mass;
    b.massDirty = false;
    if (b.dynamic) {
      btVector3 inertia(0, 0, 0);
      // Without a shape, 2/5 m r² with r = 0.5 gives 0.1 m, so mass 2 has inertia 0.2. Zero
      // inertia would make Bullet ignore torque.
      if (b.hasShape)
        b.compound->calculateLocalInertia(mass, inertia);
      else
        inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a ball of radius 0.5
      body.setCollisionFlags(0);
      body.setMassProps(mass, inertia);
      // This state is left from being kinematic. setActivationState would not replace it, so it is
      // forced; otherwise the body could never fall asleep.
      if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
    } else {
      body.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      body.setMassProps(0.f, btVector3(0, 0, 0));
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      // A kinematic body must stay awake, because saveKinematicState skips sleeping ones and its
      // velocity would not be updated.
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
    // A sleeping body would otherwise hang at its new place without falling.
    body.activate(true);
  }
  // Recorded for kinematic bodies too, so that turning one dynamic does not look like a teleport.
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
    // A factor of 0 blocks an axis. FreezePositionY alone gives (1, 0, 1), so a velocity of (3,
    // -2, 1) is cut to (3, 0, 1) below.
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
    // Must follow setMassProps, since Bullet stores gravity as a force scaled by the mass. It also
    // replaces any world gravity given by addRigidBody.
    body.setGravity(rb.useGravity ? Bt(Global().gravity) : btVector3(0, 0, 0));
    // v *= 1 / (1 + drag dt) per step, in Bullet's per-second form.
    auto damping = [dt](float drag) {
      if (drag <= 0.f || dt <= 0.f) return 0.f;
      // Bullet multiplies velocity by (1 - damping)^dt, which undoes the 1 / dt power. Drag 1 at
      // dt 0.02 gives damping of about 0.63, and so a factor of 1 / 1.02 per step.
      return 1.f - std::pow(1.f / (1.f + drag * dt), 1.f / dt);
    };
    body.setDamping(damping(rb.drag), damping(rb.angularDrag));

    bool push = false;
    // Requested velocities replace the current ones first, so that the impulses and changes below
    // add to them.
    if (b.hasVelocity) {
      body.setLinearVelocity(Bt(b.velocity) * body.getLinearFactor());
      push = true;
    }
    if (b.hasAngular) {
      body.setAngularVelocity(Bt(b.angular) * body.getAngularFactor());
      push = true;
    }
    // Mass turns accelerations into forces: force 10 plus acceleration 5 on mass 2 makes 20.
    // Bullet spreads this over the step, while impulses change velocity at once.
    const btVector3 force = Bt(b.force + b.acceleration * mass);
    const btVector3 impulse = Bt(b.impulse + b.velocityChange * mass);
    // Angular accelerations bypass inertia and are integrated here: 50 rad/s² over 0.02 s adds 1
    // rad/s.
    const btVector3 angularChange = Bt(b.angularAcceleration * dt + b.angularChange);
    // Requests that are zero or nearly so are dropped, so they do not wake a sleeping body.
    if (!force.fuzzyZero()) body.applyCentralForce(force), push = true;
    if (!impulse.fuzzyZero()) body.applyCentralImpulse(impulse), push = true;
    if (!Bt(b.torque).fuzzyZero()) body.applyTorque(Bt(b.torque)), push = true;
    if (!Bt(b.torqueImpulse).fuzzyZero()) body.applyTorqueImpulse(Bt(b.torqueImpulse)), push = true;
    if (!angularChange.fuzzyZero()) {
      body.setAngularVelocity(body.getAngularVelocity() + angularChange * body.getAngularFactor());
      push = true;
    }
    // A push wins over a Sleep made before the same sync.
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
  // Cleared for kinematic bodies as well, so nothing saved up bursts out when one turns dynamic.
  b.force = b.acceleration = b.impulse = b.velocityChange = Vector3(0.f);
  b.torque = b.angularAcceleration = b.torqueImpulse = b.angularChange = Vector3(0.f);
  b.hasVelocity = b.hasAngular = b.sleepRequest = false;
  // Settled compares this and the values below with the current ones; a new input to SyncBody
  // needs a check there too.
  b.syncedAt = Transform::writeCount();
  b.syncedDt = dt;
  b.syncedDrag = rb.drag;
  b.syncedAngularDrag = rb.angularDrag;
  b.syncedUseGravity = rb.useGravity;
  b.syncedGravity = Global().gravity;
}

// True only if SyncBody would have nothing to do: the body sleeps, no request waits, and its
// settings, transform chain and solid colliders are unchanged.
bool PhysicsWorld::Impl::Settled(const BodyEntry& b, float dt) {
  if (!b.body || !b.inWorld || !b.dynamic || b.readd || b.compoundDirty || b.massDirty ||
      b.sleepRequest || b.hasVelocity || b.hasAngular || b.syncedDt != dt)
    return false;
  const Vector3 zero(0.f);
  if (b.force != zero || b.acceleration != zero || b.impulse != zero || b.velocityChange != zero ||
      b.torque != zero || b.angularAcceleration != zero || b.torqueImpulse != zero ||
      b.angularChange != zero)
    return false;
  if (b.body->isActive()) return false;
  const Rigidbody& rb = *b.rb;
  if (rb.isKinematic || std::max(rb.mass, 1e-7f) != b.mass || rb.constraints != b.constraints ||
      rb.drag != b.syncedDrag || rb.angularDrag != b.syncedAngularDrag ||
      rb.useGravity != b.syncedUseGravity || Global().gravity != b.syncedGravity ||
      ValidLayer(nullptr, rb.gameObject().layer()) != b.layer)
    return false;
  if (rb.transform().chainStamp() > b.syncedAt) return false;
  for (const ColliderEntry* e : b.solids)
    if (e->moved) return false;
  return true;
}

void PhysicsWorld::Impl::WriteBack() {
  for (auto& b : bodies) {
    // Kinematic poses belong to game code, and sleeping bodies have not moved, so neither is
    // written.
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

void PhysicsWorld::Add(Rigidbody& rb) {
  // A filled slot means the body is already registered, so a second Add does nothing.
  if (Access::Slot(rb)) return;
  Impl& w = *impl_;
  auto entry = std::make_unique<BodyEntry>();
  entry->kind = Kind::Body;
  entry->rb = &rb;
  // Replays velocities set before registration. One flag covers both, so both are marked as
  // requested.
  if (rb.hasPendingVelocity_) {
    entry->velocity = rb.pendingVelocity_;
    entry->angular = rb.pendingAngular_;
    entry->hasVelocity = entry->hasAngular = true;
    rb.hasPendingVelocity_ = false;
  }
  // The slot only borrows the entry; `bodies` owns it.
  Access::Slot(rb) = entry.get();
  w.bodies.push_back(std::move(entry));
  // Colliders below it may now belong to it.
  std::vector<Collider*> below;
  rb.gameObject().GetComponentsInChildren(below);
  for (Collider* c : below)
    if (auto* e = static_cast<ColliderEntry*>(Access::Slot(*c))) {
      // Makes SyncCollider look up the owning body again.
      e->attachDirty = true;
      w.Queue(*e);
    }
}

// Runs on both disable and destroy; the cleared slot makes the second call do nothing.
void PhysicsWorld::Remove(Rigidbody& rb) {
  auto* b = static_cast<BodyEntry*>(Access::Slot(rb));
  if (!b) return;
  Impl& w = *impl_;
  // Bullet keeps a raw pointer to the body, so it has to leave the world before the entry is
  // erased.
  if (b->inWorld) w.world.removeRigidBody(b->body.get());
  for (ColliderEntry* e : w.colliders) {
    if (e->attached != b) continue;
    e->attached = nullptr;
    // readd is needed because a collider's contact response flag, set on entering the world,
    // depends on whether it is attached.
    e->attachDirty = e->readd = true;
    w.Queue(*e);
  }
  auto it =
      std::find_if(w.bodies.begin(), w.bodies.end(), [b](const auto& p) { return p.get() == b; });
  w.bodies.erase(it);
  Access::Slot(rb) = nullptr;
}

namespace {
BodyEntry* BodyOf(const Rigidbody& rb) {
  return static_cast<BodyEntry*>(Access::Slot(rb));
}
}  // namespace

Vector3 Rigidbody::velocity() const {
  if (const BodyEntry* b = BodyOf(*this)) {
    // A waiting request is returned first, so a caller reads back what it just set before any step
    // has run.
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
  // The shared flag replays both velocities, so the linear one is zeroed here unless already set.
  if (!hasPendingVelocity_) pendingVelocity_ = Vector3(0.f);
  pendingAngular_ = v;
  hasPendingVelocity_ = true;
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  BodyEntry* b = BodyOf(*this);
  // Forces on an unregistered or kinematic body are dropped, not kept for later. One non-finite
  // value would spoil the whole sum.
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

// Works like AddForce, except that Acceleration and VelocityChange ignore the inertia.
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
  // Falls off linearly to zero at the radius: force 100 at distance 4 of 10 gives 60. A radius of
  // zero or less means no limit and full force.
  const float falloff = radius > 0.f ? 1.f - distance / radius : 1.f;
  // The direction comes from a centre `upwards` units lower, which lifts what it pushes.
  Vector3 dir = away + Vector3(0.f, upwards, 0.f);
  const float len = glm::length(dir);
  // A body right at the centre has no direction to go, so it is pushed up.
  dir = len > 1e-6f ? dir / len : Vec3::up;
  AddForce(dir * (force * falloff), mode);
}

void Rigidbody::Sleep() {
  if (BodyEntry* b = BodyOf(*this)) {
    // The request is kept so that the next SyncBody applies it too, but forces already gathered
    // can still wake the body there.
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
  // A waiting request counts, so the answer is true straight after Sleep on a dynamic body.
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
  // The copy must not share the original's entry: Add would take it for registered, and Remove
  // would delete the original's body.
  Access::Slot(*c) = nullptr;
  return c;
}

}  // namespace ml
