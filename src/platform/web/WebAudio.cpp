/*
 * Plays the game's sounds through the browser's Web Audio. The JavaScript functions share one
 * object, Module.mlAudio, which holds the context, the finished buffers by clip name and the
 * current music source. The backend class keeps the recipes and decides what may play: a play
 * request goes through Ready, which synthesizes a missing buffer, and then to JavaScript, which
 * looks the buffer up by the same name. InstallWebAudio has to run first, since it creates the
 * shared object.
 */
#include "platform/web/WebAudio.h"

#include <emscripten.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"

// clang-format off
EM_JS(void, ml_web_audio_init, (), {
  const AC = window.AudioContext || window.webkitAudioContext;
  const a = Module.mlAudio =
      {ctx : null, buffers : new Map(), music : null, musicGain : null, paused : false};
  if (!AC) return;
  a.ctx = new AC();
  a.musicGain = a.ctx.createGain();
  a.musicGain.connect(a.ctx.destination);
  const resume = () => {
    if (!a.paused && a.ctx.state !== 'running') a.ctx.resume().catch(() => {});
  };
  for (const type of ['pointerdown', 'touchend', 'mousedown', 'keydown'])
    document.addEventListener(type, resume, {capture : true});
});

// Gives 0 for a suspended context as well as for a browser without Web Audio.
EM_JS(int, ml_web_audio_running, (), {
  const a = Module.mlAudio;
  return a && a.ctx && a.ctx.state === 'running' ? 1 : 0;
});

EM_JS(int, ml_web_audio_has, (const char* name), {
  const a = Module.mlAudio;
  return a && a.buffers.has(UTF8ToString(name)) ? 1 : 0;
});

// HEAPF32 is indexed in floats, so the byte address is divided by 4: address 1024 is index 256.
// copyToChannel copies the samples, so the caller may free them afterwards. An empty clip is left
// out because createBuffer refuses a length of 0.
EM_JS(void, ml_web_audio_add, (const char* name, const float* samples, int count, int rate), {
  const a = Module.mlAudio;
  if (!a || !a.ctx || count <= 0) return;
  const buffer = a.ctx.createBuffer(1, count, rate);
  buffer.copyToChannel(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), 0);
  a.buffers.set(UTF8ToString(name), buffer);
});

// A source node can be started just once, so each shot gets its own. Shots bypass musicGain, so
// the music volume does not touch them.
EM_JS(void, ml_web_audio_one_shot, (const char* name, float volume), {
  const a = Module.mlAudio;
  const buffer = a && a.buffers.get(UTF8ToString(name));
  if (!buffer) return;
  const source = a.ctx.createBufferSource();
  const gain = a.ctx.createGain();
  gain.gain.value = volume;
  source.buffer = buffer;
  source.connect(gain).connect(a.ctx.destination);
  source.start();
});

// The old source stops before the new name is looked up, so a name without a buffer leaves
// silence.
EM_JS(void, ml_web_audio_music, (const char* name, int loop, float volume), {
  const a = Module.mlAudio;
  if (!a || !a.ctx) return;
  if (a.music) {
    try {
      a.music.stop();
    } catch (e) {
    }
    a.music = null;
  }
  a.musicGain.gain.value = volume;
  const buffer = a.buffers.get(UTF8ToString(name));
  if (!buffer) return;
  a.music = a.ctx.createBufferSource();
  a.music.buffer = buffer;
  a.music.loop = !!loop;
  a.music.connect(a.musicGain);
  a.music.start();
});

EM_JS(void, ml_web_audio_stop_music, (), {
  const a = Module.mlAudio;
  if (a && a.music) {
    try {
      a.music.stop();
    } catch (e) {
    }
    a.music = null;
  }
});

// The gain node outlives the single sources, so the volume holds across a change of music.
EM_JS(void, ml_web_audio_music_volume, (float volume), {
  const a = Module.mlAudio;
  if (a && a.musicGain) a.musicGain.gain.value = volume;
});

// The flag is set for the gesture handler too: a key or touch during a pause must not wake the
// context. Suspending stops the context's clock, so sounds continue from where they were.
EM_JS(void, ml_web_audio_pause, (int paused), {
  const a = Module.mlAudio;
  if (!a || !a.ctx) return;
  a.paused = !!paused;
  if (paused)
    a.ctx.suspend().catch(() => {});
  else
    a.ctx.resume().catch(() => {});  // refused before the first gesture
});
// clang-format on

namespace ml::web {

namespace {

// Goes to both the recipe and the buffer, which must agree or the pitch would shift: 22050 samples
// last half a second.
constexpr int kRate = 44100;
constexpr double kJoinSeconds = 0.03;

class WebAudioBackend final : public AudioBackend {
 public:
  void AddClip(std::string_view name, const ClipRecipe& recipe) override {
    recipes_[std::string(name)] = recipe;
  }

  void PlayMusic(std::string_view clip, bool loop, float volume) override {
    // Asked before the first gesture: it starts with the context, so keep it for then.
    music_ = std::string(clip);
    loop_ = loop;
    volume_ = volume;
    Ready(music_);
    ml_web_audio_music(music_.c_str(), loop, volume);
  }

  void StopMusic() override {
    music_.clear();
    ml_web_audio_stop_music();
  }

  void SetMusicVolume(float volume) override {
    volume_ = volume;
    ml_web_audio_music_volume(volume);
  }

  // The running check comes before the time stamp, so a shot dropped while suspended does not
  // silence the next one.
  void PlayOneShot(std::string_view clip, float volume) override {
    if (!ml_web_audio_running()) return;  // not yet allowed, or paused: nothing is queued
    const std::string name(clip);
    const double now = Now();
    auto [it, fresh] = lastPlayed_.try_emplace(name, now);
    if (!fresh) {
      // A dropped shot leaves the stamp alone: with requests at 0, 20 and 40 ms, the second is
      // dropped and the third plays, being 40 ms after the first.
      if (now - it->second < kJoinSeconds) return;
      it->second = now;
    }
    if (!Ready(name)) return;
    ml_web_audio_one_shot(name.c_str(), volume);
  }

  void SetPaused(bool paused) override { ml_web_audio_pause(paused); }

 private:
  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Synthesizes `name` on first use; false for a name the bank does not have.
  bool Ready(const std::string& name) {
    if (ml_web_audio_has(name.c_str())) return true;
    auto it = recipes_.find(name);
    // An empty recipe counts as an unknown name, since calling it would throw.
    if (it == recipes_.end() || !it->second) {
      // emplace succeeds for a new name, so each unknown name is logged once rather than at every
      // play.
      if (unknown_.emplace(name, true).second) Debug::Log("web audio: no clip named '", name, "'");
      return false;
    }
    const std::vector<float> samples = it->second(kRate);
    ml_web_audio_add(name.c_str(), samples.data(), static_cast<int>(samples.size()), kRate);
    return true;
  }

  std::unordered_map<std::string, ClipRecipe> recipes_;
  std::unordered_map<std::string, double> lastPlayed_;
  std::unordered_map<std::string, bool> unknown_;
  std::string music_;
  bool loop_ = false;
  float volume_ = 1.f;
};

}  // namespace

// Audio takes ownership of the backend.
void InstallWebAudio() {
  ml_web_audio_init();
  Audio::Install(std::make_unique<WebAudioBackend>());
}

}  // namespace ml::web
