#pragma once
// The settings page: switches sound and vibration, keeps both choices in the store, and offers a
// rating button. Sits on the settings panel, so it refreshes each time the page opens.
#include <string>

#include "platform/scene.h"

namespace ml {

class SettingsController : public Behaviour<SettingsController> {
 public:
  /// Each button shows its label on its second child and its on/off picture on itself.
  Ref<GameObject> audioButton, vibrationButton, rattingButton;
  std::string onSprite, offSprite;
  /// With `tintButtons`, the button's colour also tells on from off.
  bool tintButtons = false;
  Color onColor{0.32f, 0.82f, 0.36f, 1}, offColor{0.56f, 0.58f, 0.64f, 1};
  Ref<GameObject> ratingPanel;  // closed whenever the page opens
  bool isTurnMusicOn = true;
  bool isTurnVibrationOn = true;

  void OnEnable() override;

  void SettingMusic();
  void SettingVibration();
  void Ratting();

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  void Show(const Ref<GameObject>& button, bool on);
};

}  // namespace ml
