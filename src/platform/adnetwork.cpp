/*
 * Plays the part of an ad service: calls change flags under mutex_ and post tasks with a due time,
 * and those tasks tell the listener. With threads a worker started by the first task runs them;
 * without, a pump on the main-thread dispatcher or a Flush does. A video goes from Load to Show,
 * then either through the overlay, which reports its countdown and closing back to the network, or
 * straight to the scripted outcome. Tasks run with mutex_ released, because they and the listeners
 * they call take it again.
 */
#include "platform/adnetwork.h"

#include <cmath>
#include <memory>

#include "platform/dispatcher.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/ui_build.h"

namespace ml {

namespace {

// The overlay: a dark full-screen backdrop catching every touch, a moving "video", a countdown
// ring and a close button.
GameObject& BuildOverlay(Scene& s, float seconds, const std::string& title) {
  GameObject& root = s.CreateObject("AdOverlay");
  auto& canvas = root.AddComponent<Canvas>();
  canvas.sortingOrder = 1000;
  root.AddComponent<RectTransform>().StretchFull();
  GameObject& back = s.CreateObject("AdBackdrop", &root.transform());
  RectTransform::Add(back, {0, 0}, {1, 1});
  back.AddComponent<Image>().color = {0.04f, 0.04f, 0.08f, 1};
  back.AddComponent<UIEvents>();  // swallows touches meant for the game beneath
  GameObject& screen = ui::Picture(s, root.transform(), "AdScreen", "#rounded:40",
                                   {0.16f, 0.2f, 0.38f, 1}, {0.5f, 0.55f}, {960, 1100});
  GameObject& pic = ui::Picture(s, screen.transform(), "AdPicture", "#circle", {1, 0.75f, 0.25f, 1},
                                {0.5f, 0.55f}, {380, 380});
  ui::Picture(s, pic.transform(), "AdPictureInner", "#ring:30", {1, 1, 1, 0.8f}, {0.5f, 0.5f},
              {300, 300});
  ui::Label(s, screen.transform(), "AdTitle", title, {0.5f, 0.88f}, {900, 100}, 64);
  ui::Label(s, screen.transform(), "AdSubtitle", "Sample video", {0.5f, 0.16f}, {900, 80}, 44);
  GameObject& bar = ui::Picture(s, root.transform(), "AdProgressBack", "#pill", {1, 1, 1, 0.2f},
                                {0.5f, 0.2f}, {800, 30});
  GameObject& fill = ui::Picture(s, bar.transform(), "AdProgress", "#pill", {0.35f, 0.85f, 0.4f, 1},
                                 {0.5f, 0.5f}, {800, 30});
  auto& fillImg = *fill.GetComponent<Image>();
  fillImg.filled = true;
  fillImg.fillAmount = 0;
  GameObject& count =
      ui::Label(s, root.transform(), "AdCountdown", "", {0.5f, 0.13f}, {900, 90}, 52);
  GameObject& close = ui::Picture(s, root.transform(), "AdCloseButton", "#circle",
                                  {0.1f, 0.1f, 0.12f, 0.9f}, {0.9f, 0.95f}, {120, 120});
  // The button has to catch touches itself, or a press would land on the backdrop behind it.
  close.GetComponent<Image>()->raycastTarget = true;
  ui::Picture(s, close.transform(), "AdCloseRing", "#ring:6", {1, 1, 1, 0.85f}, {0.5f, 0.5f},
              {120, 120});
  GameObject& x =
      ui::Label(s, close.transform(), "AdCloseLabel", "X", {0.5f, 0.5f}, {120, 120}, 60);
  auto& ov = root.AddComponent<AdOverlay>();
  // Both start equal, so the progress bar begins at 0.
  ov.remaining = ov.length = seconds;
  ov.countdown = count;
  ov.progress = fill;
  ov.closeButton = close;
  ov.closeLabel = x;
  ov.picture = pic;
  // Holds a Ref and not a pointer, so a press that arrives after the overlay is gone does nothing.
  close.AddComponent<UIEvents>().onPress = UIAction<>(ov, [h = Ref<AdOverlay>(ov)] {
    if (AdOverlay* o = h.get()) o->Close();
  });
  return root;
}

}  // namespace

AdNetwork& AdNetwork::Instance() {
  static AdNetwork network;
  return network;
}

AdNetwork::~AdNetwork() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the worker cannot miss it between testing stop_ and starting to wait.
    // Tasks still queued are not run; the join is needed because destroying a joinable std::thread
    // ends the process.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AdNetwork::SetListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void AdNetwork::SetInteractive(bool interactive) {
  interactive_ = interactive;
}

