/*
 * Passes a permitted tap to the SurpriseGiftPanel above; canOpen is cleared first, so each
 * permission gives one opening, and the box then hides itself.
 */
#include "economy/GiftBoxController.h"

#include "economy/SurpriseGiftPanel.h"
#include "game/UIController.h"

namespace ml {

void GiftBoxController::Awake() {
  UIController::SetPressAction(&gameObject(), *this, [this] {
    if (canOpen) OpenBox();
  });
}

void GiftBoxController::OpenBox() {
  canOpen = false;
  if (Transform* parent = transform().parent())
    if (auto* panel = parent->gameObject().GetComponentInParent<SurpriseGiftPanel>())
      panel->OpenBox();
  gameObject().SetActive(false);
}

}  // namespace ml
