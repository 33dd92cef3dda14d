#pragma once
// The game's stock particle effects: one call sets a ParticleSystem up as a death burst, a
// blood spurt, a boost trail, an explosion or a firework.
#include "platform/particles.h"

namespace ml {

enum class ParticlePreset {
  Death,      // a character breaking up: square bits bursting out and falling
  Blood,      // a short spurt of drops in a cone
  Boost,      // a steady stream left behind while boosting (world space, looping)
  Explosion,  // a large ball of sparks that slows and fades
  Firework,   // a wide sphere of sparks that falls slowly and fades
};

/// Sets the emission, shape, lifetime, speed, gravity and over-lifetime values of `ps` for
/// `preset`, and its start colour to `color`. Leaves the material, seed and playOnAwake alone.
void ApplyPreset(ParticleSystem& ps, ParticlePreset preset, const Color& color);

}  // namespace ml
