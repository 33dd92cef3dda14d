#pragma once
// Routes the animation events of a body's animator to its shooter.
#include <string>

#include "platform/animation.h"

namespace ml {

/// Points the animator below `body` (its first child's, else any below it) at `handler`,
/// which is called by name as the clips pass their events. `handler` holds its owner by handle.
template <class Shooter>
void RouteAnimationEvents(Shooter& shooter) {
  GameObject& body = shooter.gameObject();
  Animator* animator = nullptr;
  if (body.transform().childCount() > 0)
    animator = body.transform().GetChild(0).gameObject().template GetComponent<Animator>();
  if (!animator) animator = body.template GetComponentInChildren<Animator>(true);
  if (!animator) return;
  const Ref<Shooter> self(shooter);
  animator->onEvent = [self](const std::string& name) {
    if (Shooter* s = self.get(); s && s->isActiveAndEnabled()) s->OnAnimationEvent(name);
  };
}

}  // namespace ml
