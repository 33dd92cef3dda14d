/*
 * Checks the sounds at two levels: that the bank holds a distinct clip for each name in a list,
 * and that the driver reports what was played. The first test needs no game. It registers the
 * sounds and installs a recording backend, which receives every recipe through AddClip and keeps
 * the samples for comparison. The second plays sounds in the running game and reads them from
 * successive state reports, each of which empties the list of clips.
 */
#include <gtest/gtest.h>

#include <map>

#include "content/Sounds.h"
#include "game/AudioManager.h"
#include "game/DriverFixture.h"
#include "platform/audio.h"

namespace ml::testing {
namespace {

// Takes the sound bank as a front end would, so each clip's samples can be compared.
class BankRecorder : public AudioBackend {
 public:
  std::map<std::string, std::vector<float>, std::less<>> clips;
  void PlayMusic(std::string_view, bool, float) override {}
  void StopMusic() override {}
  void SetMusicVolume(float) override {}
  void PlayOneShot(std::string_view, float) override {}
  void SetPaused(bool) override {}
  // Renders each recipe at once with the same argument, so that two clips can be compared sample
  // by sample.
  void AddClip(std::string_view name, const ClipRecipe& recipe) override {
    clips[std::string(name)] = recipe(8000);
  }
};

const char* const kSoundNames[] = {"Running",           "BeforeTheFight",   "FinishWinApplause",
                                   "FireworksApplause", "FillProgress",     "Boost",
                                   "ButtonTrigger",     "CoinUP",           "KeyUP",
                                   "SurpriseBoxUP",     "ConnectAllies",    "Death",
                                   "Explosion",         "Explosion1",       "CoinDrop",
                                   "WinningBonus",      "ExplosionBarrier", "LoseBonus",
                                   "winning",           "ExplosionWood",    "LoseWithLaugh",
                                   "PistolSound1",      "PistolSound2",     "SoliderGoGo1",
                                   "SoliderGoGo2",      "PistolSound3",     "RifleBurst",
                                   "RifleBurst1",       "MachineGunSound",  "ShotGunSound",
                                   "MissileLaunch",     "RocketExplosion",  "SkinSelect",
                                   "UnlockSkin",        "Star Collect",     "Upgrade"};

TEST(SoundBank, EveryNamedSoundHasAClipOfItsOwn) {
  content::RegisterSounds();
  auto recorder = std::make_unique<BankRecorder>();
  // Taken before the pointer is moved into Audio. The move changes the owner but not the object,
  // so the reference stays good until another backend is installed.
  BankRecorder& bank = *recorder;
  Audio::Install(std::move(recorder));
  for (const char* name : kSoundNames) {
    // Has to be an ASSERT: the next line uses operator[], which would add an empty clip for a
    // missing name.
    ASSERT_TRUE(bank.clips.count(name)) << name << " has no recipe";
    EXPECT_GT(bank.clips[name].size(), 100u) << name;
  }
  // Compares each pair once, 36 * 35 / 2 = 630 comparisons, so a copied recipe is reported with
  // both names.
  for (size_t i = 0; i < std::size(kSoundNames); ++i)
    for (size_t j = i + 1; j < std::size(kSoundNames); ++j)
      EXPECT_NE(bank.clips[kSoundNames[i]], bank.clips[kSoundNames[j]])
          << kSoundNames[i] << " sounds like " << kSoundNames[j];
  // Removes the recorder so that later tests do not play into it; bank must not be used from here
  // on.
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
