#pragma once
// Desktop sound: the game's clips are made from the recipes of the sound bank (Audio::
// RegisterClip), mixed in software and played through an SDL2 audio device. No sound files.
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

/// The rate the device is opened at; SDL converts to whatever the hardware takes.
inline constexpr int kSampleRate = 44100;

class Mixer {
 public:
  static constexpr int kVoices = 8;
  /// Headroom, so a few loud clips at once do not all clip at the rails.
  static constexpr float kMasterGain = 0.7f;
  static constexpr float kMusicGain = 0.45f;

  /// Starts with no clips: every name sounds as its blip until AddClip gives it samples.
  explicit Mixer(int sampleRate = kSampleRate);
  Mixer(const Mixer&) = delete;  // voices point into the bank
  Mixer& operator=(const Mixer&) = delete;

  /// Gives `name` its samples at this mixer's rate; voices playing it go on in the new ones.
  /// Samples outside [-1, 1] are clamped and non-finite ones silenced; an empty clip is refused.
  /// Both are logged.
  void AddClip(std::string_view name, std::vector<float> samples);
  /// True when `name` was given samples by AddClip (not the blip of an unknown name).
  bool HasClip(std::string_view name) const;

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
  /// Names without samples kept with their own blip; any more share one.
  static constexpr size_t kMaxUnknown = 64;

  /// The samples of `clip` (its blip, made and kept on first use, when it has none). Valid until
  /// AddClip gives that name new samples.
  const std::vector<float>& Clip(std::string_view clip);

 private:
  struct Voice {
    const std::vector<float>* clip = nullptr;  // into bank_, whose nodes never move
    size_t pos = 0;
    float volume = 0;
  };
  struct Entry {
    std::vector<float> samples;
    bool added = false;  // false: the blip of a name without samples
  };
  int rate_;
  std::map<std::string, Entry, std::less<>> bank_;
  size_t unknown_ = 0;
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
  /// Makes the clip's samples here, on the main thread, and hands them to the mixer.
  void AddClip(std::string_view name, const ClipRecipe& recipe) override;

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
