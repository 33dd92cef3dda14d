#pragma once
// A short shake of the drawn view on explosions, rockets and the gate, render-only
// (RenderSettings::viewShake): the camera rig and everything that reads the camera never move.
//   AddScreenShake   the shaker, put in the scene with the scenery
//   SetScreenShake   on (the default) or off for the whole run (`--no-shake`)
//   kScreenShakeKey  the stored switch ("screenShake", 1 on, 0 off) a settings screen can flip
#include "platform/scene.h"

namespace ml::content {

inline constexpr const char* kScreenShakeKey = "screenShake";

void AddScreenShake(Scene& scene);
void SetScreenShake(bool on);

}  // namespace ml::content
