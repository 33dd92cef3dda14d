/*
 * Starts music and effects by name, but only while sound is on and the name is in the matching
 * clip list; otherwise the call changes nothing. An accepted call updates the channel's record and
 * then hands the clip to the engine. Stopping and volume changes skip both checks.
 */
#include "game/AudioManager.h"

#include <algorithm>

#include "game/GameMaster.h"
#include "platform/audio.h"

namespace ml {

AudioManager* AudioManager::Instance = nullptr;

namespace {
bool SoundOn() {
  // Without a GameMaster, sound counts as on.
  return !GameMaster::Instance || GameMaster::Instance->isTurnOnAudio;
}
bool Has(const std::vector<SoundClip>& clips, const std::string& name) {
  return std::any_of(clips.begin(), clips.end(),
                     [&](const SoundClip& c) { return c.name == name; });
}
}  // namespace

void AudioManager::OnDestroy() {
  // A manager that has been replaced must leave its successor's pointer and music alone.
  if (Instance != this) return;
  Instance = nullptr;
  // The scene is going (a restart): its music must not play on over the next one.
  if (musicSource.playing) Audio::StopMusic();
}

void AudioManager::Play(const std::string& name, bool isloop) {
  if (!SoundOn() || !Has(musics, name)) return;
  musicSource.clip = name;
  musicSource.loop = isloop;
  musicSource.playing = true;
  played.push_back("music:" + name);
  Audio::PlayMusic(name, isloop, musicSource.volume);
}

void AudioManager::Stop(const std::string& /*name*/) {
  musicSource.playing = false;
  Audio::StopMusic();
}

void AudioManager::SetVolume(float volume) {
  musicSource.volume = volume;
  Audio::SetMusicVolume(volume);
}

void AudioManager::PlayOneShot(const std::string& name, float volume) {
  if (!SoundOn() || !Has(soundsFX, name)) return;
  soundSource.clip = name;
  soundSource.volume = volume;
  soundSource.playing = true;
  played.push_back("fx:" + name);
  Audio::PlayOneShot(name, volume);
}

void AudioManager::waitPlayMenyEffect() {
  StartCoroutine(Cooldown());
}

Routine AudioManager::Cooldown() {
  canPlaymanyFx = false;
  co_await Wait(0.1f);
  canPlaymanyFx = true;
  co_await Wait(0.15f);
  // Reached 0.25 s after the call (0.1 + 0.15); the count never drops below 0 here.
  count4PlayFireEndgame = std::max(0, count4PlayFireEndgame - 1);
}

}  // namespace ml
