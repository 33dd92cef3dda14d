/*
 * Keeps the last requested sound state in one process-wide object and passes requests on to the
 * installed backend. The playback calls first bring their volume into range or drop a repeat, then
 * update the state, append to a bounded record and last tell the backend, so state and record are
 * the same with or without a device. Clip recipes and ducking levels are stored too but not
 * recorded. Because everything lasting is kept here, a backend installed late can be brought up to
 * date by replaying it. There is no locking, so all calls must come from one thread.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/log.h"

namespace ml {

namespace {

struct State {
  std::unique_ptr<AudioBackend> backend;
  std::deque<AudioEvent> record;
  MusicState music;
  std::string bed;
  bool paused = false;
  // The transparent comparator lets a string_view be looked up without building a string first.
  std::map<std::string, ClipRecipe, std::less<>> clips;
  std::map<std::string, float, std::less<>> ducking;
};

// Built on first use, so a call made during another file's static initialisation still finds a
// constructed state.
State& S() {
  static State s;
  return s;
}

float Clamp01(float v) {
  // NaN compares false with both bounds, so std::clamp would hand it back unchanged.
  if (std::isnan(v)) return 0.f;
  return std::clamp(v, 0.f, 1.f);
}

void Record(AudioEvent e) {
  State& s = S();
  // Dropping the oldest entry before adding keeps the size at the limit or below.
  if (s.record.size() >= Audio::kRecordLimit) s.record.pop_front();
  s.record.push_back(std::move(e));
}

}  // namespace

void Audio::PlayMusic(std::string_view clip, bool loop, float volume) {
  State& s = S();
  volume = Clamp01(volume);
  s.music = {std::string(clip), loop, true, volume};
  Record({AudioEvent::Kind::PlayMusic, std::string(clip), volume, loop});
  if (s.backend) s.backend->PlayMusic(clip, loop, volume);
}

void Audio::StopMusic() {
  State& s = S();
  // Clip, loop flag and volume stay as they were; only the flag that makes Install replay the
  // music is cleared.
  s.music.playing = false;
  Record({AudioEvent::Kind::StopMusic, {}, 0.f, false});
  if (s.backend) s.backend->StopMusic();
}

void Audio::SetMusicVolume(float volume) {
  State& s = S();
  volume = Clamp01(volume);
  s.music.volume = volume;
  Record({AudioEvent::Kind::MusicVolume, {}, volume, false});
  if (s.backend) s.backend->SetMusicVolume(volume);
}

void Audio::PlayOneShot(std::string_view clip, float volume) {
  State& s = S();
  volume = Clamp01(volume);
  Record({AudioEvent::Kind::OneShot, std::string(clip), volume, false});
  if (s.backend) s.backend->PlayOneShot(clip, volume);
}

void Audio::SetPaused(bool paused) {
  State& s = S();
  if (s.paused == paused) return;
  s.paused = paused;
  Record({paused ? AudioEvent::Kind::Pause : AudioEvent::Kind::Resume, {}, 0.f, false});
  if (s.backend) s.backend->SetPaused(paused);
}

void Audio::SetBed(std::string_view clip) {
  State& s = S();
  if (s.bed == clip) return;
  s.bed = std::string(clip);
  Record({AudioEvent::Kind::Bed, s.bed, 0.f, false});
  if (s.backend) s.backend->SetBed(clip);
}

const std::string& Audio::bed() {
  return S().bed;
}

bool Audio::paused() {
  return S().paused;
}

const MusicState& Audio::music() {
  return S().music;
}

void Audio::RegisterClip(std::string_view name, ClipRecipe recipe) {
  if (!recipe) {
    Debug::LogError("Audio::RegisterClip: clip \"" + std::string(name) +
                    "\" has no recipe; it keeps its old sound");
    return;
  }
  State& s = S();
  auto it = s.clips.find(name);
  // A new name first gets an empty entry, so new and replaced clips share the assignment below,
  // and the backend is given the stored recipe, not the moved-from argument.
  if (it == s.clips.end()) it = s.clips.emplace(std::string(name), ClipRecipe{}).first;
  it->second = std::move(recipe);
  if (s.backend) s.backend->AddClip(name, it->second);
}

bool Audio::HasClip(std::string_view name) {
  return S().clips.contains(name);
}

std::vector<std::string> Audio::ClipNames() {
  std::vector<std::string> names;
  for (const auto& [name, recipe] : S().clips) names.push_back(name);
  return names;
}

void Audio::SetDucking(std::string_view clip, float decibels) {
  // Infinity and NaN count as no ducking; finite values are cut to the range, so 75 becomes 60 and
  // -3 becomes 0.
  const float db = std::isfinite(decibels) ? std::clamp(decibels, 0.f, 60.f) : 0.f;
  State& s = S();
  auto it = s.ducking.find(clip);
  if (it != s.ducking.end() && it->second == db) return;  // a rebuilt scene says it again
  s.ducking[std::string(clip)] = db;
  if (s.backend) s.backend->SetDucking(clip, db);
}

void Audio::Install(std::unique_ptr<AudioBackend> backend) {
  State& s = S();
  s.backend.reset();  // the old device closes before a new one may open
  s.backend = std::move(backend);
  if (!s.backend) return;
  // The bank goes first, so the backend knows each recipe before the music or the bed names it.
  for (const auto& [name, recipe] : s.clips) s.backend->AddClip(name, recipe);
  for (const auto& [name, db] : s.ducking) s.backend->SetDucking(name, db);
  // A window opened after the game started must not wait for the next clip to sound.
  s.backend->SetPaused(s.paused);
  s.backend->SetMusicVolume(s.music.volume);
  // No playing position is kept, so this asks for the clip afresh.
  if (s.music.playing) s.backend->PlayMusic(s.music.clip, s.music.loop, s.music.volume);
  if (!s.bed.empty()) s.backend->SetBed(s.bed);
}

AudioBackend* Audio::backend() {
  return S().backend.get();
}

const std::deque<AudioEvent>& Audio::record() {
  return S().record;
}

void Audio::ResetRecord() {
  State& s = S();
  s.record.clear();
  // The backend is told while the old state still stands, since these tests read it to decide what
  // needs undoing.
  if (s.backend) {
    if (s.music.playing) s.backend->StopMusic();
    if (s.paused) s.backend->SetPaused(false);
    if (!s.bed.empty()) s.backend->SetBed("");
  }
  s.music = {};
  s.bed.clear();
  s.paused = false;
  // The state was just reset, so this sends the default volume of 1.
  if (s.backend) s.backend->SetMusicVolume(s.music.volume);
}

}  // namespace ml
