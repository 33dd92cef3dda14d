// Desktop sound: the synthesis pieces recipes are written with, the software mixer without a
// device, then the SDL backend on SDL's dummy driver, and on no driver at all. The clips here
// are the tests' own; the game's sound bank is tested with its recipes (tests/content).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/desktop/SdlAudio.h"
#include "platform/log.h"
#include "platform/mixer.h"
#include "platform/synth.h"

namespace ml::desktop {
namespace {

using synth::Hiss;
using synth::Tone;
using synth::Track;
using synth::Wave;

constexpr int kRate = 22050;  // any rate serves; a low one keeps the tests quick

size_t Samples(double seconds) {
  return static_cast<size_t>(std::lround(seconds * kRate));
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

/// The same mix but for the order voices were added in, which may move a sample by one step.
void ExpectSameMix(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1) << i;
}

bool Silent(std::span<const int16_t> s) {
  return std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
}

/// A test clip: a note of `hz` held for `seconds` (decaying with `tau`), over a little noise.
std::vector<float> Note(double seconds, double hz, Wave wave = Wave::Square, double tau = 0) {
  Track t(seconds, kRate, synth::Seed(std::to_string(hz)));
  t.Add(Tone{.at = 0, .dur = seconds, .f0 = hz, .wave = wave, .amp = 0.5, .tau = tau});
  t.Add(Hiss{.at = 0, .dur = seconds, .amp = 0.1, .c0 = 3000});
  return t.Finish();
}

TEST(Synth, ATrackIsAsLongAsAskedBoundedAndRepeatable) {
  const struct {
    double seconds;
    int rate;
  } cases[] = {{0.3, kRate}, {1.25, 44100}, {0.2, 100}, {0.0, kRate}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate));
    auto make = [&] {
      Track t(c.seconds, c.rate, 7);
      t.Add(Tone{.at = 0, .dur = c.seconds, .f0 = 220, .amp = 3});       // far past the rails
      t.Add(Hiss{.at = c.seconds / 2, .dur = 5, .amp = 2, .poles = 2});  // cut at the end
      t.Add(Tone{.at = c.seconds + 1, .dur = 1});                        // after the end: nothing
      return t.Finish();
    };
    const std::vector<float> s = make();
    const int rate = std::max(c.rate, 8000);
    ASSERT_EQ(s.size(), static_cast<size_t>(std::lround(c.seconds * rate)));
    EXPECT_EQ(s, make());
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); }));
    if (s.empty()) continue;
    EXPECT_NEAR(Peak(s), 0.85f, 1e-4f) << "every clip is brought to one peak";
    EXPECT_EQ(s.front(), 0.f) << "no click at the start";
    EXPECT_EQ(s.back(), 0.f) << "no click at the end";
  }
}

TEST(Synth, UnknownNamesBlipShortlyAndApart) {
  const char* names[] = {"NoSuchClip", "AnotherUnknownClip", ""};
  std::vector<std::vector<float>> blips;
  for (const char* n : names) {
    SCOPED_TRACE(n);
    blips.push_back(synth::Blip(n, kRate));
    const std::vector<float>& s = blips.back();
    ASSERT_EQ(s.size(), Samples(synth::kBlipSeconds));
    EXPECT_LE(Peak(s), 1.f);
    EXPECT_GT(Peak(std::span(s).first(Samples(0.03))), 0.05f) << "a blip that starts late";
    EXPECT_EQ(s, synth::Blip(n, kRate));
  }
  for (size_t a = 0; a < blips.size(); ++a)
    for (size_t b = a + 1; b < blips.size(); ++b)
      EXPECT_NE(blips[a], blips[b]) << names[a] << " and " << names[b];
}

class MixerTest : public ::testing::Test {
 protected:
  /// Gives both mixers the same clip.
  void Add(const std::string& name, const std::vector<float>& samples) {
    a.AddClip(name, samples);
    b.AddClip(name, samples);
  }
  void SetUp() override {
    Add("loop", Note(1.0, 110, Wave::Triangle));
    Add("tune", Note(0.5, 330, Wave::Saw));
    Add("boom", Note(1.3, 60, Wave::Sine, 0.5));
    Add("hit", Note(0.35, 440, Wave::Square, 0.1));
    Add("coin", Note(0.3, 1320, Wave::Square, 0.08));
  }
  Mixer a{kRate}, b{kRate};
};