void AdNetwork::SetFill(bool fill) {
  bool dropped = false;
  {
    std::lock_guard lock(mutex_);
    fill_ = fill;
    // No fill from now: the video that was ready is withdrawn too.
    dropped = !fill && available_;
    if (dropped) available_ = false;
  }
  if (!dropped) return;
  // Posted after the lock is released, since Post takes mutex_ too. Only a withdrawn video is
  // reported; with none ready the listener has nothing new to hear.
  Post(0, [this] {
    Report([](const Listener& l) {
      if (l.onAvailabilityChanged) l.onAvailabilityChanged(false);
    });
  });
  if (!interactive_) Flush();
}

bool AdNetwork::fill() const {
  std::lock_guard lock(mutex_);
  return fill_;
}

// The outcome stays set until a Show really takes a video; a Show that returns false leaves it for
// the next.
void AdNetwork::ScriptNext(Outcome outcome) {
  std::lock_guard lock(mutex_);
  next_ = outcome;
}

bool AdNetwork::IsAvailable() const {
  std::lock_guard lock(mutex_);
  return available_;
}

bool AdNetwork::IsLoading() const {
  std::lock_guard lock(mutex_);
  return loading_;
}

bool AdNetwork::Showing() const {
  std::lock_guard lock(mutex_);
  return showing_;
}

void AdNetwork::Post(float delaySeconds, std::function<void()> run) {
  bool pump = false;
  {
    std::lock_guard lock(mutex_);
    if constexpr (kHaveThreads) {
      if (!thread_.joinable()) thread_ = std::thread([this] { Worker(); });
    } else {
      // At most one pump is queued at a time: only the Post that finds pumping_ false queues one,
      // and later tasks wait for that same pump.
      pump = !pumping_;
      pumping_ = true;
    }
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<float>(std::max(0.f, delaySeconds)));
    tasks_.push_back({due, std::move(run)});
  }
  if constexpr (kHaveThreads) {
    wake_.notify_all();
  } else if (pump) {
    QueuePump();
  }
}

// A pump dropped with the dispatcher's queue (a scene going away) lets the next task queue one.
void AdNetwork::QueuePump() {
  struct Ticket {
    AdNetwork* network = nullptr;
    bool ran = false;
    // Runs when the last copy of the ticket goes. If the queued call never ran, pumping_ would
    // otherwise stay true and no later Post would queue a pump.
    ~Ticket() {
      if (ran || !network) return;
      std::lock_guard lock(network->mutex_);
      network->pumping_ = false;
    }
  };
  auto ticket = std::make_shared<Ticket>();
  ticket->network = this;
  MainThreadDispatcher::Enqueue([ticket] {
    ticket->ran = true;
    ticket->network->Pump();
  });
}

// Without threads the frame loop is the network's worker: once a frame while work waits.
void AdNetwork::Pump() {
  RunDue();
  {
    std::lock_guard lock(mutex_);
    // Tested and cleared under one lock, so a task posted right after finds pumping_ false and
    // queues a new pump.
    if (tasks_.empty() || stop_) {
      pumping_ = false;
      return;
    }
  }
  QueuePump();
}

