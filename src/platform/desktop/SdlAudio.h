#pragma once
// Desktop sound: every clip is synthesized from its name, mixed in software and played through
// an SDL2 audio device. There are no sound files.
//   synth::Synthesize   the mono samples of one clip (pure; every game clip has its own recipe)
//   Mixer               a music channel plus kVoices one-shot voices into 16-bit mono (pure)
//   SdlAudio            the AudioBackend the desktop front end installs; the device thread runs
//                       the Mixer, main-thread calls take the device lock
// The Mixer touches no device, so tests drive it directly.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace ml::desktop {

namespace synth {

constexpr int kSampleRate = 44100;

/// Samples of `clip` in [-1, 1] at `sampleRate` (8000 or more), exactly
/// round(Seconds(clip) * sampleRate) of them. The same name always gives the same samples.
/// Names without a recipe of their own get a short blip whose pitch comes from the name.
std::vector<float> Synthesize(std::string_view clip, int sampleRate = kSampleRate);
/// How long `clip` lasts, in seconds.
double Seconds(std::string_view clip);
/// True when `clip` has a recipe of its own (not the blip for unknown names).
bool HasRecipe(std::string_view clip);
/// Every name with a recipe of its own, in a fixed order.
std::vector<std::string_view> RecipeNames();

}  // namespace synth

class Mixer {
 public:
  static constexpr int kVoices = 8;
  /// Headroom, so a few loud clips at once do not all clip at the rails.
  static constexpr float kMasterGain = 0.7f;
  static constexpr float kMusicGain = 0.45f;

  /// Synthesizes every recipe once, here; this takes a while (tens of milliseconds).
  explicit Mixer(int sampleRate = synth::kSampleRate);
  Mixer(const Mixer&) = delete;  // voices point into the bank
  Mixer& operator=(const Mixer&) = delete;

  void PlayMusic(std::string_view clip, bool loop, float volume);
  void StopMusic();
  void SetMusicVolume(float volume);
  /// A clip started again within this many seconds of itself joins the voice already playing it.
  static constexpr double kTogetherSeconds = 0.03;

  /// Takes a free voice, or the one nearest its end when all are busy. The same clip started
  /// twice within kTogetherSeconds sounds once, at the louder volume.
  void PlayOneShot(std::string_view clip, float volume);
  void SetPaused(bool paused);

  /// Fills `out` with the next out.size() samples, clamped to the 16-bit range. While paused it
  /// writes silence and nothing advances.
  void Mix(std::span<int16_t> out);

  bool musicPlaying() const { return music_.clip != nullptr; }
  int activeVoices() const;
  int sampleRate() const { return rate_; }
  /// Names without a recipe kept with their own blip; any more share one.
  static constexpr size_t kMaxUnknown = 64;

  /// The samples of `clip` (synthesized and kept on first use when it has no recipe). Valid as
  /// long as the mixer.
  const std::vector<float>& Clip(std::string_view clip);

 private:
  struct Voice {
    const std::vector<float>* clip = nullptr;  // into bank_, whose nodes never move
    size_t pos = 0;
    float volume = 0;
  };
  int rate_;
  std::map<std::string, std::vector<float>, std::less<>> bank_;
  size_t recipes_ = 0;
  std::vector<float> spareBlip_;
  Voice music_;
  bool musicLoop_ = false;
  Voice voices_[kVoices];
  bool paused_ = false;
  std::vector<float> sum_;  // scratch, reused between calls
};

class SdlAudio final : public AudioBackend {
 public:
  /// Opens the default output device and starts it. nullptr, with `error` naming why, when SDL
  /// has no audio or no device opens.
  static std::unique_ptr<SdlAudio> Open(std::string* error);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void PlayMusic(std::string_view clip, bool loop, float volume) override;
  void StopMusic() override;
  void SetMusicVolume(float volume) override;
  void PlayOneShot(std::string_view clip, float volume) override;
  void SetPaused(bool paused) override;

 private:
  SdlAudio() = default;
  static void Callback(void* self, uint8_t* stream, int bytes);
  uint32_t device_ = 0;  // SDL_AudioDeviceID
  bool subsystem_ = false;
  std::unique_ptr<Mixer> mixer_;
};

/// Opens the default device and installs it as the engine's Audio backend. When none opens it
/// logs one line and sound stays recorded only. Returns the backend installed, or nullptr
/// (owned by Audio; valid until the next Audio::Install).
AudioBackend* InstallSdlAudio();

}  // namespace ml::desktop
