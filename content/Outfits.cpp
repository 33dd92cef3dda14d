/*
 * Fills four panels of the user interface with their content: the outfit shop, the chest room, the
 * bonus gift and the surprise gift. Each builder first hides what the panel already held, lays out
 * new widgets from shared helpers for buttons, coin bars and prizes, and last adds the controller
 * component and hands it the widgets it works with. Nothing is decided here about prices, prizes
 * or unlocking. Several widgets share one spot on purpose, and the references let the controllers
 * choose which to show. The entry point needs the UIController to exist and reaches the panels
 * through it.
 */
#include "content/Outfits.h"

#include <string>
#include <vector>

#include "content/Characters.h"
#include "content/Parts.h"
#include "core/MutilLanguage.h"
#include "economy/BonusGiftPanel.h"
#include "economy/ChestController.h"
#include "economy/ChestPanelController.h"
#include "economy/GiftBoxController.h"
#include "economy/ItemOutfit.h"
#include "economy/KeyDisplay.h"
#include "economy/OutfitPanel.h"
#include "economy/ParticlesRenderer.h"
#include "economy/SurpriseGiftPanel.h"
#include "economy/SwipeMenu.h"
#include "game/AudioManager.h"
#include "game/UIController.h"
#include "platform/log.h"
#include "platform/particles.h"
#include "platform/ui.h"
#include "platform/ui_build.h"

