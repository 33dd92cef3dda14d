// Poses and sync: colliders' shapes and poses pushed into Bullet before a step or a query
// (the pose composition itself is in physics_world.h, shared with the bodies).
#include "platform/physics_world.h"

#include "platform/log.h"

namespace ml {
using namespace physics_detail;

namespace physics_detail {

Vector3 DimsOf(const Collider& c, ShapeKind kind, const Vector3& lossy, bool& bad) {
  const Vector3 s = glm::abs(lossy);
  switch (kind) {
    case ShapeKind::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      return glm::max(glm::abs(b.size.get()) * s * 0.5f, Vector3(kMinSize));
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

glm::vec4 ShapeInputs(const Collider& c, ShapeKind kind) {
  switch (kind) {
    case ShapeKind::Box:
      return glm::vec4(static_cast<const BoxCollider&>(c).size.get(), 0.f);
    case ShapeKind::Sphere:
      return {static_cast<const SphereCollider&>(c).radius, 0.f, 0.f, 0.f};
    case ShapeKind::Capsule: {
      const auto& cp = static_cast<const CapsuleCollider&>(c);
      return {cp.radius, cp.height, static_cast<float>(cp.direction), 0.f};
    }
  }
  return {};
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

// Bullet updates the bounds of every active object in its array order; only moved colliders
// (the others are put to sleep) and bodies can be active.
void DynamicsWorld::updateAabbs() {
  if (getForceUpdateAllAabbs()) {
    btDiscreteDynamicsWorld::updateAabbs();
    return;
  }
  active_.clear();
  for (ColliderEntry* e : owner_.movedList)
    if (e && e->inWorld && e->object.isActive()) active_.push_back(&e->object);
  for (auto& b : owner_.bodies)
    if (b->inWorld && b->body->isActive()) active_.push_back(b->body.get());
  // In the world's order, as Bullet's own walk goes. When most objects moved (a running crowd)
  // placing each at its index beats sorting them.
  const size_t all = static_cast<size_t>(getNumCollisionObjects());
  if (active_.size() * 8 >= all) {
    byIndex_.assign(all, nullptr);
    for (btCollisionObject* o : active_) byIndex_[static_cast<size_t>(o->getWorldArrayIndex())] = o;
    active_.clear();
    for (btCollisionObject* o : byIndex_)
      if (o) active_.push_back(o);
  } else {
    std::sort(active_.begin(), active_.end(),
              [](const btCollisionObject* a, const btCollisionObject* b) {
                return a->getWorldArrayIndex() < b->getWorldArrayIndex();
              });
  }
  for (btCollisionObject* o : active_) {
    if (const Tag* t = TagOf(o); t->kind == Kind::Collider) {
      auto& e = *static_cast<ColliderEntry*>(const_cast<Tag*>(t));
      // A query's sync already told the broadphase this pose; telling it again would look
      // like a collider come back to where it was.
      if (e.boundsTold)
        e.boundsTold = false;
      else
        owner_.UpdateBounds(e);
    } else {
      updateSingleAabb(o);
    }
  }
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
  for (auto& b : owner_.bodies) {
    if (!b->inWorld) continue;
    btRigidBody& body = *b->body;
    if (body.getActivationState() != ISLAND_SLEEPING && body.isKinematicObject())
      body.saveKinematicState(timeStep);
  }
}

bool DynamicsWorld::AllAsleep() const {
  for (const auto& b : owner_.bodies)
    if (b->inWorld && b->body->getActivationState() != ISLAND_SLEEPING) return false;
  return true;
}

// Bullet's island pass lets an awake kinematic object that has contact response wake whatever
// shares a contact manifold with it; with every body asleep that is the only thing it can do.
bool DynamicsWorld::SomethingPushes() {
  auto pushes = [](const btCollisionObject* o) {
    return o->getActivationState() != ISLAND_SLEEPING && o->isKinematicObject() &&
           o->hasContactResponse();
  };
  btDispatcher& d = *getDispatcher();
  for (int i = 0, n = d.getNumManifolds(); i < n; ++i) {
    const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    if (pushes(m->getBody0()) || pushes(m->getBody1())) return true;
  }
  return false;
}

void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
  // A sleeping body has no speed: nothing to damp, and its predicted pose is where it is.
  asleep_ = AllAsleep();
  if (!asleep_) btDiscreteDynamicsWorld::predictUnconstraintMotion(timeStep);
}

void DynamicsWorld::calculateSimulationIslands() {
  quiet_ = asleep_ && !SomethingPushes();
  if (!quiet_) btDiscreteDynamicsWorld::calculateSimulationIslands();
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
  if (!quiet_) btDiscreteDynamicsWorld::solveConstraints(info);
}

namespace {
// A new tree node over `a` and `b`, under `parent`.
btDbvtNode* Join(btDbvtNode* a, btDbvtNode* b, btDbvtNode* parent) {
  auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
  Merge(a->volume, b->volume, node->volume);
  node->parent = parent;
  node->childs[0] = a;
  node->childs[1] = b;
  a->parent = node;
  b->parent = node;
  return node;
}
}  // namespace

void Graft(btDbvtNode*& root, btDbvtNode* leaf) {
  leaf->parent = nullptr;
  root = root ? Join(root, leaf, nullptr) : leaf;
}

void Adopt(btDbvt& tree, btDbvtNode* sub, int leaves) {
  tree.m_leaves += leaves;
  sub->parent = nullptr;
  if (!tree.m_root) {
    tree.m_root = sub;
    return;
  }
  // Down while a child still holds all of it: every node passed holds the new one too, so no
  // bounds above need growing.
  btDbvtNode* at = tree.m_root;
  while (!at->isleaf()) {
    btDbvtNode* into = nullptr;
    for (btDbvtNode* c : at->childs)
      if (c->volume.Contain(sub->volume)) into = c;
    if (!into) break;
    at = into;
  }
  btDbvtNode* up = at->parent;
  btDbvtNode* node = Join(at, sub, up);
  if (up)
    up->childs[up->childs[1] == at ? 1 : 0] = node;
  else
    tree.m_root = node;
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // The stage the step will move to the resting tree.
  const int stage = (m_stageCurrent + 1) % STAGECOUNT;
  int count = 0;
  for (btDbvtProxy* p = m_stageRoots[stage]; p && count < kBatchFrom; p = p->links[1]) ++count;
  if (count >= kBatchFrom) {
    // The batch becomes a balanced tree of its own, which then joins the resting tree whole:
    // the cost follows the batch (a crowd coming to rest), not the track resting around it.
    btDbvt& fixed = m_sets[1];
    btDbvtNode* const rest = fixed.m_root;
    const int restLeaves = fixed.m_leaves;
    fixed.m_root = nullptr;
    fixed.m_leaves = 0;
    btDbvtNode* batch = nullptr;
    int leaves = 0;
    btDbvtProxy*& resting = m_stageRoots[STAGECOUNT];
    for (btDbvtProxy* p = m_stageRoots[stage]; p;) {
      btDbvtProxy* next = p->links[1];
      m_sets[0].remove(p->leaf);
      p->leaf = fixed.insert(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax), p);
      fixed.m_root = nullptr;
      fixed.m_leaves = 0;
      Graft(batch, p->leaf);
      ++leaves;
      p->stage = STAGECOUNT;
      p->links[0] = nullptr;
      p->links[1] = resting;
      if (resting) resting->links[0] = p;
      resting = p;
      p = next;
    }
    m_stageRoots[stage] = nullptr;
    fixed.m_root = batch;
    fixed.m_leaves = leaves;
    fixed.optimizeTopDown(4);
    batch = fixed.m_root;
    fixed.m_root = rest;
    fixed.m_leaves = restLeaves;
    Adopt(fixed, batch, leaves);
    m_fixedleft = fixed.m_leaves;
    m_needcleanup = true;
  }
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

}  // namespace physics_detail

// Before a step: layer matrix changes, bodies, then the queued colliders and every body.
void PhysicsWorld::Impl::Prepare(float dt) {
  if (matrixVersion != Global().version) {
    matrixVersion = Global().version;
    for (ColliderEntry* e : colliders) {
      e->readd = true;
      Queue(*e);
    }
    for (auto& b : bodies) b->readd = true;
  }
  for (auto& b : bodies) PrepareBody(*b);
  SyncQueued(false);
  pendingNew = 0;
  for (auto& b : bodies)
    if (!Settled(*b, dt)) SyncBody(*b, dt);
}

void PhysicsWorld::Impl::Queue(ColliderEntry& e) {
  if (e.queuedAt >= 0) return;
  e.queuedAt = static_cast<int32_t>(dirty.size());
  dirty.push_back(&e);
}

void PhysicsWorld::Impl::MarkMoved(ColliderEntry& e) {
  if (e.moved) return;
  e.moved = true;
  e.movedAt = static_cast<int32_t>(movedList.size());
  movedList.push_back(&e);
}

void PhysicsWorld::Impl::QueueBelow(Transform& t) {
  for (ColliderEntry* e = Access::Entries(t); e; e = e->nextOnObject) Queue(*e);
  for (Transform* c = Access::FirstWithColliders(t); c; c = Access::NextWithColliders(*c))
    QueueBelow(*c);
}

void PhysicsWorld::Impl::Forget(Transform& t) {
  Access::Reported(t) = false;
  auto it = std::find(written.begin(), written.end(), &t);
  if (it == written.end()) return;
  *it = written.back();
  written.pop_back();
}

// Everything that may have changed a collider since its last sync: written transforms, and,
// after any setting was written, the colliders whose settings differ from what was read.
void PhysicsWorld::Impl::Gather() {
  // A subtree is walked once, from its highest written transform (every written transform
  // with colliders below is on the list, so an ancestor's walk covers it).
  for (Transform* t : written) {
    if (!Access::Colliders(*t)) continue;
    bool covered = false;
    for (Transform* p = t->parent(); p && !covered; p = p->parent()) covered = Access::Reported(*p);
    if (!covered) QueueBelow(*t);
  }
  for (Transform* t : written) Access::Reported(*t) = false;
  written.clear();
  if (fieldWrites != ColliderFieldWrites) {
    fieldWrites = ColliderFieldWrites;
    for (ColliderEntry* e : colliders) {
      const Collider& c = *e->collider;
      if (e->queuedAt < 0 && (c.isTrigger != e->isTrigger || !(c.center.get() == e->center) ||
                              ShapeInputs(c, e->shapeKind) != e->inputs))
        Queue(*e);
    }
  }
}

// Syncs the queued colliders in their order in `colliders`, which is the order every collider
// was once visited in, so Bullet sees its objects added and removed in the same order.
void PhysicsWorld::Impl::SyncQueued(bool forQuery) {
  Gather();
  dirty.erase(std::remove(dirty.begin(), dirty.end(), nullptr), dirty.end());
  if (dirty.size() * 8 >= colliders.size()) {
    // Most of them: reading them off the dense list is cheaper than sorting.
    dirty.clear();
    for (ColliderEntry* e : colliders)
      if (e->queuedAt >= 0) dirty.push_back(e);
  } else {
    std::sort(dirty.begin(), dirty.end(),
              [](const ColliderEntry* a, const ColliderEntry* b) { return a->dense < b->dense; });
  }
  poses.Reset();
  OpenBatch(dirty);
  for (ColliderEntry* e : dirty) {
    e->queuedAt = -1;
    SyncCollider(*e, forQuery);
  }
  CloseBatch();
  dirty.clear();
}

// Many colliders entering at once (a level's track, in order along it) would make Bullet's
// bounds tree a chain that every insertion walks. Instead each one enters an empty tree, is
// joined at the top of the batch, and the tree is rebuilt balanced once at the end. Proxies
// are created in the same order with the same ids and bounds; only the order in which the
// tree finds new pairs can differ from one-by-one insertion.
void PhysicsWorld::Impl::OpenBatch(const std::vector<ColliderEntry*>& pass) {
  size_t fresh = 0;
  for (const ColliderEntry* e : pass) fresh += e->inWorld ? 0 : 1;
  if (fresh < kBatchFrom) return;
  btDbvt& tree = broadphase.m_sets[0];
  adding = {true, tree.m_root, tree.m_leaves, 0};
  tree.m_root = nullptr;
  tree.m_leaves = 0;
}

void PhysicsWorld::Impl::AddToBatch(ColliderEntry& e) {
  btDbvt& tree = broadphase.m_sets[0];
  world.addCollisionObject(&e.object, GroupOf(e.layer), MaskOf(e.layer));
  btDbvtNode* leaf = tree.m_root;  // the tree held nothing else
  tree.m_root = nullptr;
  tree.m_leaves = 0;
  ++adding.leaves;
  ++adding.added;
  Graft(adding.root, leaf);
}

void PhysicsWorld::Impl::CloseBatch() {
  if (!adding.on) return;
  btDbvt& tree = broadphase.m_sets[0];
  tree.m_root = adding.root;
  tree.m_leaves = adding.leaves;
  const bool rebuild = adding.added > 0;
  adding = {};
  if (rebuild) tree.optimizeTopDown(4);
}

void PhysicsWorld::Impl::SyncCollider(ColliderEntry& e, bool forQuery) {
  Collider& c = *e.collider;
  const GameObject& go = *e.owner;
  e.center = c.center;
  e.inputs = ShapeInputs(c, e.shapeKind);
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
                      static_cast<const CapsuleCollider&>(c).direction.get(), "; using 1 (y)");
  }
  // A new size swaps the shape in place: the pair algorithms Bullet made for box, sphere and
  // capsule keep nothing of a shape, and every contact of a moved collider is read afresh.
  const bool reshape = dims != e.dims && Finite(dims);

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
  bool boundsTold = false;

