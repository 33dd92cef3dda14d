#pragma once
// Small calls out of the crowd run that other subsystems answer once they exist.
//   CrowdSound       one-shot and looping sounds through the audio manager, when there is one
//   CrowdHaptics     haptic pulses; the device layer installs `vibrate`, tests count `pulses`
//   CrowdBullets     hands a spent enemy bullet back to its pool (installed by the bullet pool)
#include <functional>

#include "game/AudioManager.h"

namespace ml {

namespace CrowdSound {
using ml::PlayOneShot;
}  // namespace CrowdSound

enum class HapticPulse { Light = 0, Heavy = 1 };

struct CrowdHaptics {
  /// Set by the device layer; when empty a pulse is only counted.
  static inline std::function<void(HapticPulse)> vibrate;
  static inline int pulses = 0;
  static void Pulse(HapticPulse p) {
    ++pulses;
    if (vibrate) vibrate(p);
  }
};

class GameObject;

struct CrowdBullets {
  /// Set by the bullet pool; when empty a spent bullet is only hidden.
  static inline std::function<void(GameObject&)> despawn;
};

}  // namespace ml
