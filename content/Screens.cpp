#include "content/Screens.h"

#include <algorithm>

#include "content/Parts.h"
#include "core/MutilLanguage.h"
#include "crowd/ItemPickUp.h"
#include "economy/ButtonController.h"
#include "economy/CheckReward.h"
#include "economy/LosePanel.h"
#include "economy/ParticlesRenderer.h"
#include "economy/PlayerStats.h"
#include "economy/RattingPanel.h"
#include "economy/RewardPurse.h"
#include "economy/VideoToast.h"
#include "game/GameMaster.h"
#include "game/SaveNotice.h"
#include "game/SettingsController.h"
#include "game/UIController.h"
#include "platform/particles.h"
#include "platform/ui.h"
#include "platform/ui_build.h"

namespace ml::content {

namespace {

struct Palette {
  Color face, edge;
};
const Palette kGreen{{0.32f, 0.82f, 0.36f, 1}, {0.13f, 0.5f, 0.2f, 1}};
const Palette kBlue{{0.27f, 0.58f, 0.98f, 1}, {0.12f, 0.3f, 0.66f, 1}};
const Palette kRed{{0.96f, 0.36f, 0.3f, 1}, {0.6f, 0.14f, 0.12f, 1}};
const Palette kOrange{{1.f, 0.68f, 0.16f, 1}, {0.72f, 0.4f, 0.05f, 1}};
const Palette kPurple{{0.62f, 0.42f, 0.95f, 1}, {0.36f, 0.2f, 0.62f, 1}};
const Palette kGrey{{0.56f, 0.58f, 0.64f, 1}, {0.32f, 0.34f, 0.4f, 1}};
const Color kInk{0.16f, 0.17f, 0.24f, 1};
const Color kCard{0.98f, 0.96f, 0.9f, 1};
const Color kCardEdge{0.8f, 0.74f, 0.6f, 1};
// One coin, key and video picture on every screen (tools/MakeIcons.cpp draws them).
constexpr const char* kCoin = "Images/Coin";
constexpr const char* kKey = "Images/Key";
constexpr const char* kVideo = "Images/Video";
const Color kShadow{0, 0, 0, 0.6f};  // under light text drawn over the world

using ui::Declare;
using ui::Label;
using ui::Picture;

GameObject& Panel(Scene& s, Transform& parent, const char* name, Color bg, bool catchesPointer) {
  GameObject& o = s.CreateObject(name, &parent);
  Declare(o, UIOverlap::Kind::Backdrop);
  RectTransform::Add(o, {0, 0}, {1, 1});
  auto& img = o.AddComponent<Image>();
  img.color = bg;
  img.raycastTarget = catchesPointer;
  return o;
}

// A raised button: the root is the darker edge (it catches the finger), its first child the
// face lifted above it with a shine; what the button says lives on the face.
GameObject& Raised(Scene& s, Transform& parent, const char* name, Vector2 anchor, Vector2 size,
                   const Palette& p, ButtonType type = ButtonType::Normal, float radius = 40) {
  GameObject& o = s.CreateObject(name, &parent);
  RectTransform::Add(o, anchor, anchor, size);
  auto& edge = o.AddComponent<Image>();
  edge.sprite = "#rounded:" + std::to_string(static_cast<int>(radius));
  edge.color = p.edge;
  o.AddComponent<UIEvents>();
  o.AddComponent<ButtonController>().buttonType = type;
  GameObject& face = Declare(s.CreateObject("Face", &o.transform()));
  RectTransform::Add(face, {0, 0}, {1, 1}, {0, -14}, {0, 7});
  auto& f = face.AddComponent<Image>();
  f.sprite = edge.sprite;
  f.color = p.face;
  f.raycastTarget = false;
  GameObject& shine = Declare(s.CreateObject("Shine", &face.transform()));
  RectTransform::Add(shine, {0.07f, 0.72f}, {0.93f, 0.93f});
  auto& sh = shine.AddComponent<Image>();
  sh.sprite = "#pill";
  sh.color = {1, 1, 1, 0.2f};
  sh.raycastTarget = false;
  return o;
}

// Raised plus a centred label on its face. No press action is attached here: the caller sets one
// with UIController::SetPressAction or hands the button to a controller.
GameObject& Button(Scene& s, Transform& parent, const char* name, const std::string& text,
                   Vector2 anchor, Vector2 size, const Palette& p, float fontSize = 56) {
  GameObject& b = Raised(s, parent, name, anchor, size, p);
  Label(s, b.transform().GetChild(0), "Text", text, {0.5f, 0.5f}, size, fontSize);
  return b;
}

// A round icon button (settings, close, arrows) with a glyph on its face.
GameObject& RoundButton(Scene& s, Transform& parent, const char* name, const std::string& glyph,
                        Vector2 anchor, float size, const Palette& p) {
  // Half the size as corner radius turns the square into a circle: size 120 gives #rounded:60, and
  // the glyph below is drawn at font size 60.
  GameObject& b = Raised(s, parent, name, anchor, {size, size}, p, ButtonType::Normal, size / 2);
  Label(s, b.transform().GetChild(0), "Text", glyph, {0.5f, 0.5f}, {size, size}, size * 0.5f);
  return b;
}

// A card with a soft drop shadow; returns the card.
GameObject& Card(Scene& s, Transform& parent, const char* name, Vector2 anchor, Vector2 size,
                 Color color = kCard) {
  Declare(Picture(s, parent, std::string(name) + "Shadow", "#rounded:56", {0, 0, 0, 0.35f}, anchor,
                  size + Vector2(12, 12), {0, -14}));
  GameObject& edge = Picture(s, parent, name, "#rounded:56", kCardEdge, anchor, size);
  edge.GetComponent<Image>()->raycastTarget = true;  // the card itself is not the backdrop
  GameObject& face = Declare(s.CreateObject("Face", &edge.transform()));
  RectTransform::Add(face, {0, 0}, {1, 1}, {-16, -16});
  auto& f = face.AddComponent<Image>();
  f.sprite = "#rounded:48";
  f.color = color;
  f.raycastTarget = false;
  return edge;
}

GameObject& Ribbon(Scene& s, Transform& parent, const char* name, const std::string& text,
                   Vector2 anchor, Vector2 size, const Palette& p) {
  // A banner across the top of the card below it.
  GameObject& r =
      Declare(Picture(s, parent, std::string(name) + "Ribbon", "#pill", p.edge, anchor, size));
  GameObject& face = Picture(s, r.transform(), "Face", "#pill", p.face, {0.5f, 0.5f},
                             size - Vector2(16, 16), {0, 4});
  // The text keeps clear of the round ends.
  Label(s, face.transform(), name, text, {0.5f, 0.5f}, {size.x - size.y * 0.7f, size.y},
        size.y * 0.4f);
  return r;
}

// A pill with a coin (or key) and an amount: the text is the pill's only label.
GameObject& AmountPill(Scene& s, Transform& parent, const char* name, const char* icon,
                       const std::string& text, Vector2 anchor, Vector2 size, Color bg) {
  GameObject& pill = Picture(s, parent, name, "#pill", bg, anchor, size);
  Picture(s, pill.transform(), "Icon", icon, {1, 1, 1, 1}, {0, 0.5f},
          {size.y * 1.15f, size.y * 1.15f}, {size.y * 0.45f, 0});
  // The amount fills the room right of the coin; a long one shrinks rather than reach it.
  const float left = size.y * 1.06f, right = size.y * 0.3f;
  Label(s, pill.transform(), "Amount", text, {0, 0.5f}, {size.x - left - right, size.y},
        size.y * 0.62f, {1, 1, 1, 1}, {left + (size.x - left - right) / 2, 0});
  return pill;
}

// A burst of sparks inside the interface; replays each time its object is shown.
GameObject& Sparkles(Scene& s, Transform& parent, const char* name, Vector2 anchor, Color color,
                     int count, float speed) {
  GameObject& o = s.CreateObject(name, &parent);
  RectTransform::Add(o, anchor, anchor, {10, 10});
  // Unlike Particle in Parts.h, this leaves playOnAwake at its default. A caller that wants the
  // burst to wait deactivates the object, as UpgradeCard does.
  auto& ps = o.AddComponent<ParticleSystem>();
  ps.shape = ParticleShape::Sphere;
  ps.shapeRadius = 10;
  ps.burstCount = count;
  // Sparks start at between 40% and 100% of the given speed, so the burst spreads into a cloud
  // instead of a ring: 900 gives 360 to 900.
  ps.startSpeed = {speed * 0.4f, speed};
  ps.startSize = {14, 30};
  ps.startLifetime = {0.6f, 1.1f};
  ps.drag = 1.5f;
  ps.sizeEnd = 0.2f;
  ps.colorEnd = {1, 1, 1, 0};
  ps.startColor = color;
  ps.roundParticles = true;
  ps.randomSeed = 7;
  o.AddComponent<ParticlesRenderer>();
  return o;
}

// Shared by the settings and outfit pages. The argument y is the button's height on the page as a
// fraction from the bottom, so a page can move it clear of its own content.
void BackToMenuButton(Scene& s, GameObject& page, const Palette& p, float y = 0.14f) {
  GameObject& back = Button(s, page.transform(), "backBtn",
                            Tr("_back", "BACK", StateCapText::AllCap), {0.5f, y}, {440, 150}, p);
  // Back to the menu without preparing a new level: the level in the menu is still the next one.
  UIController::SetPressAction(&back, back, [] {
    // Instance is read when the button is pressed, not when it is built, because the controller is
    // added to the canvas after the pages are made. Without a controller the press does nothing.
    if (UIController::Instance) UIController::Instance->OpenMenuUI(true);
  });
}

// Leaves a placeholder page for the menu, preparing the next level as the finished flow would.
void ContinueToMenuButton(Scene& s, GameObject& page, const char* name) {
  GameObject& b =
      Button(s, page.transform(), name, Tr("_continue", "CONTINUE", StateCapText::AllCap),
             {0.5f, 0.24f}, {520, 160}, kGreen);
  // The page is held through a Ref and checked on each press, so a page that no longer exists is
  // skipped and the menu still opens.
  UIController::SetPressAction(&b, b, [p = Ref<GameObject>(page)] {
    if (GameObject* g = p.get()) g->SetActive(false);
    if (UIController::Instance) UIController::Instance->OpenMenuUI(false);
  });
}

// A settings button: its picture on itself, its label on the second child.
GameObject& SettingsButton(Scene& s, Transform& page, const char* name, float y, const char* icon) {
  GameObject& b = s.CreateObject(name, &page);
  RectTransform::Add(b, {0.5f, y}, {0.5f, y}, {560, 130});
  auto& img = b.AddComponent<Image>();
  img.color = {1, 1, 1, 1};
  // A plain element: the page recolours it on every press, which a tinting button would undo.
  b.AddComponent<UIEvents>();
  GameObject& face = Declare(s.CreateObject("Shine", &b.transform()));
  RectTransform::Add(face, {0.05f, 0.56f}, {0.95f, 0.92f});
  auto& f = face.AddComponent<Image>();
  f.sprite = "#pill";
  f.color = {1, 1, 1, 0.2f};
  f.raycastTarget = false;
  Label(s, b.transform(), "Text", "ON", {0.58f, 0.5f}, {400, 120}, 56);
  Picture(s, b.transform(), "Icon", icon, {1, 1, 1, 1}, {0.12f, 0.5f}, {96, 96});
  return b;
}

void BuildSettingsPage(Scene& s, GameObject& page) {
  GameObject& card = Card(s, page.transform(), "settingsCard", {0.5f, 0.52f}, {900, 1100});
  Transform& c = card.transform();
  Ribbon(s, page.transform(), "title", Tr("_settings", "SETTINGS", StateCapText::AllCap),
         {0.5f, 0.8f}, {720, 150}, kBlue);
  Label(s, c, "soundLabel", Tr("_sound", "SOUND", StateCapText::AllCap), {0.5f, 0.8f}, {700, 80},
        50, kInk);
  GameObject& audio = SettingsButton(s, c, "audioButton", 0.7f, "Images/Speaker");
  Label(s, c, "vibrationLabel", Tr("_vibration", "VIBRATION", StateCapText::AllCap), {0.5f, 0.56f},
        {700, 80}, 50, kInk);
  GameObject& vibration = SettingsButton(s, c, "vibrationButton", 0.46f, "Images/Vibration");
  GameObject& rate = SettingsButton(s, c, "rattingButton", 0.26f, "Images/star");
  rate.GetComponent<Image>()->color = kOrange.face;
  rate.GetComponent<Image>()->sprite = "#rounded:40";
  rate.transform().GetChild(1).gameObject().GetComponent<Text>()->text =
      Tr("_rateus", "RATE US", StateCapText::AllCap);
  BackToMenuButton(s, page, kGreen, 0.12f);
  // Built inactive so the page refreshes when it first opens, with its references set.
  page.SetActive(false);
  auto& settings = page.AddComponent<SettingsController>();
  settings.audioButton = audio;
  settings.vibrationButton = vibration;
  settings.rattingButton = rate;
  settings.onSprite = "#rounded:40";
  settings.offSprite = "#rounded:40";
  settings.tintButtons = true;
}

// The interface drawn before the topmost open panel fades out while that panel is up, so
// labels and buttons behind a dim panel never ghost through it. Only alpha changes: what is
// shown, and so the screen flow, stays as it is.
class CoverBehind : public Behaviour<CoverBehind> {
 public:
  void LateUpdate() override {
    const Transform& root = transform();
    int top = -1;
    for (int i = 0; i < root.childCount(); ++i) {
      const GameObject& c = root.GetChild(i).gameObject();
      const auto* d = c.GetComponent<UIOverlap>();
      const auto* img = c.GetComponent<Image>();
      if (c.activeSelf() && d && d->kind == UIOverlap::Kind::Backdrop && img && img->color.a > 0)
        top = i;
    }
    for (int i = 0; i < root.childCount(); ++i) {
      GameObject& c = root.GetChild(i).gameObject();
      auto* g = c.GetComponent<CanvasGroup>();
      const bool ours = std::find(faded_.begin(), faded_.end(), &c) != faded_.end();
      if (g && !ours) continue;  // a panel that fades itself keeps its alpha
      if (!g && i >= top) continue;
      if (!g) {
        g = &c.AddComponent<CanvasGroup>();
        faded_.push_back(&c);
      }
      g->alpha = i < top ? 0.f : 1.f;
    }
  }

