#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/Sounds.h"
#include "game/AudioManager.h"
#include "game/DriverFixture.h"
#include "game/FakeAudio.h"
#include "platform/audio.h"

namespace ml::testing {
namespace {

// The bank reaches a front end with a clip of its own for every name, none two alike.
TEST(SoundBank, EveryNamedSoundHasAClipOfItsOwn) {
  content::RegisterSounds();
  std::vector<std::string> log;
  auto fake = std::make_unique<FakeAudio>(log, FakeAudio::Options{.keepSamples = true});
  FakeAudio& bank = *fake;
  Audio::Install(std::move(fake));
  const std::vector<std::string_view> names = content::SoundNames();
  for (std::string_view name : names) {
    ASSERT_TRUE(bank.clips.count(name)) << name << " has no recipe";
    EXPECT_GT(bank.clips.find(name)->second.size(), 100u) << name;
  }
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j)
      EXPECT_NE(bank.clips.find(names[i])->second, bank.clips.find(names[j])->second)
          << names[i] << " sounds like " << names[j];
  Audio::Install(nullptr);
}

class SoundState : public DriverTest {};

// The driver reports what was played since its last state, and the music playing now.
TEST_F(SoundState, TheStateListsTheClipsSinceTheLastOneAndTheMusic) {
  Ok("set Current_Coin_Player 250");
  Ok("boot");
  // Takes away the sounds made while booting, which leaves the upgrade as the only clip in the
  // next report.
  Ok("state");
  Ok("press upgradeATKbutton");
  JsonValue s = State();
  ASSERT_TRUE(s.Find("sounds")->IsArray());
  ASSERT_EQ(s.Find("sounds")->AsArray().size(), 1u);
  EXPECT_EQ(s.Find("sounds")->AsArray()[0].AsString(), "Upgrade");
  EXPECT_TRUE(s.Find("music")->IsNull());
  AudioManager::Instance->Play("Running", true);
  s = State();
  EXPECT_EQ(s.Find("music")->AsString(), "Running");
  // Starting the music counts as a played clip too. The following report has no clips, as the list
  // was emptied by this one.
  EXPECT_EQ(s.Find("sounds")->AsArray().size(), 1u);
  EXPECT_TRUE(State().Find("sounds")->AsArray().empty()) << "each clip is reported once";
}

}  // namespace
}  // namespace ml::testing