void AdNetwork::RunDue() {
  std::unique_lock lock(mutex_);
  if (busy_) return;  // a task that flushes runs nothing inside itself
  while (!stop_) {
    // The clock is read again on each turn, so a task posted with no delay by the one just run is
    // also done in this call.
    const auto now = Clock::now();
    auto first = tasks_.end();
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
      if (it->due <= now && (first == tasks_.end() || it->due < first->due)) first = it;
    if (first == tasks_.end()) break;
    std::function<void()> run = std::move(first->run);
    tasks_.erase(first);
    busy_ = true;
    lock.unlock();
    run();
    lock.lock();
    busy_ = false;
  }
}

void AdNetwork::Worker() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Idle is announced before each wait, both here and when the earliest task is still in the
    // future, because Flush waits only for tasks already due.
    if (tasks_.empty()) {
      idle_.notify_all();
      wake_.wait(lock);
      continue;
    }
    auto first = tasks_.begin();
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
      if (it->due < first->due) first = it;
    if (first->due > Clock::now()) {
      idle_.notify_all();
      wake_.wait_until(lock, first->due);
      continue;
    }
    // Moved out and erased before unlocking, since the task may post others and change the deque.
    // busy_ then tells Flush that work is still going on although the queue may look empty.
    std::function<void()> run = std::move(first->run);
    tasks_.erase(first);
    busy_ = true;
    lock.unlock();
    run();
    lock.lock();
    busy_ = false;
  }
  idle_.notify_all();
}

void AdNetwork::Flush() {
  if constexpr (!kHaveThreads) {
    RunDue();
    return;
  }
  std::unique_lock lock(mutex_);
  // No thread means nothing was ever posted, so there is nothing to wait for.
  if (!thread_.joinable()) return;
  // A listener that loads or shows runs on the network's thread: it would wait for itself.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  const bool answered =
      idle_.wait_for(lock, std::chrono::duration<float>(flushLimitSeconds), [this] {
        if (busy_) return false;
        const auto now = Clock::now();
        for (const Task& t : tasks_)
          if (t.due <= now) return false;
        return true;
      });
  if (answered) return;
  lock.unlock();
  Debug::LogError("AdNetwork: the network thread gave no answer within ", flushLimitSeconds,
                  " s; going on without it (this run may not repeat)");
}

void AdNetwork::Report(const std::function<void(const Listener&)>& call) {
  Listener l;
  {
    std::lock_guard lock(mutex_);
    // Copied so the call runs without the lock: a listener may then ask IsAvailable or start a
    // Load without blocking on mutex_. The listener set at this moment hears the report, not the
    // one set when the task was posted.
    l = listener_;
  }
  call(l);
}

void AdNetwork::Load() {
  {
    std::lock_guard lock(mutex_);
    if (loading_ || available_) return;
    // Tested and set under one lock, so two threads asking together start one load.
    loading_ = true;
  }
  Post(interactive_ ? loadSeconds : 0.f, [this] {
    bool got;
    {
      std::lock_guard lock(mutex_);
      loading_ = false;
      // fill_ is read when the load ends, so turning fill off during the wait makes this load come
      // back empty. The listener is told either way.
      available_ = fill_;
      got = available_;
    }
    Report([got](const Listener& l) {
      if (l.onAvailabilityChanged) l.onAvailabilityChanged(got);
    });
  });
  if (!interactive_) Flush();
}

bool AdNetwork::Show() {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    if (!available_ || showing_) return false;
    // The video is used up here, even by one that then fails to play, so a new Load is needed
    // before the next Show.
    available_ = false;
    showing_ = true;
    outcome = next_;
    next_ = Outcome::Reward;
  }
  if (outcome == Outcome::Fail) {
    Post(0, [this] {
      Report([](const Listener& l) {
        if (l.onAvailabilityChanged) l.onAvailabilityChanged(false);
        if (l.onShowFailed) l.onShowFailed();
      });
      // Locked only after Report has returned, as Report takes the same mutex.
      std::lock_guard lock(mutex_);
      showing_ = false;
    });
    if (!interactive_) Flush();
    return true;
  }
  Post(0, [this] {
    Report([](const Listener& l) {
      if (l.onAvailabilityChanged) l.onAvailabilityChanged(false);
      if (l.onOpened) l.onOpened();
    });
  });
  // Without a current scene an interactive network also takes the headless path below.
  Scene* scene = interactive_ ? Scene::Current() : nullptr;
  if (scene) {
    overlay_ = BuildOverlay(*scene, videoSeconds, title_);
    return true;
  }
  // Headless: the scripted outcome at once.
  const bool watched = outcome == Outcome::Reward;
  // Rewarded must be posted before OverlayClosed posts closed, or the listener would hear them the
  // wrong way round.
  if (watched) OverlayWatched();
  OverlayClosed(watched);
  Flush();
  return true;
}

