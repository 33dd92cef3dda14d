/*
 * Checks which sounds AudioManager starts, keeps or refuses, by reading its own state instead of a
 * backend's calls. The tests drive the game through text commands and then look at the list of
 * started clips and at the music and effect sources. The sound setting is written before boot,
 * because the run's music depends on it.
 */
#include <gtest/gtest.h>

#include "game/AudioManager.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"

namespace ml::testing {
namespace {

class Audio : public DriverTest {
 protected:
  AudioManager& A() { return *AudioManager::Instance; }
  void BootAndRun(bool soundOn) {
    Ok(std::string("set MusicSetting ") + (soundOn ? "0" : "1"));
    Ok("boot");
    Ok("press panelStart");
    Ok("down 540 900");
    Ok("frames 5");
  }
};

TEST_F(Audio, WithSoundOffNothingStartsNotEvenTheRunningLoop) {
  BootAndRun(false);
  EXPECT_FALSE(GameMaster::Instance->isTurnOnAudio);
  A().PlayOneShot("Death", 0.7f);
  EXPECT_TRUE(A().played.empty());
  EXPECT_FALSE(A().musicSource.playing);
}

// The switch gates new clips but does not touch music that already plays, so the loop goes on
// until the run ends.
TEST_F(Audio, SwitchingSoundOffLeavesTheRunningLoopUntilTheRunEnds) {
  BootAndRun(true);
  ASSERT_EQ(A().played, (std::vector<std::string>{"music:Running"}));
  EXPECT_TRUE(A().musicSource.loop);
  GameMaster::Instance->isTurnOnAudio = false;
  Ok("frames 5");
  EXPECT_TRUE(A().musicSource.playing);
  EXPECT_EQ(A().musicSource.clip, "Running");
  A().PlayOneShot("Death", 0.7f);
  A().Play("BeforeTheFight", false);
  EXPECT_EQ(A().played.size(), 1u) << "no new clip while sound is off";
  Ok("kill");  // the crowd dies out: the loop stops at once
  EXPECT_FALSE(A().musicSource.playing);
}

TEST_F(Audio, OnlyExactClipNamesPlay) {
  Ok("boot");
  A().PlayOneShot("death", 1.f);
  A().PlayOneShot("Death ", 1.f);
  A().Play("running", true);
  EXPECT_TRUE(A().played.empty());
  A().PlayOneShot("Death", 0.7f);
  EXPECT_EQ(A().played, (std::vector<std::string>{"fx:Death"}));
  EXPECT_FLOAT_EQ(A().soundSource.volume, 0.7f);
  EXPECT_EQ(A().soundSource.clip, "Death");
}

// Two timers start with each call: the next shot is allowed after 0.1 s, and the count drops by
// one after 0.25 s. The second call comes at 0.13 s, so the drops fall at 0.25 s and 0.38 s,
// between the checks at 0.13, 0.30 and 0.45 s. The last call starts from 0 and must leave it
// there.
TEST_F(Audio, PistolCooldownAllowsOneShotPerTenthAndCountsEachForAQuarter) {
  Ok("boot");
  A().count4PlayFireEndgame = 2;  // two shots sounding, as the battle counts them
  A().waitPlayMenyEffect();
  EXPECT_FALSE(A().canPlaymanyFx);
  Ok("wait 0.07");
  EXPECT_FALSE(A().canPlaymanyFx);
  Ok("wait 0.06");  // 0.13 s
  EXPECT_TRUE(A().canPlaymanyFx);
  EXPECT_EQ(A().count4PlayFireEndgame, 2);
  A().waitPlayMenyEffect();  // overlapping cooldowns each lower the count once
  Ok("wait 0.17");           // 0.30 s: the first has counted down
  EXPECT_EQ(A().count4PlayFireEndgame, 1);
  Ok("wait 0.15");  // 0.45 s: the second too
  EXPECT_EQ(A().count4PlayFireEndgame, 0);
  A().waitPlayMenyEffect();
  Ok("wait 0.3");
  EXPECT_EQ(A().count4PlayFireEndgame, 0) << "never below 0";
}

}  // namespace
}  // namespace ml::testing
