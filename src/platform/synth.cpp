#include "platform/synth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ml::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPeak = 0.85f;       // every clip is scaled to this, so volumes compare
constexpr double kEdgeFade = 0.002;  // seconds; no clip starts or ends with a click

double Osc(Wave w, double phase) {
  const double p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine:
      return std::sin(2.0 * kPi * p);
    case Wave::Square:
      return p < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle:
      return 1.0 - 4.0 * std::abs(p - 0.5);
    case Wave::Saw:
      return 2.0 * p - 1.0;
  }
  return 0.0;
}

}  // namespace

double Hz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

uint32_t Seed(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

Track::Track(double seconds, int rate, uint32_t seed)
    : rate_(std::max(rate, 8000)),
      out_(static_cast<size_t>(std::lround(std::max(seconds, 0.0) * rate_)), 0.f),
      rng_(seed) {}

/// Calls `sample(time in note, note length)` for every sample of a note cut to the clip and
/// adds its result under the envelope.
template <class F>
void Track::Each(double at, double dur, double attack, double tau, F&& sample) {
  dur = std::min(dur, seconds() - at);
  if (at < 0 || dur <= 0) return;
  const size_t first = static_cast<size_t>(std::lround(at * rate_));
  if (first >= out_.size()) return;
  const size_t count = std::min(static_cast<size_t>(dur * rate_), out_.size() - first);
  const double release = std::min(0.006, dur / 3);
  const double decay = tau > 0 ? std::exp(-1.0 / (tau * rate_)) : 1.0;
  double env = 1.0;
  for (size_t i = 0; i < count; ++i) {
    const double time = static_cast<double>(i) / rate_;
    double g = env;
    if (time < attack) g *= time / attack;
    const double left = static_cast<double>(count - i) / rate_;
    if (left < release) g *= left / release;
    out_[first + i] += static_cast<float>(sample(time, dur) * g);
    env *= decay;
  }
}

void Track::Add(const Tone& t) {
  double f = t.f0, glide = 1.0, phase = 0;
  Each(t.at, t.dur, t.attack, t.tau, [&](double time, double dur) {
    if (time == 0) glide = Glide(t.f0, t.f1, dur);
    double fv = f;
    if (t.vibrato > 0) fv *= 1.0 + t.vibrato * std::sin(2.0 * kPi * 6.0 * time);
    phase += fv / rate_;
    f *= glide;
    return Osc(t.wave, phase) * t.amp;
  });
}

void Track::Add(const Hiss& h) {
  double cutoff = h.c0, glide = 1.0, a = 1.0, y1 = 0, y2 = 0;
  int n = 0;
  Each(h.at, h.dur, h.attack, h.tau, [&](double time, double dur) {
    if (time == 0) glide = Glide(h.c0, h.c1, dur);
    if (n++ % 16 == 0)  // the cutoff moves slowly; exp per sample is wasted time at start-up
      a = 1.0 - std::exp(-2.0 * kPi * std::min(cutoff, 0.45 * rate_) / rate_);
    cutoff *= glide;
    const double x = rng_.NextDouble() * 2.0 - 1.0;
    y1 += a * (x - y1);
    y2 += a * (y1 - y2);
    const double lp = h.poles >= 2 ? y2 : y1;
    if (h.highpass) return (x - lp) * h.amp;
    // A narrow filter passes little power; lift it so a low rumble is as loud as a hiss.
    const double lift = std::sqrt((2.0 - a) / a) * (h.poles >= 2 ? 0.5 : 0.6);
    return lp * lift * h.amp;
  });
}

std::vector<float> Track::Finish() {
  float peak = 0;
  for (float s : out_) peak = std::max(peak, std::abs(s));
  const float gain = peak > 0 ? kPeak / peak : 0.f;
  const size_t fade = std::min(out_.size() / 2, static_cast<size_t>(kEdgeFade * rate_) + 1);
  for (size_t i = 0; i < out_.size(); ++i) {
    float g = gain;
    if (i < fade) g *= static_cast<float>(i) / static_cast<float>(fade);
    if (out_.size() - 1 - i < fade)
      g *= static_cast<float>(out_.size() - 1 - i) / static_cast<float>(fade);
    out_[i] = std::clamp(out_[i] * g, -1.f, 1.f);
  }
  return std::move(out_);
}

/// Per-sample factor of an exponential glide from `from` to `to` (0: none) over `dur` seconds.
double Track::Glide(double from, double to, double dur) const {
  return to > 0 ? std::pow(to / from, 1.0 / (dur * rate_)) : 1.0;
}

std::vector<float> Blip(std::string_view name, int rate) {
  const uint32_t hash = Seed(name);
  Track t(kBlipSeconds, rate, hash);
  const double f = 300.0 + hash % 1200;
  t.Add(Tone{.at = 0, .dur = kBlipSeconds, .f0 = f, .wave = Wave::Sine, .amp = 0.5, .tau = 0.05});
  t.Add(Tone{.at = 0,
             .dur = kBlipSeconds * 0.6,
             .f0 = 2 * f,
             .wave = Wave::Triangle,
             .amp = 0.12,
             .tau = 0.03});
  return t.Finish();
}

}  // namespace ml::synth
