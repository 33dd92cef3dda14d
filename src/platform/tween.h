#pragma once
// Tweens: timed moves, turns, scalings and values with Penner easing.
// (Being written; this is the interface the scene drives.)
#include <memory>

namespace ml {

class Scene;

class TweenManager {
 public:
  explicit TweenManager(Scene& scene);
  ~TweenManager();
  /// Advances every tween by `dt` (scaled) or `unscaledDt` seconds.
  void Tick(float dt, float unscaledDt);

  struct Impl;

 private:
  Scene& scene_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ml
