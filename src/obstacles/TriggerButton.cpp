/*
 * Implements a one-shot floor button that starts traps. Start finds the animators that were not
 * assigned, and OnButtonTriggered then drives either the script traps or the trap's animator,
 * never both, before disabling the button.
 */
#include "obstacles/TriggerButton.h"

#include "core/Utilities.h"
#include "crowd/CrowdHooks.h"

namespace ml {

void TriggerButton::OnCloned(const CloneMap& map) {
  map.Remap(buttonAnimator);
  map.Remap(obstacleAnimator);
  for (auto& t : trapElements) map.Remap(t);
}

void TriggerButton::Start() {
  if (!buttonAnimator) buttonAnimator = GetComponent<Animator>();
  if (usingScript || obstacleAnimator) return;
  Transform* parent = transform().parent();
  if (!parent) return;
  // Index -1 means the parent's own animator; 0 and up picks a child. With three children, index 3
  // matches neither branch and obstacleAnimator stays unset.
  if (trapAnimatorIndex == -1) {
    obstacleAnimator = parent->gameObject().GetComponent<Animator>();
  } else if (trapAnimatorIndex >= 0 && trapAnimatorIndex < parent->childCount()) {
    obstacleAnimator = parent->GetChild(trapAnimatorIndex).gameObject().GetComponent<Animator>();
  }
}

void TriggerButton::OnButtonTriggered() {
  if (!buttonEnabled) return;
  if (Animator* a = buttonAnimator.get()) a->SetTrigger(Utilities::BUTTON_CLICKED_TRIGGER);
  CrowdSound::PlayOneShot("ButtonTrigger", 1.f);
  if (usingScript) {
    for (auto& element : trapElements)
      if (Obstacle_Trigger_Interface* t = element.get()) t->ChangeTrapStatus();
  } else if (Animator* trap = obstacleAnimator.get()) {
    trap->SetTrigger(Utilities::BUTTON_CLICKED_TRIGGER);
  }
  buttonEnabled = false;
}

}  // namespace ml
