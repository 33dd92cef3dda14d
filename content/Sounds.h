#pragma once
// The game's sound bank: every clip the game plays, how it sounds (a recipe synthesized on
// demand, no sound files), which channel plays it and how loud it is mastered. The one list of
// sound names: the AudioManager's lists are filled from it. A new sound is one row in Sounds.cpp.
//   SoundBank, FindSound     every clip with its channel, loudness group and ducking
//   TargetLoudness           the integrated loudness each group is mastered to (docs/sounds.md)
//   RegisterSounds           hands the bank to the engine's Audio
//   FillSoundLists           the AudioManager's lists, from the bank
//   SynthesizeSound          one clip's samples, as a backend gets them
#include <span>
#include <string_view>
#include <vector>

namespace ml {
class AudioManager;
}

namespace ml::content {

enum class ClipChannel {
  Music,    // the music channel: AudioManager::Play
  OneShot,  // AudioManager::PlayOneShot
  Bed,      // a theme under the music channel while it is silent: AudioManager picks it
};
enum class SoundGroup { Effects, Voices, Music };

struct SoundInfo {
  std::string_view name;
  ClipChannel channel;
  SoundGroup group;
  float duckDb;  // how far the music drops while this one-shot sounds; 0: not at all
};

/// Integrated loudness targets in LUFS; every clip is within 2 LU of its group's.
inline constexpr double kEffectsLufs = -16.0;
inline constexpr double kVoicesLufs = -18.0;
inline constexpr double kMusicLufs = -16.0;
/// No clip's sample peak is above this, in dB full scale.
inline constexpr double kPeakCeilingDb = -1.0;

double TargetLoudness(SoundGroup group);
/// Every clip of the bank, in a fixed order.
std::span<const SoundInfo> SoundBank();
/// The bank's entry for `name`, or nullptr.
const SoundInfo* FindSound(std::string_view name);

/// Fills `audio`'s lists from the bank: its music clips into `musics`, its one-shots into
/// `soundsFX`, and names its themes.
void FillSoundLists(AudioManager& audio);
/// Registers every clip of the bank with Audio, with its ducking. Names registered already are
/// left alone, so a rebuilt scene costs nothing.
void RegisterSounds();
/// Every name of the bank, in a fixed order.
std::vector<std::string_view> SoundNames();
/// The samples of `name` at `sampleRate`, as a backend gets them; empty when the bank has no
/// such clip.
std::vector<float> SynthesizeSound(std::string_view name, int sampleRate);
/// The gain in dB the recipe of `name` needs, in place of the one it has, to meet its group's
/// loudness at `sampleRate`: what a new or changed recipe is given. 0 for a name not in the bank.
double GainToTarget(std::string_view name, int sampleRate);

}  // namespace ml::content
