/*
 * Checks each request by name against the sound switch and the clip lists, then records it and
 * passes it to Audio. Play and PlayOneShot share that gate, and each keeps its own channel record.
 * Separately, Update picks a background theme from the game phase every frame.
 */
#include "game/AudioManager.h"

#include <algorithm>

#include "battle/EndgameController.h"
#include "game/GameMaster.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace ml {

AudioManager* AudioManager::Instance = nullptr;

namespace {
bool SoundOn() {
  return !GameMaster::Instance || GameMaster::Instance->isTurnOnAudio;
}
}  // namespace

void PlayOneShot(const std::string& name, float volume) {
  if (AudioManager* a = AudioManager::Instance) a->PlayOneShot(name, volume);
}

bool AudioManager::Find(const std::vector<SoundClip>& clips, const std::string& name,
                        const char* list) {
  if (std::any_of(clips.begin(), clips.end(), [&](const SoundClip& c) { return c.name == name; }))
    return true;
  // The insert succeeds only for a new name, so a clip requested every frame logs once. Both lists
  // share missing_, so a name absent from both is logged for the first list asked.
  if (missing_.insert(name).second)
    Debug::LogWarning("AudioManager: no clip \"", name, "\" in ", list, "; it stays silent");
  return false;
}

void AudioManager::Update() {
  // The themes are no clips of the channels: the game's record of what it played stays as it
  // was, and switching sound off silences them at once.
  std::string theme;
  if (SoundOn()) {
    const EndgameController* endgame = EndgameController::Instance;
    if (GameMaster::gameStates == GameStates::MENU)
      theme = menuTheme;
    else if (endgame && endgame->CurrentState() == EndgameStates::Fighting)
      theme = battleTheme;
  }
  Audio::SetBed(theme);
}

void AudioManager::OnDestroy() {
  // When another manager has already taken Instance, this one must leave the music and theme
  // alone, as they now serve the newer one.
  if (Instance != this) return;
  Instance = nullptr;
  // The scene is going (a restart): its music must not play on over the next one.
  if (musicSource.playing) Audio::StopMusic();
  Audio::SetBed("");
}

void AudioManager::Play(const std::string& name, bool isloop) {
  // A refused request leaves the current music and its record untouched. With sound off the lists
  // are not searched, so nothing is added to missing_.
  if (!SoundOn() || !Find(musics, name, "musics")) return;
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
  if (!SoundOn() || !Find(soundsFX, name, "soundsFX")) return;
  soundSource.clip = name;
  soundSource.volume = volume;
  soundSource.playing = true;
  played.push_back("fx:" + name);
  Audio::PlayOneShot(name, volume);
}

void AudioManager::waitPlayMenyEffect() {
  StartCoroutine(Cooldown());
}

// Two steps from one call: canPlaymanyFx returns at 0.1 s, and count4PlayFireEndgame drops by one
// at 0.25 s. The max keeps the count from going below zero when it was already 0.
Routine AudioManager::Cooldown() {
  canPlaymanyFx = false;
  co_await Wait(0.1f);
  canPlaymanyFx = true;
  co_await Wait(0.15f);
  count4PlayFireEndgame = std::max(0, count4PlayFireEndgame - 1);
}

}  // namespace ml
