/*
 * Runs the outfit shop: pages of costumes, a price per page, and a purchase that picks a locked
 * costume by roulette. Update follows the page held by SwipeMenu, places the pages and refreshes
 * price and buttons. UnlockItem settles the outcome through JackPotLanding and pays before JackPot
 * plays it, so the animation decides nothing. While isRolling is set, paging and further purchases
 * are blocked, and both the roulette's end and closing the shop clear it.
 */
#include "economy/OutfitPanel.h"

#include <algorithm>
#include <cmath>

#include "core/MutilLanguage.h"
#include "economy/CostumeUnlock.h"
#include "economy/ItemOutfit.h"
#include "economy/PlayerStats.h"
#include "economy/SwipeMenu.h"
#include "economy/VideoToast.h"
#include "game/AudioManager.h"
#include "game/UIController.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/tween.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

namespace {
void SetFirstChildText(const Ref<GameObject>& obj, const std::string& text) {
  GameObject* o = obj.get();
  if (!o || o->transform().childCount() == 0) return;
  if (auto* t = o->transform().GetChild(0).gameObject().GetComponentInChildren<Text>(true))
    t->text = text;
}
void SetText(const Ref<GameObject>& obj, const std::string& text) {
  if (GameObject* o = obj.get())
    if (auto* t = o->GetComponentInChildren<Text>(true)) t->text = text;
}
}  // namespace

// Pages count from 1 while children count from 0; a page out of range gives an empty list. The
// items come in child order, which is what the roulette's positions index.
std::vector<ItemOutfit*> OutfitPanel::PageItems(int page) const {
  std::vector<ItemOutfit*> out;
  if (page < 1 || page > PageCount()) return out;
  Transform& p = transform().GetChild(page - 1);
  for (GameObject* c : p.children())
    if (auto* item = c->GetComponent<ItemOutfit>()) out.push_back(item);
  return out;
}

void OutfitPanel::OnEnable() {
  SetShown(watchAdbutton, true);
  SetFirstChildText(watchAdbutton, "+" + std::to_string(kCoinsForVideo));
  UIController::SetPressAction(watchAdbutton.get(), *this, [this] { WatchAdToGetCoin(); });
  SetShown(buttonUnlock, true);
  SetShown(buttonUnlockDisable, false);
  UIController::SetPressAction(buttonUnlock.get(), *this, [this] { UnlockItem(); });
  Say("");
  for (Ref<GameObject>* o : {&landingFlash, &landingBurst, &newTag}) SetShown(*o, false);
  swipe = GetComponent<SwipeMenu>();
  if (SwipeMenu* s = swipe.get()) {
    // The page count and the callback are in place before the first FollowPage, which takes up the
    // page SwipeMenu holds in its static currentPage.
    s->totalPages = PageCount();
    s->onPageChanged = UIAction<int>(*this, [this](int page) { FollowPage(page); });
    FollowPage(SwipeMenu::currentPage);
  } else {
    FollowPage(swipePage);
  }
  LockPages(false);
  LayOutPages();

  // Unlocking from the store on each opening also uncovers a costume whose roulette was cut short
  // by closing the shop. SelectWorn comes last because it passes over items not marked as
  // unlocked.
  itemsOwned = OwnedCostumes();
  for (int page = 1; page <= PageCount(); ++page)
    for (ItemOutfit* item : PageItems(page)) {
      const std::string name = item->GetItemName();
      if (!name.empty() && IsCostumeOwned(name)) item->Unlock();
    }
  SelectWorn();
}

void OutfitPanel::OnDisable() {
  // Closing the shop stops the roulette; the costume was bought when it began.
  isRolling = false;
  LockPages(false);
}

void OutfitPanel::LockPages(bool locked) {
  if (SwipeMenu* s = swipe.get()) s->locked = locked;
}

// An empty worn name matches the no-costume item, whose name is empty as well. Placeholders are
// excluded so that an empty slot can never be marked as worn.
void OutfitPanel::SelectWorn() {
  DeSelectsAll();
  const std::string worn = PlayerStats::Instance ? PlayerStats::Instance->currentCostumeItem : "";
  for (int page = 1; page <= PageCount(); ++page)
    for (ItemOutfit* item : PageItems(page))
      if (!item->placeholder && item->isUnlocked && item->GetItemName() == worn) item->SelectItem();
}

void OutfitPanel::DeSelectsAll() {
  for (int page = 1; page <= PageCount(); ++page)
    for (ItemOutfit* item : PageItems(page)) item->DeSelect();
}

void OutfitPanel::ShowPage(int page) {
  if (isRolling || PageCount() == 0) return;
  if (SwipeMenu* s = swipe.get()) {
    s->GoToPage(page, true);  // the menu reports the page back
    FollowPage(SwipeMenu::currentPage);
  } else {
    FollowPage(page);
  }
  LayOutPages();
}

void OutfitPanel::FollowPage(int page) {
  if (PageCount() == 0) return;
  const int shown = std::clamp(page, 1, PageCount());
  // The message is cleared only on a real page change, so a notice such as the one about missing
  // coins stays while the player remains on the page.
  if (shown != swipePage) Say("");
  swipePage = shown;
  SetText(pageLabel, std::to_string(swipePage) + " / " + std::to_string(PageCount()));
}

