#pragma once
// The spine of play: the global game phase, the start of a run, the road length for the
// progress bar, the waiting and running camera views, and the end of a run on the track.
#include "platform/render.h"

namespace ml {

class UIController;
class AlliesController;
class CameraController;

enum class GameStates { MENU = 0, INGAME = 1, ENDGAME = 2 };

class GameMaster : public Behaviour<GameMaster> {
 public:
  static GameMaster* Instance;
  static GameStates gameStates;

  Ref<UIController> uiController;
  Ref<AlliesController> alliesController;
  Ref<CameraController> cameraController;
  bool isBonusLevel = false;
  float roadLength = 0.f;
  float camZ = -16.f;
  float camAngle = 26.f;
  bool isTurnOnAudio = true;
  Ref<GameObject> posCoinUI;
  bool canOpenGift = false;

  float RoadLength() const { return roadLength; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  /// Starts a run; the start panel's press action.
  void ClickToStartGame();
  /// Puts the crowd, the hero's gun and the camera back to the start of the track.
  void Reset();
  /// The camera's waiting view for the current track.
  void setCameraWaitPlay();
  void OnAlliesMoving();
  void OnAlliesDataUpdated() {}
  /// The crowd died out on the track.
  void OnGameOver();

  /// Whether the first module of the current track is a wave-defence bonus map.
  bool FirstModuleIsWaveDefence() const;
  /// Screen-shape camera numbers from a height / width ratio.
  static void CameraNumbers(float ratio, float& camZ, float& camAngle);

 private:
  Routine followCameraPlay();
  Routine CameraBonusLevel();
  Routine OpenGameOverPanel();
  VirtualCamera* VCam() const;
};

}  // namespace ml
