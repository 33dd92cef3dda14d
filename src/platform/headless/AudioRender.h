#pragma once
// Sound without a device: the real mixer run offline, for listening to a headless run.
//   RenderedAudio   an AudioBackend that mixes every request at the game time it came at
//   ToPcm16, WriteWav   16-bit mono PCM and the WAV file that holds it
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/mixer.h"

namespace ml::headless {

inline constexpr int kRenderRate = 44100;

/// Rounds samples in [-1, 1] (clamped) to 16 bits.
std::vector<int16_t> ToPcm16(std::span<const float> samples);
/// Writes `pcm` as a 16-bit mono WAV file at `rate`; false with `error` set when it cannot.
bool WriteWav(const std::string& path, std::span<const int16_t> pcm, int rate, std::string* error);

class RenderedAudio final : public AudioBackend {
 public:
  /// `clock` reads the game's time in seconds; a request is heard from the sample it names.
  explicit RenderedAudio(std::function<double()> clock, int rate = kRenderRate);

  void PlayMusic(std::string_view clip, bool loop, float volume) override;
  void StopMusic() override;
  void SetMusicVolume(float volume) override;
  void PlayOneShot(std::string_view clip, float volume) override;
  void SetPaused(bool paused) override;
  void AddClip(std::string_view name, const ClipRecipe& recipe) override;
  void SetDucking(std::string_view clip, float decibels) override;
  void SetBed(std::string_view clip) override;

  /// Mixes on to `seconds` of game time (nothing when it is already past them).
  void AdvanceTo(double seconds);
  /// Everything mixed so far, from the moment the renderer was made.
  const std::vector<int16_t>& samples() const { return out_; }
  Mixer& mixer() { return mixer_; }

 private:
  void Catch() { AdvanceTo(clock_()); }
  std::function<double()> clock_;
  Mixer mixer_;
  double start_;
  std::vector<int16_t> out_;
};

}  // namespace ml::headless
