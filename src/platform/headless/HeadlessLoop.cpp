#include "platform/headless/HeadlessLoop.h"

#include <cmath>

#include "platform/input.h"

namespace ml::headless {

void Advance(Scene& scene, int frames) {
  for (int i = 0; i < frames; ++i) {
    Input::BeginFrame();
    scene.Frame(kFrameTime);
  }
}

int FramesFor(float seconds) {
  if (!(seconds > 0.f)) return 0;
  // A hair under a whole frame counts as that frame (0.2 s is 12 frames, not 13).
  return static_cast<int>(std::ceil(seconds / kFrameTime - 1e-4f));
}

}  // namespace ml::headless
