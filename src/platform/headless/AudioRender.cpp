/*
 * Mixes sound against a clock instead of a device. Requests that change what is heard first mix
 * the output up to the current time, then alter the mixer, so each change starts at its own
 * sample. The finished samples can then be saved as a WAV file.
 */
#include "platform/headless/AudioRender.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>

namespace ml::headless {

std::vector<int16_t> ToPcm16(std::span<const float> samples) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    // NaN would pass through clamp, so non-finite samples become silence. Scaling by 32767 keeps
    // both ends symmetric: -1 gives -32767, and 0.5 gives 16384.
    const float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.f, 1.f) : 0.f;
    pcm[i] = static_cast<int16_t>(std::lround(v * 32767.f));
  }
  return pcm;
}

bool WriteWav(const std::string& path, std::span<const int16_t> pcm, int rate, std::string* error) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    f.write(b, 4);
  };
  auto u16 = [&](uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    f.write(b, 2);
  };
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  f.write("RIFF", 4);
  // Counts what follows this field: 36 header bytes plus the data. Three samples give 6 data bytes
  // and a size of 42.
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  for (int16_t s : pcm) u16(static_cast<uint16_t>(s));
  f.flush();
  // Stream errors stick, so this one test after the flush covers a failed open and failed writes
  // alike.
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

RenderedAudio::RenderedAudio(std::function<double()> clock, int rate)
    : clock_(std::move(clock)), mixer_(rate), start_(clock_()) {}

void RenderedAudio::AdvanceTo(double seconds) {
  // The target comes from the total elapsed time, so rounding never adds up over calls. Half a
  // second at 44100 Hz is sample 22050.
  const double due = std::max(0.0, seconds - start_) * mixer_.sampleRate();
  const size_t want = static_cast<size_t>(std::llround(due));
  if (want <= out_.size()) return;
  const size_t from = out_.size();
  out_.resize(want);
  mixer_.Mix(std::span(out_).subspan(from));
}

void RenderedAudio::PlayMusic(std::string_view clip, bool loop, float volume) {
  Catch();
  mixer_.PlayMusic(clip, loop, volume);
}

void RenderedAudio::StopMusic() {
  Catch();
  mixer_.StopMusic();
}

void RenderedAudio::SetMusicVolume(float volume) {
  Catch();
  mixer_.SetMusicVolume(volume);
}

void RenderedAudio::PlayOneShot(std::string_view clip, float volume) {
  Catch();
  mixer_.PlayOneShot(clip, volume);
}

void RenderedAudio::SetPaused(bool paused) {
  Catch();
  mixer_.SetPaused(paused);
}

void RenderedAudio::AddClip(std::string_view name, const ClipRecipe& recipe) {
  mixer_.AddClip(name, recipe(mixer_.sampleRate()));
}

void RenderedAudio::SetDucking(std::string_view clip, float decibels) {
  mixer_.SetDucking(clip, decibels);
}

void RenderedAudio::SetBed(std::string_view clip) {
  Catch();
  mixer_.SetBed(clip);
}

}  // namespace ml::headless
