#pragma once
// A local ad network of our own, serving rewarded videos to an ad adapter.
//   AdNetwork::Instance()   the process's one network
//   Load()                  asks for a video: available after loadSeconds (at once headless)
//   IsAvailable()           a video is ready (any thread)
//   Show()                  plays the ready video: in the window a full-screen overlay with a
//                           countdown and a close button; headless the scripted outcome at once
//   SetListener(l)          who hears availability, opened, rewarded, closed and show failed
//   SetFill / ScriptNext    scripting for tests and the driver: loads fill or not; the next
//                           video's outcome (reward, closed early, fails to play)
// Listener calls come from the network's own thread, never from the caller's; a listener that
// touches the game queues its work to the main-thread dispatcher. Headless, Load and Show return
// only once the network thread has answered, however long that takes, so a scripted run repeats
// exactly; only a network stuck past flushLimitSeconds is given up on, with an error logged.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/scene.h"

namespace ml {

class AdNetwork {
 public:
  enum class Outcome { Reward, Early, Fail };
  struct Listener {
    std::function<void(bool)> onAvailabilityChanged;
    std::function<void()> onOpened, onRewarded, onClosed, onShowFailed;
  };

  static AdNetwork& Instance();
  ~AdNetwork();

  /// Replaces the listener (main thread). An empty one hears nothing.
  void SetListener(Listener listener);
  /// True in the window: videos play as an overlay the player closes. False (headless): the
  /// scripted outcome answers at once.
  void SetInteractive(bool interactive);
  /// The name the overlay shows over its sample video; the app sets its own (main thread).
  void SetTitle(std::string title) { title_ = std::move(title); }
  bool interactive() const { return interactive_; }
  /// Loads fill (a video becomes available) or not; no fill also withdraws a ready video.
  /// Default: fill.
  void SetFill(bool fill);
  bool fill() const;
  /// The outcome of the next video shown; later videos go back to Reward.
  void ScriptNext(Outcome outcome);
  /// Starts a load unless one runs or a video is ready. Any thread.
  void Load();
  bool IsAvailable() const;
  bool IsLoading() const;
  /// Plays the ready video (main thread); false, and nothing is reported, when none is ready.
  /// A video that fails to play reports show failed; otherwise opened, then rewarded when it
  /// was watched to its end, then closed.
  bool Show();
  /// A video is on screen.
  bool Showing() const;
  /// Back to a fresh network: fill on, no script, nothing loaded, listener kept. Waits for
  /// the network thread to finish what it was doing.
  void Reset();
  /// Waits until the network thread has run everything due now (tests, headless runs). Gives
  /// up, logging an error, after flushLimitSeconds; returns at once on the network's thread.
  void Flush();

  /// Called by the overlay: the player closed the video; `watched` when the countdown ended.
  void OverlayClosed(bool watched);
  /// Called by the overlay when the countdown reaches its end.
  void OverlayWatched();

  float loadSeconds = 1.f;   // window: time a load takes
  float videoSeconds = 5.f;  // window: length of a video
  // Long enough for the slowest machine to answer; past it the network is taken to be stuck (a
  // listener that never returns) and the game goes on rather than hang.
  float flushLimitSeconds = 60.f;

 private:
  AdNetwork() = default;
  using Clock = std::chrono::steady_clock;
  struct Task {
    Clock::time_point due;
    std::function<void()> run;
  };
  void Post(float delaySeconds, std::function<void()> run);
  void Worker();
  void Pump();    // no threads: runs what is due, again next frame while work waits
  void RunDue();  // runs every task due now on the calling thread
  void QueuePump();
  void Report(const std::function<void(const Listener&)>& call);

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Task> tasks_;
  std::thread thread_;
  bool stop_ = false;
  bool busy_ = false;
  bool pumping_ = false;
  Listener listener_;
  std::string title_ = "ADS";
  bool interactive_ = false;
  bool fill_ = true;
  bool loading_ = false;
  bool available_ = false;
  bool showing_ = false;
  Outcome next_ = Outcome::Reward;
  Ref<GameObject> overlay_;
};

/// The video overlay: a full-screen canvas with a countdown and a close button. Built by the
/// network in the current scene; tells the network when the player closes it.
class AdOverlay : public Behaviour<AdOverlay> {
 public:
  float remaining = 5.f;
  float length = 5.f;
  bool closed = false;
  Ref<GameObject> countdown, progress, closeButton, closeLabel, picture;
  void Update() override;
  void OnDestroy() override;
  void Close();
};

}  // namespace ml
