/*
 * Moves the player between panels and keeps GameMaster::gameStates in step with what is showing.
 * After a level, OpenEndGamePanel or OnGameOver pays the reward and shows its panel; the buttons
 * then lead through the bonus gift to OpenChestRewardUI, which picks the surprise gift, the chest
 * room or the menu. OpenMenuUI(false) closes the circle by preparing the next level and resetting
 * GameMaster. UiForAndroid stands apart and shifts the layout once to free room at the top.
 */
#include "game/UIController.h"

#include "battle/EndgameController.h"
#include "core/MutilLanguage.h"
#include "core/PlayerPrefsUtil.h"
#include "crowd/ItemPickUp.h"
#include "economy/ButtonController.h"
#include "economy/CheckReward.h"
#include "economy/LosePanel.h"
#include "economy/PlayerStats.h"
#include "game/AudioManager.h"
#include "game/GameMaster.h"
#include "level/LevelController.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "services/AdsHelper.h"
#include "services/AnaLyticHelper.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

UIController* UIController::Instance = nullptr;

void SetShown(const Ref<GameObject>& obj, bool shown) {
  if (GameObject* o = obj.get()) o->SetActive(shown);
}

namespace {
// Searches the children too, unlike SetCaption, which looks only at the first child.
void SetLabel(const Ref<GameObject>& obj, const std::string& text) {
  if (GameObject* o = obj.get())
    if (auto* t = o->GetComponentInChildren<Text>(true)) t->text = text;
}

// A button's caption is the text on its first child.
void SetCaption(const Ref<GameObject>& button, const std::string& text) {
  GameObject* b = button.get();
  if (!b || b->transform().childCount() == 0) return;
  if (auto* t = b->transform().GetChild(0).gameObject().GetComponent<Text>()) t->text = text;
}

int CoinHarvestValue() {
  return PlayerStats::Instance ? PlayerStats::Instance->playerCoinHavest.value : 0;
}

void SetEndgameState(EndgameStates s) {
  if (EndgameController::Instance) EndgameController::Instance->SetCurrentState(s);
}

void StopRunningLoop() {
  if (AudioManager::Instance) AudioManager::Instance->Stop("Running");
}
}  // namespace

void UIController::SetPressAction(GameObject* button, const Object& owner,
                                  std::function<void()> action) {
  // A null button is dropped here, so callers can pass unset references straight from get().
  if (!button) return;
  // A press button fires its own action, with its tint; a plain element its press handler.
  if (auto* bc = button->GetComponent<ButtonController>()) {
    // Assigning replaces the former action. The early return keeps a ButtonController from also
    // getting a UIEvents handler, which would be a second route for the same press.
    bc->CallFunc = UIAction<>(owner, std::move(action));
    return;
  }
  auto* events = button->GetComponent<UIEvents>();
  if (!events) events = &button->AddComponent<UIEvents>();
  events->onPress = UIAction<>(owner, std::move(action));
}

void UIController::Awake() {
  // The first controller keeps the slot, unlike GameMaster, where the latest one takes it.
  if (!Instance) Instance = this;
  // The buttons may outlive this controller: each action belongs to it and dies with it.
  SetPressAction(settingButton.get(), *this, [this] { OpenSettingOptions(); });
  SetPressAction(outfitButton.get(), *this, [this] { OpenOutfitMenu(); });
  SetPressAction(closeRatingPanelBtn.get(), *this, [this] { CloseRatingPanel(); });
  SetPressAction(noThanksBtn.get(), *this, [this] { OpenBonusGiftWithAd(); });
  SetPressAction(continueBtn.get(), *this, [this] { OpenBonusGift(); });
  for (auto& b : backToMenuButton) SetPressAction(b.get(), *this, [this] { OpenChestRewardUI(); });
}

void UIController::Start() {
  setSafeArea();
  OpenMenuUI(true);
  AdsHelper::Instance().showBanner();
}