// Eight loud clips at once: the limiter holds the sum under the ceiling, never wrapping round
// to the other sign, and leaves a mix with room to spare as it is.
TEST_F(MixerTest, LoudMixesAreLimitedUnderTheCeilingInsteadOfWrapping) {
  const size_t n = Samples(1.0);
  std::vector<double> sum(n, 0.0);
  for (int i = 0; i < Mixer::kVoices; ++i) {
    const std::string name = "loud" + std::to_string(i);
    a.AddClip(name, Note(1.0, 100 + 37 * i));
    a.PlayOneShot(name, 1.f);
    const std::vector<float>& s = a.Clip(name);
    for (size_t k = 0; k < n && k < s.size(); ++k) sum[k] += s[k] * Mixer::kMasterGain;
  }
  const std::vector<int16_t> out = Mix(a, n);
  const int ceiling = static_cast<int>(std::lround(Mixer::kCeiling * 32767));
  int over = 0;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_LE(std::abs(out[i]), ceiling) << i;
    if (std::abs(sum[i]) > 0.2) {
      EXPECT_EQ(out[i] > 0, sum[i] > 0) << i;
    }
    over += std::abs(sum[i]) > Mixer::kCeiling;
  }
  EXPECT_GT(over, 50) << "the test did not reach the ceiling";

  b.PlayOneShot("coin", 0.5f);  // far under the ceiling: untouched
  const std::vector<int16_t> quiet = Mix(b, Samples(0.3));
  const std::vector<float>& coin = b.Clip("coin");
  for (size_t i = 0; i < quiet.size(); ++i)
    EXPECT_NEAR(quiet[i], coin[i] * 0.5 * Mixer::kMasterGain * 32767, 1.0) << i;
}

// The battle fires dozens of shots in one frame: the sum never clips, and the loudest are the
// ones heard.
TEST_F(MixerTest, DozensOfShotsInOneFrameNeverClipAndTheLoudestAreKept) {
  const std::vector<float> shot = Note(0.3, 700, Wave::Square, 0.05);
  const int shots = 40;
  for (int i = 0; i < shots; ++i) a.AddClip("shot" + std::to_string(i), shot);
  // Volumes in a shuffled order, the loudest not last.
  std::vector<float> volumes;
  for (int i = 0; i < shots; ++i) volumes.push_back(0.05f + 0.9f * ((i * 17) % shots) / shots);
  for (int i = 0; i < shots; ++i) a.PlayOneShot("shot" + std::to_string(i), volumes[i]);
  EXPECT_EQ(a.activeVoices(), Mixer::kVoices);
  // What sounds is the eight loudest: the same as starting those alone.
  std::vector<int> order(shots);
  for (int i = 0; i < shots; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int x, int y) { return volumes[x] > volumes[y]; });
  for (int k = 0; k < Mixer::kVoices; ++k) {
    const std::string name = "shot" + std::to_string(order[k]);
    b.AddClip(name, shot);
    b.PlayOneShot(name, volumes[order[k]]);
  }
  const std::vector<int16_t> got = Mix(a, shot.size()), loudest = Mix(b, shot.size());
  ExpectSameMix(got, loudest);
  const int ceiling = static_cast<int>(std::lround(Mixer::kCeiling * 32767));
  EXPECT_LE(*std::max_element(got.begin(), got.end()), ceiling);
  EXPECT_GE(*std::min_element(got.begin(), got.end()), -ceiling);
}

