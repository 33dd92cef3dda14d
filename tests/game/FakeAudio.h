#pragma once
// The tests' one stand-in for a front end's sound: an AudioBackend that writes every call as a
// line ("music Running loop 1", "fx Death 0.7", "stop", "volume 0.5", "pause", "resume") into a
// log the test owns, and keeps the bank's clips as a device would get them.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace ml::testing {

struct FakeAudioOptions {
  int rate = 8000;           // the rate clips are made at
  bool logClips = false;     // "clip NAME SAMPLES" for each clip given
  bool logThemes = false;    // "bed NAME" and "duck NAME DB"
  bool keepSamples = false;  // clips[name] holds the samples
};

class FakeAudio final : public AudioBackend {
 public:
  using Options = FakeAudioOptions;
  explicit FakeAudio(std::shared_ptr<std::vector<std::string>> log, Options options = {})
      : log_(std::move(log)), options_(options) {}
  explicit FakeAudio(std::vector<std::string>& log, Options options = {})
      : FakeAudio(std::shared_ptr<std::vector<std::string>>(&log, [](auto*) {}), options) {}

  /// The clips given, by name, when keepSamples is on.
  std::map<std::string, std::vector<float>, std::less<>> clips;

  void PlayMusic(std::string_view clip, bool loop, float volume) override {
    Log("music " + std::string(clip) + (loop ? " loop " : " once ") + Num(volume));
  }
  void StopMusic() override { Log("stop"); }
  void SetMusicVolume(float volume) override { Log("volume " + Num(volume)); }
  void PlayOneShot(std::string_view clip, float volume) override {
    Log("fx " + std::string(clip) + " " + Num(volume));
  }
  void SetPaused(bool paused) override { Log(paused ? "pause" : "resume"); }
  void AddClip(std::string_view clip, const ClipRecipe& recipe) override {
    if (!options_.logClips && !options_.keepSamples) return;
    std::vector<float> samples = recipe(options_.rate);
    if (options_.logClips) Log("clip " + std::string(clip) + " " + std::to_string(samples.size()));
    if (options_.keepSamples) clips[std::string(clip)] = std::move(samples);
  }
  void SetDucking(std::string_view clip, float decibels) override {
    if (options_.logThemes) Log("duck " + std::string(clip) + " " + Num(decibels));
  }
  void SetBed(std::string_view clip) override {
    if (options_.logThemes) Log("bed " + std::string(clip));
  }

  static std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
  }

 private:
  void Log(std::string line) { log_->push_back(std::move(line)); }
  std::shared_ptr<std::vector<std::string>> log_;
  Options options_;
};

}  // namespace ml::testing
