#pragma once
// The costume shop of the menu: four pages of nine costumes, one price per page. Buying runs a
// short roulette over the page's locked costumes and unlocks the one it stops on; owned ones are
// worn by a tap. A video button pays 200 coins.
//   OutfitPanel::UnlockItem      the buy button: roulette (JackPot); the costume is written as
//                                owned and the coins taken before the roulette is shown
//   OutfitPanel::JackPotLanding  where a roulette of b steps stops, and what it lights on the way
//   OutfitPanel::ShowPage        turns the swipe menu on the panel to a page; swipes and its
//                                arrows turn it too, and the panel follows (swipePage); pages
//                                are held still while a roulette runs
// Layout: the panel's children are the pages in page order, laid side by side one screen width
// apart on the swipe menu's strip; each page's children are its nine items, each with an
// ItemOutfit. Only the pages on screen are shown.
#include <array>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "services/AdsHelper.h"

namespace ml {

class ItemOutfit;
class SwipeMenu;

class OutfitPanel : public Behaviour<OutfitPanel> {
 public:
  static constexpr int kItemsPerPage = 9;
  static constexpr int kCoinsForVideo = 200;

  int coinRequirePage1 = 1000, coinRequirePage2 = 2000, coinRequirePage3 = 3000,
      coinRequirePage4 = 4000;
  int coinRequire = 0;
  Ref<GameObject> buttonUnlock, buttonUnlockDisable;  // first child: the price text
  Ref<GameObject> watchAdbutton;                      // first child: "+200"
  Ref<GameObject> currentPage;
  Ref<GameObject> coinDisplay;   // carries the coins held, in a Text in its subtree
  Ref<GameObject> pageLabel;     // "2 / 4"
  Ref<GameObject> messageLabel;  // says when a page has nothing left to buy
  // Where the roulette lands: a flash, a burst of sparks and a "NEW!" tag, moved onto the won
  // item (each optional).
  Ref<GameObject> landingFlash, landingBurst, newTag;
  int swipePage = 1;     // page on show, from 1: the swipe menu's page
  Ref<SwipeMenu> swipe;  // the panel's own, taken when it opens
  bool isRolling = false;
  std::vector<std::string> itemsOwned;
  int itemCount = 0;
  /// The last roulette, for the driver and tests: the positions it lit and where it stopped.
  std::vector<int> lastHighlights;
  int lastLanding = -1;

  void OnEnable() override;
  void OnDisable() override;
  /// The flash, the burst and the tag on the item the roulette stopped on.
  void ShowLanding(GameObject& item);
  void Update() override;
  /// The buy button.
  void UnlockItem();
  /// The coins-for-video button.
  void WatchAdToGetCoin();
  /// What the coins video reports; pays on AD_REWARD_OK only.
  void OnCoinVideo(AD_State state);
  void DeSelectsAll();
  /// Turns to page `page` (1 to the page count); ignored while rolling.
  void ShowPage(int page);
  int PageCount() const { return transform().childCount(); }
  /// The items of page `page` (from 1), in position order.
  std::vector<ItemOutfit*> PageItems(int page) const;
  /// Where a roulette of `b` steps over the page stops: walking positions 0..8 round and round,
  /// each locked one is lit and counts a step, unlocked ones are passed over; it stops on the
  /// position after the b-th light when that is locked, else on the first locked position. With
  /// one locked item it is lit once and bought. -1 when nothing is locked.
  static int JackPotLanding(const std::array<bool, kItemsPerPage>& locked, int b,
                            std::vector<int>* highlights);

 private:
  Routine JackPot(int page, int landing, std::vector<int> highlights);
  void SelectWorn();
  void FollowPage(int page);
  void LayOutPages();
  void LockPages(bool locked);
  void Say(const std::string& text);
};

}  // namespace ml
