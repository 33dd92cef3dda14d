// What the game asks of the engine's Audio, seen through a backend installed by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/AudioManager.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace ml::testing {
namespace {

/// Writes every call as one line into a log the test owns.
class RecordingBackend final : public AudioBackend {
 public:
  /// `clips`: the sound bank's clips are logged too (the first scene of a process registers them).
  explicit RecordingBackend(std::vector<std::string>& log, bool clips = false)
      : log_(log), clips_(clips) {}
  void PlayMusic(std::string_view clip, bool loop, float volume) override {
    log_.push_back("music " + std::string(clip) + (loop ? " loop " : " once ") + Num(volume));
  }
  void StopMusic() override { log_.push_back("stop"); }
  void SetMusicVolume(float volume) override { log_.push_back("volume " + Num(volume)); }
  void PlayOneShot(std::string_view clip, float volume) override {
    log_.push_back("fx " + std::string(clip) + " " + Num(volume));
  }
  void SetPaused(bool paused) override { log_.push_back(paused ? "pause" : "resume"); }
  void AddClip(std::string_view clip, const ClipRecipe& recipe) override {
    // Runs the recipe at 8000 Hz and logs the number of samples it returns, so a clip's length can
    // be checked without comparing sound data.
    if (clips_)
      log_.push_back("clip " + std::string(clip) + " " + std::to_string(recipe(8000).size()));
  }

 private:
  static std::string Num(float v) {
    char buf[32];
    // %g drops trailing zeros and rounds to six digits, so 1.f reads "1" and 0.7f reads "0.7" in
    // the expected lines.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
  }
  // A reference, so the log must outlive the backend, which Audio owns once it is installed.
  std::vector<std::string>& log_;
  bool clips_ = false;
};

using Calls = std::vector<std::string>;

class AudioOut : public DriverTest {
 protected:
  // The record is static and would carry over from an earlier test, so it is reset before the
  // backend goes in.
  void SetUp() override {
    Audio::ResetRecord();
    Audio::Install(std::make_unique<RecordingBackend>(calls));
    calls.clear();  // what a new backend is told on arrival is tested on its own
  }
  // Drops the backend while the list it writes to still exists: GoogleTest calls TearDown before
  // the fixture's members are destroyed.
  void TearDown() override {
    Audio::Install(nullptr);
    Audio::ResetRecord();
  }
  AudioManager& A() { return *AudioManager::Instance; }
  // Brings the game into a run. MusicSetting is stored inverted, 0 for sound on and 1 for off, and
  // is written before boot. The press and the touch start the run, and five frames let it get
  // going.
  void Run(bool soundOn) {
    Ok(std::string("set MusicSetting ") + (soundOn ? "0" : "1"));
    Ok("boot");
    Ok("press panelStart");
    Ok("down 540 900");
    Ok("frames 5");
  }

  Calls calls;
};

// The exact match after Run also proves that the start of a run makes no other sound and sends no
// volume call.
TEST_F(AudioOut, RunningLoopStartsWithTheRunAndStopsWhenTheCrowdDiesOut) {
  Run(true);
  ASSERT_EQ(calls, (Calls{"music Running loop 1"}));
  Ok("kill");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "stop");
  EXPECT_FALSE(Audio::music().playing);
}

TEST_F(AudioOut, ARestartStopsTheOldScenesMusic) {
  Run(true);
  ASSERT_TRUE(Audio::music().playing);
  Ok("restart");
  EXPECT_FALSE(Audio::music().playing) << "the run tune must not play on over the new menu";
  EXPECT_EQ(calls.back(), "stop");
}

// AudioManager holds the requests back here, for effects as well as music, so not even a call with
// volume 0 arrives.
TEST_F(AudioOut, WithSoundOffNothingReachesTheBackend) {
  Run(false);
  A().PlayOneShot("Death", 0.7f);
  A().Play("BeforeTheFight", false);
  EXPECT_EQ(calls, Calls{});
}

