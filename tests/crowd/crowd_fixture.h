#pragma once
// A small crowd scene: the crowd object with its controller and steering, characters built from
// the game's own templates, an end-game phase to steer in, and an audio manager that records.
#include <gtest/gtest.h>

#include <vector>

#include "battle/EndgameController.h"
#include "content/Characters.h"
#include "content/Sounds.h"
#include "crowd/AlliesController.h"
#include "crowd/AlliesMovement.h"
#include "crowd/CharactersDeathFX.h"
#include "game/AudioManager.h"
#include "platform/headless/HeadlessLoop.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/store.h"

namespace ml::testing {

class CrowdTest : public ::testing::Test {
 protected:
  CrowdTest() {
    PlayerPrefs::Use(&store);
    Input::Reset();
    Input::SetScreenSize(1080, 1920);
    GameObject& master = scene.CreateObject("GameMaster");
    endgame = &master.AddComponent<EndgameController>();
    endgame->SetCurrentState(EndgameStates::Ready4Play);
    blood = &master.AddComponent<BloodFXDelayer>();
    audio = &scene.CreateObject("Audio").AddComponent<AudioManager>();
    content::FillSoundLists(*audio);
    crowd = &scene.CreateObject("Crowd");
    allies = &crowd->AddComponent<AlliesController>();
    allies->deadCharsContainer = scene.CreateObject("Dead");
    allies->allyMaterial =
        std::make_shared<Material>(Material{"Ally", {0.2f, 0.45f, 0.95f, 1}, "", false});
    movement = &crowd->AddComponent<AlliesMovement>();
    movement->endgameController = *endgame;
    chars = content::BuildCharacters(scene, allies->allyMaterial);
  }
  ~CrowdTest() override {
    scene.Clear();
    Input::Reset();
    PlayerPrefs::Use(nullptr);
  }

  /// A troop joined to the crowd at a world position (or waiting on the track with `join` false).
  GameObject& Troop(Vector3 at, bool join = true) {
    GameObject& t = scene.Instantiate(*chars.neutral.get(), at, kIdentity,
                                      join ? &crowd->transform() : nullptr);
    if (join) {
      // As a rescue leaves it: body on the ally layer, rescue trigger off.
      Body(t).SetLayer(LayerMask::NameToLayer("Ally Character"));
      t.transform().GetChild(3).gameObject().SetActive(false);
      allies->UpdateAllCrowdData();
    }
    return t;
  }
  GameObject& Hero() {
    GameObject& h =
        scene.Instantiate(*chars.hero.get(), Vec3::zero, kIdentity, &crowd->transform());
    allies->UpdateAllCrowdData();
    return h;
  }
  static GameObject& Body(GameObject& character) {
    return character.transform().GetChild(1).gameObject();
  }
  static Collider& BodyCollider(GameObject& character) {
    return *Body(character).GetComponent<Collider>();
  }
  void Frames(int n) { headless::Advance(scene, n); }
  static float X(GameObject& o) { return o.transform().position().x; }
  static float Z(GameObject& o) { return o.transform().position().z; }
  int Played(const std::string& clip) const {
    return static_cast<int>(std::count(audio->played.begin(), audio->played.end(), clip));
  }

  MemoryStore store;
  Scene scene;
  EndgameController* endgame = nullptr;
  BloodFXDelayer* blood = nullptr;
  AudioManager* audio = nullptr;
  GameObject* crowd = nullptr;
  AlliesController* allies = nullptr;
  AlliesMovement* movement = nullptr;
  content::CharacterTemplates chars;
};

}  // namespace ml::testing
