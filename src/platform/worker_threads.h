#pragma once
// Short-lived worker threads that are always joined: finished ones when the next is started,
// the rest by JoinAll (and when the owner is destroyed). Without threads (platform/threads.h)
// the work runs on the frame loop instead, through the main-thread dispatcher.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatcher.h"
#include "platform/threads.h"

namespace ml {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() { JoinAll(); }

  /// Runs `work` on a new thread. Any thread.
  void Run(std::function<void()> work) {
    if constexpr (!kHaveThreads) {
      MainThreadDispatcher::Enqueue(std::move(work));
      return;
    }
    std::list<Worker> finished;
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if (it->done->load()) finished.splice(finished.end(), workers_, it);
      it = next;
    }
    for (Worker& w : finished) w.thread.join();  // each has returned from its work
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([work = std::move(work), done] {
                          work();
                          done->store(true);
                        }),
                        done});
  }

  /// Waits for every thread started so far. Not from one of these threads.
  void JoinAll() {
    std::list<Worker> all;
    {
      std::lock_guard<std::mutex> hold(lock_);
      all.swap(workers_);
    }
    for (Worker& w : all)
      if (w.thread.joinable()) w.thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex lock_;
  std::list<Worker> workers_;
};

}  // namespace ml
