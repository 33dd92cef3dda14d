#pragma once
// Chooses, saves and places the track, castle and army of each level, and keeps the level
// bookkeeping after a win, a lost battle or a bonus level.
// Placeholder track: until the generator lands, every level is the start piece and one module.
#include <vector>

#include "level/ItemMapModel.h"
#include "platform/scene.h"

namespace ml {

class AlliesController;

class LevelController : public Behaviour<LevelController> {
 public:
  static LevelController* Instance;

  std::vector<Ref<GameObject>> mapItemModule;  // templates
  Ref<GameObject> prefabStart;                 // template of the start piece
  float lenghtBox = 6.25f;
  std::vector<Ref<ItemMapModel>> listCurr;     // the current track, first module first
  int idxCastleCurr = -1;
  Ref<AlliesController> alliesController;

  void Awake() override { Instance = this; }
  void Start() override;
  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }

  /// Builds level `level` completely and places it.
  void TryLevel(int level, bool isStart);
  /// TryLevel(stored level, false).
  void Prepe4Play();

 private:
  void ClearTrack();
  std::vector<Ref<GameObject>> placed_;
};

}  // namespace ml
