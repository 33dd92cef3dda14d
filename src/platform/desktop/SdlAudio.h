#pragma once
// Desktop sound: the game's clips are made from the recipes of the sound bank (Audio::
// RegisterClip), mixed in software (platform/mixer.h) and played through an SDL2 audio device.
// No sound files.
//   SdlAudio            the AudioBackend the desktop front end installs; the device thread runs
//                       the Mixer, main-thread calls take the device lock
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "platform/mixer.h"

namespace ml::desktop {

/// The rate the device is opened at; SDL converts to whatever the hardware takes.
inline constexpr int kSampleRate = 44100;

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
  void SetDucking(std::string_view clip, float decibels) override;
  void SetBed(std::string_view clip) override;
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
