#pragma once
// A value slider for tuning builds: holds a value and tells a listener when it changes.
// The run's steering wires two of them when the scene has them.
#include <functional>

#include "platform/scene.h"

namespace ml {

class TuningSlider : public Behaviour<TuningSlider> {
 public:
  float value = 0;
  float minValue = 0, maxValue = 30;
  std::function<void(float)> onValueChanged;

  /// Moves the slider (clamped to its range) and tells the listener when the value changed.
  void SetValue(float v) {
    v = v < minValue ? minValue : (v > maxValue ? maxValue : v);
    if (v == value) return;
    value = v;
    if (onValueChanged) onValueChanged(v);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
