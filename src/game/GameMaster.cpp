/*
 * Carries a run through the shared static gameStates: Awake sets MENU, a press on the start panel
 * reaches ClickToStartGame, whose call to OpenIngameUI switches to INGAME, and OnGameOver sets
 * ENDGAME. ClickToStartGame measures the track into roadLength, and Update divides the first
 * ally's z by it to fill the progress bar. Start derives camZ and camAngle from the screen shape;
 * the menu view and the running view read them later. UIController calls Reset when it reopens the
 * menu, after the level has been prepared, because the waiting view depends on the track's first
 * module.
 */
#include "game/GameMaster.h"

#include "battle/EndgameController.h"
#include "bonus/BonusLevelController.h"
#include "bonus/ThemesController.h"
#include "core/PlayerPrefsUtil.h"
#include "crowd/AlliesController.h"
#include "crowd/HeroEquipment.h"
#include "game/AudioManager.h"
#include "game/CameraController.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "platform/input.h"
#include "platform/log.h"
#include "services/AdsHelper.h"
#include "services/AnalyticCommonParam.h"
#include "services/FIRhelper.h"

namespace ml {

GameMaster* GameMaster::Instance = nullptr;
GameStates GameMaster::gameStates = GameStates::MENU;

// A missing level, an empty track and a null first module all answer false, so callers fall back
// to the ordinary view.
bool GameMaster::FirstModuleIsWaveDefence() const {
  LevelController* level = LevelController::Instance;
  if (!level || level->listCurr.empty()) return false;
  ItemMapModel* first = level->listCurr.front().get();
  return first && first->gameObject().GetComponentInChildren<BonusLevelController>(true);
}

void GameMaster::Awake() {
  Instance = this;
  // The phase is static and outlives this object, so a new scene must put it back to MENU itself.
  gameStates = GameStates::MENU;
  Input::SetMultiTouchEnabled(false);
}

void GameMaster::OnDestroy() {
  // Awake replaces Instance without asking, so an older object destroyed later must not clear the
  // newer one.
  if (Instance == this) Instance = nullptr;
}

// Maps the ratio linearly between two screen shapes and clamps outside them. At 1.778 or less z is
// -16 and the angle 26; at 2.1643 or more they are -20 and 28; a ratio of 2 gives about -18.3 and
// 27.15.
void GameMaster::CameraNumbers(float ratio, float& z, float& angle) {
  const float r = Mathf::Clamp(ratio, 1.778f, 2.1643f);
  z = (r - 2.1643f) * (-4.f) / 0.3863f - 20.f;
  angle = (r - 1.778f) * 2.f / 0.3863f + 26.f;
}

void GameMaster::Start() {
  isTurnOnAudio = PlayerPrefsUtil::MusicSetting == 0;
  CameraNumbers(
      static_cast<float>(Input::screenHeight()) / static_cast<float>(Input::screenWidth()), camZ,
      camAngle);
  if (UIController* ui = uiController.get())
    UIController::SetPressAction(ui->panelStart.get(), *this, [this] { ClickToStartGame(); });
  AdsHelper::Instance().loadGift4ThisTurn();
  // The crowd list is not built yet on the first frame: the hero is the crowd object's first child.
  if (AlliesController* allies = alliesController.get();
      allies && allies->transform().childCount() > 0)
    if (auto* eq = allies->transform().GetChild(0).gameObject().GetComponent<HeroEquipment>())
      eq->ResetData();
}

void GameMaster::Update() {
  UIController* ui = uiController.get();
  if (!ui) return;
  SetShown(ui->tutorial, gameStates == GameStates::MENU);
  AlliesController* allies = alliesController.get();
  // The phase is also INGAME while the settings or outfit page is open, so this test alone does
  // not prove that a run is going on.
  if (gameStates == GameStates::INGAME && !isBonusLevel && allies &&
      !allies->AlliesCrowd().empty()) {
    GameObject* first = allies->AlliesCrowd().front().get();
    GameObject* bar = ui->processLevelBar.get();
    if (first && bar && bar->transform().childCount() > 0)
      if (auto* img = bar->transform().GetChild(0).gameObject().GetComponent<Image>())
        img->fillAmount = first->transform().position().z / roadLength;
  }
}

void GameMaster::ClickToStartGame() {
  UIController* ui = uiController.get();
  // Refuses a second press during a run, and presses in the 0.2 s after the menu reopens, while
  // WaitNewPlay still holds the flag.
  if ((ui && ui->isWait4NewPlay) || gameStates == GameStates::INGAME) return;
  const int L = PlayerPrefsUtil::Level;
  const int B = PlayerPrefsUtil::memIdxbonusMap;
  // An index of -2 or less means an ordinary level; -1 and above means a bonus map, logged under
  // the level before. With L = 5 the events are for level 5 and level 4.
  if (B <= -2)
    FIRhelper::logEvent(FIRhelper::LevelEventName(L, "_play"));
  else
    FIRhelper::logEvent(FIRhelper::LevelEventName(L - 1, "_play_bonus"));
  Debug::Log("checkplay: type move=" + std::to_string(PlayerPrefsUtil::IsMoveFollowATouch));
  AnalyticCommonParam::countPlayCurrLevel = AnalyticCommonParam::countPlayCurrLevel + 1;

  if (ui) SetShown(ui->panelStart, false);
  // Cleared first because a null front module skips the assignment below, and the later modules
  // would then add to the last run's length.
  roadLength = 0;
  // OpenIngameUI is what moves the phase to INGAME; without a UI the phase stays as it was.
  if (ui) ui->OpenIngameUI();
  if (AlliesController* allies = alliesController.get()) allies->UpdateAllCrowdData();
  if (EndgameController::Instance)
    EndgameController::Instance->SetCurrentState(EndgameStates::Ready4Play);

  if (LevelController* level = LevelController::Instance) {
    const float box = 6.25f;
    const auto& track = level->listCurr;
    for (size_t i = 0; i < track.size(); ++i) {
      ItemMapModel* m = track[i].get();
      if (!m) continue;
      if (B <= -2) {
        // The first module also counts its start offset. With posStart 2 and lengths 10 and 8, the
        // road is (2 + 10) * 6.25 + 8 * 6.25 = 125.
        if (i == 0)
          roadLength = static_cast<float>(m->posStart + m->lenght) * box;
        else
          roadLength += static_cast<float>(m->lenght) * box;
      } else {
        // Assigned, not added: on a bonus map the last non-null module decides the length.
        roadLength = static_cast<float>(m->lenght / 2) * 12.5f;
      }
    }
  }

  if (isBonusLevel) {
    if (ui) SetShown(ui->btnSpawnAlly, true);
  } else {
    StartCoroutine(followCameraPlay());
  }
  AdsHelper::Instance().loadFull4ThisTurn(false, L + 1, false, nullptr);
  AdsHelper::Instance().loadGift4ThisTurn();
}

VirtualCamera* GameMaster::VCam() const {
  CameraController* cam = cameraController.get();
  return cam ? cam->virtualCamera.get() : nullptr;
}

// Tilts and lifts the camera over about a second, starting from the pitch of 10 and height of 5
// that setCameraWaitPlay leaves, so the view does not jump. With camAngle 26, t = 0.5 gives a
// pitch of 18 and a height of 9.5. The offset's z is left alone throughout.
Routine GameMaster::followCameraPlay() {
  float t = 0;
  const float d = 1, h = 14;
  bool first = true;
  while (true) {
    VirtualCamera* vcam = VCam();
    if (!vcam) co_return;
    if (!first && t >= d) {
      vcam->transform().SetLocalEulerAngles({camAngle, 0, 0});
      vcam->followOffset = {0, h, vcam->followOffset.z};
      co_return;
    }
    first = false;
    t += Time::deltaTime();
    const float a = t * (camAngle - 10.f) / d + 10.f;
    if (a > camAngle) co_return;
    vcam->transform().SetLocalEulerAngles({a, 0, 0});
    vcam->followOffset = {0, t * (h - 5.f) / d + 5.f, vcam->followOffset.z};
    co_await NextFrame();
  }
}

void GameMaster::setCameraWaitPlay() {
  VirtualCamera* vcam = VCam();
  if (!vcam) return;
  // A wave-defence bonus starts with its target high and behind, then CameraBonusLevel glides it
  // down after a second. Any other track gets the low view behind the crowd.
  if (PlayerPrefsUtil::memIdxbonusMap >= -1 && FirstModuleIsWaveDefence()) {
    if (CameraController* cam = cameraController.get())
      if (GameObject* target = cam->followingTarget.get())
        target->transform().SetPosition({0, 30, -25});
    vcam->transform().SetLocalEulerAngles({30, 0, 0});
    vcam->fieldOfView = 75;
    StartCoroutine(CameraBonusLevel());
  } else {
    vcam->fieldOfView = 60;
    vcam->transform().SetLocalEulerAngles({10, 0, 0});
    vcam->followOffset = {0, 5, camZ};
  }
}

Routine GameMaster::CameraBonusLevel() {
  co_await Wait(1.f);
  if (CameraController* cam = cameraController.get())
    if (GameObject* target = cam->followingTarget.get()) Tweens::Move(*target, {0, 5.5f, 10}, 3.f);
}

void GameMaster::Reset() {
  if (PlayerPrefsUtil::IsSecondPlay == 0)
    if (auto* themes = GetComponent<ThemesController>()) themes->ResetColorPalette();
  if (CameraController* cam = cameraController.get()) cam->Reset();
  AlliesController* allies = alliesController.get();
  // The crowd is reset before its first member is looked up, so the equipment reset reaches the
  // hero of the new crowd.
  if (allies) allies->Reset();
  if (allies && !allies->AlliesCrowd().empty())
    if (GameObject* hero = allies->AlliesCrowd().front().get())
      if (auto* eq = hero->GetComponent<HeroEquipment>()) eq->ResetData();
  setCameraWaitPlay();
}

void GameMaster::OnAlliesMoving() {
  if (CameraController* cam = cameraController.get()) cam->OnAlliesMoving();
}

void GameMaster::OnGameOver() {
  if (AudioManager::Instance) AudioManager::Instance->Stop("Running");
  // The panel follows a second later, but the phase changes at once, which stops Update from
  // moving the progress bar in between.
  StartCoroutine(OpenGameOverPanel());
  gameStates = GameStates::ENDGAME;
}

Routine GameMaster::OpenGameOverPanel() {
  co_await Wait(1.f);
  if (UIController* ui = uiController.get()) ui->OnGameOver();
}

}  // namespace ml