// Music drops under a ducking effect at once, holds while it sounds, and is back half a second
// after it ends; other effects leave it alone.
TEST_F(MixerTest, MusicDucksUnderABigEffectAndComesBackOverHalfASecond) {
  a.SetDucking("boom", 6.f);  // before the clip is given again: it holds
  a.AddClip("boom", Note(1.3, 60, Wave::Sine, 0.5));
  a.PlayMusic("loop", true, 1.f);
  a.PlayOneShot("hit", 1.f);
  Mix(a, Samples(0.2));
  EXPECT_FLOAT_EQ(a.duckGain(), 1.f) << "a plain hit ducks nothing";
  a.PlayOneShot("boom", 1.f);
  Mix(a, Samples(Mixer::kDuckAttackSeconds + 0.01));
  const float ducked = std::pow(10.f, -6.f / 20.f);
  EXPECT_NEAR(a.duckGain(), ducked, 1e-3);
  Mix(a, a.Clip("boom").size() - Samples(Mixer::kDuckAttackSeconds + 0.02));
  EXPECT_NEAR(a.duckGain(), ducked, 1e-3) << "held while the explosion sounds";
  Mix(a, Samples(0.03 + Mixer::kDuckRecoverSeconds / 2));
  EXPECT_NEAR(a.duckGain(), std::pow(10.f, -3.f / 20.f), 0.02) << "half way back, in dB";
  Mix(a, Samples(Mixer::kDuckRecoverSeconds / 2 + 0.01));
  EXPECT_FLOAT_EQ(a.duckGain(), 1.f);

  // Heard: the music under the explosion is 6 dB lower than without it.
  Mixer m{kRate}, n{kRate};
  for (Mixer* x : {&m, &n}) {
    x->AddClip("loop", a.Clip("loop"));
    x->AddClip("silent", std::vector<float>(Samples(1.0), 0.f));
    x->PlayMusic("loop", true, 1.f);
  }
  m.SetDucking("silent", 6.f);
  m.PlayOneShot("silent", 1.f);
  n.PlayOneShot("silent", 1.f);
  Mix(m, Samples(0.1));
  Mix(n, Samples(0.1));
  const std::vector<int16_t> low = Mix(m, 2000), full = Mix(n, 2000);
  for (size_t i = 0; i < low.size(); ++i) EXPECT_NEAR(low[i], full[i] * ducked, 1.5) << i;
}

// The theme under the music: in while the channel is silent, out while it plays, back after.
TEST_F(MixerTest, TheBedSoundsOnlyWhileTheMusicChannelIsSilent) {
  a.SetBed("loop");
  Mix(a, Samples(Mixer::kBedInSeconds / 2));
  EXPECT_NEAR(a.bedGain(), 0.5f, 0.01f) << "it fades in";
  Mix(a, Samples(Mixer::kBedInSeconds / 2 + 0.01));
  EXPECT_FLOAT_EQ(a.bedGain(), 1.f);
  EXPECT_FALSE(Silent(Mix(a, 1000)));
  a.PlayMusic("tune", true, 1.f);
  Mix(a, Samples(Mixer::kBedOutSeconds + 0.01));
  EXPECT_FLOAT_EQ(a.bedGain(), 0.f);
  // Only the music is heard now: the same as a mixer without a bed.
  b.PlayMusic("tune", true, 1.f);
  Mix(b, Samples(Mixer::kBedOutSeconds + 0.01));
  EXPECT_EQ(Mix(a, 3000), Mix(b, 3000));
  a.StopMusic();
  Mix(a, Samples(Mixer::kBedInSeconds + 0.01));
  EXPECT_FLOAT_EQ(a.bedGain(), 1.f) << "back once the music stopped";
  a.SetMusicVolume(0.f);
  EXPECT_TRUE(Silent(Mix(a, 2000))) << "at the music's volume";
  a.SetMusicVolume(1.f);
  a.SetBed("");
  Mix(a, Samples(Mixer::kBedOutSeconds + 0.01));
  EXPECT_TRUE(Silent(Mix(a, 2000)));
}

// A crowd dying at once: one death, not eight stacked into a clipped roar.
TEST_F(MixerTest, TheSameClipStartedTogetherSoundsOnce) {
  for (float v : {0.3f, 0.7f, 0.5f, 0.7f, 0.2f}) a.PlayOneShot("hit", v);
  b.PlayOneShot("hit", 0.7f);
  EXPECT_EQ(a.activeVoices(), 1);
  const size_t gap = static_cast<size_t>(2 * Mixer::kTogetherSeconds * kRate);
  EXPECT_EQ(Mix(a, gap), Mix(b, gap));
  a.PlayOneShot("hit", 0.7f);  // later: a voice of its own
  EXPECT_EQ(a.activeVoices(), 2);
}

TEST_F(MixerTest, VolumeScalesAClip) {
  a.PlayOneShot("coin", 1.f);
  b.PlayOneShot("coin", 0.5f);
  const size_t n = Samples(0.3);
  const std::vector<int16_t> full = Mix(a, n), half = Mix(b, n);
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(half[i], full[i] / 2.0, 1.0) << i;
  EXPECT_FALSE(Silent(half));
}

