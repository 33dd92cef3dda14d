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
#include "game/FakeAudio.h"
#include "platform/audio.h"
#include "platform/synth.h"

namespace ml::content {
namespace {

using ml::testing::FakeAudio;

constexpr int kRate = 22050;  // any rate serves; a low one keeps the tests quick

/// The name in a fake backend's "clip NAME SAMPLES" line.
std::string Clip(const std::string& line) {
  const size_t last = line.rfind(' ');
  return line.substr(5, last - 5);
}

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
    const bool effect = FindSound(name)->channel == ClipChannel::OneShot;
    EXPECT_LE(s.size(), static_cast<size_t>((effect ? 8.0 : 180.0) * kRate));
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

// The scene's lists are the bank's; a clip the game asks for that the bank lacks is logged and
// named in missing(), so a whole level won, a lost one and the bonus levels ask for none.
TEST(Sounds, EveryClipTheGameAsksForIsInTheBank) {
  const struct {
    const char* name;
    std::vector<std::string> script;
  } plays[] = {
      {"a won level to its reward screen",
       {"set play_level 20", "boot", "press closeHalloweenGiftBtn", "down 540 600"}},
      {"a lost level", {"set play_level 1", "boot", "press closeHalloweenGiftBtn", "down 540 600"}},
      {"the wave-defence bonus",
       {"set play_level_bonus 2", "boot", "press closeHalloweenGiftBtn", "down 540 600", "up",
        "press btnSpawnAlly", "press btnSpawnAlly"}},
      {"a chest track",
       {"set play_level_bonus 0", "boot", "press closeHalloweenGiftBtn", "down 540 600"}},
  };
  for (const auto& play : plays) {
    SCOPED_TRACE(play.name);
    GameOptions options;
    options.seed = 1;
    Driver driver(std::move(options));
    for (const std::string& line : play.script) driver.Execute(line);
    const int xs[4] = {540, 740, 940, 340};
    for (int step = 0; step < 60; ++step) {
      driver.Execute("move " + std::to_string(xs[step % 4]) + " 600");
      driver.Execute("frames 45");
    }
    ASSERT_NE(AudioManager::Instance, nullptr);
    EXPECT_GT(AudioManager::Instance->played.size(), 3u) << "the play sounded nothing";
    const std::set<std::string>& missing = AudioManager::Instance->missing();
    EXPECT_TRUE(missing.empty()) << "asked for but not in the bank: " << *missing.begin();
  }
  // The lists hold exactly the bank's clips of each channel.
  Driver driver(GameOptions{});
  driver.Execute("boot");
  std::vector<std::string> musics, effects;
  for (const SoundClip& c : AudioManager::Instance->musics) musics.push_back(c.name);
  for (const SoundClip& c : AudioManager::Instance->soundsFX) effects.push_back(c.name);
  std::vector<std::string> bankMusics, bankEffects;
  for (const SoundInfo& clip : SoundBank()) {
    if (clip.channel == ClipChannel::Music) bankMusics.emplace_back(clip.name);
    if (clip.channel == ClipChannel::OneShot) bankEffects.emplace_back(clip.name);
    EXPECT_TRUE(Audio::HasClip(clip.name)) << clip.name << " not registered by the scene";
  }
  EXPECT_EQ(musics, bankMusics);
  EXPECT_EQ(effects, bankEffects);
}

// A rebuilt scene must not make the device synthesize the whole bank again.
TEST(Sounds, TheBankReachesABackendOnceWhateverTheOrderAndHowOftenTheSceneIsBuilt) {
  auto added = std::make_shared<std::vector<std::string>>();
  Audio::Install(std::make_unique<FakeAudio>(
      added, FakeAudio::Options{.logClips = true}));  // before or after the first scene
  Driver driver(GameOptions{});
  driver.Execute("boot");
  driver.Execute("restart");
  RegisterSounds();
  const std::vector<std::string_view> bank = SoundNames();
  std::vector<std::string> expected(bank.begin(), bank.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got;
  for (const std::string& line : *added)
    if (line.starts_with("clip ")) got.push_back(Clip(line));
  std::sort(got.begin(), got.end());
  // Only the game's clips here: no other test of this process registers any.
  EXPECT_EQ(got, expected);

  added->clear();
  Audio::Install(std::make_unique<FakeAudio>(
      added, FakeAudio::Options{.logClips = true}));  // a new device learns all at once
  got.clear();
  for (const std::string& line : *added)
    if (line.starts_with("clip ")) got.push_back(Clip(line));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  Audio::Install(nullptr);
}

}  // namespace
}  // namespace ml::content
