/*
 * Runs one visit to the chest room, from drawing the rewards to the choice offered when the keys
 * run out. OnEnable fills the chests, takes the stored keys and lets ShowChest reveal the chests
 * in turn. After an opening, TotalReward credits the content and UpdateDisplayPanelChest decides
 * from currentkey and currentChest whether to offer a video, the way out or nothing yet. A paid
 * video refills the keys and clears end, so the same choice can come up again.
 */
#include "economy/ChestPanelController.h"

#include "economy/ChestController.h"
#include "economy/CostumeUnlock.h"
#include "economy/KeyDisplay.h"
#include "economy/PlayerStats.h"
#include "economy/RandomItem.h"
#include "economy/VideoToast.h"
#include "game/UIController.h"
#include "platform/random.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

// The search includes inactive objects, which matters because OnEnable has just hidden the chests
// when it calls this.
std::vector<ChestController*> ChestPanelController::Chests() const {
  std::vector<ChestController*> out;
  for (GameObject* c : transform().children())
    if (auto* chest = c->GetComponentInChildren<ChestController>(true)) out.push_back(chest);
  return out;
}

void ChestPanelController::OnEnable() {
  for (GameObject* c : transform().children()) c->SetActive(false);
  time = 0.1f;
  itemPosition = -1;
  currentkey = 0;
  end = false;
  UIController::SetPressAction(getMoreKeysButton.get(), *this, [this] { WatchAdToGetMoreKeys(); });
  SetShown(getMoreKeysButton, false);
  SetShown(continueButton, false);
  SetShown(skipButton, false);
  SetShown(keysDisplay, true);

  const std::vector<ChestController*> chests = Chests();
  currentChest = static_cast<int>(chests.size());
  itemPosition = Random::Range(0, 9);
  itemReward = DrawChestCostume();
  for (int i = 0; i < static_cast<int>(chests.size()); ++i) {
    ChestController* c = chests[static_cast<size_t>(i)];
    c->isOpen = false;
    c->canOpen = false;
    c->itemName.clear();
    // When no costume was drawn, the chosen position falls through to coins like the others, so no
    // chest is left without a reward.
    if (i == itemPosition && !itemReward.empty()) {
      c->coinReward = 0;
      c->itemName = itemReward;
    } else {
      c->coinReward = Random::Range(100, 150);
    }
    // Delays grow by 0.08 s per chest: 0.1, 0.18, 0.26 and so on, up to 0.74 for the ninth. The
    // index is used as a child index too, so each child of the panel must hold a chest.
    StartCoroutine(ShowChest(i, time));
    time += 0.08f;
  }
  currentkey = 3;
  if (PlayerStats* stats = PlayerStats::Instance) {
    // The stored keys are cleared and saved on entry, so leaving early does not give them back;
    // the visit runs on currentkey alone.
    stats->currentKeys = 0;
    stats->SaveData();
    stats->UpdateDisplay();
  }
  DisplayCurrentKey();
  ShowCoins();
}

void ChestPanelController::ShowCoins() {
  if (GameObject* c = coinDisplay.get())
    if (auto* t = c->GetComponentInChildren<Text>(true))
      t->text = std::to_string(PlayerStats::Instance ? PlayerStats::Instance->currentCoins : 0);
}

Routine ChestPanelController::ShowChest(int index, float delay) {
  co_await Wait(delay);
  if (index < transform().childCount()) transform().GetChild(index).gameObject().SetActive(true);
}

// Expects both counts to be up to date for the opening just made. Nine chests and three keys leave
// six, and each video's two keys bring that to four, two and zero, where only the continue button
// remains. The end flag keeps a choice from being set up twice.
void ChestPanelController::UpdateDisplayPanelChest() {
  if (currentkey != 0) return;
  if (!end && currentChest >= 2) {
    end = true;
    SetShown(keysDisplay, false);
    SetShown(getMoreKeysButton, true);
    SetShown(skipButton, true);
    if (PlayerStats::Instance) PlayerStats::Instance->UpdateDisplay();
  } else if (currentChest == 0 && !end) {
    end = true;
    SetShown(keysDisplay, false);
    SetShown(getMoreKeysButton, false);
    SetShown(skipButton, false);
    SetShown(continueButton, true);
  }
}

void ChestPanelController::DisplayCurrentKey() {
  ShowKeys(keysDisplay.get(), currentkey);
}

void ChestPanelController::TotalReward(int coinReward, const std::string& modelName) {
  if (!modelName.empty()) GrantCostume(modelName);
  if (PlayerStats* stats = PlayerStats::Instance) stats->AddCoins(coinReward);
  ShowCoins();
}

void ChestPanelController::WatchAdToGetMoreKeys() {
  FIRhelper::logEvent("watch_ad_to_get_key");
  AdsHelper& ads = AdsHelper::Instance();
  if (!ads.isGift4Show(true)) {
    VideoToast::VideoRefused();
    return;
  }
  Ref<ChestPanelController> self(this);
  const int shown = ads.showGift([self](AD_State s) {
    if (ChestPanelController* p = self.get()) p->OnMoreKeysVideo(s);
  });
  if (shown == 0)
    AnalyticCommonParam::countGiftGetMoreKey = AnalyticCommonParam::countGiftGetMoreKey + 1;
  else
    VideoToast::VideoRefused();
}

void ChestPanelController::OnMoreKeysVideo(AD_State state) {
  if (state != AD_State::AD_REWARD_OK) return;
  end = false;
  // Set rather than added: the offer appears only at zero keys, so the player holds exactly two.
  currentkey = 2;
  SetShown(keysDisplay, true);
  SetShown(getMoreKeysButton, false);
  SetShown(skipButton, true);
  DisplayCurrentKey();
}

}  // namespace ml
