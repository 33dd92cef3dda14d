#pragma once
// Sound: one music channel and overlapping one-shots, played by clip name.
//   Audio::PlayMusic / StopMusic / SetMusicVolume   the music channel, one clip at a time
//   Audio::PlayOneShot                              a short effect over whatever sounds
//   Audio::SetBed                                   a looping theme under a silent music channel
//   Audio::SetPaused                                the app left the screen: everything holds
//   ClipRecipe, Audio::RegisterClip                 the game's sound bank: how each named clip
//                                                   sounds; names without one sound as a blip
//   Audio::SetDucking                               which effects push the music down
//   AudioBackend, Audio::Install                    the front end's mixer; without one, record only
//   Audio::record / music / ResetRecord             what was asked, for headless runs and tests
// Main thread only. With no backend nothing sounds, so headless runs stay silent and repeatable.
// Volumes are 0..1; anything else (NaN included) is clamped into that range.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ml {

/// Makes a clip's mono samples in [-1, 1] at `sampleRate` (8000 Hz or more). It must be pure:
/// the same rate gives the same samples. Called on the main thread, when a backend needs the clip.
using ClipRecipe = std::function<std::vector<float>(int sampleRate)>;

/// The front end's sound output. Calls come from the main thread with volumes already in 0..1.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  /// Replaces what the music channel plays; a clip that is not looped stops at its end.
  virtual void PlayMusic(std::string_view clip, bool loop, float volume) = 0;
  virtual void StopMusic() = 0;
  /// Applies to the clip playing now and to later ones.
  virtual void SetMusicVolume(float volume) = 0;
  virtual void PlayOneShot(std::string_view clip, float volume) = 0;
  /// While paused nothing sounds and nothing advances; resuming goes on where it stopped.
  virtual void SetPaused(bool paused) = 0;
  /// A clip of the sound bank, at its registration or, for a backend installed later, at
  /// Install before anything plays. A name given again replaces its clip. A backend that makes
  /// no sound of its own may ignore it.
  virtual void AddClip(std::string_view /*name*/, const ClipRecipe& /*recipe*/) {}
  /// While the one-shot `clip` sounds the music is `decibels` lower, back over half a second
  /// after it ends. Told at Audio::SetDucking and, to a backend installed later, at Install. A
  /// backend without a mixer of its own may ignore it.
  virtual void SetDucking(std::string_view /*clip*/, float /*decibels*/) {}
  /// The looping theme under the music channel ("": none): it sounds, at the music volume,
  /// only while the music channel is silent, fading in and out. A backend may ignore it.
  virtual void SetBed(std::string_view /*clip*/) {}
};

/// One request as the facade took it.
struct AudioEvent {
  enum class Kind { PlayMusic, StopMusic, MusicVolume, OneShot, Pause, Resume, Bed };
  Kind kind = Kind::OneShot;
  std::string clip;   // PlayMusic, OneShot and Bed ("" for none)
  float volume = 0;   // PlayMusic, MusicVolume and OneShot
  bool loop = false;  // PlayMusic
  bool operator==(const AudioEvent&) const = default;
};

/// The music channel as last asked; a clip that ran out on the device still reads playing.
struct MusicState {
  std::string clip;
  bool loop = false;
  bool playing = false;
  float volume = 1.f;
};

class Audio {
 public:
  /// Plays `clip` on the music channel, replacing what it played.
  static void PlayMusic(std::string_view clip, bool loop, float volume);
  /// Stops the music channel, whatever it plays.
  static void StopMusic();
  /// Volume of the music channel, for the clip playing now and later ones.
  static void SetMusicVolume(float volume);
  /// Plays `clip` once over whatever sounds.
  static void PlayOneShot(std::string_view clip, float volume);
  /// Pauses or resumes all sound; a repeated call with the same value does nothing.
  static void SetPaused(bool paused);
  static bool paused();
  /// The looping theme that sounds while the music channel is silent ("": none). A repeated
  /// call with the same clip does nothing.
  static void SetBed(std::string_view clip);
  static const std::string& bed();
  static const MusicState& music();

  /// Adds `name` to the sound bank (or gives it a new recipe) and tells the backend. The bank
  /// outlives backends and scenes. An empty recipe is refused with a log line.
  static void RegisterClip(std::string_view name, ClipRecipe recipe);
  /// True when `name` is in the sound bank.
  static bool HasClip(std::string_view name);
  /// The names of the sound bank, in name order.
  static std::vector<std::string> ClipNames();
  /// While the one-shot `clip` sounds the music is `decibels` (0 to 60; 0: not at all) lower.
  /// Kept like the bank, and told to every backend.
  static void SetDucking(std::string_view clip, float decibels);

  /// Hands sound to `backend`, owned from now on (nullptr: record only; the old one is destroyed
  /// here). A new backend is told the sound bank, the pause and the music that should be sounding.
  static void Install(std::unique_ptr<AudioBackend> backend);
  /// The installed backend, or nullptr. Valid until the next Install.
  static AudioBackend* backend();

  /// The record keeps the newest requests only, so a long run does not grow without end.
  static constexpr size_t kRecordLimit = 4096;
  /// Requests since the last reset, oldest first.
  static const std::deque<AudioEvent>& record();
  /// Forgets the record, the music state and the bed and unpauses; the backend stays (and is
  /// told).
  static void ResetRecord();
};

}  // namespace ml
