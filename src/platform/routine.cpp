/*
 * Schedules coroutine chains: Start stores an entry and runs it to its first wait, and Tick
 * resumes the entries whose wait is over. A wait inside the chain reports through Suspend into the
 * root's promise, and Resume copies that report into the entry for Ready to test on later ticks.
 * Ending is split in two: Kill marks an entry, and Sweep frees the marked ones once running_ is
 * back to 0. Resumed code can start or stop routines, so Resume looks its entry up again by id
 * afterwards.
 */
#include "platform/routine.h"

#include <cmath>

#include "platform/log.h"
#include "platform/scene.h"

namespace ml {

namespace {

// The runner reads the chain's root: where the chain stopped and what it waits for.
void Suspend(Routine::Handle h, const RoutineWake& wake) {
  // Routine::await_suspend copies the root down to each awaited child, so it is one step away
  // however deep the wait is.
  Routine::promise_type& root = h.promise().root.promise();
  root.innermost = h;
  root.wake = wake;
}

double Seconds(double seconds, const char* what) {
  // A NaN deadline would fail the >= tests in Ready and the routine would hang, so the wait
  // becomes 0, which is due at the next tick.
  if (std::isnan(seconds)) {
    Debug::LogError(what, ": the wait is not a number; the routine goes on next frame");
    return 0;
  }
  return seconds;
}

}  // namespace

void WaitAwaiter::await_suspend(Routine::Handle h) const noexcept {
  Suspend(h, wake);
}

void TweenAwaiter::await_suspend(Routine::Handle h) const noexcept {
  Suspend(h, {WaitKind::Tween, 0, tween});
}

WaitAwaiter Wait(double seconds) {
  return {{WaitKind::Seconds, Seconds(seconds, "Wait"), {}}};
}
WaitAwaiter WaitUnscaled(double seconds) {
  return {{WaitKind::UnscaledSeconds, Seconds(seconds, "WaitUnscaled"), {}}};
}
WaitAwaiter NextFrame() {
  return {{WaitKind::NextFrame, 0, {}}};
}
TweenAwaiter WaitTween(TweenRef tween) {
  return {tween};
}

bool RoutineRunner::Alive(const Entry& e) const {
  const Component* c = e.owner.get();
  return c && !e.dead && c->gameObject().activeInHierarchy() && !c->gameObject().isDestroyed();
}

bool RoutineRunner::Ready(const Entry& e, double now, double unscaledNow, int frame) const {
  switch (e.wait) {
    case WaitKind::Seconds:
      return now >= e.resumeAt;
    case WaitKind::UnscaledSeconds:
      return unscaledNow >= e.resumeAt;
    case WaitKind::Tween:
      return !e.tween.IsActive();
    case WaitKind::NextFrame:
    case WaitKind::None:
      break;
  }
  return frame >= e.resumeFrame;
}

RoutineRunner::Entry* RoutineRunner::Find(RoutineId id, size_t hint) {
  if (hint < entries_.size() && entries_[hint].id == id) return &entries_[hint];
  for (Entry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

RoutineId RoutineRunner::Start(Component& owner, Routine r, double now, double unscaledNow,
                               int frame) {
  Routine::Handle h = r.Release();
  if (!h) return {};
  h.promise().root = h;
  h.promise().innermost = h;
  const RoutineId id{nextId_++};
  Entry e;
  e.id = id;
  e.owner = Ref<Component>(owner);
  e.root = h;
  e.innermost = h;
  ++owners_[e.owner.id().index];
  // The entry has to be stored before the first resume, so that the routine can be found if it
  // stops itself or its owner's routines while running.
  entries_.push_back(std::move(e));
  Resume(id, entries_.size() - 1, now, unscaledNow, frame);
  Sweep();
  return id;
}

void RoutineRunner::Resume(RoutineId id, size_t hint, double now, double unscaledNow, int frame) {
  Routine::Handle root, innermost;
  if (const Entry* e = Find(id, hint)) {
    root = e->root;
    innermost = e->innermost;
  } else {
    return;
  }
  root.promise().wake = {};
  ++running_;
  innermost.resume();  // may start, stop or end any routine, this one included
  --running_;
  Entry* e = Find(id, hint);  // the vector may have grown: never keep a reference across
  if (!e || e->dead) return;
  // Testing the root is enough: a finished child hands control to its parent, so resume() comes
  // back when the chain waits or the root ends.
  if (root.done()) {
    Kill(*e);
    return;
  }
  const Routine::promise_type& p = root.promise();
  e->innermost = p.innermost;
  e->wait = p.wake.kind;
  e->tween = p.wake.tween;
  switch (p.wake.kind) {
    case WaitKind::Seconds:
      // Counted from the time of this tick, not from the previous deadline: Wait(0.5) reached at
      // 10.02 is due at 10.52.
      e->resumeAt = now + p.wake.seconds;
      break;
    case WaitKind::UnscaledSeconds:
      e->resumeAt = unscaledNow + p.wake.seconds;
      break;
    case WaitKind::NextFrame:
    case WaitKind::None:
      e->resumeFrame = frame + 1;
      break;
    case WaitKind::Tween:
      break;
  }
}

void RoutineRunner::Tick(double now, double unscaledNow, int frame) {
  const uint64_t firstNew = nextId_;  // routines started during this tick wait for the next
  // Holds off Sweep for the whole loop, so entries keep their index even when a resumed routine
  // stops others.
  ++running_;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.dead || e.id.value >= firstNew) continue;
    if (!Alive(e)) {
      Kill(e);
      continue;
    }
    if (!Ready(e, now, unscaledNow, frame)) continue;
    Resume(e.id, i, now, unscaledNow, frame);  // `e` may dangle from here on
  }
  --running_;
  Sweep();
}

void RoutineRunner::Kill(Entry& e) {
  if (e.dead) return;
  e.dead = true;
  ++dead_;
}

void RoutineRunner::Sweep() {
  if (running_ > 0) return;  // a frame on the stack must not be freed under it
  if (dead_ == 0) return;
  // Reset before any frame is destroyed, because a destructor that stops a routine counts up again
  // and sweeps by itself.
  dead_ = 0;
  std::vector<Routine::Handle> ended;
  size_t w = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].dead) {
      ended.push_back(entries_[i].root);
      auto at = owners_.find(entries_[i].owner.id().index);
      if (at != owners_.end() && --at->second == 0) owners_.erase(at);
    } else {
      // Moving survivors down in order keeps the start order in which Tick resumes them.
      if (w != i) entries_[w] = std::move(entries_[i]);
      ++w;
    }
  }
  entries_.resize(w);
  // Outside the vector first: a frame's destructors may start or stop routines.
  for (Routine::Handle h : ended) h.destroy();
}

void RoutineRunner::Stop(RoutineId id) {
  // A routine may stop itself here: it is just marked, and the Sweep that follows the outermost
  // resume or tick frees it.
  for (Entry& e : entries_)
    if (e.id == id) Kill(e);
  Sweep();
}

void RoutineRunner::StopAll(const Component& owner) {
  // Most components stopped by a deactivation never started a routine.
  if (!owners_.contains(owner.GetInstanceID().index)) return;
  for (Entry& e : entries_)
    if (e.owner.id() == owner.GetInstanceID()) Kill(e);
  Sweep();
}

void RoutineRunner::Clear() {
  for (Entry& e : entries_) Kill(e);
  Sweep();
}

size_t RoutineRunner::size() const {
  size_t n = 0;
  for (const Entry& e : entries_) n += e.dead ? 0 : 1;
  return n;
}

}  // namespace ml
