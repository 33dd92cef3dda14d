#include "platform/routine.h"

#include "platform/scene.h"

namespace ml {

bool RoutineRunner::Alive(const Entry& e) const {
  const Component* c = e.owner.get();
  return c && !e.dead && c->gameObject().activeInHierarchy() && !c->gameObject().isDestroyed();
}

void RoutineRunner::Schedule(Entry& e, float now, float unscaledNow, int frame) {
  auto& p = e.handle.promise();
  switch (p.wait) {
    case WaitKind::Seconds:
      e.resumeAt = now + p.seconds;
      break;
    case WaitKind::UnscaledSeconds:
      e.resumeAt = unscaledNow + p.seconds;
      break;
    case WaitKind::NextFrame:
    case WaitKind::None:
      e.resumeFrame = frame + 1;
      break;
    case WaitKind::Child:
      e.waitingChild = true;
      break;
  }
}

RoutineId RoutineRunner::Start(Component& owner, Routine r, float now, float unscaledNow,
                               int frame) {
  Routine::Handle h = r.Release();
  if (!h) return {};
  RoutineId id{nextId_++};
  entries_.push_back({id, Ref<Component>(owner), h, {}, 0, 0, false, false});
  Step(entries_.size() - 1, now, unscaledNow, frame);
  return id;
}

void RoutineRunner::Step(size_t index, float now, float unscaledNow, int frame) {
  Routine::Handle h = entries_[index].handle;
  h.promise().wait = WaitKind::None;
  h.resume();
  // entries_ may have grown during resume (the routine started others): re-index.
  Entry& e = entries_[index];
  if (h.done()) {
    e.dead = true;
    return;
  }
  Schedule(e, now, unscaledNow, frame);
  if (e.waitingChild) {
    Routine::Handle child = std::exchange(h.promise().child, {});
    RoutineId parentId = e.id;
    Ref<Component> owner = e.owner;
    RoutineId cid{nextId_++};
    entries_.push_back({cid, owner, child, parentId, 0, 0, false, false});
    const size_t ci = entries_.size() - 1;
    Step(ci, now, unscaledNow, frame);
    if (entries_[ci].dead) {  // the child finished without waiting: the parent goes on now
      entries_[ci].parent = {};
      entries_[index].waitingChild = false;
      Step(index, now, unscaledNow, frame);
    }
  }
}

void RoutineRunner::Kill(size_t index) {
  Entry& e = entries_[index];
  e.dead = true;
  // A parent waiting on this child dies with it; children of a dead parent die too.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].dead && (entries_[i].parent == e.id)) Kill(i);
}

void RoutineRunner::Tick(float now, float unscaledNow, int frame) {
  const size_t n = entries_.size();  // routines started during this tick wait for the next
  for (size_t i = 0; i < n; ++i) {
    Entry& e = entries_[i];
    if (e.dead) continue;
    if (!Alive(e)) {
      Kill(i);
      continue;
    }
    if (e.waitingChild) continue;
    auto wait = e.handle.promise().wait;
    bool ready = false;
    switch (wait) {
      case WaitKind::Seconds:
        ready = now >= e.resumeAt;
        break;
      case WaitKind::UnscaledSeconds:
        ready = unscaledNow >= e.resumeAt;
        break;
      default:
        ready = frame >= e.resumeFrame;
        break;
    }
    if (ready) Step(i, now, unscaledNow, frame);
  }
  // Finished children wake their parents in the same tick.
  bool woke = true;
  while (woke) {
    woke = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& c = entries_[i];
      if (!c.dead || !c.parent || !c.handle.done()) continue;
      for (size_t j = 0; j < entries_.size(); ++j) {
        Entry& p = entries_[j];
        if (p.id == c.parent && !p.dead && p.waitingChild) {
          p.waitingChild = false;
          c.parent = {};
          if (Alive(p)) {
            Step(j, now, unscaledNow, frame);
            woke = true;
          }
          break;
        }
      }
      c.parent = {};
    }
  }
  // Compact.
  size_t w = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].dead) {
      entries_[i].handle.destroy();
    } else {
      if (w != i) entries_[w] = entries_[i];
      ++w;
    }
  }
  entries_.resize(w);
}

void RoutineRunner::Stop(RoutineId id) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].id == id && !entries_[i].dead) Kill(i);
}

void RoutineRunner::StopAll(const Component& owner) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].owner.id() == owner.GetInstanceID() && !entries_[i].dead) Kill(i);
}

void RoutineRunner::Clear() {
  for (auto& e : entries_) e.handle.destroy();
  entries_.clear();
}

}  // namespace ml
