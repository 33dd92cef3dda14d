/*
 * Turns the press and release events of a UIEvents component into a tint and a call to CallFunc.
 * Start must have stored the image and its colour before a press can tint.
 */
#include "economy/ButtonController.h"

namespace ml {

void ButtonController::Awake() {
  auto* events = GetComponent<UIEvents>();
  if (!events) events = &gameObject().AddComponent<UIEvents>();
  events->onPress = UIAction<>(*this, [this] { OnPointerDown(); });
  events->onRelease = UIAction<>(*this, [this] { OnPointerUp(); });
}

void ButtonController::Start() {
  if (Image* img = GetComponent<Image>()) {
    buttonImage = Ref<Image>(img);
    defaultColor = img->color;
    colorChange = {0.8f, 0.8f, 0.8f, 1};
  }
  if (buttonType == ButtonType::ADs)
    pulse_ = Tweens::Scale(gameObject(), 1.1f, 1.2f).SetLoops(-1, LoopType::Yoyo).SetUpdate(true);
}

void ButtonController::OnPointerDown() {
  // Worked from defaultColor, not the current colour, so repeated presses don't darken further:
  // 0.5 becomes 0.4 each time.
  if (Image* img = buttonImage.get()) {
    // A tint of the button's own colour, so a green button stays green, only darker.
    img->color = {defaultColor.r * colorChange.r, defaultColor.g * colorChange.g,
                  defaultColor.b * colorChange.b, defaultColor.a * colorChange.a};
    tinted_ = true;
  }
  CallFunc();
}

void ButtonController::OnPointerUp() {
  // Without a tint there is nothing to restore; OnDisable also comes through here.
  if (!tinted_) return;
  tinted_ = false;
  if (Image* img = buttonImage.get()) img->color = defaultColor;
}

}  // namespace ml
