#pragma once
// Plays every sound by name on a music channel and a one-shot channel, obeying the game's sound
// switch. What it starts goes to the engine's Audio (platform/audio.h): the front end's mixer
// sounds it, headless runs only record it.
//   AudioManager      the scene's sound player; also picks the theme that sounds under a
//                     silent music channel in the menu and in the fight
//   PlayOneShot       an effect through the scene's AudioManager, when there is one
#include <set>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace ml {

struct SoundClip {
  std::string name;
};

/// What a channel is doing; front ends with sound read it to drive their mixer.
struct SoundChannel {
  std::string clip;
  bool loop = false;
  bool playing = false;
  float volume = 1.f;
};

class AudioManager : public Behaviour<AudioManager> {
 public:
  static AudioManager* Instance;

  std::vector<SoundClip> musics;
  std::vector<SoundClip> soundsFX;
  SoundChannel musicSource;
  SoundChannel soundSource;
  int count4PlayFireEndgame = 0;
  bool canPlaymanyFx = true;
  /// Every clip started, in order ("music:Name" or "fx:Name"); read by tests and the driver.
  std::vector<std::string> played;
  /// The themes that sound while the music channel is silent: in the menu, and in the fight
  /// once the battle's opening has stopped. Empty: none. Set in the scene.
  std::string menuTheme, battleTheme;

  void Awake() override { Instance = this; }
  void Update() override;
  void OnDestroy() override;

  /// Plays a music clip by name, replacing what the music channel plays.
  void Play(const std::string& name, bool isloop);
  /// Stops the music channel whatever it plays; the name is not used.
  void Stop(const std::string& name);
  /// Plays an effect once at volume 0..1.
  void PlayOneShot(const std::string& name, float volume);
  /// Volume of the music channel, 0..1, for the clip playing now and later ones.
  void SetVolume(float volume);
  /// Pistol-shot cooldown: one shot per 0.1 s, counted for 0.25 s.
  void waitPlayMenyEffect();

  /// The names asked for that no list holds, once each (each was logged once).
  const std::set<std::string>& missing() const { return missing_; }

 private:
  Routine Cooldown();
  /// False, with one log line the first time, when `clips` has no `name`.
  bool Find(const std::vector<SoundClip>& clips, const std::string& name, const char* list);
  std::set<std::string> missing_;
};

/// Plays the effect `name` once through AudioManager::Instance; nothing without one.
void PlayOneShot(const std::string& name, float volume);

}  // namespace ml