 private:
  std::vector<const GameObject*> faded_;  // children of this canvas: they live as long as it
};

// The enabled card and its grey twin. The scene holds the objects and these are plain pointers to
// them; UpgradeCard sets both before it returns.
struct UpgradeButtons {
  GameObject *on, *off;
};

// One upgrade card with its greyed twin in the same place. Children: 0 the face with the level,
// 1 the title, 2 the stat's value, 3 the price icon, 4 the price, 5 (enabled only) the badge.
UpgradeButtons UpgradeCard(Scene& s, Transform& parent, const char* name, const std::string& title,
                           const char* emblem, float x, const Palette& p, GameObject*& badge,
                           GameObject*& fx) {
  UpgradeButtons out{};
  for (int twin = 0; twin < 2; ++twin) {
    const bool on = twin == 0;
    const std::string n = std::string(name) + (on ? "" : "Disable");
    GameObject& b = Raised(s, parent, n.c_str(), {x, 0.5f}, {300, 390}, on ? p : kGrey);
    Transform& t = b.transform();
    Label(s, t.GetChild(0), "Level", "Level 1", {0.42f, 0.86f}, {200, 60}, 38);
    Label(s, t, "Title", title, {0.5f, 0.7f}, {290, 60}, 40);
    // What the card gives: its emblem and the stat's value beside it.
    GameObject& value = s.CreateObject("Value", &t);
    RectTransform::Add(value, {0.5f, 0.47f}, {0.5f, 0.47f}, {270, 130});
    Picture(s, value.transform(), "Emblem", emblem, {1, 1, 1, on ? 1.f : 0.7f}, {0.25f, 0.5f},
            {120, 120});
    Label(s, value.transform(), "Text", "10", {0.74f, 0.5f}, {130, 100}, 44);
    // Room for the longest word of FREE in the price pill, clear of the icon.
    Picture(s, t, "Icon", kCoin, {1, 1, 1, on ? 1.f : 0.6f}, {0.15f, 0.15f}, {64, 64});
    GameObject& price = Picture(s, t, "Price", "#pill", {0, 0, 0, 0.25f}, {0.6f, 0.15f}, {200, 70});
    Label(s, price.transform(), "Text", "200", {0.5f, 0.5f}, {188, 70}, 42);
    if (on) {
      badge = &Declare(Picture(s, t, "Badge", "#circle", kRed.face, {0.88f, 0.95f}, {70, 70}));
      Label(s, badge->transform(), "Text", "!", {0.5f, 0.5f}, {70, 70}, 44);
      fx = &Sparkles(s, t, "UpgradeFX", {0.5f, 0.5f}, {1, 0.9f, 0.4f, 1}, 24, 600);
      fx->SetActive(false);
      out.on = &b;
    } else {
      out.off = &b;
    }
  }
  return out;
}

}  // namespace

namespace {

// The save notice: on top of everything, closed by its OK button.
void BuildSaveNotice(Scene& s, GameObject& canvas) {
  GameObject& panel = Panel(s, canvas.transform(), "saveNotice", {0.05f, 0.05f, 0.1f, 0.94f}, true);
  GameObject& message = Label(s, panel.transform(), "message", "", {0.5f, 0.58f}, {880, 640}, 42);
  GameObject& ok = Button(s, panel.transform(), "closeSaveNoticeBtn",
                          Tr("_ok", "OK", StateCapText::AllCap), {0.5f, 0.3f}, {400, 140}, kGreen);
  Ref<GameObject> shown = panel;
  UIController::SetPressAction(&ok, panel, [shown] { SetShown(shown, false); });
  panel.SetActive(false);
  auto& notice = canvas.AddComponent<SaveNotice>();
  notice.panel = panel;
  notice.message = message;
}

// What the screen controller and the screen fitting are wired to, filled screen by screen.
struct Built {
  GameObject *panelStart, *menuUI, *grid, *coinDisplay, *settingButton, *outfitButton, *tutorial;
  UpgradeButtons atk, def, coin;
  GameObject *badgeAtk, *badgeDef, *badgeCoin, *fxAtk, *fxDef, *fxCoin;
  GameObject *ingameUI, *bar, *keysRoot, *keys, *levelDisplay;
  GameObject *settingOption, *outfitMenu, *outfitRoot;
  GameObject *winPanel, *endgameRoot, *continueBtn, *noThanksBtn;
  GameObject *losePanel, *backLose;
  GameObject *bonusGiftPanel, *backGift, *surpriseGift, *chestRewardPanel;
  GameObject *ratingPanel, *closeRating, *halloween, *btnSpawnAlly, *tutorialBonus;
};

const Color kClear{0, 0, 0, 0};
const Color kDim{0.02f, 0.03f, 0.08f, 0.72f};

// The menu: the start panel under everything, the upgrade cards, the purse, the settings and
// outfit buttons, and the hint.
void BuildMenu(Scene& s, Transform& root, Built& b) {
  // Full-screen start panel under everything: the menu's buttons catch their own presses.
  b.panelStart = &Panel(s, root, "panelStart", kClear, true);
  GameObject& mainMenu = s.CreateObject("MainMenu", &root);
  RectTransform::Add(mainMenu, {0, 0}, {1, 1});
  GameObject& menuUI = s.CreateObject("menuUI", &mainMenu.transform());
  RectTransform::Add(menuUI, {0, 0}, {1, 1});
  b.menuUI = &menuUI;
  GameObject& grid = s.CreateObject("GroupBtUpdate", &menuUI.transform());
  RectTransform::Add(grid, {0.03f, 0.025f}, {0.97f, 0.25f});
  {
    // Three cards abreast on every screen shape, in the middle of the row.
    auto& g = grid.AddComponent<GridLayoutGroup>();
    g.cellSize = {300, 408};
    g.spacing = {12, 0};
    g.constraintCount = 3;
    g.centerColumns = true;
  }
  b.grid = &grid;
  b.atk = UpgradeCard(s, grid.transform(), "upgradeATKbutton",
                      Tr("_attack", "ATTACK", StateCapText::AllCap), "Images/EmblemSword", 0.18f,
                      kRed, b.badgeAtk, b.fxAtk);
  b.def = UpgradeCard(s, grid.transform(), "upgradeDEFbutton",
                      Tr("_defense", "DEFENSE", StateCapText::AllCap), "Images/EmblemShield", 0.5f,
                      kBlue, b.badgeDef, b.fxDef);
  b.coin = UpgradeCard(s, grid.transform(), "upgradeCoinHavest",
                       Tr("_income", "INCOME", StateCapText::AllCap), "Images/EmblemCoinBag", 0.82f,
                       kOrange, b.badgeCoin, b.fxCoin);
  b.coin.off->SetName("upgradeCoinbuttonDisable");
  b.fxCoin->SetName("upgradeCOINFX");
  b.fxAtk->SetName("upgradeATKFX");
  b.fxDef->SetName("upgradeDEFFX");
  b.badgeAtk->SetName("notificationUpgradeATK");
  b.badgeDef->SetName("notificationUpgradeDEF");
  b.badgeCoin->SetName("notificationUpgradeCOIN");
  // The top row: purse left, level label centre, settings right, apart at any purse.
  b.coinDisplay = &AmountPill(s, menuUI.transform(), "coinDisplay", kCoin, "0", {0.165f, 0.955f},
                              {300, 90}, {0, 0, 0, 0.45f});
  b.settingButton = &RoundButton(s, menuUI.transform(), "settingButton", "\xE2\x9A\x99",
                                 {0.9f, 0.955f}, 120, kBlue);
  b.outfitButton = &Button(s, menuUI.transform(), "outfitButton",
                           Tr("_outfits", "OUTFITS", StateCapText::AllCap), {0.16f, 0.87f},
                           {260, 110}, kPurple, 40);

  GameObject& tutorialPill =
      Picture(s, root, "tutorial", "#pill", {0, 0, 0, 0.4f}, {0.5f, 0.34f}, {0, 0});
  {
    // Stretched between anchors, so fitting to the screen can move it by its anchors alone.
    auto* rt = tutorialPill.GetComponent<RectTransform>();
    rt->anchorMin = {0.1f, 0.31f};
    rt->anchorMax = {0.9f, 0.3725f};
  }
  Label(s, tutorialPill.transform(), "Text",
        Tr("_tutorial", "HOLD AND DRAG TO RUN", StateCapText::AllCap), {0.5f, 0.5f}, {820, 110}, 50)
      .GetComponent<Text>()
      ->shadow = kShadow;
  b.tutorial = &tutorialPill;
}

// The run: the progress bar, the key slots and the level label.
void BuildRunScreen(Scene& s, Transform& root, Built& b) {
  GameObject& ingameUI = s.CreateObject("ingameUI", &root);
  RectTransform::Add(ingameUI, {0, 0}, {1, 1});
  b.ingameUI = &ingameUI;
  GameObject& bar = s.CreateObject("processLevelBar", &ingameUI.transform());
  RectTransform::Add(bar, {0.5f, 0.9f}, {0.5f, 0.9f}, {720, 44});
  auto& barImg = bar.AddComponent<Image>();
  barImg.color = {0, 0, 0, 0.4f};
  barImg.sprite = "#pill";
  GameObject& fill = Declare(s.CreateObject("Fill", &bar.transform()));
  RectTransform::Add(fill, {0, 0}, {1, 1}, {-10, -10});
  auto& fillImg = fill.AddComponent<Image>();
  fillImg.color = kGreen.face;
  fillImg.sprite = "#pill";
  fillImg.filled = true;
  fillImg.fillAmount = 0;
  b.bar = &bar;
  GameObject& keysRoot = s.CreateObject("ingameKeys", &ingameUI.transform());
  RectTransform::Add(keysRoot, {0, 0}, {1, 1});
  GameObject& keys = s.CreateObject("keysDisplay", &keysRoot.transform());
  RectTransform::Add(keys, {0.5f, 0.84f}, {0.5f, 0.84f}, {300, 90});
  for (int i = 0; i < 3; ++i) {
    GameObject& slot = s.CreateObject("keySlot" + std::to_string(i), &keys.transform());
    RectTransform::Add(slot, {0, 0.5f}, {0, 0.5f}, {84, 84}, {50.f + 100.f * i, 0});
    auto& slotImg = slot.AddComponent<Image>();
    slotImg.color = {1, 1, 1, 0.9f};
    slotImg.sprite = "#ring:8";
    slotImg.raycastTarget = false;
    auto& keySlot = slot.AddComponent<KeyDisplay>();
    keySlot.key = kKey;
    keySlot.hideKey = "#ring:8";
  }
  b.keysRoot = &keysRoot;
  b.keys = &keys;
  GameObject& levelDisplay =
      Label(s, root, "levelDisplay", "Level 1", {0.5f, 0.955f}, {300, 90}, 66);
  levelDisplay.GetComponent<Text>()->shadow = kShadow;
  b.levelDisplay = &levelDisplay;
}

// The settings page, and the outfit page the shop is built over (content/Outfits.cpp).
void BuildPages(Scene& s, Transform& root, Built& b) {
  b.settingOption = &Panel(s, root, "settingOption", kDim, true);
  BuildSettingsPage(s, *b.settingOption);
  GameObject& outfitMenu = Panel(s, root, "outfitMenu", kDim, true);
  GameObject& outfitRoot = s.CreateObject("outfitRoot", &outfitMenu.transform());
  RectTransform::Add(outfitRoot, {0, 0}, {1, 1});
  Ribbon(s, outfitRoot.transform(), "title", Tr("_outfits", "OUTFITS", StateCapText::AllCap),
         {0.5f, 0.82f}, {720, 150}, kPurple);
  BackToMenuButton(s, outfitMenu, kGreen);
  b.outfitMenu = &outfitMenu;
  b.outfitRoot = &outfitRoot;
}

// The end of a level: the reward screen.
void BuildRewardScreen(Scene& s, Transform& root, Built& b) {
  GameObject& winPanel = Panel(s, root, "winPanel", kDim, true);
  GameObject& endgameRoot = s.CreateObject("endgameRoot", &winPanel.transform());
  RectTransform::Add(endgameRoot, {0, 0}, {1, 1});
  Transform& w = endgameRoot.transform();
  GameObject& winTitle =
      Ribbon(s, w, "winTitle", Tr("_levelComplete", "LEVEL COMPLETE!", StateCapText::AllCap),
             {0.5f, 0.8f}, {860, 170}, kOrange);
  GameObject& rewardCard = Card(s, w, "rewardCard", {0.5f, 0.58f}, {820, 520});
  Picture(s, rewardCard.transform(), "coinBig", kCoin, {1, 1, 1, 1}, {0.5f, 0.72f}, {200, 200});
  GameObject& upper = AmountPill(s, rewardCard.transform(), "bonusCoinDisplay", kCoin, "+0",
                                 {0.5f, 0.4f}, {440, 100}, kInk);
  GameObject& lower = AmountPill(s, rewardCard.transform(), "totalCoinDisplay", kCoin, "+ 0",
                                 {0.5f, 0.17f}, {440, 100}, kGreen.edge);
  Sparkles(s, rewardCard.transform(), "rewardFX", {0.5f, 0.72f}, {1, 0.85f, 0.3f, 1}, 40, 900);
  GameObject& watchAds =
      Raised(s, w, "watchAdsButton", {0.5f, 0.34f}, {620, 170}, kGreen, ButtonType::ADs);
  {
    Transform& face = watchAds.transform().GetChild(0);
    Label(s, face, "Text", "+600", {0.6f, 0.5f}, {360, 150}, 64);
    Picture(s, face, "Video", kVideo, {1, 1, 1, 1}, {0.16f, 0.5f}, {120, 120});
    Picture(s, face, "Coin", kCoin, {1, 1, 1, 1}, {0.9f, 0.5f}, {80, 80});
  }
  GameObject& continueBtn =
      Button(s, w, "continueBtn", Tr("_continue", "CONTINUE", StateCapText::AllCap), {0.5f, 0.34f},
             {560, 160}, kBlue);
  GameObject& noThanksBtn = s.CreateObject("noThanksBtn", &w);
  RectTransform::Add(noThanksBtn, {0.5f, 0.2f}, {0.5f, 0.2f}, {460, 110});
  noThanksBtn.AddComponent<Image>().color = kClear;
  noThanksBtn.AddComponent<UIEvents>();
  noThanksBtn.AddComponent<ButtonController>();
  Label(s, noThanksBtn.transform(), "Text", "NO,THANKS", {0.5f, 0.5f}, {460, 110}, 46,
        {0.85f, 0.87f, 0.95f, 1});
  auto& reward = winPanel.AddComponent<CheckReward>();
  reward.skipButton = noThanksBtn;
  reward.watchAdsButton = watchAds;
  reward.continueButton = continueBtn;
  reward.winTitle = winTitle;
  reward.bonusCoinDisplay = upper;
  reward.totalCoinDisplay = lower;
  // The purse the paid coins fly into, ticking up with the counting.
  GameObject& purse =
      AmountPill(s, w, "rewardPurse", kCoin, "0", {0.165f, 0.955f}, {300, 90}, {0, 0, 0, 0.45f});
  auto& ticker = purse.AddComponent<RewardPurse>();
  ticker.reward = reward;
  ticker.amount = purse.transform().GetChild(1).gameObject();
  ticker.coinsFrom = rewardCard.transform().GetChild(1).gameObject();  // the big coin
  ticker.coinSprite = kCoin;
  b.winPanel = &winPanel;
  b.endgameRoot = &endgameRoot;
  b.continueBtn = &continueBtn;
  b.noThanksBtn = &noThanksBtn;
}

// After a death on the track.
void BuildLoseScreen(Scene& s, Transform& root, Built& b) {
  GameObject& losePanel = Panel(s, root, "losePanel", kDim, true);
  Transform& l = losePanel.transform();
  Ribbon(s, l, "title", Tr("_levelFailed", "LEVEL FAILED", StateCapText::AllCap), {0.5f, 0.8f},
         {820, 170}, kRed);
  GameObject& loseCard = Card(s, l, "loseCard", {0.5f, 0.56f}, {800, 460});
  Picture(s, loseCard.transform(), "coinBig", kCoin, {1, 1, 1, 0.9f}, {0.5f, 0.73f}, {160, 160});
  GameObject& loseUpper = AmountPill(s, loseCard.transform(), "bonusCoinsText", kCoin, "+0",
                                     {0.5f, 0.42f}, {420, 96}, kInk);
  GameObject& loseLower = AmountPill(s, loseCard.transform(), "totalCoinsText", kCoin, "+0",
                                     {0.5f, 0.17f}, {420, 96}, kGreen.edge);
  auto& lose = losePanel.AddComponent<LosePanel>();
  lose.bonusCoinsText = loseUpper;
  lose.totalCoinsText = loseLower;
  b.backLose = &Button(s, l, "backToMenuButton0", Tr("_continue", "CONTINUE", StateCapText::AllCap),
                       {0.5f, 0.3f}, {560, 160}, kGreen);
  b.losePanel = &losePanel;
}

// The gifts and the chest room as the screen flow knows them; content/Outfits.cpp fills them.
// Each leads on, so no one is stuck should they stay bare.
void BuildGiftPanels(Scene& s, Transform& root, Built& b) {
  GameObject& bonusGiftPanel = Panel(s, root, "bonusGiftPanel", kDim, true);
  Ribbon(s, bonusGiftPanel.transform(), "title",
         Tr("_bonusGift", "BONUS GIFT", StateCapText::AllCap), {0.5f, 0.75f}, {760, 160}, kPurple);
  Picture(s, bonusGiftPanel.transform(), "giftBox", "#rounded:30", kPurple.face, {0.5f, 0.52f},
          {300, 300});
  b.backGift =
      &Button(s, bonusGiftPanel.transform(), "backToMenuButton1",
              Tr("_continue", "CONTINUE", StateCapText::AllCap), {0.5f, 0.28f}, {560, 160}, kGreen);
  b.bonusGiftPanel = &bonusGiftPanel;
  GameObject& surpriseGift = Panel(s, root, "surpriseGift", kDim, true);
  Ribbon(s, surpriseGift.transform(), "title",
         Tr("_surpriseGift", "SURPRISE!", StateCapText::AllCap), {0.5f, 0.7f}, {720, 160}, kOrange);
  ContinueToMenuButton(s, surpriseGift, "surpriseContinue");
  b.surpriseGift = &surpriseGift;
  GameObject& chestRewardPanel = Panel(s, root, "chestRewardPanel", kDim, true);
  Ribbon(s, chestRewardPanel.transform(), "title",
         Tr("_chestRoom", "CHEST ROOM", StateCapText::AllCap), {0.5f, 0.7f}, {720, 160}, kOrange);
  ContinueToMenuButton(s, chestRewardPanel, "chestContinue");
  b.chestRewardPanel = &chestRewardPanel;
}

// The rating prompt: five stars and a submit button.
void BuildRatingPrompt(Scene& s, Transform& root, Built& b) {
  GameObject& ratingPanel = Panel(s, root, "ratingPanel", kDim, true);
  Transform& r = ratingPanel.transform();
  GameObject& rateCard = Card(s, r, "rateCard", {0.5f, 0.52f}, {900, 760});
  Label(s, rateCard.transform(), "title",
        Tr("_rateTitle", "Enjoying Marchlight?", StateCapText::None), {0.5f, 0.82f}, {820, 110}, 60,
        kInk);
  Label(s, rateCard.transform(), "subtitle",
        Tr("_rateText", "Tap a star to rate us", StateCapText::None), {0.5f, 0.68f}, {820, 80}, 42,
        {0.4f, 0.42f, 0.5f, 1});
  auto& rating = ratingPanel.AddComponent<RattingPanel>();
  for (int i = 1; i <= 5; ++i) {
    GameObject& star =
        Picture(s, rateCard.transform(), "star" + std::to_string(i), "Images/star_off",
                {1, 1, 1, 1}, {0.14f + 0.18f * (i - 1), 0.48f}, {140, 140});
    star.GetComponent<Image>()->raycastTarget = true;
    Picture(s, star.transform(), "lit", "Images/star", {1, 1, 1, 1}, {0.5f, 0.5f}, {140, 140});
    star.AddComponent<StarButton>().id = i;
    rating.stars.push_back(star);
  }
  GameObject& submit =
      Button(s, rateCard.transform(), "submitBtn", Tr("_submit", "SUBMIT", StateCapText::AllCap),
             {0.5f, 0.18f}, {480, 150}, kGreen);
  rating.submitBtn = submit;
  b.closeRating = &RoundButton(s, r, "closeRatingPanelBtn", "X", {0.88f, 0.76f}, 110, kRed);
  ratingPanel.SetActive(false);  // the menu opens it only on its rating levels
  b.ratingPanel = &ratingPanel;
}

// The seasonal gift: the pumpkin hat, worn at once.
void BuildSeasonalPopup(Scene& s, Transform& root, Built& b) {
  GameObject& halloween = Panel(s, root, "halloweenGiftPopup", kDim, true);
  GameObject& giftCard = Card(s, halloween.transform(), "giftCard", {0.5f, 0.52f}, {880, 700});
  Label(s, giftCard.transform(), "title",
        Tr("_halloweenGift", "A gift for you: the pumpkin hat!", StateCapText::None), {0.5f, 0.75f},
        {820, 200}, 54, kInk);
  Picture(s, giftCard.transform(), "pumpkin", "Images/IconOutfit/head28", {1, 1, 1, 1},
          {0.5f, 0.45f}, {240, 240});
  GameObject& closeGift =
      Button(s, giftCard.transform(), "closeHalloweenGiftBtn",
             Tr("_wearIt", "WEAR IT", StateCapText::AllCap), {0.5f, 0.16f}, {460, 150}, kGreen);
  UIController::SetPressAction(&closeGift, halloween, [popup = Ref<GameObject>(halloween)] {
    if (GameObject* p = popup.get()) p->SetActive(false);
  });
  b.halloween = &halloween;
}

// The wave-defence level's button and hint.
void BuildBonusControls(Scene& s, Transform& root, Built& b) {
  b.btnSpawnAlly = &Button(s, root, "btnSpawnAlly", Tr("_spawn", "SPAWN", StateCapText::AllCap),
                           {0.5f, 0.12f}, {340, 160}, kGreen);
  b.tutorialBonus = &Label(s, root, "tutorialBonusLevel",
                           Tr("_tutorialBonus", "TAP TO SEND SOLDIERS", StateCapText::AllCap),
                           {0.5f, 0.3f}, {900, 120}, 56);
  b.tutorialBonus->GetComponent<Text>()->shadow = kShadow;
}

// Why a video button did nothing: a line over every screen for a moment.
void BuildVideoToast(Scene& s, GameObject& canvas) {
  // Meant to lie over the screen it speaks about, never over its texts.
  GameObject& toast = Picture(s, canvas.transform(), "videoToast", "#pill",
                              {0.05f, 0.06f, 0.12f, 0.92f}, {0.5f, 0.66f}, {860, 110});
  Label(s, toast.transform(), "Text", "", {0.5f, 0.5f}, {800, 100}, 42);
  Declare(toast);
  toast.SetActive(false);
  canvas.AddComponent<VideoToast>().toast = toast;
}

void WireController(UIController& c, const Built& b) {
  c.panelStart = *b.panelStart;
  c.menuUI = *b.menuUI;
  c.ingameUI = *b.ingameUI;
  c.settingOption = *b.settingOption;
  c.outfitMenu = *b.outfitMenu;
  c.winPanel = *b.winPanel;
  c.losePanel = *b.losePanel;
  c.bonusGiftPanel = *b.bonusGiftPanel;
  c.surpriseGift = *b.surpriseGift;
  c.chestRewardPanel = *b.chestRewardPanel;
  c.ratingPanel = *b.ratingPanel;
  b.settingOption->GetComponent<SettingsController>()->ratingPanel = *b.ratingPanel;
  c.halloweenGiftPopup = *b.halloween;
  c.settingButton = *b.settingButton;
  c.outfitButton = *b.outfitButton;
  c.continueBtn = *b.continueBtn;
  c.noThanksBtn = *b.noThanksBtn;
  c.closeRatingPanelBtn = *b.closeRating;
  c.btnSpawnAlly = *b.btnSpawnAlly;
  c.backToMenuButton = {*b.backLose, *b.backGift};
  c.levelDisplay = *b.levelDisplay;
  c.processLevelBar = *b.bar;
  c.keysDisplay = *b.keys;
  c.tutorial = *b.tutorial;
  c.tutorialBonusLevel = *b.tutorialBonus;
  c.upgradeATKbutton = *b.atk.on;
  c.upgradeATKbuttonDisable = *b.atk.off;
  c.upgradeDEFbutton = *b.def.on;
  c.upgradeDEFbuttonDisable = *b.def.off;
  c.upgradeCoinHavest = *b.coin.on;
  c.upgradeCoinbuttonDisable = *b.coin.off;
  c.notificationUpgradeATK = *b.badgeAtk;
  c.notificationUpgradeDEF = *b.badgeDef;
  c.notificationUpgradeCOIN = *b.badgeCoin;
  c.upgradeATKFX = *b.fxAtk;
  c.upgradeDEFFX = *b.fxDef;
  c.upgradeCOINFX = *b.fxCoin;
  c.coinDisplay = *b.coinDisplay;
}

void WireFitting(UiForAndroid& fit, const Built& b) {
  fit.groupBtUpdate = *b.grid;
  fit.tuttran = *b.tutorial;
  fit.ingameKeys = *b.keysRoot;
  fit.ingameSlidebar = *b.bar;
  fit.txtlevel = *b.levelDisplay;
  fit.imgCoin = *b.coinDisplay;
  fit.btsetting = *b.settingButton;
  fit.engame = *b.endgameRoot;
  fit.outfit = *b.outfitRoot;
  fit.alsoDown = {*b.outfitButton};
}

}  // namespace

void BuildScreens(Scene& s, GameMaster& gm) {
  // Built inactive: the controller wakes up only once its references are set.
  GameObject& canvas = s.CreateObject("Canvas");
  canvas.SetActive(false);
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<RectTransform>().StretchFull();
  Transform& root = canvas.transform();
  // Drawn in this order: each screen over the ones before it.
  Built b{};
  BuildMenu(s, root, b);
  BuildRunScreen(s, root, b);
  BuildPages(s, root, b);
  BuildRewardScreen(s, root, b);
  BuildLoseScreen(s, root, b);
  BuildGiftPanels(s, root, b);
  BuildRatingPrompt(s, root, b);
  BuildSeasonalPopup(s, root, b);
  BuildBonusControls(s, root, b);
  BuildVideoToast(s, canvas);
  UIController& c = canvas.AddComponent<UIController>();
  WireController(c, b);
  WireFitting(canvas.AddComponent<UiForAndroid>(), b);
  gm.uiController = c;
  BuildSaveNotice(s, canvas);
  canvas.AddComponent<CoverBehind>();
  canvas.SetActive(true);
}

}  // namespace ml::content
