/*
 * Keeps coins, keys, three upgrade levels and owned costumes in memory and mirrors them to the
 * stored preferences and the menu. Awake loads them and Start binds the buttons and draws the
 * first display. A later change to a level runs in a fixed order: the field, SaveData,
 * UpdateStatsInfo, UpdateDisplay. Upgrade either takes coins at once or starts a video, whose
 * outcome arrives in OnUpgradeVideo. Both rely on currentStatUpgrade and canWatchVideoToUpgrade to
 * know which stat has the free offer, and UpdateDisplay arms that offer as a side effect.
 */
#include "economy/PlayerStats.h"

#include <algorithm>
#include <climits>

#include "core/MutilLanguage.h"
#include "core/PlayerPrefsUtil.h"
#include "crowd/AlliesController.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/HeroEquipment.h"
#include "economy/CheckReward.h"
#include "economy/VideoToast.h"
#include "game/AudioManager.h"
#include "game/GameMaster.h"
#include "game/UIController.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "services/AdsHelper.h"
#include "services/AnaLyticHelper.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

// Null before Awake and after the current instance is destroyed, so callers test it first.
PlayerStats* PlayerStats::Instance = nullptr;

namespace {

// Callers do the arithmetic in 64 bits and narrow it here, so a result out of range sticks at the
// int limit instead of wrapping. Level 20,000,000 times 200 is 4,000,000,000 and comes back as
// 2,147,483,647.
int Clamp64(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

struct StatInfo {
  const char* event;
  const char* word;
  const Pref<int>* spent;
};
// Indexed by stat number, 1 to 3, in the same order as StatOf. Row 0 only fills the gap: its spent
// pointer is null, so stat 0 must not reach Upgrade.
const StatInfo kInfo[4] = {
    {"", "", nullptr},
    {"button_upgrade_atk_click", "atk", &AnalyticCommonParam::spendMoneyUpgradeAtk},
    {"button_upgrade_def_click", "def", &AnalyticCommonParam::spendMoneyUpgradeDef},
    {"button_upgrade_coin_click", "money_level", &AnalyticCommonParam::spendMoneyUpgradeLvMoney},
};

// Null for a missing object or too few children, which lets the setters below skip a widget that
// lacks the part.
GameObject* Child(GameObject* o, int i) {
  if (!o || o->transform().childCount() <= i) return nullptr;
  return &o->transform().GetChild(i).gameObject();
}

void SetChildText(GameObject* button, int i, const std::string& text) {
  if (GameObject* c = Child(button, i))
    if (auto* t = c->GetComponentInChildren<Text>(true)) t->text = text;
}

// The Image must sit on the child itself, while SetChildText also searches below the child.
void SetChildSprite(GameObject* button, int i, const std::string& sprite) {
  if (GameObject* c = Child(button, i))
    if (auto* img = c->GetComponent<Image>()) img->sprite = sprite;
}

}  // namespace

void PlayerStats::Awake() {
  Instance = this;
  LoadData();
}

// The flag is cleared before UpdateDisplay because that call may set it again. No free card
// appears yet, since currentStatUpgrade is still 0 until a purchase with coins.
void PlayerStats::Start() {
  canWatchVideoToUpgrade = false;
  LoadItemOwned();
  BindButtons();
  UpdateDisplay();
}

void PlayerStats::BindButtons() {
  UIController* ui = uIController.get();
  if (!ui) return;
  UIController::SetPressAction(ui->upgradeATKbutton.get(), *this, [this] { UpgradeATK(); });
  UIController::SetPressAction(ui->upgradeDEFbutton.get(), *this, [this] { UpgradeDEF(); });
  UIController::SetPressAction(ui->upgradeCoinHavest.get(), *this, [this] { UpgradeCoinHavest(); });
  // The greyed twins refuse with a shake: the price is out of reach.
  for (const Ref<GameObject>* b :
       {&ui->upgradeATKbuttonDisable, &ui->upgradeDEFbuttonDisable, &ui->upgradeCoinbuttonDisable})
    if (GameObject* g = b->get())
      UIController::SetPressAction(g, *this, [h = *b] {
        // A shake still running is stopped and the button put back at its origin first; otherwise
        // quick taps would start each shake from a displaced position. The buttons therefore have
        // to rest at local position 0.
        if (GameObject* o = h.get()) {
          Tweens::Kill(*o);
          o->transform().SetLocalPosition({0, 0, 0});
          Tweens::ShakePosition(*o, 0.3f, Vector3(18, 0, 0), 20).SetUpdate(true);
        }
      });
}

// Any number other than 1 or 2 yields the coin harvest stat; there is no range check.
Stats& PlayerStats::StatOf(int stat) {
  return stat == 1 ? playerATK : stat == 2 ? playerDEF : playerCoinHavest;
}

void PlayerStats::LoadData() {
  currentCostumeItem = PlayerPrefsUtil::CurrentItemOutfit.get();
  // A stored level below 1 (a damaged save) reads as 1: levels start there.
  playerATK.level = std::max(1, PlayerPrefsUtil::ATKLevel.get());
  playerDEF.level = std::max(1, PlayerPrefsUtil::DEFLevel.get());
  playerCoinHavest.level = std::max(1, PlayerPrefsUtil::CoinHavestLevel.get());
  currentCoins = std::max(0, PlayerPrefsUtil::CurrentCoinPlayer.get());
  // The same ceiling of three keys that AddKey keeps.
  currentKeys = std::clamp(PlayerPrefsUtil::CurrentKeyPlayer.get(), 0, 3);
  itemsOwned = PlayerPrefsUtil::ItemsOwned();
  UpdateStatsInfo();
}

// Values and prices are left out because UpdateStatsInfo derives them from the levels. The costume
// is stored separately, by CostumeUnlock and EquipCostume.
void PlayerStats::SaveData() {
  PlayerPrefsUtil::ATKLevel = playerATK.level;
  PlayerPrefsUtil::DEFLevel = playerDEF.level;
  PlayerPrefsUtil::CoinHavestLevel = playerCoinHavest.level;
  PlayerPrefsUtil::CurrentCoinPlayer = currentCoins;
  PlayerPrefsUtil::CurrentKeyPlayer = currentKeys;
}

// Has to run after a level changes and before UpdateDisplay, which shows and compares these
// numbers. At level 3 attack and defence are worth 30, coin harvest 300, and the next upgrade of
// each costs 600. The LL factors make the products 64-bit before they are clamped.
void PlayerStats::UpdateStatsInfo() {
  playerATK.value = Clamp64(10LL * playerATK.level);
  playerATK.goldRequire = Clamp64(200LL * playerATK.level);
  playerDEF.value = Clamp64(10LL * playerDEF.level);
  playerDEF.goldRequire = Clamp64(200LL * playerDEF.level);
  playerCoinHavest.value = Clamp64(100LL * playerCoinHavest.level);
  playerCoinHavest.goldRequire = Clamp64(200LL * playerCoinHavest.level);
}

void PlayerStats::UpdateCoinDisplay() {
  UIController* ui = uIController.get();
  if (!ui) return;
  const std::string text = std::to_string(std::max(0, currentCoins));
  for (const Ref<GameObject>* d : {&ui->coinDisplay, &ui->coinDisplayShop})
    if (GameObject* o = d->get())
      if (auto* t = o->GetComponentInChildren<Text>(true)) t->text = text;
}

// Each stat has a live button and a greyed twin, and exactly one of them is meant to show. With
// nothing affordable, the stat in currentStatUpgrade gets its live button back as a video offer.
void PlayerStats::UpdateDisplay() {
  if (currentCoins < 0) currentCoins = 0;
  UpdateCoinDisplay();
  UIController* ui = uIController.get();
  if (!ui) return;
  ui->DisplayCurrentKey();

  struct Row {
    Stats* stat;
    GameObject *on, *off, *badge;
  };
  const Row rows[4] = {
      {nullptr, nullptr, nullptr, nullptr},
      {&playerATK, ui->upgradeATKbutton.get(), ui->upgradeATKbuttonDisable.get(),
       ui->notificationUpgradeATK.get()},
      {&playerDEF, ui->upgradeDEFbutton.get(), ui->upgradeDEFbuttonDisable.get(),
       ui->notificationUpgradeDEF.get()},
      {&playerCoinHavest, ui->upgradeCoinHavest.get(), ui->upgradeCoinbuttonDisable.get(),
       ui->notificationUpgradeCOIN.get()},
  };
  const std::string levelWord =
      MutilLanguage::getStringWithKey("_level", StateCapText::FirstCap, "Level ");
  bool anyAffordable = false;
  for (int i = 1; i <= 3; ++i) {
    const Row& r = rows[i];
    for (GameObject* b : {r.on, r.off}) {
      // The cards are addressed by child position: 0 level, 2 value, 3 price icon, 4 price.
      // Reordering a button's children breaks this. Both twins are filled, so either can be shown.
      SetChildText(b, 4, std::to_string(r.stat->goldRequire));
      SetChildText(b, 0, levelWord + std::to_string(r.stat->level));
      SetChildText(b, 2, std::to_string(r.stat->value));  // the card's emblem: what it gives
    }
    const bool affordable = currentCoins >= r.stat->goldRequire;
    anyAffordable = anyAffordable || affordable;
    if (r.on) r.on->SetActive(affordable);
    if (r.badge) r.badge->SetActive(affordable);
    if (r.off) r.off->SetActive(!affordable);
  }
  // An earlier free offer may have left the video icon on a card, so the coin icon is put back on
  // all three. The loop above has already replaced the FREE text with the price.
  if (anyAffordable) {
    for (int i = 1; i <= 3; ++i) SetChildSprite(rows[i].on, 3, iconCoin);
    return;
  }
  // Runs after the loop because it overrides the on and off states set there. A value of 0, as
  // after a free upgrade, leaves all three cards greyed.
  if (currentStatUpgrade >= 1 && currentStatUpgrade <= 3) {
    const Row& r = rows[currentStatUpgrade];
    if (r.off) r.off->SetActive(false);
    if (r.on) r.on->SetActive(true);
    SetChildSprite(r.on, 3, iconVideo);
    SetChildText(r.on, 4, MutilLanguage::getStringWithKey("_free", StateCapText::AllCap, "FREE"));
  }
  // Set even when no card was turned into an offer; Upgrade also requires the stat to match
  // currentStatUpgrade.
  canWatchVideoToUpgrade = true;
}

// The sum is made in 64 bits: 2,147,483,000 coins plus 1,000 stays at 2,147,483,647. A negative
// value lowers the earned total too, while coins stop at 0.
void PlayerStats::AddCoins(int value) {
  currentCoins = std::max(0, Clamp64(int64_t{currentCoins} + value));
  AnalyticCommonParam::totalEarnMoney =
      Clamp64(int64_t{AnalyticCommonParam::totalEarnMoney} + value);
  SaveData();
  UpdateCoinDisplay();
}

// A negative price is refused because subtracting it would add coins. The full display is
// refreshed, since a smaller balance can grey out upgrades.
bool PlayerStats::SpendCoins(int value) {
  if (value < 0 || currentCoins < value) return false;
  currentCoins -= value;
  SaveData();
  UpdateDisplay();
  return true;
}

void PlayerStats::AddKey() {
  currentKeys = std::min(currentKeys + 1, 3);
  SaveData();
  UpdateDisplay();
}

// Shared by the coin and the video path; it changes no coins or levels. Only attack touches the
// hero, taken to be the first child of the allies.
void PlayerStats::UpgradeEffects(int stat) {
  FIRhelper::logEvent(kInfo[stat].event);
  if (AudioManager::Instance) AudioManager::Instance->PlayOneShot("Upgrade", 1);
  if (stat == 1 && GameMaster::Instance)
    if (AlliesController* allies = GameMaster::Instance->alliesController.get();
        allies && allies->transform().childCount() > 0) {
      GameObject& hero = allies->transform().GetChild(0).gameObject();
      if (auto* eq = hero.GetComponent<HeroEquipment>()) eq->ResetData();
      if (auto* anim = hero.GetComponent<HeroAnimator>()) anim->ShowOffWeapon();
    }
  if (UIController* ui = uIController.get()) {
    const Ref<GameObject>& fx = stat == 1   ? ui->upgradeATKFX
                                : stat == 2 ? ui->upgradeDEFFX
                                            : ui->upgradeCOINFX;
    if (GameObject* o = fx.get()) {
      // Switching off first makes the effect start over even when it is still active from the
      // previous upgrade.
      o->SetActive(false);
      o->SetActive(true);
    }
  }
}

// Coins take precedence over the free offer. With 500 coins and attack at level 2 the price is
// 400: 100 coins remain, the level becomes 3 and the next price 600. goldRequire keeps the old
// price until UpdateStatsInfo, so the deduction and the spent total agree.
void PlayerStats::Upgrade(int stat) {
  Stats& s = StatOf(stat);
  if (currentCoins >= s.goldRequire) {
    UpgradeEffects(stat);
    currentCoins -= s.goldRequire;
    *kInfo[stat].spent = Clamp64(int64_t{kInfo[stat].spent->get()} + s.goldRequire);
    s.level = Clamp64(int64_t{s.level} + 1);
    currentStatUpgrade = stat;
    AnaLyticHelper::AdjustLog(AdjustEventName::Upgrade, {{"upgrade", kInfo[stat].word}});
  } else if (currentStatUpgrade == stat && canWatchVideoToUpgrade) {
    // The FREE card: a video pays for it.
    Ref<PlayerStats> self(this);
    // Only a result of 0 counts as a started video; -1 stands for no video ready, and any non-zero
    // result shows the refusal. The level is not raised here but in the callback, which holds a
    // Ref because the panel's owner may be gone by then.
    const int r = !AdsHelper::Instance().isGift4Show(true)
                      ? -1
                      : AdsHelper::Instance().showGift([self, stat](AD_State st) {
                          if (PlayerStats* p = self.get())
                            p->OnUpgradeVideo(stat, static_cast<int>(st));
                        });
    if (r == 0)
      AnalyticCommonParam::countGiftUpgrade =
          SaturatingAdd(AnalyticCommonParam::countGiftUpgrade, 1);
    else
      VideoToast::VideoRefused();
  }
  SaveData();
  UpdateStatsInfo();
  UpdateDisplay();
}

void PlayerStats::OnUpgradeVideo(int stat, int state) {
  if (state != static_cast<int>(AD_State::AD_REWARD_OK)) return;
  // A second reward for the same video, or one after the offer moved on, pays nothing.
  if (!canWatchVideoToUpgrade || currentStatUpgrade != stat) return;
  Stats& s = StatOf(stat);
  UpgradeEffects(stat);
  s.level = Clamp64(int64_t{s.level} + 1);
  // Cleared before UpdateDisplay, which would otherwise draw the FREE card for this stat again.
  currentStatUpgrade = 0;
  canWatchVideoToUpgrade = false;
  SaveData();
  UpdateStatsInfo();
  UpdateDisplay();
  // The refresh arms the offer again when nothing is affordable; it is spent until the next
  // upgrade bought with coins (currentStatUpgrade 0 shows no video button).
  AnaLyticHelper::AdjustLog(AdjustEventName::Upgrade, {{"upgrade", kInfo[stat].word}});
}

// Refreshes the cached list from the store; unlockAllItems goes by the number of entries, 27 or
// more.
std::vector<std::string> PlayerStats::LoadItemOwned() {
  itemOwned = PlayerPrefsUtil::ItemOwned.get();
  itemsOwned = PlayerPrefsUtil::ItemsOwned();
  unlockAllItems = itemsOwned.size() >= 27;
  return itemsOwned;
}

// Searches the cached list, not the store, so LoadItemOwned must follow whatever adds a costume.
bool PlayerStats::CheckItem(const std::string& name) const {
  return std::find(itemsOwned.begin(), itemsOwned.end(), name) == itemsOwned.end();
}

// The reload comes last so that CheckItem and unlockAllItems already reflect the new costume when
// this returns.
void PlayerStats::CostumeUnlock(const std::string& name) {
  currentCostumeItem = name;
  PlayerPrefsUtil::CurrentItemOutfit = name;
  PlayerPrefsUtil::AddItemOwned(name);
  if (name == "head28") PlayerPrefsUtil::IsReceivedHalloweenGift = 1;
  LoadItemOwned();
}

// The choice is stored before the hero is looked up, so it is kept even when no hero exists.
// itemName is recorded with deSelect as well; the flag only decides what happens to the head slot.
void PlayerStats::EquipCostume(const std::string& itemName, bool deSelect) {
  currentCostumeItem = itemName;
  PlayerPrefsUtil::CurrentItemOutfit = itemName;
  // The hero is replaced at every new level, so its head slot is looked up each time.
  AlliesController* allies =
      GameMaster::Instance ? GameMaster::Instance->alliesController.get() : nullptr;
  if (!allies || allies->transform().childCount() == 0) return;
  auto* eq = allies->transform().GetChild(0).gameObject().GetComponent<HeroEquipment>();
  HeadHolderSlot* head = eq ? eq->headHolder.get() : nullptr;
  if (!head) return;
  if (deSelect)
    head->DeSelect();
  else
    head->EquipItem(itemName);
}

}  // namespace ml
