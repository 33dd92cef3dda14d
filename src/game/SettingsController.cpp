/*
 * Loads both switches from the store each time the page is enabled, then lets each press flip its
 * flag, store it and redraw its button. The two are stored in opposite senses: sound is on at 0,
 * vibration is on at 1. The sound choice is also copied to GameMaster.
 */
#include "game/SettingsController.h"

#include "core/MutilLanguage.h"
#include "core/PlayerPrefsUtil.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "services/GameHelper.h"

namespace ml {

namespace {
constexpr const char* kVibrateKey = "key_config_vibrate";
}  // namespace

void SettingsController::OnEnable() {
  // SetPressAction overwrites the former action, so wiring again at each opening does not pile up
  // handlers.
  UIController::SetPressAction(audioButton.get(), *this, [this] { SettingMusic(); });
  UIController::SetPressAction(vibrationButton.get(), *this, [this] { SettingVibration(); });
  UIController::SetPressAction(rattingButton.get(), *this, [this] { Ratting(); });
  SetShown(ratingPanel, false);
  isTurnMusicOn = PlayerPrefsUtil::MusicSetting == 0;
  // The default of 1 leaves vibration on until the player first switches it off.
  isTurnVibrationOn = PlayerPrefs::GetInt(kVibrateKey, 1) == 1;
  Show(audioButton, isTurnMusicOn);
  Show(vibrationButton, isTurnVibrationOn);
  if (GameMaster::Instance) GameMaster::Instance->isTurnOnAudio = isTurnMusicOn;
}

void SettingsController::SettingMusic() {
  // The stored value is the old state: 1 when sound is being switched off.
  PlayerPrefsUtil::MusicSetting = isTurnMusicOn ? 1 : 0;
  // Flipped only after the store line has read the old value; swapping the two would save the
  // opposite choice.
  isTurnMusicOn = !isTurnMusicOn;
  Show(audioButton, isTurnMusicOn);
  if (GameMaster::Instance) GameMaster::Instance->isTurnOnAudio = isTurnMusicOn;
}

void SettingsController::SettingVibration() {
  isTurnVibrationOn = !isTurnVibrationOn;
  PlayerPrefs::SetInt(kVibrateKey, isTurnVibrationOn ? 1 : 0);
  Show(vibrationButton, isTurnVibrationOn);
}

void SettingsController::Ratting() {
  if (GameHelper::Instance)
    GameHelper::Instance->rate();
  else
    Debug::Log("settings: rating asked; no device services to open the store page");
}

void SettingsController::Show(const Ref<GameObject>& button, bool on) {
  GameObject* b = button.get();
  if (!b) return;
  // The label sits at index 1, so fewer than two children means no label to change; the picture is
  // still updated.
  if (b->transform().childCount() > 1)
    if (auto* label = b->transform().GetChild(1).gameObject().GetComponent<Text>())
      label->text = MutilLanguage::getStringWithKey(on ? "_on" : "_off", StateCapText::AllCap,
                                                    on ? "ON" : "OFF");
  if (auto* img = b->GetComponent<Image>()) {
    img->sprite = on ? onSprite : offSprite;
    if (tintButtons) img->color = on ? onColor : offColor;
  }
}

}  // namespace ml
