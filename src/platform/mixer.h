#pragma once
// The software mixer every front end with sound of its own runs: a music channel plus kVoices
// one-shot voices into 16-bit mono. It touches no device, so the desktop runs it on SDL's
// audio thread, the headless renderer runs it offline, and tests drive it directly.
//   Mixer::AddClip / SetDucking   the clips and which of them push the music down
//   Mixer::PlayMusic / PlayOneShot / SetBed / SetPaused   what the game asks, as AudioBackend
//                                 says
//   Mixer::Mix                    the next samples
// The sum goes through a limiter, so no number of clips at once reaches the rails; when every
// voice is busy the quietest gives way (a louder shot is never dropped for a fainter one).
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ml {

class Mixer {
 public:
  static constexpr int kVoices = 8;
  /// Headroom, so a few loud clips at once do not all press on the limiter.
  static constexpr float kMasterGain = 0.7f;
  static constexpr float kMusicGain = 0.45f;
  /// The limiter's ceiling: no output sample goes past it (-1 dB full scale).
  static constexpr float kCeiling = 0.891f;
  /// Ducked music comes back over this long once the clip that ducked it has ended.
  static constexpr double kDuckRecoverSeconds = 0.5;
  /// Ducked music reaches its depth this quickly.
  static constexpr double kDuckAttackSeconds = 0.03;

  /// Starts with no clips: every name sounds as its blip until AddClip gives it samples.
  explicit Mixer(int sampleRate);
  Mixer(const Mixer&) = delete;  // voices point into the bank
  Mixer& operator=(const Mixer&) = delete;

  /// Gives `name` its samples at this mixer's rate; voices playing it go on in the new ones.
  /// Samples outside [-1, 1] are clamped and non-finite ones silenced; an empty clip is refused.
  /// Both are logged.
  void AddClip(std::string_view name, std::vector<float> samples);
  /// True when `name` was given samples by AddClip (not the blip of an unknown name).
  bool HasClip(std::string_view name) const;
  /// While `clip` sounds as a one-shot the music is `decibels` lower (0: not at all); the
  /// deepest of the clips sounding counts.
  void SetDucking(std::string_view clip, float decibels);

  /// The looping theme under the music channel ("": none). It sounds at the music volume while
  /// the channel is silent, coming in over kBedInSeconds and going out over kBedOutSeconds;
  /// while the channel plays it holds its place.
  void SetBed(std::string_view clip);
  static constexpr double kBedInSeconds = 1.0;
  static constexpr double kBedOutSeconds = 0.4;
  /// The bed's gain now, 0 to 1 (before the music volume).
  float bedGain() const { return static_cast<float>(bedGain_); }

  void PlayMusic(std::string_view clip, bool loop, float volume);
  void StopMusic();
  void SetMusicVolume(float volume);
  /// A clip started again within this many seconds of itself joins the voice already playing it.
  static constexpr double kTogetherSeconds = 0.03;

  /// Takes a free voice. With all busy the quietest (volume times the clip's own loudness;
  /// among equals the one nearest its end) gives way, unless the new shot is quieter still,
  /// which is then dropped. The same clip started twice within kTogetherSeconds sounds once, at
  /// the louder volume.
  void PlayOneShot(std::string_view clip, float volume);
  void SetPaused(bool paused);

  /// Fills `out` with the next out.size() samples. While paused it writes silence and nothing
  /// advances.
  void Mix(std::span<int16_t> out);

  bool musicPlaying() const { return music_.clip != nullptr; }
  int activeVoices() const;
  int sampleRate() const { return rate_; }
  /// The gain the music has now from ducking alone, 1 when nothing ducks it.
  float duckGain() const;
  /// Names without samples kept with their own blip; any more share one.
  static constexpr size_t kMaxUnknown = 64;

  /// The samples of `clip` (its blip, made and kept on first use, when it has none). Valid until
  /// AddClip gives that name new samples.
  const std::vector<float>& Clip(std::string_view clip);

 private:
  struct Entry {
    std::vector<float> samples;
    bool added = false;  // false: the blip of a name without samples
    float level = 0;     // RMS, for choosing which voice gives way
    float duckDb = 0;
  };
  struct Voice {
    const Entry* entry = nullptr;  // into bank_, whose nodes never move
    const std::vector<float>* clip = nullptr;
    size_t pos = 0;
    float volume = 0;
  };
  Entry& EntryOf(std::string_view clip);
  /// Mixes `n` samples into sum_ from `from`; the duck is taken as steady over them.
  void MixSpan(size_t from, size_t n);

  int rate_;
  std::map<std::string, Entry, std::less<>> bank_;
  std::map<std::string, float, std::less<>> ducking_;  // also for names not added yet
  size_t unknown_ = 0;
  Entry spare_;
  Voice music_{nullptr, nullptr, 0, 1.f};  // the volume carries from clip to clip
  bool musicLoop_ = false;
  Voice bed_;
  bool bedWanted_ = false;
  double bedGain_ = 0;
  Voice voices_[kVoices];
  bool paused_ = false;
  double duckDb_ = 0;       // how far the music is pushed down now
  double recoverFrom_ = 0;  // the depth the recovery started at
  float limiterGain_ = 1.f;
  std::vector<float> sum_;  // scratch, reused between calls
};

}  // namespace ml
