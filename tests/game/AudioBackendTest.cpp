// What the game asks of the engine's Audio, seen through a backend installed by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/EndgameController.h"
#include "content/Sounds.h"
#include "game/AudioManager.h"
#include "game/DriverFixture.h"
#include "game/FakeAudio.h"
#include "game/GameMaster.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace ml::testing {
namespace {

using Calls = std::vector<std::string>;

class AudioOut : public DriverTest {
 protected:
  void SetUp() override {
    Audio::ResetRecord();
    Audio::Install(std::make_unique<FakeAudio>(calls));
    calls.clear();  // what a new backend is told on arrival is tested on its own
  }
  void TearDown() override {
    Audio::Install(nullptr);
    Audio::ResetRecord();
  }
  AudioManager& A() { return *AudioManager::Instance; }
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

// The switch silences everything, the themes under the music too.
TEST_F(AudioOut, WithSoundOffNothingReachesTheBackend) {
  Audio::Install(std::make_unique<FakeAudio>(calls, FakeAudio::Options{.logThemes = true}));
  calls.clear();
  Run(false);
  A().PlayOneShot("Death", 0.7f);
  A().Play("BeforeTheFight", false);
  Ok("frames 2");
  std::erase_if(calls, [](const std::string& c) { return c.starts_with("duck "); });  // no sound
  EXPECT_EQ(calls, Calls{});
  EXPECT_EQ(Audio::bed(), "");
}

// A name the lists lack stays silent, and says so once in the log, however often it is asked.
TEST_F(AudioOut, NamesWithoutAClipNeverReachTheBackendAndAreLoggedOnce) {
  Ok("boot");
  LogCapture log;
  for (int round = 0; round < 2; ++round)
    for (const char* name : {"death", "Death ", "", "PistolSound", "PistolSound0", "StarCollect"})
      A().PlayOneShot(name, 1.f);
  A().Play("running", true);
  A().Play("Death", false);     // an effect is not music
  A().Play("MenuTheme", true);  // a theme is not the channel's
  EXPECT_EQ(calls, Calls{});
  EXPECT_EQ(A().missing(),
            (std::set<std::string>{"death", "Death ", "", "PistolSound", "PistolSound0",
                                   "StarCollect", "running", "Death", "MenuTheme"}));
  size_t lines = 0;
  for (const LogCapture::Line& l : log.Lines())
    lines += l.text.find("no clip \"PistolSound0\"") != std::string::npos;
  EXPECT_EQ(lines, 1u);
}

// The scene's lists come from the bank: every clip of it plays on its own channel.
TEST_F(AudioOut, EveryClipOfTheBankPlaysOnItsChannel) {
  Ok("boot");
  for (const content::SoundInfo& clip : content::SoundBank()) {
    const std::string name(clip.name);
    calls.clear();
    switch (clip.channel) {
      case content::ClipChannel::Music:
        A().Play(name, false);
        EXPECT_EQ(calls, Calls{"music " + name + " once 1"});
        break;
      case content::ClipChannel::OneShot:
        A().PlayOneShot(name, 0.5f);
        EXPECT_EQ(calls, Calls{"fx " + name + " 0.5"});
        break;
      case content::ClipChannel::Bed:
        EXPECT_TRUE(name == A().menuTheme || name == A().battleTheme) << name;
        break;
    }
  }
  EXPECT_TRUE(A().missing().empty());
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

TEST_F(AudioOut, WithoutABackendTheRequestsAreRecorded) {
  Audio::Install(nullptr);
  Run(true);
  A().PlayOneShot("Death", 0.7f);
  std::vector<AudioEvent> clips, themes;
  for (const AudioEvent& e : Audio::record())
    (e.kind == AudioEvent::Kind::Bed ? themes : clips).push_back(e);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0], (AudioEvent{AudioEvent::Kind::PlayMusic, "Running", 1.f, true}));
  EXPECT_EQ(clips[1], (AudioEvent{AudioEvent::Kind::OneShot, "Death", 0.7f, false}));
  // The menu's theme while it was up, none once the run began.
  ASSERT_EQ(themes.size(), 2u);
  EXPECT_EQ(themes[0].clip, "MenuTheme");
  EXPECT_EQ(themes[1].clip, "");
  EXPECT_EQ(Audio::music().clip, "Running");
  EXPECT_TRUE(Audio::music().playing);
  EXPECT_TRUE(Audio::music().loop);
}

// The menu and the fight have themes of their own; the run, its tune on the music channel.
TEST_F(AudioOut, TheThemeFollowsThePhase) {
  Ok("boot");
  Ok("frames 1");
  EXPECT_EQ(Audio::bed(), "MenuTheme");
  Ok("press panelStart");
  Ok("frames 1");
  EXPECT_EQ(Audio::bed(), "");
  ASSERT_NE(EndgameController::Instance, nullptr);
  EndgameController::Instance->SetCurrentState(EndgameStates::Fighting);
  Ok("frames 1");
  EXPECT_EQ(Audio::bed(), "BattleTheme");
  GameMaster::Instance->isTurnOnAudio = false;
  Ok("frames 1");
  EXPECT_EQ(Audio::bed(), "") << "the switch silences the theme at once";
  GameMaster::Instance->isTurnOnAudio = true;
  Ok("frames 1");
  EXPECT_EQ(Audio::bed(), "BattleTheme");
  Ok("restart");
  // The old scene lets its theme go; the new one's menu brings its own.
  std::vector<std::string> themes;
  for (const AudioEvent& e : Audio::record())
    if (e.kind == AudioEvent::Kind::Bed) themes.push_back(e.clip);
  ASSERT_GE(themes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(themes.end() - 3, themes.end()),
            (std::vector<std::string>{"BattleTheme", "", "MenuTheme"}));
}

// A window opened after the run started must pick up the loop at once, paused or not.
TEST_F(AudioOut, ABackendInstalledLateIsToldWhatShouldSound) {
  Audio::Install(nullptr);
  Run(true);
  A().SetVolume(0.5f);
  Audio::SetPaused(true);
  Calls late;
  Audio::Install(std::make_unique<FakeAudio>(late));
  EXPECT_EQ(late, (Calls{"pause", "volume 0.5", "music Running loop 0.5"}));

  Ok("kill");
  Calls afterStop;
  Audio::Install(std::make_unique<FakeAudio>(afterStop));
  EXPECT_EQ(afterStop, (Calls{"pause", "volume 0.5"})) << "stopped music is not restarted";
}

// A device that opens in the menu learns which effects duck the music, and the theme to play.
TEST_F(AudioOut, ABackendInstalledLateLearnsTheDuckingAndTheTheme) {
  Audio::Install(nullptr);
  Ok("boot");
  Ok("frames 1");
  Calls late;
  Audio::Install(std::make_unique<FakeAudio>(late, FakeAudio::Options{.logThemes = true}));
  for (const char* line : {"duck ExplosionWood 6", "duck RocketExplosion 4", "bed MenuTheme"})
    EXPECT_NE(std::find(late.begin(), late.end(), line), late.end()) << line;
  EXPECT_EQ(late.back(), "bed MenuTheme") << "after the clips and the music it sounds under";
}

// A device that opens late must have every clip before the music it is told to play.
TEST_F(AudioOut, TheSoundBankReachesABackendFirstAndARegisteredNameCanBeGivenAgain) {
  Audio::Install(nullptr);
  Run(true);
  Audio::RegisterClip("test-clip", [](int rate) { return std::vector<float>(rate / 100, 0.5f); });
  Calls late;
  Audio::Install(std::make_unique<FakeAudio>(late, FakeAudio::Options{.logClips = true}));
  const std::vector<std::string> names = Audio::ClipNames();
  ASSERT_EQ(late.size(), names.size() + 3);
  EXPECT_EQ(Calls(late.begin() + static_cast<std::ptrdiff_t>(names.size()), late.end()),
            (Calls{"resume", "volume 1", "music Running loop 1"}));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(late[i].rfind("clip " + names[i], 0), 0u);
  EXPECT_NE(std::find(late.begin(), late.end(), "clip test-clip 80"), late.end());
  EXPECT_NE(std::find(late.begin(), late.end(), "clip Running 512000"), late.end())
      << "the run tune: 64 s at 8000 Hz";

  late.clear();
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
