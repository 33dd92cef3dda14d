/*
 * Mixes clips held in a name-keyed bank, where a name without samples gets a blip of its own on
 * first use until the limit on such names is reached. The play calls only point voices at bank
 * entries; Mix then moves them forward. It cuts the output into short spans, and MixSpan steps the
 * duck and bed gains once per span and adds the voices into a float buffer, which a per-sample
 * limiter turns into 16-bit. Nothing here locks, so a caller running Mix on an audio thread must
 * keep other calls out meanwhile.
 */
#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/log.h"
#include "platform/synth.h"

namespace ml {

namespace {

// std::clamp would hand a NaN back unchanged, since comparisons with it are false.
float Clamp01(float v) {
  return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
}

float Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0.f : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

/// A voice that ended keeps its volume: the music channel's carries into its next clip.
template <class V>
void End(V& v) {
  v.entry = nullptr;
  v.clip = nullptr;
  v.pos = 0;
}

constexpr size_t kDuckStep = 32;  // samples the duck holds steady; under a millisecond

}  // namespace

Mixer::Mixer(int sampleRate) : rate_(std::max(sampleRate, 8000)) {
  spare_.samples = synth::Blip("", rate_);
  spare_.level = Rms(spare_.samples);
}

void Mixer::AddClip(std::string_view name, std::vector<float> samples) {
  if (samples.empty()) {
    Debug::LogError("audio: clip \"", name, "\" has no samples; it keeps the sound it had");
    return;
  }
  size_t fixed = 0;
  for (float& v : samples) {
    const float clean = std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;
    // Compared before v is overwritten; a NaN differs from everything, so it is counted too.
    fixed += clean != v;
    v = clean;
  }
  if (fixed > 0)
    Debug::LogWarning("audio: clip \"", name, "\": ", fixed, " samples outside [-1, 1] fixed");
  // The entry is replaced whole below, so a depth set earlier, even before the clip existed, has
  // to be fetched again.
  auto duck = ducking_.find(name);
  const float duckDb = duck == ducking_.end() ? 0.f : duck->second;
  const float level = Rms(samples);
  auto it = bank_.find(name);
  if (it == bank_.end()) {
    bank_.emplace(std::string(name), Entry{std::move(samples), true, level, duckDb});
    return;
  }
  // A blip entry that gets real samples gives its place under kMaxUnknown back.
  if (!it->second.added) --unknown_;
  // Assigned in place: the map node and its vector object keep their addresses, so pointers held
  // by voices stay valid.
  it->second = {std::move(samples), true, level, duckDb};
  // Voices on this name go on in the new samples; a position past their end ends the voice
  // (or starts a looping music clip over).
  const std::vector<float>* clip = &it->second.samples;
  auto fit = [&](Voice& v, bool loop) {
    if (v.clip != clip || v.pos < clip->size()) return;
    v.pos = 0;
    if (!loop) End(v);
  };
  fit(music_, musicLoop_);
  for (Voice& v : voices_) fit(v, false);
}

bool Mixer::HasClip(std::string_view name) const {
  auto it = bank_.find(name);
  return it != bank_.end() && it->second.added;
}

// MixSpan reads the depth through the voice's entry, so a change also reaches a shot already
// sounding.
void Mixer::SetDucking(std::string_view clip, float decibels) {
  const float db = std::isfinite(decibels) ? std::clamp(decibels, 0.f, 60.f) : 0.f;
  ducking_[std::string(clip)] = db;
  auto it = bank_.find(clip);
  if (it != bank_.end()) it->second.duckDb = db;
}

Mixer::Entry& Mixer::EntryOf(std::string_view clip) {
  auto it = bank_.find(clip);
  if (it != bank_.end()) return it->second;
  // Past the limit new names share this one entry, so PlayOneShot sees them as the same clip.
  if (unknown_ >= kMaxUnknown) return spare_;
  ++unknown_;
  Entry e{synth::Blip(clip, rate_), false, 0, 0};
  e.level = Rms(e.samples);
  auto duck = ducking_.find(clip);
  if (duck != ducking_.end()) e.duckDb = duck->second;
  return bank_.emplace(std::string(clip), std::move(e)).first->second;
}

const std::vector<float>& Mixer::Clip(std::string_view clip) {
  return EntryOf(clip).samples;
}

void Mixer::PlayMusic(std::string_view clip, bool loop, float volume) {
  const Entry& e = EntryOf(clip);
  music_ = {&e, &e.samples, 0, Clamp01(volume)};
  musicLoop_ = loop;
}

void Mixer::SetBed(std::string_view clip) {
  if (clip.empty()) {
    bedWanted_ = false;  // it fades out, then lets go
    return;
  }
  const Entry& e = EntryOf(clip);
  bedWanted_ = true;
  // The same bed asked for again keeps its position and gain, so one that was fading out turns
  // round from where it is.
  if (bed_.clip == &e.samples) return;
  bed_ = {&e, &e.samples, 0, 1.f};
  bedGain_ = 0;
}

void Mixer::StopMusic() {
  End(music_);
}

void Mixer::SetMusicVolume(float volume) {
  music_.volume = Clamp01(volume);
}

void Mixer::PlayOneShot(std::string_view clip, float volume) {
  const Entry& e = EntryOf(clip);
  volume = Clamp01(volume);
  // The same clip again within a few milliseconds (a crowd dying at once) would only add up in
  // phase into one louder copy; it joins the voice that just started it instead.
  const size_t together = static_cast<size_t>(kTogetherSeconds * rate_);
  // Matching is by sample pointer, and a joined voice keeps its position; only its volume can
  // rise.
  for (Voice& v : voices_) {
    if (v.clip == &e.samples && v.pos < together) {
      v.volume = std::max(v.volume, volume);
      return;
    }
  }
  // Needs a busy voice, as a free one has a null entry; the search below stops at a free voice
  // before measuring it.
  auto loudness = [](const Voice& v) { return v.volume * v.entry->level; };
  Voice* pick = nullptr;
  for (Voice& v : voices_) {
    if (!v.clip) {
      pick = &v;
      break;
    }
    if (!pick || loudness(v) < loudness(*pick) ||
        (loudness(v) == loudness(*pick) && v.clip->size() - v.pos < pick->clip->size() - pick->pos))
      pick = &v;
  }
  // Strict, so an equally loud shot takes the voice over. A voice at volume 0.5 and level 0.2
  // scores 0.1; a shot scoring 0.05 is dropped.
  if (pick->clip && loudness(*pick) > volume * e.level) return;  // the fainter shot is the one lost
  *pick = {&e, &e.samples, 0, volume};
}

void Mixer::SetPaused(bool paused) {
  paused_ = paused;
}

int Mixer::activeVoices() const {
  return static_cast<int>(std::count_if(std::begin(voices_), std::end(voices_),
                                        [](const Voice& v) { return v.clip != nullptr; }));
}

// Decibels of amplitude: 20 dB down gives 0.1.
float Mixer::duckGain() const {
  return static_cast<float>(std::pow(10.0, -duckDb_ / 20.0));
}

void Mixer::MixSpan(size_t from, size_t n) {
  double target = 0;
  for (const Voice& v : voices_)
    if (v.clip) target = std::max(target, static_cast<double>(v.entry->duckDb));
  const double dt = static_cast<double>(n) / rate_;
  // The step scales with the target, so from 0 any depth takes kDuckAttackSeconds. For 12 dB at
  // 48000 Hz, 32 samples add about 0.27 dB, reaching it in 45 spans.
  if (target >= duckDb_) {
    duckDb_ = std::min(target, duckDb_ + target * dt / kDuckAttackSeconds);
    // Kept so that recovery to 0 takes kDuckRecoverSeconds from whatever depth was reached, even
    // if the attack was cut short.
    recoverFrom_ = duckDb_;
  } else {
    duckDb_ = std::max(target, duckDb_ - recoverFrom_ * dt / kDuckRecoverSeconds);
  }
  auto add = [&](Voice& v, float gain, bool loop) {
    // Reads before testing for the end, so a clip must not be empty. End clears v.clip, which
    // stops this loop mid-span.
    for (size_t i = from; i < from + n && v.clip; ++i) {
      sum_[i] += (*v.clip)[v.pos] * gain;
      if (++v.pos == v.clip->size()) {
        v.pos = 0;
        if (!loop) End(v);
      }
    }
  };
  if (music_.clip) add(music_, music_.volume * kMusicGain * duckGain(), musicLoop_);
  if (bed_.clip) {
    // Music fades the bed out too, but at gain 0 it is merely skipped, which holds its position;
    // it is let go only when no longer wanted.
    const bool up = bedWanted_ && !music_.clip;
    bedGain_ = up ? std::min(1.0, bedGain_ + dt / kBedInSeconds)
                  : std::max(0.0, bedGain_ - dt / kBedOutSeconds);
    if (bedGain_ > 0)
      add(bed_, static_cast<float>(bedGain_) * music_.volume * kMusicGain * duckGain(), true);
    else if (!bedWanted_)
      End(bed_);
  }
  for (Voice& v : voices_)
    if (v.clip) add(v, v.volume, false);
}

void Mixer::Mix(std::span<int16_t> out) {
  if (paused_) {
    std::fill(out.begin(), out.end(), int16_t{0});
    return;
  }
  // Zeroes the buffer, which MixSpan only adds to.
  sum_.assign(out.size(), 0.f);
  for (size_t at = 0; at < out.size(); at += kDuckStep)
    MixSpan(at, std::min(kDuckStep, out.size() - at));
  // The limiter: down at once to what a peak needs, back up over 100 ms.
  const float release = 1.f / (0.1f * static_cast<float>(rate_));
  for (size_t i = 0; i < out.size(); ++i) {
    const float x = sum_[i] * kMasterGain;
    const float a = std::abs(x);
    // A peak of 1.782 needs a gain of 0.5 to land on 0.891.
    const float need = a > kCeiling ? kCeiling / a : 1.f;
    limiterGain_ = need < limiterGain_ ? need : std::min(need, limiterGain_ + release);
    // The gain never exceeds what this sample needs, so the clamp only catches float rounding.
    const float s = std::clamp(x * limiterGain_, -kCeiling, kCeiling);
    out[i] = static_cast<int16_t>(std::lround(s * 32767.f));
  }
}

}  // namespace ml
