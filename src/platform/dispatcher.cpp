/*
 * Carries closures from any thread to the frame loop through one process-wide queue. Enqueue
 * appends under the queue's lock, and the component's Update calls RunPending, which takes the
 * whole batch out and runs it unlocked. Awake registers the first component as the instance; when
 * that one is destroyed it unregisters and empties the queue.
 */
#include "platform/dispatcher.h"

#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/log.h"

namespace ml {

namespace {
struct Queue {
  std::mutex lock;
  std::deque<MainThreadDispatcher::Action> actions;
};
Queue& Q() {
  static Queue q;
  return q;
}
// Main thread only.
MainThreadDispatcher* g_instance = nullptr;
}  // namespace

void MainThreadDispatcher::Enqueue(Action action) {
  // Calling an empty std::function throws, so it is dropped here rather than logged as a failed
  // action later.
  if (!action) return;
  Queue& q = Q();
  std::lock_guard<std::mutex> hold(q.lock);
  q.actions.push_back(std::move(action));
}

size_t MainThreadDispatcher::RunPending() {
  std::deque<Action> batch;
  {
    Queue& q = Q();
    std::lock_guard<std::mutex> hold(q.lock);
    batch.swap(q.actions);
  }
  // Run outside the lock: an action may queue more, and another thread may keep queueing.
  for (Action& a : batch) {
    try {
      a();
    } catch (const std::exception& e) {
      Debug::LogError("dispatcher: an action failed: ", e.what());
    } catch (...) {
      Debug::LogError("dispatcher: an action failed");
    }
  }
  return batch.size();
}

size_t MainThreadDispatcher::PendingCount() {
  Queue& q = Q();
  std::lock_guard<std::mutex> hold(q.lock);
  return q.actions.size();
}

void MainThreadDispatcher::Clear() {
  // Declared outside the lock's scope: destroying a closure may run code that queues again, which
  // would deadlock on the held mutex.
  std::deque<Action> dropped;
  {
    Queue& q = Q();
    std::lock_guard<std::mutex> hold(q.lock);
    dropped.swap(q.actions);
  }
}

MainThreadDispatcher* MainThreadDispatcher::Instance() {
  if (!g_instance)
    Debug::LogError(
        "dispatcher: no MainThreadDispatcher in the scene; add one to an object that lives for "
        "the whole run");
  return g_instance;
}

bool MainThreadDispatcher::Exists() {
  return g_instance != nullptr;
}

void MainThreadDispatcher::Awake() {
  if (g_instance && g_instance != this) {
    Debug::LogWarning("dispatcher: a second MainThreadDispatcher removes itself");
    scene().Destroy(*this);
    return;
  }
  g_instance = this;
}

void MainThreadDispatcher::OnDestroy() {
  // A duplicate turned away in Awake must not empty the queue of the registered one.
  if (g_instance != this) return;
  g_instance = nullptr;
  // Answers meant for this scene's objects must not run in the next one.
  Clear();
}

}  // namespace ml