void UIController::setSafeArea() {
  // Only wide screens need the upgrade grid resized; the menu layout is built for tall ones.
  const float ratio = static_cast<float>(Input::screenHeight()) / Input::screenWidth();
  // Height over width: a 1080 x 1920 screen gives 1.78 and is left alone, a 1600 x 1200 one gives
  // 0.75 and goes on.
  if (ratio >= 1.4f) return;
  Transform* menu = transform().Find("MainMenu");
  GameObject* gridObj = nullptr;
  if (menu)
    for (auto* rt : [&] {
           std::vector<RectTransform*> v;
           menu->gameObject().GetComponentsInChildren(v, true);
           return v;
         }())
      if (rt->name() == "GroupBtUpdate") gridObj = &rt->gameObject();
  if (!gridObj) return;
  Transform* grid = &gridObj->transform();
  auto* layout = grid->gameObject().GetComponent<GridLayoutGroup>();
  auto* rt = grid->gameObject().GetComponent<RectTransform>();
  if (!layout || !rt) return;
  // Height divided by the ratio is the screen width, so the cell height is the group's anchor span
  // taken of the width. On 1600 x 1200 with a span of 0.1 it is 0.1 * 1200 / 0.75 = 160, and the
  // 318:408 shape makes the cell about 124.7 wide.
  const float a = (rt->anchorMax.y - rt->anchorMin.y) * Input::screenHeight() / ratio;
  layout->cellSize = {a * 318.f / 408.f, a};
}

// Pass true only for the first opening after load: false also prepares the next level and resets
// the crowd and camera. A wave-defence bonus does not stop at the menu but goes straight on to the
// in-game screen.
void UIController::OpenMenuUI(bool isStart) {
  RenderSettings::fogStartDistance = 50;
  RenderSettings::fogEndDistance = 90;
  if (GameMaster::Instance) GameMaster::Instance->canOpenGift = true;
  SetShown(panelStart, true);
  GameMaster::gameStates = GameStates::MENU;

  const int level = PlayerPrefsUtil::Level;
  const int bonusIdx = PlayerPrefsUtil::memIdxbonusMap;
  SetShown(levelDisplay, true);
  SetLabel(levelDisplay,
           MutilLanguage::getStringWithKey("_level", StateCapText::FirstCap, "Level ") +
               std::to_string(level));
  // Same split as in GameMaster: -1 and above is a bonus map, whose label carries no number.
  if (bonusIdx >= -1)
    SetLabel(levelDisplay,
             MutilLanguage::getStringWithKey("_bonuslevel", StateCapText::None, "Level Bonus"));

  // Hidden before the gift step below, which may show halloweenGiftPopup again.
  for (auto* p :
       {&outfitMenu, &settingOption, &btnSpawnAlly, &tutorialBonusLevel, &chestRewardPanel,
        &ingameUI, &winPanel, &losePanel, &bonusGiftPanel, &surpriseGift, &halloweenGiftPopup})
    SetShown(*p, false);
  SetShown(menuUI, true);

  if (PlayerStats::Instance) {
    PlayerStats::Instance->SaveData();
    PlayerStats::Instance->UpdateDisplay();
  }

  // Rating prompt.
  const int r1 = PlayerPrefsUtil::levelShowRating1, r2 = PlayerPrefsUtil::levelShowRating2;
  // Raising isShowRate keeps the prompt from returning each time the menu reopens on the same
  // level, including the reopening done by CloseRatingPanel.
  if ((level == r1 || level == r2) && PlayerPrefsUtil::isShowRate == 0) {
    PlayerPrefsUtil::isShowRate = 1;
    SetShown(ratingPanel, true);
  }
  // Lowers the flag one level early so the second prompt can appear: with levelShowRating2 at 10,
  // it is cleared at level 9 and the prompt shows at 10.
  if (r2 == level + 1) PlayerPrefsUtil::isShowRate = 0;

  // Seasonal gift, once.
  if (PlayerPrefsUtil::IsReceivedHalloweenGift == 0 && level > 8) {
    // Marked as received before it is given, so reopening the menu does not grant it twice. The
    // first level that qualifies is 9.
    PlayerPrefsUtil::IsReceivedHalloweenGift = 1;
    SetShown(halloweenGiftPopup, true);
    if (PlayerStats::Instance) {
      PlayerStats::Instance->CostumeUnlock("head28");
      PlayerStats::Instance->EquipCostume(PlayerPrefsUtil::CurrentItemOutfit, false);
    }
  }

  if (!isStart) {
    SetEndgameState(EndgameStates::None);
    // The level is prepared before GameMaster::Reset, because Reset picks the camera view from the
    // first module of the current track.
    if (LevelController::Instance) LevelController::Instance->Prepe4Play();
    if (GameMaster::Instance) GameMaster::Instance->Reset();
    // ClickToStartGame ignores presses until WaitNewPlay lowers this again 0.2 s later.
    isWait4NewPlay = true;
    StartCoroutine(WaitNewPlay());
  }

  if (bonusIdx >= -1 && GameMaster::Instance && GameMaster::Instance->FirstModuleIsWaveDefence()) {
    RenderSettings::fogStartDistance = 60;
    RenderSettings::fogEndDistance = 93;
    SetShown(btnSpawnAlly, true);
    // Starts the bonus without a press: the phase becomes INGAME, so ClickToStartGame would now
    // return early. That is why the play event is logged here as well.
    OpenIngameUI();
    FIRhelper::logEvent(FIRhelper::LevelEventName(PlayerPrefsUtil::Level - 1, "_play_bonus"));
  }
}