  if (readd && e.inWorld) {
    CloseBatch();
    world.removeCollisionObject(&e.object);
    e.inWorld = false;
    e.swept = e.holdsSweep = false;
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
    if (adding.on) {
      AddToBatch(e);
    } else {
      world.addCollisionObject(&e.object, GroupOf(e.layer), MaskOf(e.layer));
    }
    e.inWorld = true;
    e.readd = false;
  } else if (forQuery && (poseChanged || reshape)) {
    CloseBatch();
    UpdateBounds(e);
    boundsTold = true;
  }
  if (poseChanged || readd || reshape) {
    MarkMoved(e);
    e.boundsTold = boundsTold;
  }
  e.object.forceActivationState(e.moved ? ACTIVE_TAG : ISLAND_SLEEPING);
}

void PhysicsWorld::Impl::UpdateBounds(ColliderEntry& e) {
  btVector3 lo, hi;
  e.object.getCollisionShape()->getAabb(e.object.getWorldTransform(), lo, hi);
  const btVector3 pad(gContactBreakingThreshold, gContactBreakingThreshold,
                      gContactBreakingThreshold);
  lo -= pad;
  hi += pad;
  auto inside = [&](const btVector3& a, const btVector3& b) {
    return a.x() >= e.sweepMin.x() && a.y() >= e.sweepMin.y() && a.z() >= e.sweepMin.z() &&
           b.x() <= e.sweepMax.x() && b.y() <= e.sweepMax.y() && b.z() <= e.sweepMax.z();
  };
  if (e.swept && inside(lo, hi)) {
    if (e.holdsSweep) return;
    // Back where it has been: a swing. The broadphase holds all of it from now on.
    e.holdsSweep = true;
    broadphase.setAabb(e.object.getBroadphaseHandle(), e.sweepMin, e.sweepMax, &dispatcher);
    return;
  }
  btVector3 wideMin = lo, wideMax = hi;
  if (e.swept) {
    wideMin.setMin(e.sweepMin);
    wideMax.setMax(e.sweepMax);
  }
  const btVector3 reach = (wideMax - wideMin) - (hi - lo);
  if (e.swept && reach.x() <= kSweepReach && reach.y() <= kSweepReach && reach.z() <= kSweepReach) {
    e.sweepMin = wideMin;
    e.sweepMax = wideMax;
    if (e.holdsSweep) {
      broadphase.setAabb(e.object.getBroadphaseHandle(), e.sweepMin, e.sweepMax, &dispatcher);
      return;
    }
  } else {
    // Going somewhere (or first seen): its own bounds, and a new sweep starts here.
    e.swept = true;
    e.holdsSweep = false;
    e.sweepMin = lo;
    e.sweepMax = hi;
  }
  // Its own bounds, as Bullet's updateSingleAabb would give them (which also handles a size
  // too large to be believed).
  if ((hi - lo).length2() < btScalar(1e12))
    broadphase.setAabb(e.object.getBroadphaseHandle(), lo, hi, &dispatcher);
  else
    world.updateSingleAabb(&e.object);
}

void Physics::SyncTransforms() {
  Scene* s = Scene::Current();
  if (!s) return;
  PhysicsWorld::Impl& w = Access::World(s->physics());
  w.SyncQueued(true);
  w.pendingNew = 0;
}

// ---------------------------------------------------------------- Transform's side

void Transform::ReportWrite() {
  reported_ = true;
  Access::World(owner_->scene().physics()).written.push_back(this);
}

void Transform::CarryColliders(int sign) {
  if (sign > 0)
    Access::Link(*this);
  else
    Access::Unlink(*this);
  for (GameObject* p = parent_; p; p = p->transform_.parent_) {
    Transform& t = p->transform_;
    if (sign > 0) {
      if (t.colliders_ == 0) Access::Link(t);
      t.colliders_ += colliders_;
    } else {
      t.colliders_ -= colliders_;
      if (t.colliders_ != 0) continue;
      Access::Unlink(t);
      if (t.reported_) Access::World(owner_->scene().physics()).Forget(t);
    }
  }
}

}  // namespace ml
