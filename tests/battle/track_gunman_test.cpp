// The lone gunmen of the real game's tracks: placed from the level data, facing the crowd, and
// fought when the crowd runs into them.
#include <gtest/gtest.h>

#include <memory>

#include "app/Driver.h"
#include "battle/EnemyAnimationEvent.h"
#include "platform/scene.h"

namespace ml::testing {
namespace {

class TrackGunmanTest : public ::testing::Test {
 protected:
  void Run(const std::string& line) {
    const std::string answer = driver->Execute(line);
    EXPECT_NE(answer.find("\"ok\":true"), std::string::npos) << line << " -> " << answer;
  }
  std::vector<GameObject*> Gunmen() {
    std::vector<GameObject*> out;
    for (auto* e : driver->app().scene()->FindObjectsOfType<EnemyAnimationEvent>())
      if (e->gameObject().name() == "Gunman") out.push_back(&e->gameObject());
    return out;
  }
  std::unique_ptr<Driver> driver;
};

TEST_F(TrackGunmanTest, AGunmanOnTheTrackFacesTheCrowdAndIsFoughtWhenItArrives) {
  // Gunmen stand on the harder obstacle modules: find a seed whose track has one. A fresh game
  // each time, since a generated track is saved and kept.
  std::vector<GameObject*> gunmen;
  for (int seed = 1; seed <= 12 && gunmen.empty(); ++seed) {
    driver = std::make_unique<Driver>(GameOptions{});
    Run("seed " + std::to_string(seed));
    Run("set play_level 16");
    Run("boot");
    gunmen = Gunmen();
  }
  ASSERT_FALSE(gunmen.empty()) << "no track of level 16 carries a gunman";
  GameObject* first = gunmen.front();
  for (GameObject* g : gunmen) {
    EXPECT_LT(g->transform().forward().z, -0.99f);
    Transform* detector = g->transform().Find("GunFightDetector");
    ASSERT_NE(detector, nullptr);
    EXPECT_LT(detector->position().z, g->transform().position().z);
    Transform* standIn = g->transform().parent()->Find("Mesh");
    ASSERT_NE(standIn, nullptr);
    EXPECT_FALSE(standIn->gameObject().activeSelf()) << "the stand-in gives way to the body";
    if (g->transform().position().z < first->transform().position().z) first = g;
  }
  const Ref<GameObject> gunman(*first);
  const Ref<GameObject> detector(first->transform().Find("GunFightDetector")->gameObject());

  Run("frames 5");
  driver->Execute("press closeHalloweenGiftBtn");
  driver->Execute("press closeRatingPanelBtn");
  Run("frames 5");
  Run("press panelStart");
  Run("frames 2");
  Run("down 540 900");
  // Well past the first gunman at the crowd's 11 units a second, and his duel over.
  const float z = gunman->transform().position().z;
  Run("frames " + std::to_string(static_cast<int>((z + 10) / 11.f * 60.f) + 150));
  EXPECT_FALSE(detector) << "the trigger fired and went";
  EXPECT_TRUE(!gunman || !gunman->transform().GetChild(0).gameObject().activeSelf())
      << "the gunman fell";
}

}  // namespace
}  // namespace ml::testing
