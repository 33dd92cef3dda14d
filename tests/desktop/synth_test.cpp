// Desktop sound: the clips synthesized from their names and the software mixer, both without a
// device; then the SDL backend on SDL's dummy driver, and on no driver at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "game/AudioManager.h"
#include "platform/audio.h"
#include "platform/desktop/SdlAudio.h"
#include "platform/log.h"

namespace ml::desktop {
namespace {

constexpr int kRate = 22050;  // any rate serves; a low one keeps the tests quick

size_t Length(std::string_view clip) {
  return static_cast<size_t>(std::lround(synth::Seconds(clip) * kRate));
}

float Peak(std::span<const float> s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

std::vector<int16_t> Mix(Mixer& m, size_t n) {
  std::vector<int16_t> out(n, 12345);  // garbage the mixer must overwrite
  m.Mix(out);
  return out;
}

bool Silent(std::span<const int16_t> s) {
  return std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
}

std::vector<std::string_view> NamesAndUnknowns() {
  std::vector<std::string_view> names = synth::RecipeNames();
  names.insert(names.end(), {"NoSuchClip", "AnotherUnknownClip", ""});
  return names;
}

TEST(Synth, EveryClipIsAudibleAtOnceBoundedAndAsLongAsItSays) {
  for (std::string_view name : NamesAndUnknowns()) {
    SCOPED_TRACE(std::string(name));
    const std::vector<float> s = synth::Synthesize(name, kRate);
    ASSERT_EQ(s.size(), Length(name));
    EXPECT_GT(synth::Seconds(name), 0.05);
    EXPECT_LE(synth::Seconds(name), 8.0);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_LE(Peak(s), 1.f);
    double energy = 0;
    for (float v : s) energy += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 0.02) << "all but silent";
    // A shot or a pick-up that starts late feels like lag.
    EXPECT_GT(Peak(std::span(s).first(static_cast<size_t>(0.03 * kRate))), 0.05f);
  }
}

TEST(Synth, NoTwoClipsSoundAlike) {
  const std::vector<std::string_view> names = NamesAndUnknowns();
  std::vector<std::vector<float>> clips;
  for (std::string_view n : names) clips.push_back(synth::Synthesize(n, kRate));
  for (size_t a = 0; a < clips.size(); ++a)
    for (size_t b = a + 1; b < clips.size(); ++b)
      EXPECT_NE(clips[a], clips[b]) << names[a] << " and " << names[b];
}

TEST(Synth, EveryClipInTheGameSceneHasARecipeOfItsOwn) {
  Driver driver(GameOptions{});
  driver.Execute("boot");
  ASSERT_NE(AudioManager::Instance, nullptr);
  std::vector<SoundClip> all = AudioManager::Instance->musics;
  all.insert(all.end(), AudioManager::Instance->soundsFX.begin(),
             AudioManager::Instance->soundsFX.end());
  EXPECT_GT(all.size(), 30u);
  for (const SoundClip& c : all) EXPECT_TRUE(synth::HasRecipe(c.name)) << c.name;
}

class MixerTest : public ::testing::Test {
 protected:
  Mixer a{kRate}, b{kRate};
};

// Eight loud clips at once must saturate at the rails, never wrap round to the other sign.
TEST_F(MixerTest, LoudMixesClampInsteadOfWrapping) {
  const char* loud[] = {"Explosion",    "Explosion1",      "ExplosionBarrier", "RocketExplosion",
                        "ShotGunSound", "MachineGunSound", "PistolSound3",     "ExplosionWood"};
  static_assert(std::size(loud) == Mixer::kVoices);
  const size_t n = Length("Explosion");
  std::vector<double> sum(n, 0.0);
  for (const char* c : loud) {
    a.PlayOneShot(c, 1.f);
    const std::vector<float> s = synth::Synthesize(c, kRate);
    for (size_t i = 0; i < n && i < s.size(); ++i) sum[i] += s[i] * Mixer::kMasterGain;
  }
  const std::vector<int16_t> out = Mix(a, n);
  int railed = 0;
  for (size_t i = 0; i < n; ++i) {
    if (sum[i] >= 1.0) {
      EXPECT_EQ(out[i], 32767) << i;
    } else if (sum[i] <= -1.0) {
      EXPECT_EQ(out[i], -32767) << i;
    } else {
      EXPECT_NEAR(out[i], sum[i] * 32767, 1.0) << i;
    }
    railed += std::abs(sum[i]) > 1.0;
  }
  EXPECT_GT(railed, 50) << "the test did not reach the rails";
}

// A crowd dying at once: one death, not eight stacked into a clipped roar.
TEST_F(MixerTest, TheSameClipStartedTogetherSoundsOnce) {
  for (float v : {0.3f, 0.7f, 0.5f, 0.7f, 0.2f}) a.PlayOneShot("Death", v);
  b.PlayOneShot("Death", 0.7f);
  EXPECT_EQ(a.activeVoices(), 1);
  const size_t gap = static_cast<size_t>(2 * Mixer::kTogetherSeconds * kRate);
  EXPECT_EQ(Mix(a, gap), Mix(b, gap));
  a.PlayOneShot("Death", 0.7f);  // later: a voice of its own
  EXPECT_EQ(a.activeVoices(), 2);
}

TEST_F(MixerTest, VolumeScalesAClip) {
  a.PlayOneShot("CoinUP", 1.f);
  b.PlayOneShot("CoinUP", 0.5f);
  const size_t n = Length("CoinUP");
  const std::vector<int16_t> full = Mix(a, n), half = Mix(b, n);
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(half[i], full[i] / 2.0, 1.0) << i;
  EXPECT_FALSE(Silent(half));
}

TEST_F(MixerTest, PauseIsSilenceAndResumesWhereItStopped) {
  for (Mixer* m : {&a, &b}) {
    m->PlayMusic("Running", true, 1.f);
    m->PlayOneShot("Boost", 1.f);
  }
  std::vector<int16_t> paused = Mix(a, 1000);
  a.SetPaused(true);
  EXPECT_TRUE(Silent(Mix(a, 5000)));
  a.PlayOneShot("Death", 1.f);  // asked while paused: waits with the rest
  a.SetPaused(false);
  const std::vector<int16_t> after = Mix(a, 3000);
  paused.insert(paused.end(), after.begin(), after.end());

  std::vector<int16_t> straight = Mix(b, 1000);
  b.PlayOneShot("Death", 1.f);
  const std::vector<int16_t> rest = Mix(b, 3000);
  straight.insert(straight.end(), rest.begin(), rest.end());
  EXPECT_EQ(paused, straight);
}

TEST_F(MixerTest, LoopingMusicWrapsAndSingleMusicEnds) {
  const size_t n = Length("FillProgress"), extra = 500;
  a.PlayMusic("FillProgress", true, 1.f);
  b.PlayMusic("FillProgress", false, 1.f);
  const std::vector<int16_t> looped = Mix(a, n + extra), once = Mix(b, n + extra);
  EXPECT_TRUE(std::equal(looped.begin() + n, looped.end(), looped.begin()));
  EXPECT_FALSE(Silent(std::span(looped).subspan(n)));
  EXPECT_TRUE(Silent(std::span(once).subspan(n)));
  EXPECT_TRUE(a.musicPlaying());
  EXPECT_FALSE(b.musicPlaying());
}

TEST_F(MixerTest, StoppedOrMutedMusicIsSilentAndNewMusicReplacesOld) {
  a.PlayMusic("Running", true, 1.f);
  a.StopMusic();
  EXPECT_TRUE(Silent(Mix(a, 2000)));

  a.PlayMusic("Running", true, 1.f);
  a.SetMusicVolume(0.f);
  EXPECT_TRUE(Silent(Mix(a, 2000)));
  a.SetMusicVolume(1.f);
  EXPECT_FALSE(Silent(Mix(a, 2000)));

  a.PlayMusic("BeforeTheFight", false, 1.f);  // starts from its own beginning
  b.PlayMusic("BeforeTheFight", false, 1.f);
  EXPECT_EQ(Mix(a, 3000), Mix(b, 3000));
}

// With every voice busy, the one nearest its end makes room: a long explosion outlives clicks.
TEST_F(MixerTest, AFullMixerGivesUpTheVoiceNearestItsEnd) {
  const char* clicks[] = {"SkinSelect",   "ButtonTrigger", "ConnectAllies", "CoinUP",
                          "PistolSound1", "PistolSound2",  "Death",         "NoSuchClip"};
  static_assert(std::size(clicks) == Mixer::kVoices);
  a.PlayOneShot("Explosion1", 1.f);
  for (int i = 1; i < Mixer::kVoices; ++i) a.PlayOneShot(clicks[i - 1], 1.f);
  EXPECT_EQ(a.activeVoices(), Mixer::kVoices);
  a.PlayOneShot(clicks[Mixer::kVoices - 1], 1.f);
  EXPECT_EQ(a.activeVoices(), Mixer::kVoices);
  size_t longest = 0;
  for (const char* c : clicks) longest = std::max(longest, Length(c));
  Mix(a, longest);
  EXPECT_EQ(a.activeVoices(), 1) << "the explosion was cut off";
  Mix(a, Length("Explosion1"));
  EXPECT_EQ(a.activeVoices(), 0);
}

TEST_F(MixerTest, AnUnknownNameSoundsItsBlip) {
  EXPECT_EQ(a.Clip("NoSuchClip"), synth::Synthesize("NoSuchClip", kRate));
  a.PlayOneShot("NoSuchClip", 1.f);
  EXPECT_FALSE(Silent(Mix(a, 1000)));
  // Made-up names must not grow the bank without end; past the limit they share one blip.
  for (size_t i = 0; i < Mixer::kMaxUnknown + 5; ++i) a.Clip("made-up " + std::to_string(i));
  const std::vector<float>& spare = a.Clip("one more");
  EXPECT_EQ(&spare, &a.Clip("and another"));
  EXPECT_FALSE(spare.empty());
  EXPECT_EQ(&a.Clip("NoSuchClip"), &a.Clip("NoSuchClip")) << "kept names stay";
}

// The device itself: SDL's dummy driver consumes samples on its own thread like a real one.
class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* d = std::getenv("SDL_AUDIODRIVER");
    saved = d ? d : "";
    hadDriver = d != nullptr;
    Audio::ResetRecord();
  }
  void TearDown() override {
    Audio::Install(nullptr);
    Audio::ResetRecord();
    if (hadDriver)
      setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
  }
  std::string saved;
  bool hadDriver = false;
};