TEST_F(AudioOut, NamesWithoutAClipNeverReachTheBackend) {
  Ok("boot");
  // Near misses of real clips: wrong case, a trailing space, an empty name, a missing or unknown
  // number, and "Star Collect" without its space. Matching is exact.
  for (const char* name : {"death", "Death ", "", "PistolSound", "PistolSound0", "StarCollect"})
    A().PlayOneShot(name, 1.f);
  A().Play("running", true);
  A().Play("Death", false);  // an effect is not music
  EXPECT_EQ(calls, Calls{});
}

// Every clip the game plays must be in the scene's lists, or it is silently dropped.
TEST_F(AudioOut, EveryClipTheGamePlaysIsInTheScene) {
  Ok("boot");
  for (const char* m :
       {"Running", "BeforeTheFight", "FinishWinApplause", "FireworksApplause", "FillProgress"}) {
    // Cleared per clip, so the comparison shows one call for one request, and a dropped clip
    // leaves the list empty and fails by name.
    calls.clear();
    A().Play(m, false);
    EXPECT_EQ(calls, Calls{"music " + std::string(m) + " once 1"});
  }
  for (const char* fx : {"Boost",         "ButtonTrigger", "CoinUP",          "KeyUP",
                         "SurpriseBoxUP", "ConnectAllies", "Death",           "Explosion",
                         "Explosion1",    "CoinDrop",      "WinningBonus",    "ExplosionBarrier",
                         "LoseBonus",     "winning",       "ExplosionWood",   "LoseWithLaugh",
                         "PistolSound1",  "PistolSound2",  "SoliderGoGo1",    "SoliderGoGo2",
                         "PistolSound3",  "RifleBurst",    "RifleBurst1",     "MachineGunSound",
                         "ShotGunSound",  "MissileLaunch", "RocketExplosion", "SkinSelect",
                         "UnlockSkin",    "Star Collect",  "Upgrade",         "Jump"}) {
    calls.clear();
    A().PlayOneShot(fx, 0.5f);
    EXPECT_EQ(calls, Calls{"fx " + std::string(fx) + " 0.5"});
  }
}

// A volume set while no music plays is passed on at once and also kept for the next clip. Stop
// halts the music although the name it is given is not the one playing, and neither it nor the
// volume change is added to played.
TEST_F(AudioOut, MusicVolumeCarriesIntoTheNextClip) {
  Ok("boot");
  A().SetVolume(0.25f);
  A().Play("BeforeTheFight", false);
  A().Stop("anything");
  EXPECT_EQ(calls, (Calls{"volume 0.25", "music BeforeTheFight once 0.25", "stop"}));
  EXPECT_EQ(A().played, (std::vector<std::string>{"music:BeforeTheFight"}));
}

// The exact count of two relies on the record reset in SetUp. A one-shot is recorded with loop
// false and does not replace the current music, which is still Running.
TEST_F(AudioOut, WithoutABackendTheRequestsAreRecorded) {
  Audio::Install(nullptr);
  Run(true);
  A().PlayOneShot("Death", 0.7f);
  ASSERT_EQ(Audio::record().size(), 2u);
  EXPECT_EQ(Audio::record()[0], (AudioEvent{AudioEvent::Kind::PlayMusic, "Running", 1.f, true}));
  EXPECT_EQ(Audio::record()[1], (AudioEvent{AudioEvent::Kind::OneShot, "Death", 0.7f, false}));
  EXPECT_EQ(Audio::music().clip, "Running");
  EXPECT_TRUE(Audio::music().playing);
  EXPECT_TRUE(Audio::music().loop);
}

// A window opened after the run started must pick up the loop at once, paused or not.
TEST_F(AudioOut, ABackendInstalledLateIsToldWhatShouldSound) {
  Audio::Install(nullptr);
  Run(true);
  A().SetVolume(0.5f);
  Audio::SetPaused(true);
  Calls late;
  Audio::Install(std::make_unique<RecordingBackend>(late));
  // The catch-up order is pause state, volume, then music, so the clip starts with both already in
  // place. Its line carries the changed 0.5, not the volume it was started with.
  EXPECT_EQ(late, (Calls{"pause", "volume 0.5", "music Running loop 0.5"}));

  Ok("kill");
  Calls afterStop;
  Audio::Install(std::make_unique<RecordingBackend>(afterStop));
  // Pause and volume outlive the stopped music, so a new backend still hears about them, but there
  // is no music line.
  EXPECT_EQ(afterStop, (Calls{"pause", "volume 0.5"})) << "stopped music is not restarted";
}

