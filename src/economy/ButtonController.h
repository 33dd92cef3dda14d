#pragma once
// A press button: its action fires when the finger goes down, with a pressed tint; ad buttons
// pulse to draw the eye.
#include "platform/tween.h"
#include "platform/ui.h"

namespace ml {

enum class ButtonType { Normal = 0, ADs = 1 };

class ButtonController : public Behaviour<ButtonController> {
 public:
  /// Set by the screen that owns the button; runs on the press.
  UIAction<> CallFunc;
  Ref<Image> buttonImage;
  Color defaultColor{1, 1, 1, 1};
  Color colorChange{0.8f, 0.8f, 0.8f, 1};
  ButtonType buttonType = ButtonType::Normal;

  void Awake() override;
  void Start() override;
  void OnDisable() override { OnPointerUp(); }
  void OnPointerDown();
  void OnPointerUp();

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  bool tinted_ = false;
  TweenRef pulse_;
};

}  // namespace ml
