#include "level/LevelController.h"

#include "core/PlayerPrefsUtil.h"
#include "game/GameMaster.h"

namespace ml {

LevelController* LevelController::Instance = nullptr;

void LevelController::Start() {
  TryLevel(PlayerPrefsUtil::Level, true);
  if (GameMaster::Instance) GameMaster::Instance->setCameraWaitPlay();
}

void LevelController::Prepe4Play() { TryLevel(PlayerPrefsUtil::Level, false); }

void LevelController::ClearTrack() {
  for (auto& p : placed_)
    if (GameObject* o = p.get()) scene().Destroy(*o);
  placed_.clear();
  listCurr.clear();
}

void LevelController::TryLevel(int /*level*/, bool /*isStart*/) {
  ClearTrack();
  if (mapItemModule.empty() || !mapItemModule.front()) return;
  GameObject& module = scene().Instantiate(*mapItemModule.front().get(), &transform());
  placed_.emplace_back(module);
  if (auto* m = module.GetComponent<ItemMapModel>()) {
    const float start = m->posStart * lenghtBox;
    module.transform().SetPosition({0, 0, start + m->lenght * lenghtBox / 2.f});
    listCurr.emplace_back(*m);
  }
}

}  // namespace ml
