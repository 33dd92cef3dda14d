/*
 * Plays the game's sound through an SDL2 device. Open starts the device, whose own thread then
 * calls Callback again and again to have the Mixer fill the next buffer. The calls that change
 * music, clips or volume come from another thread and reach the same Mixer between
 * SDL_LockAudioDevice and SDL_UnlockAudioDevice, which keep the callback from running meanwhile.
 * InstallSdlAudio opens the device and hands it over to Audio.
 */
#include "platform/desktop/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <SDL2/SDL.h>

#include "platform/log.h"

namespace ml::desktop {

// ---- device ------------------------------------------------------------------------------------

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string* error) {
  // The message is built while `a` still exists, so SDL_GetError is read before the destructor
  // makes further SDL calls.
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  std::unique_ptr<SdlAudio> a(new SdlAudio());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("SDL audio");
  a->subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;  // about 23 ms a buffer
  want.callback = &SdlAudio::Callback;
  want.userdata = a.get();
  SDL_AudioSpec have{};
  // SDL converts to whatever the device takes, so the mixer always sees 44.1 kHz mono.
  a->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a->device_ == 0) return fail("audio device");
  // The device starts paused; the callback runs only once the mixer is there.
  a->mixer_ = std::make_unique<Mixer>(kSampleRate);
  SDL_PauseAudioDevice(a->device_, 0);
  return a;
}

SdlAudio::~SdlAudio() {
  // Closing the device ends the callbacks, so it must come before mixer_ is destroyed, which
  // happens after this body. Both checks let a half-opened object from a failed Open clean up only
  // what it got.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* a = static_cast<SdlAudio*>(self);
  // SDL counts bytes and the mixer 16-bit samples: a mono buffer of 1024 samples arrives as 2048
  // bytes.
  a->mixer_->Mix({reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 2});
}

void SdlAudio::PlayMusic(std::string_view clip, bool loop, float volume) {
  SDL_LockAudioDevice(device_);
  mixer_->PlayMusic(clip, loop, volume);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::StopMusic() {
  SDL_LockAudioDevice(device_);
  mixer_->StopMusic();
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::SetMusicVolume(float volume) {
  SDL_LockAudioDevice(device_);
  mixer_->SetMusicVolume(volume);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::PlayOneShot(std::string_view clip, float volume) {
  SDL_LockAudioDevice(device_);
  mixer_->PlayOneShot(clip, volume);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::SetPaused(bool paused) {
  SDL_LockAudioDevice(device_);
  mixer_->SetPaused(paused);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::SetDucking(std::string_view clip, float decibels) {
  SDL_LockAudioDevice(device_);
  mixer_->SetDucking(clip, decibels);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::SetBed(std::string_view clip) {
  SDL_LockAudioDevice(device_);
  mixer_->SetBed(clip);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::AddClip(std::string_view name, const ClipRecipe& recipe) {
  // Synthesis takes milliseconds; the device thread must not wait for it.
  std::vector<float> samples = recipe(kSampleRate);
  SDL_LockAudioDevice(device_);
  mixer_->AddClip(name, std::move(samples));
  SDL_UnlockAudioDevice(device_);
}

AudioBackend* InstallSdlAudio() {
  std::string error;
  std::unique_ptr<SdlAudio> audio = SdlAudio::Open(&error);
  if (!audio) {
    Debug::Log("desktop: no sound (", error, ")");
    return nullptr;
  }
  // Taken before the move, which leaves `audio` empty.
  AudioBackend* installed = audio.get();
  Audio::Install(std::move(audio));
  return installed;
}

}  // namespace ml::desktop
