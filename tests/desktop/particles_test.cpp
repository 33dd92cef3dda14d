// Particle simulation: bursts, lifetimes, motion, over-lifetime curves, seeds, spaces, presets.
#include <gtest/gtest.h>

#include "content/ParticlePresets.h"
#include "platform/input.h"
#include "platform/particles.h"

namespace ml {
namespace {

// Steps particle systems through exact slices of time with Simulate, then checks how many
// particles live and where, how big and what colour they are. Straight builds on Quiet, so a test
// starts from a stopped, empty system, sets its fields, calls Play and only then steps it. The
// idle test instead drives whole scene frames, and Presets reuses the same scene and object for
// each ready-made effect.
class Particles : public ::testing::Test {
 protected:
  Particles() : obj(scene.CreateObject("fx")) {}
  // Added to an active object a system plays at once; these start silent.
  static ParticleSystem& Quiet(GameObject& o) {
    ParticleSystem& ps = o.AddComponent<ParticleSystem>();
    // This comes too late for the play that adding the component caused, so the Stop below also
    // clears whatever that one emitted.
    ps.playOnAwake = false;
    ps.Stop(false, ParticleStopBehavior::StopEmittingAndClear);
    return ps;
  }
  // A burst of `count` that flies straight up at `speed`, with nothing random about it.
  ParticleSystem& Straight(int count, float speed, float lifetime) {
    ParticleSystem& ps = Quiet(obj);
    ps.burstCount = count;
    ps.startSpeed = speed;
    ps.startLifetime = lifetime;
    // With neither angle nor radius, a random direction or starting point has nothing left to
    // vary.
    ps.shapeAngle = 0.f;
    ps.shapeRadius = 0.f;
    // Shorter than each lifetime the tests pass in, so emission is over before the first particle
    // dies.
    ps.duration = 0.2f;
    obj.transform().SetEulerAngles({-90, 0, 0});  // the cone's axis (+z) turned to +y
    return ps;
  }
  // Must stay declared before obj: members are built in declaration order, and obj is bound to an
  // object this scene creates.
  Scene scene;
  GameObject& obj;
};

TEST_F(Particles, BurstOnPlayThenAllDieAtTheirLifetime) {
  ParticleSystem& ps = Straight(12, 1.f, 0.5f);
  ps.Simulate(0.1f);
  EXPECT_EQ(ps.particleCount(), 0) << "nothing before Play";
  ps.Play();
  ps.Simulate(0.01f);
  EXPECT_EQ(ps.particleCount(), 12);
  EXPECT_TRUE(ps.isPlaying());
  // Time since Play runs 0.01, 0.46, then 0.56 s: the second is still short of the 0.5 s lifetime,
  // the third is past it.
  ps.Simulate(0.45f);
  EXPECT_EQ(ps.particleCount(), 12);
  ps.Simulate(0.1f);
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_FALSE(ps.isPlaying());
}

// Driven by the scene's frames: an effect left idle stops being called, and each way of waking
// it (Play, Emit, showing it again) has it simulate from the next frame as before.
TEST_F(Particles, AnIdleEffectWakesForEachWayOfStartingIt) {
  // The lambdas capture nothing, so they convert to plain function pointers. They take the object
  // as well because the last case wakes the effect through it.
  const struct {
    const char* how;
    void (*start)(ParticleSystem&, GameObject&);
  } cases[] = {{"Play", [](ParticleSystem& ps, GameObject&) { ps.Play(); }},
               {"Emit", [](ParticleSystem& ps, GameObject&) { ps.Emit(12); }},
               {"shown again", [](ParticleSystem& ps, GameObject& o) {
                  // Quiet turned this off; it has to be on again before the object is shown, or
                  // the showing would not be a way of starting.
                  ps.playOnAwake = true;
                  o.SetActive(false);
                  o.SetActive(true);
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Scene fresh;
    GameObject& o = fresh.CreateObject("fx");
    ParticleSystem& ps = Quiet(o);
    // The same number as the Emit case asks for, so one expected count serves all three cases.
    ps.burstCount = 12;
    ps.startLifetime = 0.5f;
    ps.duration = 0.2f;
    for (int i = 0; i < 30; ++i) fresh.Frame(1.f / 60.f);  // idle long enough to be left out
    EXPECT_EQ(ps.particleCount(), 0);
    c.start(ps, o);
    fresh.Frame(1.f / 60.f);
    EXPECT_EQ(ps.particleCount(), 12);
    // With the frame above that makes 41, about 0.68 s against a lifetime of 0.5 s.
    for (int i = 0; i < 40; ++i) fresh.Frame(1.f / 60.f);  // past the lifetime: all gone
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());
  }
}

TEST_F(Particles, BurstIsCappedByMaxParticles) {
  ParticleSystem& ps = Straight(50, 1.f, 1.f);
  ps.maxParticles = 20;
  ps.Play();
  ps.Simulate(0.01f);
  EXPECT_EQ(ps.particleCount(), 20);
  // The 20 live particles last 1 s and only 0.01 s has gone, so no place is free and the cap has
  // to hold for a direct Emit too.
  ps.Emit(5);
  EXPECT_EQ(ps.particleCount(), 20);
}

TEST_F(Particles, SpeedAndGravityMoveTheParticle) {
  ParticleSystem& ps = Straight(1, 4.f, 10.f);
  // The emitter is turned, so world space is what lets y be read as height below.
  ps.simulationSpace = ParticleSimulationSpace::World;
  ps.gravityModifier = 1.f;
  ps.Play();
  // A tiny step gives birth to the particle almost without moving it; the 100 steps after it then
  // measure 1 s of flight.
  ps.Simulate(1e-4f);
  const float dt = 0.01f;
  for (int i = 0; i < 100; ++i) ps.Simulate(dt);
  ASSERT_EQ(ps.particleCount(), 1);
  const Particle& p = ps.particles()[0];
  // After 1 s the speed is 4 - 9.81 = -5.81, and the height about 4 - 4.905 - 0.049 = -0.95, below
  // the start.
  EXPECT_NEAR(p.velocity.y, 4.f - 9.81f * 1.f, 1e-3f);
  // Semi-implicit Euler: y = v0 t - g t^2 / 2 - g t dt / 2.
  EXPECT_NEAR(p.position.y, 4.f - 9.81f * 0.5f - 9.81f * 0.5f * dt, 0.02f);
  EXPECT_NEAR(p.position.x, 0.f, 1e-4f);
}

TEST_F(Particles, SizeAndColourFollowTheLifetime) {
  ParticleSystem& ps = Straight(1, 0.f, 2.f);
  ps.startSize = 0.4f;
  ps.sizeStart = 1.f;
  ps.sizeEnd = 0.f;
  ps.startColor = {1, 0.5f, 0.25f, 1};
  ps.colorEnd = {1, 1, 1, 0};
  ps.Play();
  ps.Simulate(1e-4f);
  ps.Simulate(1.f);
  ASSERT_EQ(ps.particleCount(), 1);
  const Particle& p = ps.particles()[0];
  // Half way through the 2 s life, size is 0.4 * 0.5 = 0.2 and alpha 0.5. Green stays 0.5 because
  // the curve multiplies the start colour; a blend towards colorEnd would give 0.75.
  EXPECT_NEAR(p.size, 0.2f, 1e-3f);
  EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);
  EXPECT_NEAR(p.color.g, 0.5f, 1e-3f);  // start colour kept, alpha fading
}

TEST_F(Particles, WorldParticlesCarryTintScaleAndPose) {
  ParticleSystem& ps = Straight(1, 0.f, 1.f);
  ps.scalingMode = ParticleScalingMode::Hierarchy;
  ps.startSize = 0.5f;
  // White, so the colour expected below is the material's alone.
  ps.startColor = {1, 1, 1, 1};
  ps.material = std::make_shared<Material>();
  ps.material->color = {0, 1, 0, 0.5f};
  ps.roundParticles = true;
  obj.transform().SetPosition({3, 4, 5});
  obj.transform().SetLocalScale({2, 2, 2});
  ps.Play();
  ps.Simulate(1e-4f);
  std::vector<WorldParticle> out;
  ps.GetWorldParticles(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(glm::distance(out[0].position, Vector3(3, 4, 5)), 0.f, 1e-4f);
  // The start size of 0.5 times the object's scale of 2.
  EXPECT_NEAR(out[0].size, 1.f, 1e-5f);
  EXPECT_EQ(out[0].color, (Color{0, 1, 0, 0.5f}));
  EXPECT_TRUE(out[0].round);

  // A local-space effect moves with its emitter; a world-space one leaves its particles behind.
  obj.transform().SetPosition({3, 4, 15});
  out.clear();
  ps.GetWorldParticles(out);
  EXPECT_NEAR(out[0].position.z, 15.f, 1e-4f);
  obj.SetActive(false);
  out.clear();
  ps.GetWorldParticles(out);
  EXPECT_TRUE(out.empty()) << "a hidden effect draws nothing";
}

TEST_F(Particles, WorldSpaceParticlesStayWhereTheyWereBorn) {
  ParticleSystem& ps = Straight(1, 0.f, 1.f);
  ps.simulationSpace = ParticleSimulationSpace::World;
  ps.Play();
  // The particle must be born before the emitter moves. Its start speed is 0, so a z of 10 would
  // mean it had followed the emitter.
  ps.Simulate(1e-4f);
  obj.transform().SetPosition({0, 0, 10});
  std::vector<WorldParticle> out;
  ps.GetWorldParticles(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].position.z, 0.f, 1e-4f);
}

TEST_F(Particles, SeededSystemsRepeatCopiesDiffer) {
  ParticleSystem& ps = Quiet(obj);
  ps.startSpeed = {1.f, 5.f};
  ps.randomSeed = 42;
  auto spray = [](ParticleSystem& p) {
    p.Clear();
    // Play on a system that is still emitting does not restart it, so it is stopped first to make
    // each spray a new start.
    p.Stop();
    p.Play();
    p.Simulate(0.1f);
    std::vector<Vector3> v;
    for (const Particle& q : p.particles()) v.push_back(q.position);
    return v;
  };
  const auto first = spray(ps);
  EXPECT_EQ(spray(ps), first);

  // Set before copying, so that neither system is tied to the fixed seed 42.
  ps.randomSeed = 0;
  GameObject& copy = scene.Instantiate(obj);
  auto* other = copy.GetComponent<ParticleSystem>();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(spray(ps), spray(*other)) << "two effects from one template threw the same spray";
}

TEST_F(Particles, RateEmitsSteadilyAndLoops) {
  ParticleSystem& ps = Straight(0, 1.f, 10.f);
  ps.rateOverTime = 20.f;
  ps.looping = true;
  ps.duration = 0.5f;
  ps.Play();
  for (int i = 0; i < 100; ++i) ps.Simulate(0.01f);
  // 1 s at 20 a second, and none dies within its 10 s. The duration is only 0.5 s, so without
  // looping about 10 would be out.
  EXPECT_NEAR(ps.particleCount(), 20, 1);
  EXPECT_TRUE(ps.isEmitting());
  ps.Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_FALSE(ps.isPlaying());
}

TEST_F(Particles, PlayReachesChildEffects) {
  ParticleSystem& parent = Straight(3, 1.f, 1.f);
  GameObject& child = scene.CreateObject("child", &obj.transform());
  ParticleSystem& inner = Quiet(child);
  inner.burstCount = 4;
  // Only the parent is told to play; the child's 4 particles show that the call reached it.
  parent.Play();
  parent.Simulate(0.01f);
  inner.Simulate(0.01f);
  EXPECT_EQ(parent.particleCount(), 3);
  EXPECT_EQ(inner.particleCount(), 4);
  parent.Play(false);  // already emitting: no restart
  // Only 0.01 s of the 0.2 s duration has gone, which is why the parent still counts as emitting.
  EXPECT_EQ(parent.particleCount(), 3);
}

struct PresetCase {
  // Also becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  ParticlePreset preset;
  bool bursts;  // a burst on the first step, or a steady stream
};

class Presets : public Particles, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(Presets, EmitInTheirColourAndEnd) {
  ParticleSystem& ps = Quiet(obj);
  ApplyPreset(ps, GetParam().preset, {0.9f, 0.1f, 0.1f, 1});
  ps.Play();
  ps.Simulate(0.02f);
  if (GetParam().bursts) {
    EXPECT_EQ(ps.particleCount(), ps.burstCount);
  } else {
    // A stream may have nothing out after one short step, so it gets 0.2 s more. It is then
    // stopped, leaving the live particles to run out.
    for (int i = 0; i < 10; ++i) ps.Simulate(0.02f);
    EXPECT_GT(ps.particleCount(), 0);
    ps.Stop();
  }
  // Fatal on failure, since the next line reads the first particle.
  ASSERT_GT(ps.particleCount(), 0);
  // The start colour is compared because the current one may already have changed with age.
  EXPECT_EQ(ps.particles()[0].startColor, (Color{0.9f, 0.1f, 0.1f, 1}));
  for (int i = 0; i < 300 && ps.isPlaying(); ++i) ps.Simulate(0.02f);
  EXPECT_FALSE(ps.isPlaying()) << "effect still alive after 6 s";
}

INSTANTIATE_TEST_SUITE_P(Effects, Presets,
                         ::testing::Values(PresetCase{"Death", ParticlePreset::Death, true},
                                           PresetCase{"Blood", ParticlePreset::Blood, true},
                                           PresetCase{"Boost", ParticlePreset::Boost, false},
                                           PresetCase{"Explosion", ParticlePreset::Explosion, true},
                                           PresetCase{"Firework", ParticlePreset::Firework, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ml
