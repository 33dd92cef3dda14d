#include "content/GameScene.h"

#include "battle/EndgameController.h"
#include "battle/GunFight.h"
#include "bonus/ThemesController.h"
#include "content/BattleBodies.h"
#include "content/CastleContent.h"
#include "content/Characters.h"
#include "content/LevelContent.h"
#include "content/Outfits.h"
#include "content/Sounds.h"
#include "content/TrackObjects.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/AlliesMovement.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharactersDeathFX.h"
#include "crowd/ItemPickUp.h"
#include "economy/CheckReward.h"
#include "economy/LosePanel.h"
#include "economy/PlayerStats.h"
#include "game/AudioManager.h"
#include "game/CameraController.h"
#include "game/GameMaster.h"
#include "game/SaveNotice.h"
#include "game/SettingsController.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "services/AnalyticCommonParam.h"

namespace ml::content {

namespace U = Utilities;

namespace {

RectTransform& Rect(GameObject& o, Vector2 anchorMin, Vector2 anchorMax, Vector2 size = {0, 0},
                    Vector2 pos = {0, 0}) {
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.sizeDelta = size;
  rt.anchoredPosition = pos;
  return rt;
}

GameObject& Panel(Scene& s, Transform& parent, const char* name, Color bg, bool catchesPointer) {
  GameObject& o = s.CreateObject(name, &parent);
  Rect(o, {0, 0}, {1, 1});
  auto& img = o.AddComponent<Image>();
  img.color = bg;
  img.raycastTarget = catchesPointer;
  return o;
}

GameObject& Label(Scene& s, Transform& parent, const char* name, const std::string& text,
                  Vector2 anchor, Vector2 size, float fontSize) {
  GameObject& o = s.CreateObject(name, &parent);
  Rect(o, anchor, anchor, size);
  auto& t = o.AddComponent<Text>();
  t.text = text;
  t.fontSize = fontSize;
  return o;
}

GameObject& Button(Scene& s, Transform& parent, const char* name, const std::string& text,
                   Vector2 anchor, Vector2 size, Color color) {
  GameObject& o = s.CreateObject(name, &parent);
  Rect(o, anchor, anchor, size);
  o.AddComponent<Image>().color = color;
  o.AddComponent<UIEvents>();
  Label(s, o.transform(), "Text", text, {0.5f, 0.5f}, size, 44);
  return o;
}

// Back to the menu without preparing a new level: the level in the menu is still the next one.
void BackToMenuButton(Scene& s, GameObject& page, Color color) {
  GameObject& back =
      Button(s, page.transform(), "backBtn", "BACK", {0.5f, 0.15f}, {400, 130}, color);
  // Reaches the controller afresh on every press, so the action is the button's own.
  UIController::SetPressAction(&back, back, [] {
    if (UIController::Instance) UIController::Instance->OpenMenuUI(true);
  });
}

// A settings button: its picture on itself, its label on the second child.
GameObject& SettingsButton(Scene& s, Transform& page, const char* name, float y, Color color) {
  GameObject& b = s.CreateObject(name, &page);
  Rect(b, {0.5f, y}, {0.5f, y}, {600, 130});
  b.AddComponent<Image>().color = color;
  b.AddComponent<UIEvents>();
  GameObject& icon = s.CreateObject("Icon", &b.transform());
  Rect(icon, {0, 0.5f}, {0, 0.5f}, {90, 90}, {70, 0});
  icon.AddComponent<Image>().color = {1, 1, 1, 0.9f};
  Label(s, b.transform(), "Text", "ON", {0.6f, 0.5f}, {380, 120}, 52);
  return b;
}

void BuildSettingsPage(Scene& s, GameObject& page, Color color) {
  Label(s, page.transform(), "title", "SETTINGS", {0.5f, 0.8f}, {800, 150}, 96);
  Label(s, page.transform(), "soundLabel", "SOUND", {0.5f, 0.66f}, {600, 80}, 48);
  GameObject& audio = SettingsButton(s, page.transform(), "audioButton", 0.6f, color);
  Label(s, page.transform(), "vibrationLabel", "VIBRATION", {0.5f, 0.5f}, {600, 80}, 48);
  GameObject& vibration = SettingsButton(s, page.transform(), "vibrationButton", 0.44f, color);
  GameObject& rate = SettingsButton(s, page.transform(), "rattingButton", 0.3f, color);
  rate.transform().GetChild(1).gameObject().GetComponent<Text>()->text = "RATE US";
  BackToMenuButton(s, page, color);
  // Built inactive so the page refreshes when it first opens, with its references set.
  page.SetActive(false);
  auto& settings = page.AddComponent<SettingsController>();
  settings.audioButton = audio;
  settings.vibrationButton = vibration;
  settings.rattingButton = rate;
  settings.onSprite = "#rounded";
  settings.offSprite = "";
}

// The save notice: on top of everything, closed by its OK button.
void BuildSaveNotice(Scene& s, GameObject& canvas, Color color) {
  GameObject& panel = Panel(s, canvas.transform(), "saveNotice", {0.05f, 0.05f, 0.1f, 0.94f}, true);
  GameObject& message = Label(s, panel.transform(), "message", "", {0.5f, 0.58f}, {1000, 600}, 42);
  GameObject& ok =
      Button(s, panel.transform(), "closeSaveNoticeBtn", "OK", {0.5f, 0.3f}, {400, 140}, color);
  Ref<GameObject> shown = panel;
  UIController::SetPressAction(&ok, panel, [shown] { SetShown(shown, false); });
  panel.SetActive(false);
  auto& notice = canvas.AddComponent<SaveNotice>();
  notice.panel = panel;
  notice.message = message;
}

void BuildUI(Scene& s, GameMaster& gm) {
  // Built inactive: the controller wakes up only once its references are set.
  GameObject& canvas = s.CreateObject("Canvas");
  canvas.SetActive(false);
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<RectTransform>().StretchFull();
  Transform& root = canvas.transform();
  const Color clear{0, 0, 0, 0};
  const Color dim{0, 0, 0, 0.55f};
  const Color green{0.2f, 0.75f, 0.3f, 1};
  const Color blue{0.2f, 0.45f, 0.9f, 1};

  GameObject& mainMenu = s.CreateObject("MainMenu", &root);
  Rect(mainMenu, {0, 0}, {1, 1});
  GameObject& menuUI = s.CreateObject("menuUI", &mainMenu.transform());
  Rect(menuUI, {0, 0}, {1, 1});
  GameObject& grid = s.CreateObject("GroupBtUpdate", &menuUI.transform());
  Rect(grid, {0.05f, 0.025f}, {0.95f, 0.17f});
  grid.AddComponent<GridLayoutGroup>().cellSize = {318, 408};
  GameObject& settingButton =
      Button(s, menuUI.transform(), "settingButton", "SET", {0.9f, 0.95f}, {120, 120}, blue);
  GameObject& outfitButton =
      Button(s, menuUI.transform(), "outfitButton", "OUTFIT", {0.1f, 0.95f}, {160, 120}, blue);

  // Full-screen start panel under the menu buttons: the menu's buttons catch their own presses.
  GameObject& panelStart = Panel(s, root, "panelStart", clear, true);
  panelStart.transform().SetSiblingIndex(0);
  GameObject& tutorial =
      Label(s, root, "tutorial", "HOLD AND DRAG TO RUN", {0.5f, 0.3f}, {900, 120}, 56);

  GameObject& ingameUI = s.CreateObject("ingameUI", &root);
  Rect(ingameUI, {0, 0}, {1, 1});
  GameObject& bar = s.CreateObject("processLevelBar", &ingameUI.transform());
  Rect(bar, {0.5f, 0.93f}, {0.5f, 0.93f}, {700, 36});
  bar.AddComponent<Image>().color = {0, 0, 0, 0.35f};
  GameObject& fill = s.CreateObject("Fill", &bar.transform());
  Rect(fill, {0, 0}, {1, 1});
  auto& fillImg = fill.AddComponent<Image>();
  fillImg.color = green;
  fillImg.filled = true;
  fillImg.fillAmount = 0;
  GameObject& keys = s.CreateObject("keysDisplay", &ingameUI.transform());
  Rect(keys, {0.5f, 0.88f}, {0.5f, 0.88f}, {300, 90});
  for (int i = 0; i < 3; ++i) {
    GameObject& slot = s.CreateObject("keySlot" + std::to_string(i), &keys.transform());
    Rect(slot, {0, 0.5f}, {0, 0.5f}, {80, 80}, {50.f + 100.f * i, 0});
    auto& slotImg = slot.AddComponent<Image>();
    slotImg.color = {1, 0.85f, 0.2f, 1};
    slotImg.sprite = "#ring";
    auto& keySlot = slot.AddComponent<KeyDisplay>();
    keySlot.key = "#circle";
    keySlot.hideKey = "#ring";
  }

  GameObject& levelDisplay =
      Label(s, root, "levelDisplay", "Level 1", {0.5f, 0.97f}, {600, 80}, 60);

  GameObject& settingOption = Panel(s, root, "settingOption", dim, true);
  BuildSettingsPage(s, settingOption, blue);
  GameObject& outfitMenu = Panel(s, root, "outfitMenu", dim, true);
  Label(s, outfitMenu.transform(), "title", "OUTFITS", {0.5f, 0.75f}, {800, 150}, 96);
  BackToMenuButton(s, outfitMenu, green);
  GameObject& winPanel = Panel(s, root, "winPanel", dim, true);
  GameObject& continueBtn =
      Button(s, winPanel.transform(), "continueBtn", "CONTINUE", {0.5f, 0.3f}, {500, 140}, green);
  GameObject& noThanksBtn =
      Button(s, winPanel.transform(), "noThanksBtn", "NO,THANKS", {0.5f, 0.18f}, {400, 100}, clear);
  GameObject& winTitle =
      Label(s, winPanel.transform(), "winTitle", "YOU WIN", {0.5f, 0.65f}, {800, 150}, 96);
  auto& reward = winPanel.AddComponent<CheckReward>();
  reward.skipButton = noThanksBtn;
  reward.continueButton = continueBtn;
  reward.winTitle = winTitle;
  GameObject& losePanel = Panel(s, root, "losePanel", dim, true);
  losePanel.AddComponent<LosePanel>();
  Label(s, losePanel.transform(), "title", "YOU LOSE", {0.5f, 0.65f}, {800, 150}, 96);
  GameObject& backLose = Button(s, losePanel.transform(), "backToMenuButton0", "CONTINUE",
                                {0.5f, 0.3f}, {500, 140}, green);
  GameObject& bonusGiftPanel = Panel(s, root, "bonusGiftPanel", dim, true);
  GameObject& backGift = Button(s, bonusGiftPanel.transform(), "backToMenuButton1", "CONTINUE",
                                {0.5f, 0.3f}, {500, 140}, green);
  GameObject& surpriseGift = Panel(s, root, "surpriseGift", dim, true);
  GameObject& chestRewardPanel = Panel(s, root, "chestRewardPanel", dim, true);
  GameObject& ratingPanel = Panel(s, root, "ratingPanel", dim, true);
  GameObject& closeRating = Button(s, ratingPanel.transform(), "closeRatingPanelBtn", "X",
                                   {0.85f, 0.75f}, {110, 110}, blue);
  ratingPanel.SetActive(false);  // the menu opens it only on its rating levels
  GameObject& halloween = Panel(s, root, "halloweenGiftPopup", dim, true);
  Label(s, halloween.transform(), "title", "A GIFT: THE PUMPKIN HAT!", {0.5f, 0.6f}, {950, 150},
        64);
  GameObject& closeGift = Button(s, halloween.transform(), "closeHalloweenGiftBtn", "WEAR IT",
                                 {0.5f, 0.35f}, {500, 140}, green);
  UIController::SetPressAction(&closeGift, halloween, [popup = Ref<GameObject>(halloween)] {
    if (GameObject* p = popup.get()) p->SetActive(false);
  });
  GameObject& btnSpawnAlly =
      Button(s, root, "btnSpawnAlly", "SPAWN", {0.5f, 0.12f}, {300, 140}, green);
  GameObject& tutorialBonus =
      Label(s, root, "tutorialBonusLevel", "TAP TO SEND SOLDIERS", {0.5f, 0.3f}, {900, 120}, 56);

  UIController& c = canvas.AddComponent<UIController>();
  c.panelStart = panelStart;
  c.menuUI = menuUI;
  c.ingameUI = ingameUI;
  c.settingOption = settingOption;
  c.outfitMenu = outfitMenu;
  c.winPanel = winPanel;
  c.losePanel = losePanel;
  c.bonusGiftPanel = bonusGiftPanel;
  c.surpriseGift = surpriseGift;
  c.chestRewardPanel = chestRewardPanel;
  c.ratingPanel = ratingPanel;
  settingOption.GetComponent<SettingsController>()->ratingPanel = ratingPanel;
  c.halloweenGiftPopup = halloween;
  c.settingButton = settingButton;
  c.outfitButton = outfitButton;
  c.continueBtn = continueBtn;
  c.noThanksBtn = noThanksBtn;
  c.closeRatingPanelBtn = closeRating;
  c.btnSpawnAlly = btnSpawnAlly;
  c.backToMenuButton = {backLose, backGift};
  c.levelDisplay = levelDisplay;
  c.processLevelBar = bar;
  c.keysDisplay = keys;
  c.tutorial = tutorial;
  c.tutorialBonusLevel = tutorialBonus;
  gm.uiController = c;
  BuildSaveNotice(s, canvas, green);
  canvas.SetActive(true);
}

}  // namespace

void BuildGameScene(Scene& s) {
  RegisterSounds();
  GameObject& master = s.CreateObject("GameMaster");
  master.SetTag(std::string(U::GAME_MASTER_TAG));
  auto& gm = master.AddComponent<GameMaster>();
  master.AddComponent<ThemesController>();
  master.AddComponent<EndgameController>();
  master.AddComponent<BloodFXDelayer>();

  GameObject& services = s.CreateObject("Services");
  auto& stats = services.AddComponent<PlayerStats>();
  AnalyticCommonParam::Instance = nullptr;
  GameObject& audio = s.CreateObject("AudioManager");
  auto& am = audio.AddComponent<AudioManager>();
  for (const char* m :
       {"Running", "BeforeTheFight", "FinishWinApplause", "FireworksApplause", "FillProgress"})
    am.musics.push_back({m});
  for (const char* fx : {"Death", "ConnectAllies", "Boost", "Jump", "Explosion", "ButtonTrigger",
                         "KeyUP", "SurpriseBoxUP", "CoinUP"})
    am.soundsFX.push_back({fx});
  // The battle, bonus levels and reward screens play these.
  for (const char* fx :
       {"Explosion1",      "CoinDrop",      "WinningBonus",  "ExplosionBarrier", "LoseBonus",
        "winning",         "ExplosionWood", "LoseWithLaugh", "PistolSound1",     "PistolSound2",
        "PistolSound3",    "SoliderGoGo1",  "SoliderGoGo2",  "RifleBurst",       "RifleBurst1",
        "MachineGunSound", "ShotGunSound",  "MissileLaunch", "RocketExplosion",  "SkinSelect",
        "UnlockSkin",      "Star Collect",  "Upgrade"})
    am.soundsFX.push_back({fx});

  GameObject& camObj = s.CreateObject("Main Camera");
  camObj.SetTag(std::string(U::MAIN_CAMERA_TAG));
  auto& cam = camObj.AddComponent<Camera>();
  GameObject& target = s.CreateObject("FollowTarget");
  GameObject& vcamObj = s.CreateObject("CM vcam1");
  auto& vcam = vcamObj.AddComponent<VirtualCamera>();
  vcam.follow = target;
  vcam.output = cam;
  GameObject& camCtrlObj = s.CreateObject("CameraController");
  auto& camCtrl = camCtrlObj.AddComponent<CameraController>();
  camCtrl.virtualCamera = vcam;
  camCtrl.followingTarget = target;
  gm.cameraController = camCtrl;

  GameObject& crowd = s.CreateObject("Crowd");
  crowd.SetTag(std::string(U::ALLIES_CROWD_TAG));
  auto& allies = crowd.AddComponent<AlliesController>();
  GameObject& dead = s.CreateObject("DeadCharsContainer");
  dead.SetTag(std::string(U::DEAD_CHARS_CONTAINER_TAG));
  allies.gameMaster = gm;
  allies.deadCharsContainer = dead;
  allies.allyMaterial =
      std::make_shared<Material>(Material{"Ally", {0.2f, 0.45f, 0.95f, 1}, "", false});
  const CharacterTemplates characters = BuildCharacters(s, allies.allyMaterial);
  allies.heroPrefab = characters.hero;
  crowd.AddComponent<AllyFightingHandler>().alliesController = allies;
  auto& movement = crowd.AddComponent<AlliesMovement>();
  movement.gameMaster = gm;
  GameObject& warp = s.CreateObject("SpeedWarpFX", &target.transform());
  warp.transform().SetLocalPosition({0, 3, 12});
  auto& warpFx = warp.AddComponent<ParticleSystem>();
  ApplyPreset(warpFx, ParticlePreset::Boost, {0.85f, 0.95f, 1, 0.7f});
  warp.SetActive(false);
  movement.speedWarpFX = warp;
  s.Instantiate(*allies.heroPrefab.get(), Vec3::zero, kIdentity, &crowd.transform());
  gm.alliesController = allies;
  camCtrl.alliesController = allies;

  GameObject& levelObj = s.CreateObject("LevelController");
  auto& level = levelObj.AddComponent<LevelController>();
  level.alliesController = allies;
  const BattleTemplates battle = BuildBattleBodies(s, characters);
  BuildLevelContent(s, level);
  SetCastleFighters(level, battle);
  BuildTrackObjects(s, level, characters);

  // The user interface opens the menu on its first frame, after the level is built: it is created
  // last.
  BuildUI(s, gm);
  stats.uIController = gm.uiController;
  BuildOutfits(s);
}

}  // namespace ml::content
