/*
 * Assembles the whole playable scene in code: it creates the objects, adds their components and
 * joins them by setting reference fields by hand. The order matters, since each stage takes what
 * earlier ones made: the game master comes first, then services and audio, the camera rig, the
 * crowd, the level templates and finally the screens. The character templates built for the crowd
 * are handed on to the battle, track, bonus and theme builders. A reference whose target does not
 * exist yet is filled in later, as with the user interface of the player stats.
 */
#include "content/GameScene.h"

#include "battle/EndgameController.h"
#include "battle/GunFight.h"
#include "bonus/ThemesController.h"
#include "content/BattleBodies.h"
#include "content/BonusContent.h"
#include "content/CastleContent.h"
#include "content/Characters.h"
#include "content/LevelContent.h"
#include "content/Outfits.h"
#include "content/ParticlePresets.h"
#include "content/Scenery.h"
#include "content/Screens.h"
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
#include "game/SettingsController.h"
#include "game/UIController.h"
#include "level/LevelController.h"
#include "platform/particles.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "services/AdsBase.h"
#include "services/AnalyticCommonParam.h"
#include "services/ServiceState.h"

namespace ml::content {

namespace U = Utilities;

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
  // A static pointer outlives the scene that set it, so it is cleared before the service
  // components are added.
  AnalyticCommonParam::Instance = nullptr;
  AddServiceComponents(services);
  // The ad networks: the mediation is the live one, the others answer "no video".
  services.AddComponent<AdsIron>();
  services.AddComponent<AdsAdmod>();
  services.AddComponent<AdsStart>();
  GameObject& audio = s.CreateObject("AudioManager");
  auto& am = audio.AddComponent<AudioManager>();
  FillSoundLists(am);

  GameObject& camObj = s.CreateObject("Main Camera");
  camObj.SetTag(std::string(U::MAIN_CAMERA_TAG));
  auto& cam = camObj.AddComponent<Camera>();
  GameObject& target = s.CreateObject("FollowTarget");
  GameObject& vcamObj = s.CreateObject("CM vcam1");
  auto& vcam = vcamObj.AddComponent<VirtualCamera>();
  // The virtual camera follows the target object and outputs to the real camera. The camera
  // controller below gets the same target, so both work from one point.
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
  // The character templates are built with the same shared material that the crowd controller
  // holds.
  const CharacterTemplates characters = BuildCharacters(s, allies.allyMaterial);
  allies.heroPrefab = characters.hero;
  crowd.AddComponent<AllyFightingHandler>().alliesController = allies;
  auto& movement = crowd.AddComponent<AlliesMovement>();
  movement.gameMaster = gm;
  // As a child of the follow target, the effect keeps its place 3 up and 12 along z from it. It
  // starts inactive.
  GameObject& warp = s.CreateObject("SpeedWarpFX", &target.transform());
  warp.transform().SetLocalPosition({0, 3, 12});
  auto& warpFx = warp.AddComponent<ParticleSystem>();
  ApplyPreset(warpFx, ParticlePreset::Boost, {0.85f, 0.95f, 1, 0.7f});
  warp.SetActive(false);
  movement.speedWarpFX = warp;
  // The crowd starts with one hero under its transform. The template and the controller's
  // references have to be set before this line.
  s.Instantiate(*allies.heroPrefab.get(), Vec3::zero, kIdentity, &crowd.transform());
  gm.alliesController = allies;
  camCtrl.alliesController = allies;

  GameObject& levelObj = s.CreateObject("LevelController");
  auto& level = levelObj.AddComponent<LevelController>();
  level.alliesController = allies;
  // The castle fighters come from the character templates, and they are set only after
  // BuildLevelContent has handed the level its castles.
  const BattleTemplates battle = BuildBattleBodies(s, characters);
  BuildLevelContent(s, level);
  SetCastleFighters(level, battle);
  BuildTrackObjects(s, level, characters);
  BuildBonusContent(s, gm, level, characters);
  BuildThemes(s, gm, level, characters);
  AddScenery(s);

  // The user interface opens the menu on its first frame, after the level is built: it is created
  // last.
  BuildScreens(s, gm);
  BuildBonusUI(gm);
  // This waits until the screens are built; read any earlier, the game master's field would not
  // yet hold their controller.
  stats.uIController = gm.uiController;
  // BuildOutfits fills panels it finds through UIController::Instance and builds nothing without
  // one, so it has to follow BuildScreens.
  BuildOutfits(s);
}

}  // namespace ml::content
