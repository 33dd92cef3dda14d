#pragma once
// Particle effects (simulation only; the front ends draw them).
//   ParticleSystem   component: Play / Stop / Clear / Emit, bursts and a steady rate, a cone or
//                    sphere of start directions, start colour, speed, size, lifetime, rotation,
//                    gravity, size and colour over lifetime; simulated in its Update
//   Particle         one live particle, in the system's simulation space
//   WorldParticle    a live particle as a renderer wants it: world position, size, colour
//   TextureSheet     flip-book settings for renderers that draw particles from a sprite sheet
// Each system draws from a generator of its own, so effects never disturb the game's
// Random sequence (replays stay the same whatever effects play).
#include <cstdint>
#include <vector>

#include "platform/random.h"
#include "platform/render.h"

namespace ml {

/// A value drawn uniformly in [min, max] for each new particle.
struct MinMax {
  float min = 0, max = 0;
  MinMax() = default;
  MinMax(float v) : min(v), max(v) {}  // NOLINT: a constant converts implicitly
  MinMax(float lo, float hi) : min(lo), max(hi) {}
};

struct Particle {
  Vector3 position{0, 0, 0};  // simulation space (see ParticleSystem::simulationSpace)
  Vector3 velocity{0, 0, 0};  // units per second, simulation space
  Color color;                // current colour (start colour times colour over lifetime)
  float size = 1;             // current size in units (start size times size over lifetime)
  float rotation = 0;         // degrees, around the view axis
  float angularVelocity = 0;  // degrees per second
  float remainingLifetime = 0, startLifetime = 1;  // seconds
  Color startColor;
  float startSize = 1;
  /// 0 at birth, 1 at death.
  float age01() const {
    return startLifetime > 0.f ? 1.f - remainingLifetime / startLifetime : 1.f;
  }
};

struct WorldParticle {
  Vector3 position{0, 0, 0};
  float size = 1;      // world units, the emitter's scale applied
  Color color;         // particle colour times the material colour
  float rotation = 0;  // degrees
  bool round = false;  // drawn as a disc rather than a square
};

enum class ParticleSimulationSpace { Local, World };
/// How the emitter's transform scale reaches the particles: Hierarchy uses the world scale,
/// Local only the emitter's own scale, Shape scales the emission shape but not the particles.
enum class ParticleScalingMode { Hierarchy, Local, Shape };
enum class ParticleShape { Cone, Sphere, Hemisphere };
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

struct TextureSheet {
  enum class Animation { WholeSheet, SingleRow };
  bool enabled = false;
  int tilesX = 1, tilesY = 1;
  Animation animation = Animation::WholeSheet;
  int rowIndex = 0;
  float cycleCount = 1;
};

class ParticleSystem : public Behaviour<ParticleSystem> {
 public:
  // Main module.
  float duration = 1.f;  // seconds of one emission cycle
  bool looping = false;
  bool playOnAwake = true;  // plays (from the start) whenever the object is enabled
  MinMax startLifetime{1.f};
  MinMax startSpeed{5.f};
  MinMax startSize{0.25f};
  MinMax startRotation{0.f};    // degrees
  MinMax angularVelocity{0.f};  // degrees per second
  Color startColor{1, 1, 1, 1};
  float gravityModifier = 0.f;  // times 9.81 units/s² downwards
  ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
  ParticleScalingMode scalingMode = ParticleScalingMode::Local;
  int maxParticles = 1000;
  bool useUnscaledTime = false;  // simulate with the unscaled frame time
  /// False: Update leaves the system alone and its owner calls Simulate (UI particles).
  bool autoSimulate = true;
  /// 0 picks a seed of its own; otherwise every Play repeats the same particles.
  uint32_t randomSeed = 0;

  // Emission.
  int burstCount = 30;     // particles emitted at burstTime of each cycle
  float burstTime = 0.f;   // seconds into the cycle
  float rateOverTime = 0;  // particles per second while emitting

  // Shape: where particles start and which way they fly (local +z is the cone's axis).
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25.f;   // cone half-angle, degrees
  float shapeRadius = 0.1f;  // start offset from the emitter: cone base or sphere radius

  // Over lifetime.
  float sizeStart = 1.f, sizeEnd = 1.f;  // size multiplier at birth and at death (linear)
  Color colorEnd{1, 1, 1, 1};            // colour multiplier reached at death (white: none)
  float drag = 0.f;                      // fraction of speed lost per second

  TextureSheet textureSheet;
  /// Drawn as discs (sparks, drops) rather than squares (debris).
  bool roundParticles = false;
  /// The particle renderer's material: its colour multiplies every particle's colour.
  MaterialPtr material;

  /// Starts (or restarts after Stop) emitting from the start of a cycle; with children, every
  /// ParticleSystem below plays too. Live particles are kept.
  void Play(bool withChildren = true);
  /// Stops emitting; live particles finish their lives unless told to clear.
  void Stop(bool withChildren = true,
            ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  /// Removes every live particle.
  void Clear(bool withChildren = true);
  /// Emits `count` particles now (capped by maxParticles), playing or not.
  void Emit(int count);
  /// Advances the system by `dt` seconds: emission, motion, ageing.
  void Simulate(float dt);

  /// Playing: emitting, or a finished cycle's particles still alive.
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  /// Seconds into the current cycle.
  float time() const { return time_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  /// The live particles, valid until the next Simulate / Emit / Clear.
  const std::vector<Particle>& particles() const { return particles_; }
  /// Appends every live particle in world space (for renderers); nothing when inactive.
  void GetWorldParticles(std::vector<WorldParticle>& out) const;

  void OnEnable() override;
  void Update() override;

 private:
  float Draw(const MinMax& r);
  void EmitOne(const Matrix4& emitterToWorld);
  float ParticleScale() const;
  template <class F>
  void ForSelfAndChildren(bool withChildren, F&& f);

  // A generator seeded afresh for every system, copies too: two effects made from one
  // template must not throw identical sprays.
  struct OwnRng {
    Rng rng;
    OwnRng();
    OwnRng(const OwnRng&) : OwnRng() {}
    OwnRng& operator=(const OwnRng&) { return *this; }
  };

  std::vector<Particle> particles_;
  OwnRng rng_;
  float time_ = 0.f;
  float emitDebt_ = 0.f;  // fractional particles owed by rateOverTime
  bool playing_ = false;
  bool emitting_ = false;
  bool burstDone_ = false;
};

}  // namespace ml
