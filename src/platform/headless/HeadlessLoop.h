#pragma once
// The headless front end: no window, a fixed 1/60 s per frame, scripted pointer input.
#include "platform/scene.h"

namespace ml::headless {

inline constexpr float kFrameTime = 1.f / 60.f;

/// Advances `scene` by `frames` frames of kFrameTime, latching input before each.
void Advance(Scene& scene, int frames);
/// Whole frames needed for at least `seconds` to pass.
int FramesFor(float seconds);

}  // namespace ml::headless