namespace ml::content {

namespace {

// Colours go by role: green buys or continues, grey declines or is disabled, purple plays a video,
// red closes or marks something new, blue turns pages, orange fills the progress bar and gold is
// for titles and coins.
const Color kGreen{0.22f, 0.78f, 0.32f, 1};
const Color kGrey{0.45f, 0.47f, 0.52f, 1};
const Color kPurple{0.58f, 0.3f, 0.9f, 1};
const Color kRed{0.9f, 0.28f, 0.25f, 1};
const Color kOrange{1.f, 0.6f, 0.15f, 1};
const Color kBlue{0.2f, 0.5f, 0.95f, 1};
const Color kGold{1.f, 0.84f, 0.25f, 1};

using ui::Caption;
using ui::Declare;
using ui::Full;
using ui::Label;
using ui::Node;
using ui::Picture;

Color Darker(Color c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}

// A shaded rounded button: its own image is the dark rim below, child 0 the face with a gloss,
// an optional icon and the caption (the text the game writes into "the first child's text").
GameObject& FancyButton(Scene& s, Transform& parent, const std::string& name,
                        const std::string& text, Vector2 anchor, Vector2 size, Color color,
                        const std::string& icon = "", float fontSize = 56, bool pressable = true) {
  GameObject& b = Node(s, parent, name, anchor, size);
  auto& rim = b.AddComponent<Image>();
  rim.sprite = "#rounded:44";
  rim.color = Darker(color, 0.55f);
  // Without UIEvents the button is only a picture of one, as used for the greyed-out buy button.
  if (pressable) b.AddComponent<UIEvents>();
  GameObject& face = Declare(s.CreateObject("Face", &b.transform()));
  // The face fills the button but is 14 shorter and raised by 7, so its top edge stays flush and
  // 14 units of the dark rim show below it.
  RectTransform::Add(face, {0, 0}, {1, 1}, {0, -14}, {0, 7});
  Picture(face, "#rounded:40", color);
  GameObject& gloss = Declare(s.CreateObject("Gloss", &face.transform()));
  RectTransform::Add(gloss, {0.04f, 0.52f}, {0.96f, 0.93f});
  Picture(gloss, "#rounded:30", {1, 1, 1, 0.22f});
  const bool hasIcon = !icon.empty();
  if (hasIcon) {
    // Icon size and place follow the height: a button 150 high gets an icon of 93, centred 82.5
    // from the left edge.
    GameObject& ic = Node(s, face.transform(), "Icon", {0, 0.5f}, {size.y * 0.62f, size.y * 0.62f},
                          {size.y * 0.55f, 0});
    Picture(ic, icon);
  }
  GameObject& label = s.CreateObject("Text", &face.transform());
  // With an icon the caption starts at 22% of the width, so that it is centred in the space that
  // remains.
  RectTransform::Add(label, {hasIcon ? 0.22f : 0.f, 0}, {1, 1});
  Caption(label, text, fontSize);
  return b;
}

// A dark pill with a coin and the number of coins.
GameObject& CoinBar(Scene& s, Transform& parent, Vector2 anchor) {
  // The bar starts at "0". Callers hand the whole bar to their panel as its coin display.
  GameObject& bar = Node(s, parent, "coinBar", anchor, {330, 100});
  Picture(bar, "#pill", {0, 0, 0, 0.55f});
  GameObject& coin = Node(s, bar.transform(), "Icon", {0, 0.5f}, {90, 90}, {48, 0});
  Picture(coin, "Images/Coin");
  GameObject& value = s.CreateObject("Text", &bar.transform());
  RectTransform::Add(value, {0.28f, 0}, {0.95f, 1});
  Caption(value, "0", 54, kGold);
  return bar;
}

// Hides what the screen controller put in a panel before it is filled here, but for the child
// `keep`, which is handed back (null when there is none) for the panel to take over.
GameObject* ClearPanel(GameObject& panel, const char* keep = nullptr) {
  // The children are hidden and not destroyed, so references held elsewhere stay valid. The kept
  // child is left as it is, active or not, and its name must match exactly. With no `keep`,
  // everything is hidden and null comes back.
  GameObject* kept = nullptr;
  for (GameObject* c : panel.transform().children()) {
    if (keep && c->name() == keep) {
      kept = c;
      continue;
    }
    c->SetActive(false);
  }
  return kept;
}

// Gives a button of the screen controller the look of this screen's buttons, keeping its action.
void Restyle(Scene& s, GameObject& b, const std::string& text, Vector2 anchor, Vector2 size,
             Color color, float fontSize) {
  // Changes only the look: the button object and its press action are reused, so whatever the
  // screen controller attached still runs. It is activated first because it may have been hidden.
  b.SetActive(true);
  // An existing RectTransform or Image is reused and one is added only when none is there, so the
  // object does not end up with two.
  auto* rt = b.GetComponent<RectTransform>();
  if (!rt) rt = &b.AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = anchor;
  rt->sizeDelta = size;
  // Any offset the old layout used is dropped, which puts the button exactly on its new anchor.
  rt->anchoredPosition = {0, 0};
  auto* rim = b.GetComponent<Image>();
  if (!rim) rim = &b.AddComponent<Image>();
  rim->sprite = "#rounded:44";
  rim->color = Darker(color, 0.55f);
  // The old children have to be hidden before the new face is created, or the loop would hide the
  // face as well.
  for (GameObject* c : b.transform().children()) c->SetActive(false);
  GameObject& face = Declare(s.CreateObject("Face", &b.transform()));
  // The hidden children are still there, so the face has to be moved to the front: code that
  // writes into the first child's text must find this one.
  face.transform().SetSiblingIndex(0);
  RectTransform::Add(face, {0, 0}, {1, 1}, {0, -14}, {0, 7});
  Picture(face, "#rounded:40", color);
  GameObject& gloss = Declare(s.CreateObject("Gloss", &face.transform()));
  RectTransform::Add(gloss, {0.04f, 0.52f}, {0.96f, 0.93f});
  Picture(gloss, "#rounded:30", {1, 1, 1, 0.22f});
  GameObject& label = s.CreateObject("Text", &face.transform());
  RectTransform::Add(label, {0, 0}, {1, 1});
  Caption(label, text, fontSize);
}

GameObject& CloseButton(Scene& s, Transform& parent, const std::string& name, Vector2 anchor) {
  GameObject& close = FancyButton(s, parent, name, "X", anchor, {120, 120}, kRed, "", 64);
  return close;
}

// Round sparks bursting from a point and fading as they go.
ParticleSystem& SparkBurst(GameObject& o, int count, MinMax speed, MinMax size, MinMax life,
                           Color color) {
  // Sets up one burst whose sparks turn to transparent white over their life. The system is
  // returned so that callers can add what differs, such as drag or gravity.
  auto& ps = o.AddComponent<ParticleSystem>();
  ps.shape = ParticleShape::Sphere;
  ps.shapeRadius = 20;
  ps.burstCount = count;
  ps.startSpeed = speed;
  ps.startSize = size;
  ps.startLifetime = life;
  ps.startColor = color;
  ps.colorEnd = {1, 1, 1, 0};
  ps.roundParticles = true;
  return ps;
}

// ---- Outfit shop

// The grid leaves room at both sides for the page arrows on the narrowest screens.
constexpr float kCell = 256, kGap = 22;

GameObject& OutfitItem(Scene& s, Transform& page, int index, const std::string& costume,
                       bool defaultHead, bool placeholder) {
  // Places items row by row in a 3 by 3 grid around the page's centre, with a step of 256 + 22 =
  // 278. Index 0 lands at -278, 278 in the top left, index 4 in the middle and index 5 at 278, 0.
  const int col = index % 3, row = index / 3;
  GameObject& item = Node(s, page, "item" + std::to_string(index + 1), {0.5f, 0.5f}, {kCell, kCell},
                          {(col - 1) * (kCell + kGap), (1 - row) * (kCell + kGap)});
  auto& hit = item.AddComponent<Image>();
  hit.color = {0, 0, 0, 0};  // catches the tap
  // The bare head has no costume name and uses the picture "none".
  const std::string icon = "Images/IconOutfit/" + (costume.empty() ? std::string("none") : costume);
  GameObject& locked = Full(s, item.transform(), "Locked");
  Picture(locked, "Images/ItemLocked");
  if (placeholder) {
    Label(s, locked.transform(), "Soon", Tr("_soon", "SOON", StateCapText::AllCap), {0.5f, 0.5f},
          {kCell, 100}, 44, {1, 1, 1, 0.45f});
  } else {
    GameObject& shadow = Full(s, locked.transform(), "Icon");
    // A light silhouette on the dark tile: the shape reads, the colours wait for the unlock.
    Picture(shadow, icon, {0.8f, 0.84f, 0.96f, 0.5f});
    GameObject& lock = Declare(Node(s, locked.transform(), "Lock", {0.8f, 0.2f}, {90, 90}));
    Picture(lock, "Images/Lock");
  }
  auto& outfit = item.AddComponent<ItemOutfit>();
  outfit.itemLocked = locked;
  outfit.placeholder = placeholder;
  outfit.defaultHead = defaultHead;
  // An empty slot ends here, so its unlocked face and highlight are never set. Code that handles
  // items has to look at `placeholder` before using them.
  if (placeholder) {
    outfit.isUnlocked = true;  // nothing to buy here
    return item;
  }
  GameObject& face = Full(s, item.transform(), "Unlocked");
  Picture(face, "Images/ItemBackground");
  GameObject& pic = Full(s, face.transform(), "Icon");
  Picture(pic, icon);
  // Only the bare head starts with its unlocked face showing; every other costume starts out
  // looking locked.
  face.SetActive(defaultHead);
  // Created last so that it lies over both faces, and 24 larger than the item, which leaves a
  // border of 12 on each side.
  GameObject& glow = Declare(s.CreateObject("Highlight", &item.transform()));
  RectTransform::Add(glow, {0, 0}, {1, 1}, {24, 24});
  Picture(glow, "Images/ItemHighlight");
  glow.SetActive(false);
  outfit.itemUnlocked = face;
  outfit.hightLightItem = glow;
  // The bare head belongs to the player from the start, so there is always one item that can be
  // worn.
  if (defaultHead) {
    outfit.isUnlocked = true;
    locked.SetActive(false);
  }
  return item;
}

void BuildOutfitShop(Scene& s, GameObject& menu) {
  // The screen controller's back button stays the way out.
  GameObject* back = ClearPanel(menu, "backBtn");
  if (auto* bg = menu.GetComponent<Image>()) bg->color = {0.07f, 0.09f, 0.2f, 0.96f};
  Transform& root = menu.transform();
  Label(s, root, "outfitTitle", Tr("_outfits", "OUTFITS", StateCapText::AllCap), {0.5f, 0.885f},
        {800, 130}, 100, kGold);
  // The restyled button keeps the action it already had. Only the fallback button needs one of its
  // own, which leads back to the menu.
  if (back) {
    Restyle(s, *back, "X", {0.1f, 0.945f}, {120, 120}, kRed, 64);
  } else {
    GameObject& close = CloseButton(s, root, "backBtn", {0.1f, 0.945f});
    // The controller is looked up when the button is pressed, not captured now, and the press does
    // nothing if it is gone by then.
    UIController::SetPressAction(&close, close, [] {
      if (UIController::Instance) UIController::Instance->OpenMenuUI(true);
    });
  }
  GameObject& coins = CoinBar(s, root, {0.8f, 0.945f});

  // The strip spans the screen's width: a swipe anywhere across the pages turns them.
  GameObject& pages = s.CreateObject("outfitPages", &root);
  // The height is that of the grid: 3 * 256 + 2 * 22 = 812. The width follows the screen through
  // the anchors.
  RectTransform::Add(pages, {0, 0.555f}, {1, 0.555f}, {0, 3 * kCell + 2 * kGap});
  // Page 1 opens with the bare head; the last page ends in empty slots.
  std::vector<std::pair<std::string, int>> slots;  // costume, kind: 0 costume 1 none 2 empty
  // Slot 0 is the bare head, so costume "head1" sits in slot 1 and each number equals its slot.
  // The padding below fills the rest of four pages, which keeps the lookup in the page loop inside
  // the list.
  slots.push_back({"", 1});
  for (int i = 1; i <= kCostumeCount; ++i) slots.push_back({"head" + std::to_string(i), 0});
  while (slots.size() < 4 * OutfitPanel::kItemsPerPage) slots.push_back({"", 2});
  for (int p = 0; p < 4; ++p) {
    GameObject& page = Full(s, pages.transform(), "page" + std::to_string(p + 1));
    page.AddComponent<Image>().color = {0, 0, 0, 0};  // catches a swipe between the items
    for (int i = 0; i < OutfitPanel::kItemsPerPage; ++i) {
      // Page p starts at slot p * 9, so the sixth item of the second page is slot 14. The 9
      // belongs with kItemsPerPage and the 3 by 3 layout of OutfitItem; they have to change
      // together.
      const auto& [costume, kind] = slots[static_cast<size_t>(p * 9 + i)];
      OutfitItem(s, page.transform(), i, costume, kind == 1, kind == 2);
    }
  }
  GameObject& pageLabel =
      Label(s, root, "outfitPageLabel", "1 / 4", {0.5f, 0.82f}, {300, 70}, 48, {1, 1, 1, 0.8f});
  GameObject& prev =
      FancyButton(s, root, "outfitPrevPage", "<", {0, 0.555f}, {64, 180}, kBlue, "", 60);
  GameObject& next =
      FancyButton(s, root, "outfitNextPage", ">", {1, 0.555f}, {64, 180}, kBlue, "", 60);
  // At the screen's edges, clear of the grid.
  prev.GetComponent<RectTransform>()->anchoredPosition = {38, 0};
  // The arrows are 64 wide and centred on the edge, so 38 inwards leaves a margin of 6 to the
  // screen's border.
  next.GetComponent<RectTransform>()->anchoredPosition = {-38, 0};
  GameObject& message = Label(s, root, "outfitMessage", "", {0.5f, 0.275f}, {880, 70}, 44, kGold);

  // This button and the grey one below share place, size and caption, so showing one instead of
  // the other moves nothing. The grey one does not react to a press.
  GameObject& buy = FancyButton(s, root, "buttonUnlock", "1000", {0.5f, 0.195f}, {560, 150}, kGreen,
                                "Images/Coin", 64);
  GameObject& buyOff = FancyButton(s, root, "buttonUnlockDisable", "1000", {0.5f, 0.195f},
                                   {560, 150}, kGrey, "Images/Coin", 64, false);
  GameObject& video = FancyButton(s, root, "watchAdbutton", "+200", {0.5f, 0.085f}, {460, 120},
                                  kPurple, "Images/Video", 52);

  // Where the roulette lands: the panel moves these onto the won item.
  GameObject& flash = Declare(Full(s, root, "LandingFlash"));
  Picture(flash, "#rounded:30", {1, 1, 0.9f, 0});
  flash.SetActive(false);
  GameObject& burst = Node(s, root, "LandingBurst", {0.5f, 0.5f}, {10, 10});
  {
    // The drag slows the sparks and they shrink to a fifth. The fixed seed is meant to make the
    // burst repeatable.
    auto& ps = SparkBurst(burst, 28, MinMax(500, 900), MinMax(14, 30), MinMax(0.5f, 0.9f), kGold);
    ps.drag = 1.5f;
    ps.sizeEnd = 0.2f;
    ps.randomSeed = 11;
    burst.AddComponent<ParticlesRenderer>();
  }
  burst.SetActive(false);
  GameObject& tag = Declare(Node(s, root, "NewTag", {0.5f, 0.1f}, {190, 60}));
  Picture(tag, "#pill", kRed);
  Caption(Full(s, tag.transform(), "Text"), Tr("_new", "NEW!", StateCapText::AllCap), 40);
  tag.SetActive(false);

  // The panel component sits on the page strip, not on the menu, and is added once the pages and
  // their items exist beneath it. Its widgets lie outside the strip and are therefore passed as
  // references.
  auto& panel = pages.AddComponent<OutfitPanel>();
  panel.landingFlash = flash;
  panel.landingBurst = burst;
  panel.newTag = tag;
  panel.buttonUnlock = buy;
  panel.buttonUnlockDisable = buyOff;
  panel.watchAdbutton = video;
  panel.coinDisplay = coins;
  panel.pageLabel = pageLabel;
  panel.messageLabel = message;
  auto& swipe = pages.AddComponent<SwipeMenu>();
  // This has to agree with the four pages built above and with the "1 / 4" of the page label.
  swipe.totalPages = 4;
  swipe.leftButton = prev;
  swipe.rightButton = next;
}

// Leaves a reward screen through the screen flow: a surprise gift or the chest room may follow,
// else the menu.
void ToNextScreen(GameObject& button) {
  // The action is set with the button itself as its owner. As with the shop's fallback button, the
  // controller is looked up at the press, so the button does nothing without one.
  UIController::SetPressAction(&button, button, [] {
    if (UIController::Instance) UIController::Instance->OpenChestRewardUI();
  });
}

// Only recolours the image the panel already has. A panel without one is left as it is.
void DarkBackground(GameObject& panel) {
  if (auto* bg = panel.GetComponent<Image>()) bg->color = {0.06f, 0.07f, 0.16f, 0.95f};
}

// ---- Chest room

constexpr float kChest = 290, kChestGap = 26;

GameObject& KeyBar(Scene& s, Transform& parent, Vector2 anchor) {
  GameObject& bar = Node(s, parent, "keysDisplay", anchor, {420, 130});
  Picture(bar, "#pill", {0, 0, 0, 0.45f});
  for (int i = 0; i < 3; ++i) {
    // The slots sit at -125, 0 and 125. At 110 wide they leave gaps of 15 and stay inside the 420
    // of the bar. They all start with the empty picture.
    GameObject& slot = Node(s, bar.transform(), "keySlot" + std::to_string(i), {0.5f, 0.5f},
                            {110, 110}, {(i - 1) * 125.f, 0});
    Picture(slot, "Images/KeyEmpty");
    auto& key = slot.AddComponent<KeyDisplay>();
    key.key = "Images/Key";
    key.hideKey = "Images/KeyEmpty";
  }
  return bar;
}

// Gold sparks bursting out of an opened chest and falling.
GameObject& CoinSparks(Scene& s) {
  // A template and not a visible object: one is made for the room and all nine chests refer to it.
  GameObject& fx = s.CreateTemplate("ChestCoinFX");
  RectTransform::Add(fx, {0.5f, 0.6f}, {0.5f, 0.6f}, {0, 0});
  // Gravity is added to the shared burst here, since the sparks of the shop have none.
  SparkBurst(fx, 14, MinMax(600, 1000), MinMax(18, 32), MinMax(0.6f, 0.9f), {1.f, 0.85f, 0.3f, 1})
      .gravityModifier = 180;
  return fx;
}

void Chest(Scene& s, Transform& grid, int index, GameObject& sparks) {
  // The same 3 by 3 placement as in the shop, with a step of 290 + 26 = 316: index 8 lands at 316,
  // -316 in the bottom right.
  const int col = index % 3, row = index / 3;
  GameObject& c = Node(s, grid, "chest" + std::to_string(index + 1), {0.5f, 0.5f}, {kChest, kChest},
                       {(col - 1) * (kChest + kChestGap), (1 - row) * (kChest + kChestGap)});
  c.AddComponent<Image>().color = {0, 0, 0, 0};  // catches the tap
  GameObject& closed = Declare(Full(s, c.transform(), "Chest"));
  Picture(closed, "Images/ChestClosed");
  // The glow and the open chest share one parent, so both can be shown or hidden together. The
  // glow comes first and lies behind the chest.
  GameObject& effect = Declare(Full(s, c.transform(), "OpenEffect"));
  GameObject& glow =
      Declare(Node(s, effect.transform(), "Glow", {0.5f, 0.5f}, {kChest * 1.15f, kChest * 1.15f}));
  Picture(glow, "#circle", {1.f, 0.85f, 0.35f, 0.3f});
  GameObject& open = Full(s, effect.transform(), "OpenChest");
  Picture(open, "Images/ChestOpen");
  // Coins and costumes have separate displays on the chest, a pill with an amount and a picture
  // with a ribbon. The "0" and the picture "none" are only starting values.
  GameObject& reward = Node(s, c.transform(), "Reward", {0.5f, 0.78f}, {260, 96});
  Picture(reward, "#pill", {0, 0, 0, 0.6f});
  GameObject& coin = Node(s, reward.transform(), "Icon", {0, 0.5f}, {80, 80}, {46, 0});
  Picture(coin, "Images/Coin");
  GameObject& amount = s.CreateObject("Amount", &reward.transform());
  RectTransform::Add(amount, {0.32f, 0}, {0.96f, 1});
  Caption(amount, "0", 54, kGold);
  GameObject& item = Node(s, c.transform(), "Item", {0.5f, 0.6f}, {220, 220});
  GameObject& icon = Full(s, item.transform(), "Icon");
  Picture(icon, "Images/IconOutfit/none");
  GameObject& ribbon = Declare(Node(s, item.transform(), "New", {0.5f, 0}, {200, 60}));
  Picture(ribbon, "#pill", kRed);
  Caption(Full(s, ribbon.transform(), "Text"), Tr("_new", "NEW!", StateCapText::AllCap), 40);
  // The spark template is the only reference passed; the controller gets none to the pictures
  // built above. The chest itself starts hidden.
  c.AddComponent<ChestController>().coinFX = sparks;
  c.SetActive(false);
}

void BuildChestRoom(Scene& s, GameObject& panel) {
  ClearPanel(panel);
  DarkBackground(panel);
  Transform& root = panel.transform();
  Label(s, root, "chestTitle", Tr("_openChests", "OPEN 3 CHESTS", StateCapText::AllCap),
        {0.5f, 0.885f}, {900, 130}, 92, kGold);
  GameObject& coins = CoinBar(s, root, {0.8f, 0.955f});
  GameObject& keys = KeyBar(s, root, {0.5f, 0.79f});
  // The side is that of the full grid: 3 * 290 + 2 * 26 = 922.
  GameObject& grid = Node(s, root, "chests", {0.5f, 0.5f},
                          {3 * kChest + 2 * kChestGap, 3 * kChest + 2 * kChestGap});
  GameObject& sparks = CoinSparks(s);
  for (int i = 0; i < 9; ++i) Chest(s, grid.transform(), i, sparks);
  // The key button and the continue button share one spot, so only one of them should be visible
  // at a time. Which one is up to the controller, which gets both.
  GameObject& more =
      FancyButton(s, root, "getMoreKeysButton", Tr("_moreKeys", "+2 KEYS", StateCapText::AllCap),
                  {0.5f, 0.175f}, {560, 150}, kPurple, "Images/Video", 60);
  GameObject& cont =
      FancyButton(s, root, "chestContinueButton", Tr("_continue", "CONTINUE", StateCapText::AllCap),
                  {0.5f, 0.175f}, {560, 150}, kGreen, "", 64);
  GameObject& skip =
      FancyButton(s, root, "chestSkipButton", Tr("_nothanks", "NO,THANKS", StateCapText::AllCap),
                  {0.5f, 0.075f}, {420, 100}, kGrey, "", 44);
  // Continue and skip leave the room by the same path; skipping is not a different exit.
  ToNextScreen(cont);
  ToNextScreen(skip);
  // The controller is added to the grid, not to the panel, after all nine chests have become
  // children of that grid.
  auto& room = grid.AddComponent<ChestPanelController>();
  room.keysDisplay = keys;
  room.getMoreKeysButton = more;
  room.continueButton = cont;
  room.skipButton = skip;
  room.coinDisplay = coins;
}

// ---- Bonus gift and surprise gift

// A gold-rimmed frame for a costume prize with its picture as first child.
GameObject& PrizeFrame(Scene& s, Transform& parent, const std::string& name, Vector2 anchor,
                       float size) {
  // The returned object is the icon and not the frame, because the gift panels change the picture.
  // The frame is the icon's parent, so hiding the icon alone leaves the frame on screen.
  GameObject& frame = Node(s, parent, name, anchor, {size, size});
  Picture(frame, "Images/ItemBackground");
  GameObject& icon = Full(s, frame.transform(), "Icon");
  Picture(icon, "Images/IconOutfit/none");
  // 30 larger than the frame, so the gold rim stands out by 15 on each side.
  GameObject& rim =
      Declare(Node(s, frame.transform(), "Rim", {0.5f, 0.5f}, {size + 30, size + 30}));
  Picture(rim, "Images/ItemHighlight");
  return icon;
}

GameObject& CoinPrize(Scene& s, Transform& parent, const std::string& name, Vector2 anchor) {
  // Unlike PrizeFrame this returns the whole prize, so coin and amount are switched together.
  GameObject& prize = Node(s, parent, name, anchor, {520, 420});
  GameObject& coin = Node(s, prize.transform(), "Icon", {0.5f, 0.62f}, {300, 300});
  Picture(coin, "Images/Coin");
  GameObject& amount = Node(s, prize.transform(), "Amount", {0.5f, 0.08f}, {520, 110});
  Caption(amount, "0", 88, kGold);
  return prize;
}

void BuildBonusGift(Scene& s, GameObject& panel) {
  // The screen controller's continue button (one of its back-to-menu buttons) is this panel's.
  GameObject* flowContinue = ClearPanel(panel, "backToMenuButton1");
  DarkBackground(panel);
  Transform& root = panel.transform();
  Label(s, root, "bonusTitle", Tr("_bonusGift", "BONUS GIFT", StateCapText::AllCap), {0.5f, 0.86f},
        {900, 130}, 96, kGold);
  GameObject& hint =
      Label(s, root, "bonusHint",
            Tr("_fillCostume", "Fill the bar to win this costume", StateCapText::None),
            {0.5f, 0.79f}, {880, 70}, 44, {1, 1, 1, 0.75f});
  // The costume frame and the coin prize have the same anchor. They are alternatives, and the
  // panel gets references to both.
  GameObject& icon = PrizeFrame(s, root, "bonusFrame", {0.5f, 0.585f}, 500);
  GameObject& coins = CoinPrize(s, root, "coinEarn", {0.5f, 0.585f});
  GameObject& bar = Node(s, root, "processItem", {0.5f, 0.385f}, {820, 84});
  Picture(bar, "#pill", {0, 0, 0, 0.55f});
  GameObject& fill = Declare(s.CreateObject("Fill", &bar.transform()));
  // The fill is 16 smaller than the bar both ways, which leaves a dark border of 8 around it.
  RectTransform::Add(fill, {0, 0}, {1, 1}, {-16, -16});
  auto& fillImg = Picture(fill, "#pill", kOrange);
  // In filled mode the image is drawn in part, by `fillAmount`. At 0 the bar starts empty, in line
  // with the "0%" above it.
  fillImg.filled = true;
  fillImg.fillAmount = 0;
  GameObject& pct = Full(s, bar.transform(), "Percent");
  Caption(pct, "0%", 52);
  GameObject& video =
      FancyButton(s, root, "watchAdsButton", Tr("_getIt", "GET IT", StateCapText::AllCap),
                  {0.5f, 0.24f}, {560, 150}, kPurple, "Images/Video", 64);
  // The controller's own button keeps its press action, so ToNextScreen is needed only for the
  // replacement. Either way `cont` is not null when it is handed to the panel below.
  GameObject* cont = flowContinue;
  if (cont) {
    Restyle(s, *cont, Tr("_continue", "CONTINUE", StateCapText::AllCap), {0.5f, 0.24f}, {560, 150},
            kGreen, 64);
  } else {
    cont = &FancyButton(s, root, "bonusContinueButton",
                        Tr("_continue", "CONTINUE", StateCapText::AllCap), {0.5f, 0.24f},
                        {560, 150}, kGreen, "", 64);
    ToNextScreen(*cont);
  }
  GameObject& skip =
      FancyButton(s, root, "bonusSkipButton", Tr("_nothanks", "NO,THANKS", StateCapText::AllCap),
                  {0.5f, 0.12f}, {420, 100}, kGrey, "", 44);
  ToNextScreen(skip);
  // Added last, when every widget it refers to exists. The video and continue buttons share one
  // place, so the panel has to show them one at a time.
  auto& gift = panel.AddComponent<BonusGiftPanel>();
  gift.processItem = bar;
  gift.continueButton = *cont;
  gift.skipButton = skip;
  gift.watchAdsButton = video;
  gift.giftIcon = icon;
  gift.coinEarn = coins;
  gift.hint = hint;
}

void BuildSurpriseGift(Scene& s, GameObject& panel) {
  ClearPanel(panel);
  DarkBackground(panel);
  Transform& root = panel.transform();
  Label(s, root, "surpriseTitle", Tr("_surpriseGift", "SURPRISE!", StateCapText::AllCap),
        {0.5f, 0.86f}, {900, 130}, 100, kGold);
  Label(s, root, "surpriseText", Tr("_mysteryBox", "You found a mystery box", StateCapText::None),
        {0.5f, 0.79f}, {880, 70}, 44, {1, 1, 1, 0.75f});
  GameObject& box = Node(s, root, "giftBox", {0.5f, 0.57f}, {480, 480});
  auto& boxImg = Picture(box, "Images/GiftBox");
  // The player taps the box itself, so its picture has to take part in hit tests.
  boxImg.raycastTarget = true;
  box.AddComponent<GiftBoxController>();
  GameObject& hint =
      Label(s, root, "tapBoxHint", Tr("_tapBox", "TAP THE BOX!", StateCapText::AllCap),
            {0.5f, 0.36f}, {800, 90}, 60, kGold);
  // Frame, coins and box are all centred on the same point, so the prize appears where the box
  // stood.
  GameObject& icon = PrizeFrame(s, root, "surpriseFrame", {0.5f, 0.57f}, 500);
  GameObject& coins = CoinPrize(s, root, "textReward", {0.5f, 0.57f});
  // Opening by video and continuing share one place, like the pair in the bonus gift. Skip sits
  // lower and can be shown beside either.
  GameObject& video = FancyButton(s, root, "WatchAds", Tr("_open", "OPEN", StateCapText::AllCap),
                                  {0.5f, 0.24f}, {560, 150}, kPurple, "Images/Video", 64);
  GameObject& cont = FancyButton(s, root, "surpriseContinueButton",
                                 Tr("_continue", "CONTINUE", StateCapText::AllCap), {0.5f, 0.24f},
                                 {560, 150}, kGreen, "", 64);
  GameObject& skip =
      FancyButton(s, root, "surpriseSkipButton", Tr("_nothanks", "NO,THANKS", StateCapText::AllCap),
                  {0.5f, 0.12f}, {420, 100}, kGrey, "", 44);
  // This screen keeps no button of the screen controller, so both ways out get their action here.
  ToNextScreen(cont);
  ToNextScreen(skip);
  auto& gift = panel.AddComponent<SurpriseGiftPanel>();
  gift.giftBox = box;
  gift.skipButton = skip;
  gift.continueButton = cont;
  gift.WatchAds = video;
  gift.textReward = coins;
  gift.itemReward = icon;
  gift.hint = hint;
}

}  // namespace

void BuildOutfits(Scene& s) {
  // Without the controller there is no way to reach the panels, so the error is logged and the
  // scene goes on without these screens.
  UIController* ui = UIController::Instance;
  if (!ui) {
    Debug::LogError("BuildOutfits: no UIController in the scene; no shop, chests or gifts");
    return;
  }
  // Built hidden: each panel runs its opening when the screen flow shows it.
  if (GameObject* menu = ui->outfitMenu.get()) {
    // Each panel is hidden before its controller component is added, so that component is not
    // active while its references are still being set. A panel that is null is skipped and the
    // others are still built.
    menu->SetActive(false);
    BuildOutfitShop(s, *menu);
  }
  if (GameObject* room = ui->chestRewardPanel.get()) {
    room->SetActive(false);
    BuildChestRoom(s, *room);
  }
  if (GameObject* gift = ui->bonusGiftPanel.get()) {
    gift->SetActive(false);
    BuildBonusGift(s, *gift);
  }
  if (GameObject* gift = ui->surpriseGift.get()) {
    gift->SetActive(false);
    BuildSurpriseGift(s, *gift);
  }
}

}  // namespace ml::content