// With SwipeMenu the pages sit side by side, one screen width apart, and only those in view are
// active; without it just the current page is.
void OutfitPanel::LayOutPages() {
  SwipeMenu* s = swipe.get();
  const float w = s ? s->ScreenWidth() : 0.f;
  // How far a finger or a snap holds the strip off the page's resting place.
  const float off = s ? s->transform().localPosition().x - s->panelLocation.x : 0.f;
  for (int i = 0; i < PageCount(); ++i) {
    GameObject& page = transform().GetChild(i).gameObject();
    if (!s) {
      page.SetActive(i == swipePage - 1);
      continue;
    }
    if (auto* rt = page.GetComponent<RectTransform>()) rt->anchoredPosition.x = i * w;
    // With w = 1080, page 2 current and the strip dragged by -200, page 1 lies at -1280 and is
    // hidden, page 2 at -200 and page 3 at 880 are shown.
    const float x = (i - (swipePage - 1)) * w + off;
    // The half unit of slack keeps a neighbour resting exactly one width away inactive despite
    // float rounding.
    const bool onScreen = std::fabs(x) < w - 0.5f;
    if (page.activeSelf() != onScreen) page.SetActive(onScreen);
  }
}

void OutfitPanel::Say(const std::string& text) {
  SetText(messageLabel, text);
  SetShown(messageLabel, !text.empty());
}

void OutfitPanel::Update() {
  if (SwipeMenu* s = swipe.get()) {
    if (SwipeMenu::currentPage != swipePage) FollowPage(SwipeMenu::currentPage);
    // Repeated each frame, so the menu's lock follows isRolling even if something else changed it.
    s->locked = isRolling;
  }
  LayOutPages();
  const int prices[] = {coinRequirePage1, coinRequirePage2, coinRequirePage3, coinRequirePage4};
  // A page beyond the fourth has no price of its own and keeps the last one set.
  if (swipePage >= 1 && swipePage <= 4) coinRequire = prices[swipePage - 1];
  SetFirstChildText(buttonUnlock, std::to_string(coinRequire));
  SetFirstChildText(buttonUnlockDisable, std::to_string(coinRequire));
  SetText(coinDisplay, std::to_string(CurrentCoins()));

  if (swipePage < 1 || swipePage > PageCount()) return;
  currentPage = transform().GetChild(swipePage - 1).gameObject();
  const std::vector<ItemOutfit*> items = PageItems(swipePage);
  itemCount = 0;
  for (ItemOutfit* item : items) itemCount += item->isUnlocked ? 1 : 0;
  if (itemCount == static_cast<int>(items.size())) {
    SetShown(buttonUnlock, false);
    SetShown(buttonUnlockDisable, false);
  } else {
    SetShown(buttonUnlock, true);
    // The normal button stays on in both cases; the disabled one is added when the coins fall
    // short.
    SetShown(buttonUnlockDisable, CurrentCoins() < coinRequire);
  }
}

// Walks the locked slots in a circle for b steps, recording each one, and lands on the slot after
// the last step if that is locked, otherwise on the first locked one. With slots 1, 2 and 7
// locked, b = 4 highlights 1, 2, 7, 1 and lands on 2; b = 5 adds 2, stops at the open slot 3 and
// falls back to 1. Returns -1 when nothing is locked.
int OutfitPanel::JackPotLanding(const std::array<bool, kItemsPerPage>& locked, int b,
                                std::vector<int>* highlights) {
  int first = -1, count = 0;
  for (int i = 0; i < kItemsPerPage; ++i)
    if (locked[static_cast<size_t>(i)]) {
      if (first < 0) first = i;
      ++count;
    }
  if (highlights) highlights->clear();
  // Has to come before the walk, which advances only on locked slots and would never end without
  // one.
  if (count == 0) return -1;
  // A single candidate needs no roulette: it is highlighted once, whatever b is.
  if (count == 1) {
    if (highlights) highlights->push_back(first);
    return first;
  }
  int p = 0;
  for (int a = 0; a < b;) {
    if (locked[static_cast<size_t>(p)]) {
      if (highlights) highlights->push_back(p);
      ++a;
    }
    p = (p + 1) % kItemsPerPage;
  }
  return locked[static_cast<size_t>(p)] ? p : first;
}