TEST_F(SdlAudioTest, OpensOnTheDummyDriverAndTakesCallsWhileItRuns) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LogCapture log;
  AudioBackend* installed = InstallSdlAudio();
  ASSERT_NE(installed, nullptr) << (log.Lines().empty() ? "" : log.Lines()[0].text);
  EXPECT_EQ(Audio::backend(), installed);
  Audio::PlayMusic("Running", true, 1.f);
  for (int i = 0; i < 50; ++i) Audio::PlayOneShot(i % 2 ? "PistolSound1" : "NewClip", 0.4f);
  Audio::SetPaused(true);
  Audio::SetPaused(false);
  Audio::StopMusic();
  Audio::Install(nullptr);  // closes the device while its thread may be mixing
  EXPECT_EQ(Audio::backend(), nullptr);
}

TEST_F(SdlAudioTest, WithoutADeviceItLogsOneLineAndStaysRecordOnly) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  LogCapture log;
  EXPECT_EQ(InstallSdlAudio(), nullptr);
  EXPECT_EQ(Audio::backend(), nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find("no sound"), std::string::npos) << log.Lines()[0].text;
  Audio::PlayOneShot("Death", 1.f);  // still taken, only recorded
  EXPECT_EQ(Audio::record().size(), 1u);
}

}  // namespace
}  // namespace ml::desktop