TEST_F(MixerTest, PauseIsSilenceAndResumesWhereItStopped) {
  for (Mixer* m : {&a, &b}) {
    m->PlayMusic("loop", true, 1.f);
    m->PlayOneShot("boom", 1.f);
  }
  std::vector<int16_t> paused = Mix(a, 1000);
  a.SetPaused(true);
  EXPECT_TRUE(Silent(Mix(a, 5000)));
  a.PlayOneShot("hit", 1.f);  // asked while paused: waits with the rest
  a.SetPaused(false);
  const std::vector<int16_t> after = Mix(a, 3000);
  paused.insert(paused.end(), after.begin(), after.end());

  std::vector<int16_t> straight = Mix(b, 1000);
  b.PlayOneShot("hit", 1.f);
  const std::vector<int16_t> rest = Mix(b, 3000);
  straight.insert(straight.end(), rest.begin(), rest.end());
  EXPECT_EQ(paused, straight);
}

TEST_F(MixerTest, LoopingMusicWrapsAndSingleMusicEnds) {
  const size_t n = a.Clip("tune").size(), extra = 500;
  a.PlayMusic("tune", true, 1.f);
  b.PlayMusic("tune", false, 1.f);
  const std::vector<int16_t> looped = Mix(a, n + extra), once = Mix(b, n + extra);
  EXPECT_TRUE(std::equal(looped.begin() + n, looped.end(), looped.begin()));
  EXPECT_FALSE(Silent(std::span(looped).subspan(n)));
  EXPECT_TRUE(Silent(std::span(once).subspan(n)));
  EXPECT_TRUE(a.musicPlaying());
  EXPECT_FALSE(b.musicPlaying());
}

TEST_F(MixerTest, StoppedOrMutedMusicIsSilentAndNewMusicReplacesOld) {
  a.PlayMusic("loop", true, 1.f);
  a.StopMusic();
  EXPECT_TRUE(Silent(Mix(a, 2000)));

  a.PlayMusic("loop", true, 1.f);
  a.SetMusicVolume(0.f);
  EXPECT_TRUE(Silent(Mix(a, 2000)));
  a.SetMusicVolume(1.f);
  EXPECT_FALSE(Silent(Mix(a, 2000)));

  a.PlayMusic("tune", false, 1.f);  // starts from its own beginning
  b.PlayMusic("tune", false, 1.f);
  EXPECT_EQ(Mix(a, 3000), Mix(b, 3000));
}

// With every voice busy the quietest makes room, among equals the one nearest its end: a long
// explosion outlives clicks, and a fainter shot than all is the one dropped.
TEST_F(MixerTest, AFullMixerGivesUpItsQuietestVoiceAmongEqualsTheOneNearestItsEnd) {
  const std::vector<float> click = Note(0.3, 900, Wave::Square, 0.1);
  std::vector<std::string> clicks;
  for (int i = 0; i <= Mixer::kVoices + 1; ++i) {
    clicks.push_back("click" + std::to_string(i));
    a.AddClip(clicks.back(), click);
    b.AddClip(clicks.back(), click);
  }
  // Eight voices, one of them faint; a louder shot takes its place, a fainter one is dropped.
  for (int i = 0; i < Mixer::kVoices; ++i) a.PlayOneShot(clicks[i], i == 3 ? 0.3f : 0.9f);
  a.PlayOneShot(clicks[Mixer::kVoices], 0.5f);
  a.PlayOneShot(clicks[Mixer::kVoices + 1], 0.1f);
  EXPECT_EQ(a.activeVoices(), Mixer::kVoices);
  for (int i = 0; i < Mixer::kVoices; ++i)
    if (i != 3) b.PlayOneShot(clicks[i], 0.9f);
  b.PlayOneShot(clicks[Mixer::kVoices], 0.5f);
  ExpectSameMix(Mix(a, click.size()), Mix(b, click.size()));
}

TEST_F(MixerTest, AmongEqualVoicesTheOneNearestItsEndGivesWay) {
  std::vector<std::string> clicks;
  for (int i = 0; i < Mixer::kVoices; ++i) clicks.push_back("click" + std::to_string(i));
  b.AddClip("long", Note(1.3, 60, Wave::Sine, 0.5));
  for (int i = 0; i < Mixer::kVoices; ++i) b.AddClip(clicks[i], b.Clip("long"));
  b.PlayOneShot("long", 1.f);
  Mix(b, 100);
  for (int i = 1; i < Mixer::kVoices; ++i) b.PlayOneShot(clicks[i - 1], 1.f);
  b.PlayOneShot(clicks.back(), 1.f);
  Mix(b, b.Clip("long").size() - 50);
  EXPECT_EQ(b.activeVoices(), Mixer::kVoices) << "the oldest, nearest its end, gave way";
}

