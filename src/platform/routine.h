#pragma once
// Timed routines as C++20 coroutines.
//   Routine         return type of a routine: `Routine Foo() { co_await Wait(1.f); ... }`
//   Wait(s)         resume after s seconds of scaled time (WaitUnscaled for real time)
//   NextFrame()     resume on the next frame
//   WaitTween(t)    resume once the tween is no longer active
//   co_await r      a Routine awaited inside another runs to its end first
//   RoutineRunner   the scene's scheduler; a routine belongs to a component and dies with it
//   RoutineId       names a started routine for StopCoroutine
// How a routine lives:
//   - A routine started with StartCoroutine runs at once to its first wait. Routines resume
//     after Update, in the order they were started; one started during the routine tick
//     waits for the next frame.
//   - Awaiting a child hands control to the child, which runs at once; when the child ends,
//     its parent goes on in the same tick. The runner sees only the top-level routine of a
//     chain and the innermost wait.
//   - Stopping a routine, or destroying or deactivating its owner, ends the whole chain: no
//     part of it resumes again, and every frame of it is freed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/object.h"
#include "platform/tween.h"

namespace ml {

class Component;

struct RoutineId {
  uint64_t value = 0;
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
  explicit operator bool() const { return value != 0; }
};

enum class WaitKind { None, Seconds, UnscaledSeconds, NextFrame, Tween };

/// What a suspended chain waits for; written by the innermost awaiter into the chain's root.
struct RoutineWake {
  WaitKind kind = WaitKind::None;
  double seconds = 0;
  TweenRef tween;
};

struct WaitAwaiter;
struct TweenAwaiter;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    Handle root;          // top-level routine of the chain; set before the first resume
    Handle continuation;  // the parent awaiting this routine, if any
    Handle innermost;     // root only: the routine of the chain that waits
    RoutineWake wake;     // root only: what it waits for
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    // A finished child hands control straight back to its parent.
    struct FinalAwaiter {
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) const noexcept {
        if (Handle parent = h.promise().continuation) return parent;
        return std::noop_coroutine();
      }
      void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }  // routines never throw
    // Only the waits below may suspend a routine: each tells the runner where the chain
    // stopped, and another awaitable would leave it resuming the wrong frame.
    Routine& await_transform(Routine& child) noexcept { return child; }
    Routine&& await_transform(Routine&& child) noexcept { return std::move(child); }
    WaitAwaiter await_transform(WaitAwaiter wait) noexcept;
    TweenAwaiter await_transform(TweenAwaiter wait) noexcept;
    template <class Other>
    void await_transform(Other&&) = delete;  // use Wait, NextFrame, WaitTween or a Routine
  };

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  // The frame of an awaited child is owned here, so destroying the parent frees the child.
  ~Routine() {
    if (h_) h_.destroy();
  }
  /// Hands the frame over (to the runner); this Routine is empty afterwards.
  Handle Release() { return std::exchange(h_, {}); }

  // Awaiting a routine inside another: the child runs now and resumes the parent at its end.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept {
    h_.promise().root = parent.promise().root;
    h_.promise().continuation = parent;
    return h_;
  }
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

struct WaitAwaiter {
  RoutineWake wake;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct TweenAwaiter {
  TweenRef tween;
  bool await_ready() const { return !tween.IsActive(); }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

inline WaitAwaiter Routine::promise_type::await_transform(WaitAwaiter wait) noexcept {
  return wait;
}
inline TweenAwaiter Routine::promise_type::await_transform(TweenAwaiter wait) noexcept {
  return wait;
}

/// Resume after `seconds` of scaled game time (the first tick at or past it).
WaitAwaiter Wait(double seconds);
/// Resume after `seconds` of real time (ignores timeScale).
WaitAwaiter WaitUnscaled(double seconds);
/// Resume on the next frame.
WaitAwaiter NextFrame();
/// Resume on the first routine tick after `tween` is no longer active (completed, killed or
/// its target gone); goes on at once when it already is not.
TweenAwaiter WaitTween(TweenRef tween);

/// The scene's scheduler of routines. Main thread only.
class RoutineRunner {
 public:
  RoutineRunner() = default;
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;
  ~RoutineRunner() { Clear(); }
  /// Runs `r` to its first wait and keeps it when it did not finish. Times are the scene
  /// clock's seconds (scaled and real); may be called from inside a resumed routine.
  RoutineId Start(Component& owner, Routine r, double now, double unscaledNow, int frame);
  /// Resumes every routine whose wait is over; ends those whose owner is gone or inactive.
  void Tick(double now, double unscaledNow, int frame);
  /// Ends the top-level routine `id` and its whole chain; unknown or ended ids do nothing.
  void Stop(RoutineId id);
  /// Ends every routine of `owner`.
  void StopAll(const Component& owner);
  /// Ends every routine.
  void Clear();
  /// Routines that have not ended.
  size_t size() const;

 private:
  struct Entry {
    RoutineId id;
    Ref<Component> owner;
    Routine::Handle root;       // owns the chain: destroying it frees every child frame
    Routine::Handle innermost;  // where the chain is suspended
    WaitKind wait = WaitKind::None;
    double resumeAt = 0;
    int resumeFrame = 0;
    TweenRef tween;
    bool dead = false;
  };
  // Resumes the chain of entry `id` (found at `hint` when nothing moved) until it waits or ends.
  void Resume(RoutineId id, size_t hint, double now, double unscaledNow, int frame);
  Entry* Find(RoutineId id, size_t hint);
  bool Alive(const Entry& e) const;
  bool Ready(const Entry& e, double now, double unscaledNow, int frame) const;
  // Marks an entry ended; it is freed by the next Sweep.
  void Kill(Entry& e);
  // Frees ended chains; only when no routine is running.
  void Sweep();

  std::vector<Entry> entries_;  // in start order; nothing is erased while a routine runs
  uint64_t nextId_ = 1;
  int running_ = 0;  // depth of resumes in progress (a routine may start another)
  size_t dead_ = 0;  // entries marked ended and not yet swept
  // Entries held per owner (by registry index, so a reused index only costs a search).
  std::unordered_map<uint32_t, uint32_t> owners_;
};

}  // namespace ml
