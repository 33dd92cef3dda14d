// Contacts and events: the touching pairs of a step diffed against the last step's, turned
// into enter / stay / exit and collision events, then delivered.
#include "platform/physics_world.h"

namespace ml {
using namespace physics_detail;

namespace physics_detail {

Ref<GameObject> BodyObject(const ColliderEntry& e) {
  if (!e.attached) return {};
  const GameObject& o = e.attached->rb->gameObject();
  return &o == e.owner ? Ref<GameObject>() : Ref<GameObject>(o);
}

// Whether anything a stay event of this collider reaches has an OnTriggerStay of its own.
bool HearsStay(const ColliderEntry& e) {
  return e.owner->hearsTriggerStay() ||
         (e.attached && e.attached->rb->gameObject().hearsTriggerStay());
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

}  // namespace physics_detail

void PhysicsWorld::Impl::CollectPairs() {
  fresh.clear();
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
    if (touching) fresh.push_back({Key(a->slot, b->slot), a->isTrigger || b->isTrigger});
  }
  std::sort(fresh.begin(), fresh.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
  fresh.erase(std::unique(fresh.begin(), fresh.end(),
                          [](const Pair& x, const Pair& y) { return x.key == y.key; }),
              fresh.end());
  // Pairs of two resting colliders cannot have changed: they keep their place in the sorted
  // list, and this step's pairs (each with a moved side, so none of those) merge in.
  scratch.clear();
  size_t f = 0;
  for (const Pair& p : pairs) {
    if (slots[p.key >> 32]->moved || slots[static_cast<uint32_t>(p.key)]->moved) continue;
    while (f < fresh.size() && fresh[f].key < p.key) scratch.push_back(fresh[f++]);
    scratch.push_back(p);
  }
  scratch.insert(scratch.end(), fresh.begin() + static_cast<std::ptrdiff_t>(f), fresh.end());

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
        const ColliderEntry& x = entry(scratch[j].key, true);
        const ColliderEntry& y = entry(scratch[j].key, false);
        if (HearsStay(x) || HearsStay(y)) events.push_back(MakeEvent(EventKind::TriggerStay, x, y));
      }
      ++i;
      ++j;
    }
  }
  pairs.swap(scratch);
  // They rest from here on unless a sync finds them moved again.
  for (ColliderEntry* e : movedList) {
    if (!e) continue;
    e->moved = false;
    e->movedAt = -1;
    e->object.forceActivationState(ISLAND_SLEEPING);
  }
  movedList.clear();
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
  // New colliders are queued; the rest of the queue waits for the next sync.
  std::vector<ColliderEntry*> fresh;
  for (ColliderEntry* e : dirty)
    if (e && !e->inWorld) fresh.push_back(e);
  std::sort(fresh.begin(), fresh.end(),
            [](const ColliderEntry* a, const ColliderEntry* b) { return a->dense < b->dense; });
  poses.Reset();
  OpenBatch(fresh);
  for (ColliderEntry* e : fresh) SyncCollider(*e, true);
  CloseBatch();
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

}  // namespace ml