TEST_F(MixerTest, AnUnknownNameSoundsItsBlip) {
  EXPECT_EQ(a.Clip("NoSuchClip"), synth::Blip("NoSuchClip", kRate));
  EXPECT_FALSE(a.HasClip("NoSuchClip"));
  a.PlayOneShot("NoSuchClip", 1.f);
  EXPECT_FALSE(Silent(Mix(a, 1000)));
  // Made-up names must not grow the bank without end; past the limit they share one blip.
  for (size_t i = 0; i < Mixer::kMaxUnknown + 5; ++i) a.Clip("made-up " + std::to_string(i));
  const std::vector<float>& spare = a.Clip("one more");
  EXPECT_EQ(&spare, &a.Clip("and another"));
  EXPECT_FALSE(spare.empty());
  EXPECT_EQ(&a.Clip("NoSuchClip"), &a.Clip("NoSuchClip")) << "kept names stay";
  EXPECT_EQ(&a.Clip("loop"), &a.Clip("loop")) << "clips added are not unknown names";

  // An unknown name given samples later frees its place for the next unknown one.
  a.AddClip("made-up 3", Note(0.2, 500));
  EXPECT_TRUE(a.HasClip("made-up 3"));
  EXPECT_EQ(a.Clip("made-up 3"), Note(0.2, 500));
  EXPECT_EQ(a.Clip("yet another"), synth::Blip("yet another", kRate));
  EXPECT_EQ(&a.Clip("the last"), &spare);
}

// A clip given again (a recipe changed while it plays) goes on in the new samples; a voice past
// the new end stops, a looping music clip starts over.
TEST_F(MixerTest, AClipGivenAgainReplacesItsSamplesUnderPlayingVoices) {
  a.PlayOneShot("boom", 1.f);
  a.PlayMusic("loop", true, 1.f);
  Mix(a, Samples(0.6));
  const std::vector<float> shorter = Note(0.4, 90);
  a.AddClip("boom", shorter);
  a.AddClip("loop", shorter);
  EXPECT_EQ(a.Clip("boom"), shorter);
  EXPECT_EQ(a.activeVoices(), 0) << "the voice was past the new end";
  EXPECT_TRUE(a.musicPlaying());

  b.PlayMusic("boom", true, 1.f);  // the same position (0) in the same samples
  b.AddClip("boom", shorter);
  EXPECT_EQ(Mix(a, 2000), Mix(b, 2000));

  a.PlayOneShot("hit", 1.f);
  Mix(a, 100);
  a.AddClip("hit", Note(0.5, 200));  // longer: the voice goes on
  EXPECT_EQ(a.activeVoices(), 1);
}

TEST_F(MixerTest, BadSamplesAreFixedAndAnEmptyClipIsRefusedWithALogLine) {
  LogCapture log;
  const float inf = std::numeric_limits<float>::infinity();
  a.AddClip("bad", {0.5f, std::numeric_limits<float>::quiet_NaN(), 2.f, -inf, -0.25f});
  EXPECT_EQ(a.Clip("bad"), (std::vector<float>{0.5f, 0.f, 1.f, 0.f, -0.25f}));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"bad\": 3 samples"));
  a.AddClip("hit", {});
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"hit\" has no samples"));
  EXPECT_EQ(a.Clip("hit"), b.Clip("hit")) << "kept its sound";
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
  // The bank outlives this test, so its recipes hold what they write to.
  auto rates = std::make_shared<std::vector<int>>();
  auto recipe = [rates](int rate) {
    rates->push_back(rate);
    return std::vector<float>(static_cast<size_t>(rate / 10), 0.25f);
  };
  Audio::RegisterClip("sdl-test-clip", recipe);
  LogCapture log;
  AudioBackend* installed = InstallSdlAudio();
  ASSERT_NE(installed, nullptr) << (log.Lines().empty() ? "" : log.Lines()[0].text);
  EXPECT_EQ(Audio::backend(), installed);
  EXPECT_EQ(*rates, std::vector<int>{kSampleRate}) << "made once, when the device opened";
  Audio::RegisterClip("sdl-late-clip", recipe);
  EXPECT_EQ(rates->size(), 2u) << "a clip registered later is made at once";
  Audio::PlayMusic("sdl-test-clip", true, 1.f);
  for (int i = 0; i < 50; ++i) Audio::PlayOneShot(i % 2 ? "sdl-test-clip" : "NewClip", 0.4f);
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
  Audio::PlayOneShot("NewClip", 1.f);  // still taken, only recorded
  EXPECT_EQ(Audio::record().size(), 1u);
}

}  // namespace
}  // namespace ml::desktop
