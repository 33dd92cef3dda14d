#pragma once
// Interface elements that hang at a point of the world: the object's own position is drawn at
// the screen point it projects to, and each child keeps its offset from there. The object is a
// canvas root of its own, drawn under the game's interface.
#include <vector>

#include "platform/ui.h"

namespace ml {

class FloatingBar : public Behaviour<FloatingBar> {
 public:
  void Start() override;
  void LateUpdate() override;

 private:
  std::vector<Vector2> offsets_;
};

}  // namespace ml
