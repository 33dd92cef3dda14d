/*
 * Mixes a music channel and a fixed set of one-shot voices into 16-bit mono and plays the result
 * through an SDL2 device. A voice is a pointer into the clip bank plus a position: the play calls
 * set it, and Mix advances it and clears the pointer when the clip runs out. SDL pulls samples
 * through Callback on its own thread, while the SdlAudio methods reach the same Mixer under the
 * device lock. Mixer does no locking itself, so callers that share one between threads must hold
 * that lock.
 */
#include "platform/desktop/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <SDL2/SDL.h>

#include "platform/log.h"
#include "platform/synth.h"

namespace ml::desktop {

// ---- mixer -------------------------------------------------------------------------------------

namespace {
// NaN is tested first because std::clamp compares with it, gets false both times and would hand it
// back.
float Clamp01(float v) {
  return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
}
}  // namespace

Mixer::Mixer(int sampleRate)
    : rate_(std::max(sampleRate, 8000)), spareBlip_(synth::Blip("", rate_)) {}

// An existing name keeps its map node and only the vector's contents are replaced, so voices
// pointing at that vector stay valid.
void Mixer::AddClip(std::string_view name, std::vector<float> samples) {
  if (samples.empty()) {
    Debug::LogError("audio: clip \"", name, "\" has no samples; it keeps the sound it had");
    return;
  }
  size_t fixed = 0;
  for (float& v : samples) {
    const float clean = std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;
    // NaN and infinity differ from 0 and so count too: {0.5, 1.5, NaN} becomes {0.5, 1, 0} with
    // `fixed` at 2.
    fixed += clean != v;
    v = clean;
  }
  if (fixed > 0)
    Debug::LogWarning("audio: clip \"", name, "\": ", fixed, " samples outside [-1, 1] fixed");
  auto it = bank_.find(name);
  if (it == bank_.end()) {
    bank_.emplace(std::string(name), Entry{std::move(samples), true});
    return;
  }
  // The name held one of the kMaxUnknown places while it was only a blip; real samples give that
  // place back.
  if (!it->second.added) --unknown_;
  it->second = {std::move(samples), true};
  // Voices on this name go on in the new samples; a position past their end ends the voice
  // (or starts a looping music clip over).
  const std::vector<float>* clip = &it->second.samples;
  auto fit = [&](Voice& v, bool loop) {
    // Mix reads the sample at `pos` before it tests for the end, so `pos` must stay below the
    // clip's size. With a new clip of 4000 samples, a voice at 3000 plays on and one at 5000 is
    // reset.
    if (v.clip != clip || v.pos < clip->size()) return;
    v.pos = 0;
    if (!loop) v.clip = nullptr;
  };
  fit(music_, musicLoop_);
  for (Voice& v : voices_) fit(v, false);
}

bool Mixer::HasClip(std::string_view name) const {
  auto it = bank_.find(name);
  return it != bank_.end() && it->second.added;
}

// Once kMaxUnknown names have blips of their own, further unknown names get the shared one and are
// not stored, so made-up names cannot grow the bank without limit.
const std::vector<float>& Mixer::Clip(std::string_view clip) {
  auto it = bank_.find(clip);
  if (it != bank_.end()) return it->second.samples;
  if (unknown_ >= kMaxUnknown) return spareBlip_;
  ++unknown_;
  return bank_.emplace(std::string(clip), Entry{synth::Blip(clip, rate_), false})
      .first->second.samples;
}

void Mixer::PlayMusic(std::string_view clip, bool loop, float volume) {
  const std::vector<float>& samples = Clip(clip);
  // An empty clip becomes a null pointer, since Mix would otherwise read its sample 0. Music
  // restarts from the beginning even when the same clip is already playing.
  music_ = {samples.empty() ? nullptr : &samples, 0, Clamp01(volume)};
  musicLoop_ = loop;
}

void Mixer::StopMusic() {
  music_.clip = nullptr;
}

void Mixer::SetMusicVolume(float volume) {
  music_.volume = Clamp01(volume);
}

void Mixer::PlayOneShot(std::string_view clip, float volume) {
  const std::vector<float>& samples = Clip(clip);
  if (samples.empty()) return;
  // The same clip again within a few milliseconds (a crowd dying at once) would only add up in
  // phase into one louder, clipped copy; it joins the voice that just started it instead.
  const size_t together = static_cast<size_t>(kTogetherSeconds * rate_);
  for (Voice& v : voices_) {
    if (v.clip == &samples && v.pos < together) {
      v.volume = std::max(v.volume, Clamp01(volume));
      return;
    }
  }
  // A free voice ends the search at once, so `pick` is busy whenever remaining lengths are
  // compared. With 500, 200 and 900 samples left, the voice with 200 is replaced; on a tie the
  // earlier one is.
  Voice* pick = &voices_[0];
  for (Voice& v : voices_) {
    if (!v.clip) {
      pick = &v;
      break;
    }
    if (v.clip->size() - v.pos < pick->clip->size() - pick->pos) pick = &v;
  }
  *pick = {&samples, 0, Clamp01(volume)};
}

void Mixer::SetPaused(bool paused) {
  paused_ = paused;
}

int Mixer::activeVoices() const {
  return static_cast<int>(std::count_if(std::begin(voices_), std::end(voices_),
                                        [](const Voice& v) { return v.clip != nullptr; }));
}

void Mixer::Mix(std::span<int16_t> out) {
  if (paused_) {
    std::fill(out.begin(), out.end(), int16_t{0});
    return;
  }
  sum_.assign(out.size(), 0.f);
  // Adds one voice over the whole block. A looping clip of 100 samples at position 90 gives a
  // block of 30 its last 10 samples, then its first 20; a one-shot stops after the 10 and leaves
  // the rest of the block to the others.
  auto add = [&](Voice& v, float gain, bool loop) {
    for (size_t i = 0; i < sum_.size() && v.clip; ++i) {
      sum_[i] += (*v.clip)[v.pos] * gain;
      if (++v.pos == v.clip->size()) {
        v.pos = 0;
        if (!loop) v.clip = nullptr;
      }
    }
  };
  if (music_.clip) add(music_, music_.volume * kMusicGain, musicLoop_);
  for (Voice& v : voices_)
    if (v.clip) add(v, v.volume, false);
  for (size_t i = 0; i < out.size(); ++i) {
    // Clamping comes after the float sum, so loud voices saturate instead of wrapping round: a sum
    // of 1.5 scales to 1.05, is cut to 1 and becomes 32767.
    const float s = std::clamp(sum_[i] * kMasterGain, -1.f, 1.f);
    out[i] = static_cast<int16_t>(std::lround(s * 32767.f));
  }
}

// ---- device ------------------------------------------------------------------------------------

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string* error) {
  // Returning nullptr destroys `a`, whose destructor undoes just the steps that had succeeded.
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
  // The callback keeps this raw pointer, so the object must stay at its address until the device
  // is closed.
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
  // The device is closed before the members are destroyed, because its callback uses mixer_ until
  // then.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* a = static_cast<SdlAudio*>(self);
  // A mono 16-bit sample takes two bytes, so 2048 bytes ask for 1024 samples.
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
