#pragma once
// The real game with a large crowd for the benchmarks: booted headless, `members` soldiers in
// a block behind the hero, dragged to and fro.
#include <string>

#include "app/Driver.h"
#include "core/Utilities.h"
#include "crowd/AlliesController.h"
#include "crowd/AllyStatus.h"
#include "crowd/NeutralController.h"
#include "game/GameMaster.h"
#include "platform/headless/HeadlessLoop.h"
#include "platform/input.h"
#include "platform/log.h"

namespace ml::bench {

// The real game, booted headless, running with `members` soldiers in a block behind the hero.
class CrowdRun {
 public:
  // `track`: a saved track text (module codes) to play instead of level 1's, at level 30.
  // `screen`: the screen size in pixels to boot with, e.g. "540 960" (default 1080 x 1920).
  explicit CrowdRun(int members, const std::string& track = {}, const std::string& screen = {})
      : driver_(GameOptions{}) {
    previousStderr_ = Debug::SetStderr(false);
    if (!screen.empty()) driver_.Execute("screen " + screen);
    driver_.Execute("seed 1");
    if (!track.empty()) {
      driver_.Execute("set play_level 30");
      driver_.Execute("sets mem_map_genlv " + track);
    }
    driver_.Execute("boot");
    driver_.Execute("press panelStart");
    scene_ = driver_.app().scene();
    allies_ = GameMaster::Instance->alliesController.get();
    GameObject* troop = nullptr;
    for (NeutralController* n : scene_->FindObjectsOfType<NeutralController>())
      if (!n->isMainChar) troop = &n->gameObject();
    const int ally = LayerMask::NameToLayer(Utilities::ALLY_CHARACTER_LAYER);
    for (int i = 1; i < members && troop; ++i) {
      const Vector3 at{-6.f + 0.8f * static_cast<float>(i % 16), 0,
                       -1.f - 0.8f * static_cast<float>(i / 16)};
      GameObject& m = scene_->Instantiate(*troop, at, kIdentity, &allies_->transform());
      m.transform().GetChild(1).gameObject().SetLayer(ally);
      m.transform().GetChild(3).gameObject().SetActive(false);
    }
    allies_->UpdateAllCrowdData();
    // Nobody dies, so every frame measured moves the same crowd.
    allies_->UpdateCrowdImmortalityStatus(true);
    xScale_ = static_cast<float>(Input::screenWidth()) / 1080.f;
    x_ = 540 * xScale_;
    Input::FeedDown(x_, 900 * xScale_);
    headless::Advance(*scene_, 1);
  }
  ~CrowdRun() { Debug::SetStderr(previousStderr_); }

  // A frame of dragging to and fro.
  void Frame() {
    Steer();
    headless::Advance(*scene_, 1);
  }
  // The finger's move for the next frame (a front end runs the frame itself).
  void Steer() {
    x_ += dir_ * 6.f * xScale_;
    if (x_ > 700 * xScale_ || x_ < 380 * xScale_) dir_ = -dir_;
    Input::FeedMove(x_, 900 * xScale_);
  }
  Scene& scene() { return *scene_; }
  // Back to the start of the track, off the clock.
  void Rewind() {
    for (const Ref<GameObject>& m : allies_->AlliesCrowd())
      if (GameObject* o = m.get()) {
        Vector3 p = o->transform().position();
        p.z -= travelled_;
        o->transform().SetPosition(p);
      }
    travelled_ = 0;
  }
  void Count() { travelled_ += Utilities::CROWDS_STANDARD_MOVING_SPEED * headless::kFrameTime; }
  size_t size() const { return allies_->AlliesCrowd().size(); }

 private:
  Driver driver_;
  Scene* scene_ = nullptr;
  AlliesController* allies_ = nullptr;
  float x_ = 540, dir_ = 1, travelled_ = 0, xScale_ = 1;
  bool previousStderr_ = true;
};

}  // namespace ml::bench