Routine UIController::WaitNewPlay() {
  co_await Wait(0.2f);
  isWait4NewPlay = false;
}

// Sets the phase as well as the panels; ClickToStartGame relies on this call to enter INGAME.
void UIController::OpenIngameUI() {
  DisplayCurrentKey();
  GameMaster::gameStates = GameStates::INGAME;
  SetShown(outfitMenu, false);
  SetShown(settingOption, false);
  SetShown(menuUI, false);
  SetShown(ingameUI, true);
  SetShown(levelDisplay, PlayerPrefsUtil::memIdxbonusMap < -1);
}

void UIController::DisplayCurrentKey() {
  GameObject* slots = keysDisplay.get();
  if (!slots || !PlayerStats::Instance) return;
  const int k = PlayerStats::Instance->currentKeys;
  // A count outside 0 to 3 leaves the slots as they were. With 2 keys, slots 0 and 1 are filled
  // and slot 2 is emptied.
  if (k < 0 || k > 3) return;
  for (int i = 0; i < slots->transform().childCount(); ++i) {
    auto* slot = slots->transform().GetChild(i).gameObject().GetComponent<KeyDisplay>();
    if (!slot) continue;
    if (i < k)
      slot->SetImageKey();
    else
      slot->SetEmpty();
  }
}

// Shows the end panel for a win or a loss. The base reward is 400 for a won bonus, 200 for a won
// level and 100 for any loss; harvested coins are passed alongside. The same button reads
// differently in each case, but its action stays the one set in Awake.
void UIController::OpenEndGamePanel(bool isWin, bool isBonus) {
  CheckReward* reward = winPanel ? winPanel->GetComponent<CheckReward>() : nullptr;
  if (reward) SetShown(reward->winTitle, isWin);
  int baseReward = 100;
  if (isWin) {
    SetCaption(noThanksBtn,
               MutilLanguage::getStringWithKey("_nothanks", StateCapText::AllCap, "NO,THANKS"));
    baseReward = isBonus ? 400 : 200;
  } else if (isBonus) {
    SetCaption(noThanksBtn,
               MutilLanguage::getStringWithKey("_continue", StateCapText::AllCap, "CONTINUE"));
  } else {
    SetCaption(noThanksBtn,
               MutilLanguage::getStringWithKey("_tryAgain", StateCapText::AllCap, "TRY AGAIN"));
  }
  SetShown(noThanksBtn, true);
  if (reward)
    reward->SetReward(CoinHarvestValue(), baseReward);
  else
    Debug::LogError("UIController: winPanel carries no CheckReward; the level pays nothing");
  SetShown(winPanel, true);
}

// Reached from GameMaster a second after the crowd dies. The base of 100 matches a loss in
// OpenEndGamePanel.
void UIController::OnGameOver() {
  FIRhelper::logEvent(FIRhelper::LevelEventName(PlayerPrefsUtil::Level, "_dead"));
  StopRunningLoop();
  SetEndgameState(EndgameStates::Lose);
  if (LosePanel* lose = losePanel ? losePanel->GetComponent<LosePanel>() : nullptr)
    lose->SetReward(CoinHarvestValue(), 100);
  else
    Debug::LogError("UIController: losePanel carries no LosePanel; the run pays nothing");
  SetShown(losePanel, true);
  AnalyticCommonParam::levelLose = AnalyticCommonParam::levelLose + 1;
  AnaLyticHelper::AdjustLog(
      AdjustEventName::Level_Fail,
      {{"level", std::to_string(PlayerPrefsUtil::Level)}, {"reason", "dead"}});
}

// The crossing every back-to-menu button leads to. A pending surprise gift comes first, then the
// chest room for three or more keys, otherwise the menu with the next level.
void UIController::OpenChestRewardUI() {
  GameMaster::gameStates = GameStates::ENDGAME;
  for (auto* p : {&ingameUI, &losePanel, &winPanel, &bonusGiftPanel, &surpriseGift})
    SetShown(*p, false);
  if (PlayerStats::Instance && PlayerStats::Instance->currentSurpriseGift == 1) {
    // Cleared before showing, so the next press of a back-to-menu button passes on to the key
    // check instead of repeating the gift.
    PlayerStats::Instance->currentSurpriseGift = 0;
    SetShown(surpriseGift, true);
    return;
  }
  // Without stats the count is 0, which leads to the menu rather than the chest room.
  const int keys = PlayerStats::Instance ? PlayerStats::Instance->currentKeys : 0;
  if (keys < 3)
    OpenMenuUI(false);
  else
    SetShown(chestRewardPanel, true);
}