void AdNetwork::OverlayWatched() {
  Post(0, [this] {
    Report([](const Listener& l) {
      if (l.onRewarded) l.onRewarded();
    });
  });
}

// Does not decide the reward: OverlayWatched has already posted it if the countdown ended.
void AdNetwork::OverlayClosed(bool /*watched*/) {
  overlay_.reset();
  Post(0, [this] {
    Report([](const Listener& l) {
      if (l.onClosed) l.onClosed();
    });
    // Over once the listener was told: whoever sees it over finds the report queued.
    std::lock_guard lock(mutex_);
    showing_ = false;
  });
}

void AdNetwork::Reset() {
  Flush();
  if (GameObject* o = overlay_.get()) {
    // Marked closed first, so that OnDestroy does not post a closed report for a video taken away
    // by the reset.
    if (auto* ov = o->GetComponent<AdOverlay>()) ov->closed = true;
    Scene::Active().Destroy(*o);
  }
  overlay_.reset();
  std::lock_guard lock(mutex_);
  // Drops what Flush left, such as a windowed load not yet due; with loading_ cleared as well, the
  // next Load starts afresh.
  tasks_.clear();
  fill_ = true;
  next_ = Outcome::Reward;
  loading_ = available_ = showing_ = false;
}

void AdOverlay::Update() {
  if (closed) return;
  const float before = remaining;
  remaining = std::max(0.f, remaining - Time::unscaledDeltaTime());
  // True only in the frame that crosses zero: from 0.02 s with a 0.03 s frame, remaining is
  // clamped to 0 and the reward is posted; next frame before is 0. Unscaled time keeps the
  // countdown going while the game's time scale is 0.
  if (before > 0.f && remaining <= 0.f) AdNetwork::Instance().OverlayWatched();
  // Share of the video played: with length 5 and 2 s remaining, 0.6. A length of 0 counts as
  // complete and avoids the division.
  const float t = length > 0 ? 1.f - remaining / length : 1.f;
  if (GameObject* p = progress.get()) p->GetComponent<Image>()->fillAmount = t;
  if (GameObject* c = countdown.get())
    c->GetComponent<Text>()->text =
        remaining > 0 ? "Reward in " + std::to_string(static_cast<int>(std::ceil(remaining))) + " s"
                      : "Reward earned!";
  if (GameObject* pic = picture.get()) {
    const float a = static_cast<float>(Time::unscaledTime());
    pic->transform().SetLocalPosition({std::sin(a * 1.7f) * 160.f, std::cos(a * 1.1f) * 60.f, 0});
    pic->transform().SetLocalScale(Vector3(1.f + 0.08f * std::sin(a * 4.f)));
  }
  if (GameObject* b = closeButton.get())
    b->GetComponent<Image>()->color =
        remaining > 0 ? Color{0.1f, 0.1f, 0.12f, 0.9f} : Color{0.2f, 0.7f, 0.3f, 1};
}

void AdOverlay::Close() {
  if (closed) return;
  // Set before Destroy, so OnDestroy finds it and the closing is reported once.
  closed = true;
  AdNetwork::Instance().OverlayClosed(remaining <= 0.f);
  scene().Destroy(gameObject());
}

void AdOverlay::OnDestroy() {
  // The scene went away under the video: it counts as closed, so nobody waits for it.
  if (closed) return;
  closed = true;
  AdNetwork::Instance().OverlayClosed(remaining <= 0.f);
}

}  // namespace ml
