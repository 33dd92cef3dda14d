/*
 * Turns a preset into plain field values on a particle system the caller owns. Values shared by
 * the presets are written first, then one switch case overrides what differs, so a case must come
 * after the common block to take effect. Nothing is started here; the caller decides when the
 * effect plays.
 */
#include "content/ParticlePresets.h"

namespace ml {

void ApplyPreset(ParticleSystem& ps, ParticlePreset preset, const Color& color) {
  // These resets let a system be given another preset without keeping, say, Boost's looping or
  // Explosion's drag. Gravity, shape and size have no common value, so each case must set them.
  ps.startColor = color;
  ps.looping = false;
  ps.duration = 1.f;
  ps.burstTime = 0.f;
  ps.rateOverTime = 0.f;
  ps.startRotation = 0.f;
  ps.angularVelocity = 0.f;
  ps.drag = 0.f;
  ps.colorEnd = {1, 1, 1, 1};
  ps.simulationSpace = ParticleSimulationSpace::World;
  switch (preset) {
    case ParticlePreset::Death:
      ps.burstCount = 24;
      ps.startLifetime = {0.5f, 0.9f};
      ps.startSpeed = {3.f, 6.f};
      ps.startSize = {0.15f, 0.3f};
      // Spin matters here because the bits are not round: at 360 degrees a second, a 0.9 s bit
      // turns up to 324 degrees.
      ps.startRotation = {0.f, 360.f};
      ps.angularVelocity = {-360.f, 360.f};
      ps.gravityModifier = 1.5f;
      ps.shape = ParticleShape::Hemisphere;
      ps.shapeRadius = 0.3f;
      ps.sizeStart = 1.f, ps.sizeEnd = 0.f;
      ps.roundParticles = false;
      break;
    case ParticlePreset::Blood:
      ps.burstCount = 16;
      ps.startLifetime = {0.35f, 0.6f};
      ps.startSpeed = {2.f, 4.5f};
      ps.startSize = {0.08f, 0.18f};
      ps.gravityModifier = 2.f;
      ps.shape = ParticleShape::Cone;
      ps.shapeAngle = 35.f;
      ps.shapeRadius = 0.1f;
      ps.sizeStart = 1.f, ps.sizeEnd = 0.3f;
      ps.roundParticles = true;
      break;
    case ParticlePreset::Boost:
      ps.looping = true;
      // The steady rate replaces the burst: 40 a second living 0.3 to 0.5 s keeps roughly 12 to 20
      // particles alive.
      ps.burstCount = 0;
      ps.rateOverTime = 40.f;
      ps.startLifetime = {0.3f, 0.5f};
      ps.startSpeed = {1.f, 2.f};
      ps.startSize = {0.2f, 0.35f};
      ps.gravityModifier = 0.f;
      ps.shape = ParticleShape::Cone;
      ps.shapeAngle = 15.f;
      ps.shapeRadius = 0.4f;
      ps.sizeStart = 1.f, ps.sizeEnd = 0.f;
      ps.colorEnd = {1, 1, 1, 0};
      ps.roundParticles = true;
      break;
    case ParticlePreset::Explosion:
      ps.burstCount = 60;
      ps.startLifetime = {0.5f, 1.f};
      ps.startSpeed = {6.f, 12.f};
      ps.startSize = {0.3f, 0.7f};
      ps.gravityModifier = 0.3f;
      ps.drag = 2.f;
      ps.shape = ParticleShape::Sphere;
      ps.shapeRadius = 0.5f;
      ps.sizeStart = 1.f, ps.sizeEnd = 0.1f;
      ps.colorEnd = {1, 0.45f, 0.2f, 0};
      ps.roundParticles = true;
      break;
    case ParticlePreset::Firework:
      // Sparks live up to 1.8 s, longer than the common duration of 1.
      ps.duration = 2.f;
      ps.burstCount = 80;
      ps.startLifetime = {1.2f, 1.8f};
      ps.startSpeed = {7.f, 9.f};
      ps.startSize = {0.15f, 0.25f};
      ps.gravityModifier = 0.6f;
      ps.drag = 1.f;
      ps.shape = ParticleShape::Sphere;
      ps.shapeRadius = 0.2f;
      ps.sizeStart = 1.f, ps.sizeEnd = 0.f;
      ps.colorEnd = {1, 1, 1, 0};
      ps.roundParticles = true;
      break;
  }
}

}  // namespace ml
