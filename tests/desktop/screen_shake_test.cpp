// The screen shake: an explosion moves the drawn view for a moment and then lets go; turned
// off, nothing moves; the camera itself never does.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "content/ParticlePresets.h"
#include "content/ScreenShake.h"
#include "platform/particles.h"
#include "platform/render.h"

namespace ml::content {
namespace {

// Each case applies the same Explosion preset, so only the object's name and the setting differ.
// "Firework" is allowed to shake and still must not, which shows that the name picks what shakes.
struct ShakeCase {
  const char* name;
  const char* effect;  // the effect object's name
  bool allowed;
  bool shakes;
};

class ScreenShakeTest : public ::testing::TestWithParam<ShakeCase> {
 protected:
  // The shake setting and RenderSettings are shared by the whole process. Without this, the
  // TurnedOff case would leave the shake off for whichever test runs next.
  void TearDown() override {
    SetScreenShake(true);
    RenderSettings::Reset();
  }
};

TEST_P(ScreenShakeTest, ExplosionsShakeTheDrawnViewOnly) {
  const ShakeCase& c = GetParam();
  RenderSettings::Reset();
  SetScreenShake(c.allowed);
  Scene scene;
  AddScreenShake(scene);
  GameObject& cam = scene.CreateObject("Main Camera");
  cam.transform().SetPosition({0, 6, -8});
  GameObject& fx = scene.CreateObject(c.effect);
  auto& ps = fx.AddComponent<ParticleSystem>();
  ApplyPreset(ps, ParticlePreset::Explosion, {1, 0.6f, 0.2f, 1});
  // Play on awake is turned off and the system cleared before the first frame, so the 15 frames
  // that follow give a still baseline.
  ps.playOnAwake = false;
  ps.Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  for (int i = 0; i < 15; ++i) scene.Frame(1.f / 60.f);
  EXPECT_EQ(RenderSettings::viewShake, Vector3(0, 0, 0)) << "nothing has exploded yet";

  ps.Play();
  // The largest offset over ten frames is kept, because a single frame could catch a swing near
  // zero.
  float most = 0.f;
  for (int i = 0; i < 10; ++i) {
    scene.Frame(1.f / 60.f);
    most = std::max(most, glm::length(RenderSettings::viewShake));
  }
  if (c.shakes) {
    EXPECT_GT(most, 0.01f);
    EXPECT_LT(most, 0.5f) << "a shake, not a jump";
  } else {
    EXPECT_EQ(most, 0.f);
  }
  EXPECT_EQ(cam.transform().position(), Vector3(0, 6, -8)) << "the camera itself stays put";
  // Ninety frames are 1.5 s. After them the offset must be exactly zero, not merely small.
  for (int i = 0; i < 90; ++i) scene.Frame(1.f / 60.f);
  EXPECT_EQ(RenderSettings::viewShake, Vector3(0, 0, 0)) << "the shake dies down";
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenShakeTest,
                         ::testing::Values(ShakeCase{"Gate", "GateExplosion", true, true},
                                           ShakeCase{"Rocket", "Explosion", true, true},
                                           ShakeCase{"TurnedOff", "GateExplosion", false, false},
                                           ShakeCase{"Firework", "Firework", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ml::content
