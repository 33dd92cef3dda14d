#pragma once
// The main-thread dispatcher: how answers from other threads reach the frame loop.
//   MainThreadDispatcher::Enqueue(action)   any thread; the action runs on the frame loop
//   MainThreadDispatcher (component)        drains the queue once per frame, in its Update
//   MainThreadDispatcher::Instance()        the one in the scene, or nullptr with an error line
//   MainThreadDispatcher::RunPending()      drains on the calling thread (tests, tools)
// The queue is process-wide and guarded by its own lock; actions run in the order they were
// queued, across all threads. An action queued while the queue is being drained runs in the
// next drain, so an action that queues another never blocks or loops within one frame.
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/scene.h"

namespace ml {

class MainThreadDispatcher : public Behaviour<MainThreadDispatcher> {
 public:
  using Action = std::function<void()>;

  /// Queues `action` for the frame loop. Any thread; never blocks for long.
  static void Enqueue(Action action);
  /// Runs every action queued so far, in order, on the calling thread. Returns how many ran.
  /// An action that throws is logged and the others still run.
  static size_t RunPending();
  /// Actions waiting.
  static size_t PendingCount();
  /// Forgets every waiting action (a scene going away).
  static void Clear();
  /// The dispatcher component in the current scene; nullptr, with an error line naming the
  /// missing object, when the scene has none.
  static MainThreadDispatcher* Instance();
  /// True when a dispatcher component lives in the current scene.
  static bool Exists();

  void Awake() override;
  void Update() override { RunPending(); }
  void OnDestroy() override;
};

}  // namespace ml
