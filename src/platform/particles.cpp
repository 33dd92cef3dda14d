#include "platform/particles.h"

#include <glm/gtc/matrix_transform.hpp>

namespace ml {

namespace {
// Effects fall as the physics world's bodies do by default, without depending on that world.
constexpr Vector3 kGravity{0.f, -9.81f, 0.f};

uint64_t NextSeed() {
  static uint64_t counter = 0;  // main thread only, like every component
  // splitmix64 of a counter: distinct, well-spread seeds in creation order (replays repeat).
  uint64_t z = (++counter) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Ignores the sign, so a mirrored scale of -2 enlarges particles by 2 and never gives a negative
// size.
float MaxAbs(const Vector3& v) {
  return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

Color Mul(const Color& a, const Color& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

Color LerpColor(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}
}  // namespace

// The default sequence depends on creation order; a nonzero `randomSeed` replaces it at Play.
ParticleSystem::OwnRng::OwnRng() : rng(NextSeed()) {}

template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
  if (!withChildren) {
    f(*this);
    return;
  }
  // `f` is not called on this system separately here; it runs on just what the search puts in the
  // list.
  std::vector<ParticleSystem*> all;
  gameObject().GetComponentsInChildren<ParticleSystem>(all, true);
  for (ParticleSystem* p : all) f(*p);
}

void ParticleSystem::Play(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& p) {
    if (p.emitting_) return;  // already emitting: carry on, as a second Play would
    // Reseeding at each fresh start makes an effect with a fixed seed repeat itself. Particles
    // still alive from an earlier run are kept.
    if (p.randomSeed != 0) p.rng_.rng.Seed(p.randomSeed);
    p.playing_ = p.emitting_ = true;
    p.ResumeUpdate();
    p.time_ = 0.f;
    p.emitDebt_ = 0.f;
    p.burstDone_ = false;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  ForSelfAndChildren(withChildren, [behavior](ParticleSystem& p) {
    p.emitting_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) p.particles_.clear();
    // Without a clear, the particles in flight live on, and Simulate ends the playing state when
    // the last one dies.
    p.playing_ = !p.particles_.empty();
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& p) {
    p.particles_.clear();
    p.playing_ = p.emitting_;
  });
}

float ParticleSystem::Draw(const MinMax& r) {
  // Equal bounds use up no random number, so turning a fixed value into a range shifts every later
  // draw of the same seed.
  if (r.max == r.min) return r.min;
  return r.min + (r.max - r.min) * static_cast<float>(rng_.rng.NextDouble());
}

float ParticleSystem::ParticleScale() const {
  switch (scalingMode) {
    case ParticleScalingMode::Hierarchy:
      return MaxAbs(transform().lossyScale());
    case ParticleScalingMode::Local:
      return MaxAbs(transform().localScale());
    case ParticleScalingMode::Shape:
      return 1.f;
  }
  return 1.f;
}

namespace {
// The emitter's pose with the scale its mode lets through to positions.
Matrix4 EmitterMatrix(const Transform& t, ParticleScalingMode mode) {
  // Shape mode takes the full scale here, although ParticleScale leaves sizes at 1: the emitter's
  // scale spreads the particles without enlarging them.
  const Vector3 scale = mode == ParticleScalingMode::Local ? t.localScale() : t.lossyScale();
  return glm::translate(Matrix4(1.f), t.position()) * glm::mat4_cast(t.rotation()) *
         glm::scale(Matrix4(1.f), scale);
}
}  // namespace

void ParticleSystem::Emit(int count) {
  // Particles beyond the limit are dropped, not queued: with a limit of 100 and 95 alive, a burst
  // of 24 yields 5. A limit lowered below the living count gives negative room and emits nothing.
  const int room = std::max(maxParticles, 0) - static_cast<int>(particles_.size());
  count = std::min(count, room);
  if (count <= 0) return;
  ResumeUpdate();
  const Matrix4 toWorld = EmitterMatrix(transform(), scalingMode);
  for (int i = 0; i < count; ++i) EmitOne(toWorld);
}

void ParticleSystem::EmitOne(const Matrix4& emitterToWorld) {
  // Direction and start offset in the emitter's local space (+z is the cone's axis).
  Vector3 dir{0, 0, 1}, offset{0, 0, 0};
  // The order of the draws in this function is part of what a seed means; moving one changes every
  // effect that has a fixed seed.
  const float phi = 2.f * Mathf::PI * Draw({0.f, 1.f});
  if (shape == ParticleShape::Cone) {
    // Uniform over the cone's solid angle; the start point lies on the base disc, further out
    // for particles that fly further from the axis.
    const float maxAngle = Mathf::Clamp(shapeAngle, 0.f, 90.f) * Mathf::Deg2Rad;
    // Solid angle is proportional to 1 - cos, so the cosine is drawn evenly, not the angle. At 60
    // degrees a draw of 0.5 gives 0.75, an angle of 41.4 degrees, and so a `spread` of 0.69.
    const float cosT = 1.f - Draw({0.f, 1.f}) * (1.f - std::cos(maxAngle));
    const float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
    dir = {sinT * std::cos(phi), sinT * std::sin(phi), cosT};
    // A nearly closed cone would divide by almost zero, so the distance is drawn instead; the
    // square root spreads the points evenly over the disc.
    const float spread = maxAngle > 1e-4f ? std::acos(Mathf::Clamp(cosT, -1.f, 1.f)) / maxAngle
                                          : std::sqrt(Draw({0.f, 1.f}));
    offset = Vector3(std::cos(phi), std::sin(phi), 0.f) * (shapeRadius * spread);
  } else {
    // Drawing z evenly spreads directions evenly over a sphere; a hemisphere keeps the half
    // towards +z.
    const float z = shape == ParticleShape::Hemisphere ? Draw({0.f, 1.f}) : Draw({-1.f, 1.f});
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    dir = {r * std::cos(phi), r * std::sin(phi), z};
    offset = dir * (shapeRadius * std::cbrt(Draw({0.f, 1.f})));  // uniform in the volume
  }

  Particle p;
  const float speed = Draw(startSpeed);
  if (simulationSpace == ParticleSimulationSpace::World) {
    // The offset takes the emitter's scale but the velocity only its rotation, so scaling an
    // emitter does not change the speed.
    p.position = Vector3(emitterToWorld * Vector4(offset, 1.f));
    p.velocity = transform().rotation() * dir * speed;
  } else {
    p.position = offset;
    p.velocity = dir * speed;
  }
  // Even a draw of 0 gives a positive lifetime. Simulate emits after ageing, so such a particle
  // still exists until the next step.
  p.startLifetime = std::max(Draw(startLifetime), 1e-4f);
  p.remainingLifetime = p.startLifetime;
  p.startSize = Draw(startSize);
  p.size = p.startSize * sizeStart;
  p.startColor = startColor;
  p.color = startColor;
  p.rotation = Draw(startRotation);
  p.angularVelocity = Draw(angularVelocity);
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0.f) return;
  if (particles_.empty() && !emitting_) {  // idle, as most effects are: nothing would change
    playing_ = false;
    return;
  }
  // 1. Age and move the particles already alive.
  Vector3 gravity = kGravity * gravityModifier;
  // Local velocities are in the emitter's frame, so gravity is turned into it; otherwise a tilted
  // emitter would tilt the fall.
  if (simulationSpace == ParticleSimulationSpace::Local)
    gravity = glm::inverse(transform().rotation()) * gravity;
  // Drag 2 over 0.02 s keeps 0.96 of the velocity. The floor at 0 stops a long step from reversing
  // the motion.
  const float keep = std::max(0.f, 1.f - drag * dt);
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= 0.f) {
      // The last particle fills the gap, so removal is cheap but order is not kept. `i` stays put
      // because the one moved in has not been stepped yet.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity = (p.velocity + gravity * dt) * keep;
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
    const float t = p.age01();
    p.size = p.startSize * (sizeStart + (sizeEnd - sizeStart) * t);
    // The tint runs from white to `colorEnd` on top of the start colour, so {1, 1, 1, 0} fades a
    // particle out without changing its hue.
    p.color = Mul(p.startColor, LerpColor(Color{}, colorEnd, t));
    ++i;
  }