void OutfitPanel::UnlockItem() {
  if (isRolling) return;
  Update();  // the price and page of this very frame
  const std::vector<ItemOutfit*> items = PageItems(swipePage);
  // JackPotLanding works on exactly kItemsPerPage slots, so a page of another size is turned down
  // before items is indexed.
  if (static_cast<int>(items.size()) != kItemsPerPage) {
    Debug::LogError("OutfitPanel: page ", swipePage, " holds ", items.size(),
                    " items instead of 9; nothing bought");
    return;
  }
  // Ownership is read from the store, not from the marks on the items.
  std::array<bool, kItemsPerPage> locked{};
  for (int i = 0; i < kItemsPerPage; ++i) {
    const ItemOutfit* item = items[static_cast<size_t>(i)];
    const std::string name = item->GetItemName();
    // Placeholders and the no-costume item count as not locked, so the roulette can neither
    // highlight nor sell them.
    locked[static_cast<size_t>(i)] = !item->placeholder && !name.empty() && CheckItem(name);
  }
  std::vector<int> highlights;
  const int b = Random::Range(5, 10);
  const int landing = JackPotLanding(locked, b, &highlights);
  // Tested before the coins, so a player short of coins on a completed page is told that it is
  // complete.
  if (landing < 0) {
    Say(MutilLanguage::getStringWithKey("_pageOwned", StateCapText::None,
                                        "Every costume on this page is yours!"));
    return;
  }
  const std::string name = items[static_cast<size_t>(landing)]->GetItemName();
  if (CurrentCoins() < coinRequire) {
    Say(MutilLanguage::getStringWithKey("_notEnoughCoins", StateCapText::None,
                                        "Not enough coins yet"));
    return;
  }
  // Bought before the roulette is shown, the costume first: what the player paid for is on
  // record whatever happens to the roulette.
  GrantCostume(name);
  SpendCoins(coinRequire);
  AnalyticCommonParam::spendMoneyBuySkin = AnalyticCommonParam::spendMoneyBuySkin + coinRequire;
  lastHighlights = highlights;
  lastLanding = landing;
  // Set before the coroutine starts, so a second press during the roulette returns at the top of
  // UnlockItem and is not charged.
  isRolling = true;
  LockPages(true);
  StartCoroutine(JackPot(swipePage, landing, std::move(highlights)));
}

// Replays the recorded positions at 0.2 s each, so five highlights take one second, then uncovers
// the costume already bought. The items are looked up again after each wait instead of keeping
// pointers across frames.
Routine OutfitPanel::JackPot(int page, int landing, std::vector<int> highlights) {
  for (int p : highlights) {
    const std::vector<ItemOutfit*> items = PageItems(page);
    if (p < static_cast<int>(items.size())) items[static_cast<size_t>(p)]->HightLightItem();
    co_await Wait(0.2f);
  }
  const std::vector<ItemOutfit*> items = PageItems(page);
  if (landing < static_cast<int>(items.size())) {
    ItemOutfit* won = items[static_cast<size_t>(landing)];
    won->Unlock();
    if (AudioManager::Instance) AudioManager::Instance->PlayOneShot("UnlockSkin", 0.7f);
    Tweens::PunchScale(won->gameObject(), {0.25f, 0.25f, 0}, 0.5f, 8, 0.6f);
    ShowLanding(won->gameObject());
  }
  // Released even if the landing item was not found, as the shop would otherwise stay locked until
  // it is closed.
  isRolling = false;
  LockPages(false);
  SelectWorn();
}

// One set of effect objects serves all items and is moved to whichever was won; OnEnable hides it
// again when the shop reopens.
void OutfitPanel::ShowLanding(GameObject& item) {
  for (Ref<GameObject>* r : {&landingFlash, &landingBurst, &newTag}) {
    GameObject* o = r->get();
    if (!o) continue;
    // Last child of the item: drawn over it, and turning with its page.
    o->transform().SetParent(&item.transform(), false);
    o->transform().SetLocalPosition(Vec3::zero);
    o->SetActive(false);
    o->SetActive(true);  // a burst replays each time it is shown
  }
  if (GameObject* f = landingFlash.get()) {
    if (auto* img = f->GetComponent<Image>()) {
      // The alpha is reset first because the previous fade left it at 0; it then drops from 0.9 to
      // 0 in 0.45 s, after which the flash is hidden.
      img->color.a = 0.9f;
      Tweens::Value(
          *f, [img] { return img->color.a; }, [img](float a) { img->color.a = a; }, 0.f, 0.45f)
          .OnComplete([flash = Ref<GameObject>(*f)] { SetShown(flash, false); });
    }
  }
}

void OutfitPanel::WatchAdToGetCoin() {
  FIRhelper::logEvent("watch_ad_to_get_coin");
  AdsHelper& ads = AdsHelper::Instance();
  if (!ads.isGift4Show(true)) {
    VideoToast::VideoRefused();
    return;
  }
  // The video answers in a later frame, when this panel may be gone.
  Ref<OutfitPanel> self(this);
  const int shown = ads.showGift([self](AD_State s) {
    if (OutfitPanel* p = self.get()) p->OnCoinVideo(s);
  });
  if (shown == 0)
    AnalyticCommonParam::countGiftGetMoneyInSkin = AnalyticCommonParam::countGiftGetMoneyInSkin + 1;
  else
    VideoToast::VideoRefused();
}

void OutfitPanel::OnCoinVideo(AD_State state) {
  if (state != AD_State::AD_REWARD_OK) return;
  if (PlayerStats* stats = PlayerStats::Instance) {
    stats->AddCoins(kCoinsForVideo);
    stats->UpdateDisplay();
  }
}

}  // namespace ml