void UIController::OpenBonusGiftWithAd() {
  // The ad answers in a later frame, when this controller may be gone.
  Ref<UIController> self(this);
  const bool shown =
      AdsHelper::Instance().showFull(false, PlayerPrefsUtil::Level - 1, true, [self](AD_State e) {
        if (UIController* ui = self.get(); ui && e == AD_State::AD_CLOSE) ui->OpenBonusGift();
      });
  // With no ad on screen there is no closing to wait for, so the gift opens at once; otherwise the
  // callback opens it on AD_CLOSE.
  if (!shown) OpenBonusGift();
}

void UIController::OpenBonusGift() {
  if (AudioManager::Instance) AudioManager::Instance->Stop("FireworksApplause");
  for (auto* p : {&outfitMenu, &settingOption, &menuUI, &losePanel, &winPanel, &ingameUI})
    SetShown(*p, false);
  SetShown(bonusGiftPanel, true);
}

void UIController::OpenSettingOptions() {
  // The page counts as INGAME although no run is going: this hides the menu tutorial, holds back
  // SaveNotice and makes ClickToStartGame refuse.
  GameMaster::gameStates = GameStates::INGAME;
  SetShown(settingOption, true);
  SetShown(menuUI, false);
  SetShown(ingameUI, false);
}

void UIController::OpenOutfitMenu() {
  GameMaster::gameStates = GameStates::INGAME;
  SetShown(levelDisplay, false);
  SetShown(menuUI, false);
  SetShown(ingameUI, false);
  SetShown(outfitMenu, true);
}

void UIController::CloseRatingPanel() {
  SetShown(ratingPanel, false);
  // Reopens the menu as after a level, so the level is prepared again and the start press is held
  // for 0.2 s.
  OpenMenuUI(false);
}

}  // namespace ml

namespace ml {

void UiForAndroid::Start() {
  float scale = 1;
  // Takes the scale of the nearest Canvas, starting at this object itself; with none found it
  // stays 1. The tiny floor prevents a division by zero below.
  for (Transform* t = &transform(); t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>()) {
      scale = std::max(c->scaleFactor(), 1e-6f);
      break;
    }
  // Converts the safe-area offset from pixels to canvas units and adds 80. With an offset of 120
  // and a scale of 1.5, t = 80 + 80 = 160 and u = -80.
  const float t = Input::safeArea().y / scale + 80.f;
  const float u = -t / 2;
  roomTop = t;
  auto rect = [](const Ref<GameObject>& o) -> RectTransform* {
    GameObject* g = o.get();
    return g ? g->GetComponent<RectTransform>() : nullptr;
  };
  if (RectTransform* r = rect(groupBtUpdate)) {
    // The span is read before the anchors change, so the group keeps its relative height: 0.1 ends
    // up between 0.025 and 0.125. Zero size and position then make it fill exactly that band.
    const float span = r->anchorMax.y - r->anchorMin.y;
    r->anchorMin = {0, 0.025f};
    r->anchorMax = {1, 0.025f + span};
    r->sizeDelta = {0, 0};
    r->anchoredPosition = {0, 0};
  }
  if (RectTransform* r = rect(tuttran)) {
    const float span = r->anchorMax.y - r->anchorMin.y;
    // Only the vertical anchors move here; the horizontal ones stay as laid out.
    r->anchorMin.y = 0.26623f;
    r->anchorMax.y = 0.26623f + span;
    r->sizeDelta = {0, 0};
    r->anchoredPosition = {0, 0};
  }
  for (const Ref<GameObject>* root : {&ingameKeys, &engame, &outfit})
    if (RectTransform* r = rect(*root)) {
      // For a stretched rect with a centred pivot, losing t in height and moving down by t / 2
      // lowers the top edge by t and leaves the bottom in place.
      r->anchoredPosition = {0, u};
      r->sizeDelta.y = -t;
    }
  // These are lowered from where they stand, so a second pass would lower them again, whereas the
  // roots above are set to fixed values.
  for (const Ref<GameObject>* o : {&ingameSlidebar, &txtlevel, &imgCoin, &posCoin4Ani, &btsetting})
    if (RectTransform* r = rect(*o)) r->anchoredPosition.y -= t;
  // An element listed here must not also be among those above, or it would drop by twice t.
  for (const Ref<GameObject>& o : alsoDown)
    if (RectTransform* r = rect(o)) r->anchoredPosition.y -= t;
}

}  // namespace ml