  // 2. Emit: the burst when the cycle passes its time, then the steady rate.
  if (emitting_) {
    time_ += dt;
    if (!burstDone_ && time_ >= burstTime) {
      burstDone_ = true;
      Emit(burstCount);
    }
    if (rateOverTime > 0.f) {
      // Carries the fraction between steps: a rate of 40 at 0.016 s adds 0.64, so the first step
      // emits none and the second, at 1.28, emits one and keeps 0.28. The whole part is deducted
      // even when Emit finds no room, so no backlog builds up.
      emitDebt_ += rateOverTime * dt;
      const int n = static_cast<int>(emitDebt_);
      emitDebt_ -= static_cast<float>(n);
      Emit(n);
    }
    if (time_ >= duration) {
      if (looping && duration > 0.f) {
        // The overshoot carries into the next cycle, 1.03 of 1 becoming 0.03. The burst is checked
        // again at once, or one at time 0 would come a step late.
        time_ = std::fmod(time_, duration);
        burstDone_ = false;
        if (time_ >= burstTime) {
          burstDone_ = true;
          Emit(burstCount);
        }
      } else {
        emitting_ = false;
      }
    }
  }
  playing_ = emitting_ || !particles_.empty();
}

void ParticleSystem::GetWorldParticles(std::vector<WorldParticle>& out) const {
  // Adds to `out` without clearing it, so several systems can fill one list.
  if (particles_.empty() || !isActiveAndEnabled()) return;
  const float scale = ParticleScale();
  const Color tint = material ? material->color : Color{};
  const bool local = simulationSpace == ParticleSimulationSpace::Local;
  const Matrix4 toWorld = local ? EmitterMatrix(transform(), scalingMode) : Matrix4(1.f);
  for (const Particle& p : particles_) {
    WorldParticle w;
    w.position = local ? Vector3(toWorld * Vector4(p.position, 1.f)) : p.position;
    w.size = p.size * scale;
    w.color = Mul(p.color, tint);
    w.rotation = p.rotation;
    w.round = roundParticles;
    out.push_back(w);
  }
}

void ParticleSystem::OnEnable() {
  if (!playOnAwake) return;
  // Shown again: start over, as a freshly enabled effect does.
  particles_.clear();
  // Play returns early while emitting, so the flags must be cleared first.
  emitting_ = playing_ = false;
  Play(false);
}

void ParticleSystem::Update() {
  if (!autoSimulate) return;
  Simulate(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
  // Most effects wait for a Play most of the time; Play and Emit bring them back.
  if (particles_.empty() && !emitting_) PauseUpdate();
}

}  // namespace ml
