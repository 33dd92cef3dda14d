#pragma once
// Timed routines as C++20 coroutines.
//   Routine         return type of a routine: `Routine Foo() { co_await Wait(1.f); ... }`
//   Wait(s)         resume after s seconds of scaled time (WaitUnscaled for real time)
//   NextFrame()     resume on the next frame
//   co_await r      a Routine awaited inside another runs to its end first
//   RoutineRunner   the scene's scheduler; a routine belongs to a component and dies with it
// Routines resume after Update, in the order they were started.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace ml {

class Component;

struct RoutineId {
  uint64_t value = 0;
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
  explicit operator bool() const { return value != 0; }
};

enum class WaitKind { None, Seconds, UnscaledSeconds, NextFrame, Child };

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    float seconds = 0;
    std::coroutine_handle<promise_type> child;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }  // routines never throw
  };
  using Handle = std::coroutine_handle<promise_type>;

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
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle Release() { return std::exchange(h_, {}); }

  // Awaiting a routine inside another: the child is scheduled and the parent waits for it.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  void await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
    parent.promise().wait = WaitKind::Child;
    parent.promise().child = Release();
  }
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

struct WaitAwaiter {
  WaitKind kind;
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = kind;
    h.promise().seconds = seconds;
  }
  void await_resume() const noexcept {}
};

/// Resume after `seconds` of scaled game time.
inline WaitAwaiter Wait(float seconds) { return {WaitKind::Seconds, seconds}; }
/// Resume after `seconds` of real time (ignores timeScale).
inline WaitAwaiter WaitUnscaled(float seconds) { return {WaitKind::UnscaledSeconds, seconds}; }
/// Resume on the next frame.
inline WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0.f}; }

/// The scene's scheduler of routines. Main thread only.
class RoutineRunner {
 public:
  ~RoutineRunner() { Clear(); }
  /// Runs `r` to its first suspension and keeps it when it did not finish.
  RoutineId Start(Component& owner, Routine r, float now, float unscaledNow, int frame);
  /// Resumes every routine whose wait is over; drops those whose owner is gone or inactive.
  void Tick(float now, float unscaledNow, int frame);
  void Stop(RoutineId id);
  void StopAll(const Component& owner);
  void Clear();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    RoutineId id;
    Ref<Component> owner;
    Routine::Handle handle;
    RoutineId parent;  // set for a child whose parent waits on it
    float resumeAt = 0;
    int resumeFrame = 0;
    bool waitingChild = false;
    bool dead = false;
  };
  // Runs an entry until it suspends; schedules children it awaits.
  void Step(size_t index, float now, float unscaledNow, int frame);
  void Schedule(Entry& e, float now, float unscaledNow, int frame);
  bool Alive(const Entry& e) const;
  void Kill(size_t index);

  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
};

}  // namespace ml