// A device that opens late must have every clip before the music it is told to play.
TEST_F(AudioOut, TheSoundBankReachesABackendFirstAndARegisteredNameCanBeGivenAgain) {
  Audio::Install(nullptr);
  Run(true);
  // The recipe takes the sample rate, so at the 8000 Hz the recording backend asks for it returns
  // 8000 / 100 = 80 samples.
  Audio::RegisterClip("test-clip", [](int rate) { return std::vector<float>(rate / 100, 0.5f); });
  Calls late;
  Audio::Install(std::make_unique<RecordingBackend>(late, true));
  const std::vector<std::string> names = Audio::ClipNames();
  // One line per registered clip, then three for the pause state, the volume and the running
  // music.
  ASSERT_EQ(late.size(), names.size() + 3);
  EXPECT_EQ(Calls(late.begin() + static_cast<std::ptrdiff_t>(names.size()), late.end()),
            (Calls{"resume", "volume 1", "music Running loop 1"}));
  // rfind with position 0 can match just at the start, so this is a prefix test. It also ties the
  // clip order to that of ClipNames.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(late[i].rfind("clip " + names[i], 0), 0u);
  EXPECT_NE(std::find(late.begin(), late.end(), "clip test-clip 80"), late.end());
  EXPECT_NE(std::find(late.begin(), late.end(), "clip Running 51200"), late.end())
      << "the run tune: 6.4 s at 8000 Hz";

  late.clear();
  // With a backend installed, a registration is passed on at once. The new recipe gives 8000 / 50
  // = 160 samples, which shows that it took the place of the old one.
  Audio::RegisterClip("test-clip", [](int rate) { return std::vector<float>(rate / 50, 0.5f); });
  EXPECT_EQ(late, Calls{"clip test-clip 160"});
  LogCapture log;
  Audio::RegisterClip("test-clip", nullptr);
  Audio::RegisterClip("no-recipe-clip", nullptr);
  EXPECT_EQ(late, Calls{"clip test-clip 160"}) << "an empty recipe is refused";
  EXPECT_FALSE(Audio::HasClip("no-recipe-clip"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"no-recipe-clip\" has no recipe"));
}

// Setting the state it already has sends nothing, so four calls give two lines.
TEST_F(AudioOut, PauseReachesTheBackendOncePerChange) {
  Audio::SetPaused(true);
  Audio::SetPaused(true);
  EXPECT_TRUE(Audio::paused());
  Audio::SetPaused(false);
  Audio::SetPaused(false);
  EXPECT_EQ(calls, (Calls{"pause", "resume"}));
}

TEST_F(AudioOut, VolumesAreClampedIntoZeroToOne) {
  const struct {
    float in;
    const char* out;
  } cases[] = {{0.4f, "0.4"},
               {-1.f, "0"},
               {2.f, "1"},
               {std::numeric_limits<float>::quiet_NaN(), "0"},
               {std::numeric_limits<float>::infinity(), "1"}};
  for (const auto& c : cases) {
    calls.clear();
    Audio::PlayOneShot("Death", c.in);
    Audio::SetMusicVolume(c.in);
    EXPECT_EQ(calls, (Calls{std::string("fx Death ") + c.out, std::string("volume ") + c.out}))
        << c.in;
  }
}

// The requests are numbered, so the ends show what was dropped: with ten too many, c0 to c9 are
// gone and c10 is the oldest left. The record fills although a backend is installed, and Audio
// takes names that are no clips, since the name check sits in AudioManager.
TEST_F(AudioOut, TheRecordKeepsOnlyTheNewestRequests) {
  const size_t extra = 10;
  for (size_t i = 0; i < Audio::kRecordLimit + extra; ++i)
    Audio::PlayOneShot("c" + std::to_string(i), 1.f);
  ASSERT_EQ(Audio::record().size(), Audio::kRecordLimit);
  EXPECT_EQ(Audio::record().front().clip, "c" + std::to_string(extra));
  EXPECT_EQ(Audio::record().back().clip, "c" + std::to_string(Audio::kRecordLimit + extra - 1));
}

}  // namespace
}  // namespace ml::testing
