// The game's sound bank: every clip the game plays has a recipe of its own, and the recipes reach
// a backend through the engine's clip registration, once each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "content/Sounds.h"
#include "game/AudioManager.h"
#include "platform/audio.h"
#include "platform/synth.h"

namespace ml::content {
namespace {

constexpr int kRate = 22050;  // any rate serves; a low one keeps the tests quick

float Peak(std::span<const float> s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

TEST(Sounds, EveryClipIsAudibleAtOnceBoundedAndRepeatable) {
  for (std::string_view name : SoundNames()) {
    SCOPED_TRACE(std::string(name));
    const std::vector<float> s = SynthesizeSound(name, kRate);
    EXPECT_GT(s.size(), static_cast<size_t>(0.05 * kRate));
    EXPECT_LE(s.size(), static_cast<size_t>(8.0 * kRate));
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_LE(Peak(s), 1.f);
    double energy = 0;
    for (float v : s) energy += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 0.02) << "all but silent";
    // A shot or a pick-up that starts late feels like lag.
    EXPECT_GT(Peak(std::span(s).first(static_cast<size_t>(0.03 * kRate))), 0.05f);
    EXPECT_EQ(s, SynthesizeSound(name, kRate));
    // The length is in seconds, whatever the device's rate.
    const std::vector<float> twice = SynthesizeSound(name, 2 * kRate);
    EXPECT_NEAR(static_cast<double>(twice.size()), 2.0 * s.size(), 1.0);
  }
  EXPECT_TRUE(SynthesizeSound("NoSuchClip", kRate).empty());
}

// Each clip must be told apart by ear from the others and from the blip of a name without one.
TEST(Sounds, NoTwoClipsSoundAlike) {
  const std::vector<std::string_view> bank = SoundNames();
  std::vector<std::string> names;
  std::vector<std::vector<float>> clips;
  for (std::string_view n : bank) {
    names.emplace_back(n);
    clips.push_back(SynthesizeSound(n, kRate));
  }
  for (std::string_view n : bank) {
    names.push_back("blip of " + std::string(n));
    clips.push_back(synth::Blip(n, kRate));
  }
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
      << "a name twice in the bank";
  for (size_t a = 0; a < bank.size(); ++a)  // two blips may share a pitch; that is no fault here
    for (size_t b = a + 1; b < clips.size(); ++b)
      EXPECT_NE(clips[a], clips[b]) << names[a] << " and " << names[b];
}

// The scene's lists and what the battle plays: any of them without a recipe would only blip.
TEST(Sounds, EveryClipTheGamePlaysHasARecipeOfItsOwn) {
  Driver driver(GameOptions{});
  driver.Execute("boot");
  ASSERT_NE(AudioManager::Instance, nullptr);
  std::vector<std::string> all;
  for (const SoundClip& c : AudioManager::Instance->musics) all.push_back(c.name);
  for (const SoundClip& c : AudioManager::Instance->soundsFX) all.push_back(c.name);
  EXPECT_GT(all.size(), 30u);
  for (const char* battle :
       {"RifleBurst", "RifleBurst1", "ShotGunSound", "MachineGunSound", "PistolSound1",
        "PistolSound2", "PistolSound3", "MissileLaunch", "RocketExplosion", "BeforeTheFight",
        "LoseWithLaugh", "FinishWinApplause", "ExplosionWood", "winning", "FireworksApplause",
        "Death"})
    all.push_back(battle);
  const std::vector<std::string_view> bank = SoundNames();
  for (const std::string& name : all) {
    EXPECT_NE(std::find(bank.begin(), bank.end(), name), bank.end()) << name;
    EXPECT_TRUE(Audio::HasClip(name)) << name << " not registered by the scene";
  }
}

/// Counts the clips a backend is given, by name.
class CountingBackend final : public AudioBackend {
 public:
  explicit CountingBackend(std::shared_ptr<std::vector<std::string>> added)
      : added_(std::move(added)) {}
  void PlayMusic(std::string_view, bool, float) override {}
  void StopMusic() override {}
  void SetMusicVolume(float) override {}
  void PlayOneShot(std::string_view, float) override {}
  void SetPaused(bool) override {}
  void AddClip(std::string_view name, const ClipRecipe& recipe) override {
    added_->push_back(std::string(name));
    EXPECT_FALSE(recipe(kRate).empty()) << name;
  }

 private:
  std::shared_ptr<std::vector<std::string>> added_;
};

// A rebuilt scene must not make the device synthesize the whole bank again.
TEST(Sounds, TheBankReachesABackendOnceWhateverTheOrderAndHowOftenTheSceneIsBuilt) {
  auto added = std::make_shared<std::vector<std::string>>();
  Audio::Install(std::make_unique<CountingBackend>(added));  // before or after the first scene
  Driver driver(GameOptions{});
  driver.Execute("boot");
  driver.Execute("restart");
  RegisterSounds();
  const std::vector<std::string_view> bank = SoundNames();
  std::vector<std::string> expected(bank.begin(), bank.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got = *added;
  std::sort(got.begin(), got.end());
  // Only the game's clips here: no other test of this process registers any.
  EXPECT_EQ(got, expected);

  added->clear();
  Audio::Install(std::make_unique<CountingBackend>(added));  // a new device learns all at once
  std::sort(added->begin(), added->end());
  EXPECT_EQ(*added, expected);
  Audio::Install(nullptr);
}

}  // namespace
}  // namespace ml::content
