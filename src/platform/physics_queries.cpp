// Queries: OverlapSphere and Raycast against exact shapes, at the last synced poses.
#include "platform/physics_world.h"

namespace ml {
using namespace physics_detail;

// Finds the colliders that touch a sphere or that a ray hits first. The static Physics functions
// pass the call to the current scene's world and report nothing found without a scene. Both
// queries check their input, then call FlushNew so that colliders added since the last sync are
// found. Their callbacks accept only entries tagged as colliders, because rigid bodies sit in the
// same Bullet world with copies of the solid shapes.
std::vector<Collider*> PhysicsWorld::Impl::OverlapSphere(const Vector3& center, float radius,
                                                         int mask, bool triggers) {
  // Written as a negated comparison so that a NaN radius is refused too.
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
      // Bit n of the mask stands for layer n: mask 5 accepts layers 0 and 2.
      return ((mask >> e->layer) & 1) && (triggers || !e->isTrigger);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
      if (cp.getDistance() > kTouch) return 0;
      // Bullet may pass the probe on either side, so the collider is whichever object is not the
      // probe.
      const btCollisionObject* o =
          w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
      // One collider can give several contact points, so duplicates are expected here.
      hits.push_back(static_cast<const ColliderEntry*>(TagOf(o)));
      return 0;
    }
  } cb;
  cb.probe = &probe;
  cb.mask = mask;
  cb.triggers = triggers;
  cb.m_closestDistanceThreshold = kTouch;
  world.contactTest(&probe, cb);

  // Sorting puts duplicates side by side, as std::unique needs, and returns the results in slot
  // order.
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
  // The cap keeps the end point finite when maxDistance is infinite.
  const float reach = std::min(maxDistance, 1e5f);
  // The direction need not be unit length: (0, 0, 2) with a reach of 10 ends 10 units along z.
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
  // On a miss `hit` is left as the caller passed it.
  if (!cb.hasHit()) return false;
  hit.collider = static_cast<const ColliderEntry*>(TagOf(cb.m_collisionObject))->collider;
  hit.point = Ml(cb.m_hitPointWorld);
  hit.normal = Ml(cb.m_hitNormalWorld.normalized());
  // The fraction runs along the capped ray: 0.25 of a reach of 10 is a distance of 2.5.
  hit.distance = cb.m_closestHitFraction * reach;
  return true;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              bool includeTriggers) {
  Scene* s = Scene::Current();
  if (!s) return {};
  return Access::World(s->physics()).OverlapSphere(center, radius, layerMask, includeTriggers);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, int layerMask, bool includeTriggers) {
  Scene* s = Scene::Current();
  if (!s) return false;
  return Access::World(s->physics())
      .Raycast(origin, direction, hit, maxDistance, layerMask, includeTriggers);
}

}  // namespace ml
