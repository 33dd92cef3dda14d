#include "platform/desktop/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include <SDL2/SDL.h>

#include "platform/log.h"
#include "platform/random.h"

namespace ml::desktop {

namespace synth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPeak = 0.85f;       // every clip is scaled to this, so volumes compare
constexpr double kEdgeFade = 0.002;  // seconds; no clip starts or ends with a click

uint32_t Hash(std::string_view s) {  // FNV-1a
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

/// Frequency of a MIDI note (69 is A4, 440 Hz).
double Hz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

enum class Wave { Sine, Square, Triangle, Saw };

using Beat = std::pair<double, double>;  // start in seconds, MIDI note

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

/// A pitched note: attack, then an exponential decay (tau 0: held), then a short release so it
/// never ends on a click. The pitch glides exponentially from f0 to f1 over the note.
struct Tone {
  double at = 0, dur = 0.1;
  double f0 = 440, f1 = 0;  // f1 0: steady
  Wave wave = Wave::Square;
  double amp = 0.3;
  double attack = 0.004;
  double tau = 0;
  double vibrato = 0;  // depth as a fraction of the pitch, at 6 Hz
};

/// Filtered white noise with the same envelope. The low-pass cutoff glides from c0 to c1 (Hz);
/// `highpass` keeps what the filter takes away instead.
struct Hiss {
  double at = 0, dur = 0.1;
  double amp = 0.5;
  double attack = 0.002;
  double tau = 0;
  double c0 = 8000, c1 = 0;
  int poles = 1;
  bool highpass = false;
};

/// One clip being written.
class Track {
 public:
  Track(double seconds, int rate, uint32_t seed)
      : rate_(rate), out_(static_cast<size_t>(std::lround(seconds * rate)), 0.f), rng_(seed) {}

  double seconds() const { return static_cast<double>(out_.size()) / rate_; }
  /// Uniform in [a, b), repeatable for the clip.
  double Rand(double a, double b) { return a + (b - a) * rng_.NextDouble(); }

  void Add(const Tone& t) {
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

  void Add(const Hiss& h) {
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

  /// Scales to the common peak, fades the edges and hands the samples over.
  std::vector<float> Finish() {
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

 private:
  /// Calls `sample(time in note, note length)` for every sample of a note cut to the clip and
  /// adds its result under the envelope.
  template <class F>
  void Each(double at, double dur, double attack, double tau, F&& sample) {
    dur = std::min(dur, seconds() - at);
    if (at < 0 || dur <= 0) return;
    const size_t first = static_cast<size_t>(std::lround(at * rate_));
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

  /// Per-sample factor of an exponential glide from `from` to `to` (0: none) over `dur` seconds.
  double Glide(double from, double to, double dur) const {
    return to > 0 ? std::pow(to / from, 1.0 / (dur * rate_)) : 1.0;
  }

  int rate_;
  std::vector<float> out_;
  Rng rng_;
};

// ---- building blocks -------------------------------------------------------------------------

/// A gunshot: a noise burst with a fast decay over a low thump.
void Shot(Track& t, double at, double amp, double tau, double c0, double c1, double thump) {
  t.Add(
      Hiss{.at = at, .dur = tau * 6, .amp = amp, .attack = 0.0005, .tau = tau, .c0 = c0, .c1 = c1});
  t.Add(Tone{.at = at,
             .dur = 0.12,
             .f0 = thump,
             .f1 = 45,
             .wave = Wave::Sine,
             .amp = amp * 0.8,
             .attack = 0.001,
             .tau = 0.035});
}

/// An explosion: low rumbling noise and a falling sub tone.
void Boom(Track& t, double at, double dur, double amp, double c0, double c1, double sub) {
  t.Add(Hiss{.at = at,
             .dur = dur,
             .amp = amp,
             .attack = 0.003,
             .tau = dur * 0.3,
             .c0 = c0,
             .c1 = c1,
             .poles = 2});
  t.Add(Tone{.at = at,
             .dur = dur * 0.7,
             .f0 = sub,
             .f1 = 30,
             .wave = Wave::Sine,
             .amp = amp * 0.9,
             .attack = 0.002,
             .tau = dur * 0.25});
}

/// Air rushing past: noise that swells and fades while its cutoff sweeps.
void Whoosh(Track& t, double at, double dur, double amp, double c0, double c1) {
  t.Add(Hiss{.at = at,
             .dur = dur,
             .amp = amp,
             .attack = dur * 0.35,
             .tau = dur * 0.3,
             .c0 = c0,
             .c1 = c1,
             .poles = 2});
}

/// Notes one after another, `step` seconds apart; the last one rings for `last` seconds.
void Arp(Track& t, double at, double step, std::initializer_list<double> notes, Wave w, double amp,
         double last) {
  size_t i = 0;
  for (double n : notes) {
    const bool end = ++i == notes.size();
    t.Add(Tone{.at = at,
               .dur = end ? last : step * 0.95,
               .f0 = Hz(n),
               .wave = w,
               .amp = amp,
               .tau = end ? last * 0.45 : step * 1.2});
    at += step;
  }
}

/// One hand clap of an applause.
void Clap(Track& t, double at, double amp) {
  t.Add(Hiss{
      .at = at, .dur = 0.035, .amp = amp, .attack = 0.001, .tau = 0.008, .c0 = 3200, .c1 = 1600});
}

void Applause(Track& t, double from, double to, double perSecond, double amp, bool swell) {
  const int n = static_cast<int>((to - from) * perSecond);
  for (int i = 0; i < n; ++i) {
    const double at = t.Rand(from, to - 0.04);
    const double shape = swell ? std::sin(kPi * (at - from) / (to - from)) : 1.0;
    Clap(t, at, amp * shape * t.Rand(0.4, 1.0));
  }
}

void Chime(Track& t, double at, double note, double dur, double amp) {
  t.Add(
      Tone{.at = at, .dur = dur, .f0 = Hz(note), .wave = Wave::Sine, .amp = amp, .tau = dur * 0.3});
  t.Add(Tone{.at = at,
             .dur = dur * 0.6,
             .f0 = Hz(note) * 2.76,  // a bell's inharmonic partial
             .wave = Wave::Sine,
             .amp = amp * 0.35,
             .tau = dur * 0.15});
}

// ---- music -----------------------------------------------------------------------------------

/// Four bars at 150 beats a minute, Am F C G; every note ends inside the clip, so it loops clean.
void Running(Track& t) {
  const double beat = 0.4, eighth = beat / 2;
  const double roots[4] = {45, 41, 48, 43};
  const double lead[32] = {69, 0, 72, 69, 76, 0, 74, 72, 69, 0, 72, 69, 77, 76, 74, 72,
                           67, 0, 72, 67, 76, 0, 79, 76, 74, 0, 71, 67, 74, 72, 71, 0};
  for (int e = 0; e < 32; ++e) {
    const double at = e * eighth;
    const double root = roots[e / 8] + (e % 2 ? 12 : 0);
    t.Add(Tone{
        .at = at, .dur = 0.18, .f0 = Hz(root), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.12});
    if (lead[e] > 0)
      t.Add(Tone{.at = at,
                 .dur = 0.17,
                 .f0 = Hz(lead[e]),
                 .wave = Wave::Square,
                 .amp = 0.16,
                 .tau = 0.15});
    if (e % 2 == 0)  // kick on the beat
      t.Add(Tone{.at = at,
                 .dur = 0.15,
                 .f0 = 120,
                 .f1 = 45,
                 .wave = Wave::Sine,
                 .amp = 0.6,
                 .attack = 0.001,
                 .tau = 0.06});
    else  // hi-hat off the beat
      t.Add(Hiss{.at = at, .dur = 0.05, .amp = 0.25, .tau = 0.015, .c0 = 7000, .highpass = true});
  }
}

/// Toms and brass stabs in D minor, ending on a held A major chord.
void BeforeTheFight(Track& t) {
  const double beat = 0.4;
  for (int b = 0; b < 8; ++b) {
    t.Add(Tone{.at = b * beat,
               .dur = 0.25,
               .f0 = 110,
               .f1 = 60,
               .wave = Wave::Sine,
               .amp = 0.6,
               .attack = 0.001,
               .tau = 0.1});
    t.Add(Hiss{.at = b * beat, .dur = 0.1, .amp = 0.2, .tau = 0.03, .c0 = 1500, .c1 = 400});
  }
  auto chord = [&](double at, double dur, std::initializer_list<double> notes) {
    for (double n : notes)
      t.Add(Tone{.at = at,
                 .dur = dur,
                 .f0 = Hz(n),
                 .wave = Wave::Saw,
                 .amp = 0.14,
                 .attack = 0.02,
                 .tau = dur * 0.7,
                 .vibrato = 0.004});
  };
  chord(0.0, 0.25, {50, 53, 57});
  chord(0.6, 0.25, {50, 53, 57});
  chord(1.2, 0.3, {46, 50, 53});
  chord(1.8, 0.3, {48, 52, 55});
  chord(2.4, 0.8, {57, 61, 64});
}

void FinishWinApplause(Track& t) {
  for (double at : {0.0, 0.12, 0.24})
    t.Add(Tone{.at = at, .dur = 0.1, .f0 = Hz(67), .amp = 0.2, .tau = 0.08});
  t.Add(Tone{.at = 0.36, .dur = 0.5, .f0 = Hz(72), .amp = 0.2, .tau = 0.3});
  t.Add(Tone{.at = 0.9, .dur = 0.3, .f0 = Hz(76), .amp = 0.2, .tau = 0.2});
  t.Add(Tone{.at = 1.2, .dur = 0.9, .f0 = Hz(79), .amp = 0.22, .tau = 0.6, .vibrato = 0.005});
  t.Add(Tone{.at = 0.36, .dur = 1.7, .f0 = Hz(48), .wave = Wave::Triangle, .amp = 0.4, .tau = 0.9});
  Applause(t, 0.3, 3.95, 60, 0.5, true);
}

/// Steady applause with three rockets whistling up and bursting; loops.
void FireworksApplause(Track& t) {
  Applause(t, 0.0, 3.95, 50, 0.35, false);
  for (double at : {0.2, 1.5, 2.7}) {
    const double top = t.Rand(2000, 2800);
    t.Add(Tone{.at = at,
               .dur = 0.5,
               .f0 = 800,
               .f1 = top,
               .wave = Wave::Sine,
               .amp = 0.08,
               .attack = 0.05});
    Boom(t, at + 0.5, 0.4, 0.6, 3000, 500, 90);
    for (int i = 0; i < 8; ++i) Clap(t, at + 0.55 + t.Rand(0.0, 0.6), 0.3);
  }
}

void FillProgress(Track& t) {
  for (int i = 0; i < 25; ++i)
    t.Add(Tone{.at = i * 0.05, .dur = 0.06, .f0 = Hz(60 + i), .amp = 0.18, .tau = 0.05});
  t.Add(Tone{
      .at = 0, .dur = 1.25, .f0 = 300, .f1 = 1200, .wave = Wave::Sine, .amp = 0.1, .attack = 0.05});
  Chime(t, 1.25, 84, 0.25, 0.4);
}

// ---- jingles ---------------------------------------------------------------------------------

void Winning(Track& t) {
  Arp(t, 0, 0.1, {72, 76, 79}, Wave::Square, 0.22, 0.09);
  t.Add(Tone{.at = 0.3, .dur = 0.75, .f0 = Hz(84), .amp = 0.22, .tau = 0.35});
  t.Add(
      Tone{.at = 0.3, .dur = 0.75, .f0 = Hz(88), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.35});
  for (auto [at, n] : std::initializer_list<Beat>{{0.0, 48.0}, {0.2, 55.0}, {0.3, 60.0}})
    t.Add(Tone{.at = at,
               .dur = at < 0.3 ? 0.18 : 0.8,
               .f0 = Hz(n),
               .wave = Wave::Triangle,
               .amp = 0.4,
               .tau = 0.3});
}

void WinningBonus(Track& t) {
  Arp(t, 0, 0.09, {67, 72, 76, 79, 76, 79}, Wave::Square, 0.2, 0.08);
  t.Add(Tone{.at = 0.55, .dur = 1.0, .f0 = Hz(84), .amp = 0.22, .tau = 0.5, .vibrato = 0.004});
  t.Add(Tone{.at = 0.55, .dur = 1.0, .f0 = Hz(88), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.5});
  t.Add(Hiss{.at = 0.55,
             .dur = 0.6,
             .amp = 0.12,
             .attack = 0.02,
             .tau = 0.2,
             .c0 = 9000,
             .highpass = true});
}

void LoseBonus(Track& t) {
  int i = 0;
  for (double n : {67.0, 66.0, 65.0}) {
    t.Add(Tone{.at = 0.25 * i, .dur = 0.22, .f0 = Hz(n), .amp = 0.2, .tau = 0.2});
    t.Add(Tone{.at = 0.25 * i,
               .dur = 0.22,
               .f0 = Hz(n - 24),
               .wave = Wave::Triangle,
               .amp = 0.4,
               .tau = 0.2});
    ++i;
  }
  t.Add(Tone{.at = 0.75, .dur = 0.55, .f0 = Hz(64), .amp = 0.2, .tau = 0.4, .vibrato = 0.02});
  t.Add(
      Tone{.at = 0.75, .dur = 0.55, .f0 = Hz(40), .wave = Wave::Triangle, .amp = 0.4, .tau = 0.4});
}

/// A sad slide down, then four "ha"s.
void LoseWithLaugh(Track& t) {
  for (auto [at, n] : std::initializer_list<Beat>{{0.0, 64.0}, {0.2, 63.0}, {0.4, 62.0}})
    t.Add(Tone{.at = at,
               .dur = 0.18,
               .f0 = Hz(n),
               .f1 = Hz(n - 0.7),
               .wave = Wave::Saw,
               .amp = 0.2,
               .attack = 0.02,
               .tau = 0.2});
  for (int k = 0; k < 4; ++k) {
    const double at = 0.7 + 0.2 * k;
    t.Add(Tone{.at = at,
               .dur = 0.12,
               .f0 = 620.0 - 25 * k,
               .f1 = 480.0 - 25 * k,
               .amp = 0.2,
               .attack = 0.01,
               .tau = 0.06});
    t.Add(Hiss{.at = at, .dur = 0.1, .amp = 0.15, .attack = 0.01, .tau = 0.04, .c0 = 2500});
  }
}

// ---- effects ---------------------------------------------------------------------------------

void CoinUp(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.06, .f0 = Hz(83), .amp = 0.3});
  t.Add(Tone{.at = 0.06, .dur = 0.24, .f0 = Hz(88), .amp = 0.3, .tau = 0.08});
}

void KeyUp(Track& t) {
  Arp(t, 0, 0.07, {79, 84, 91}, Wave::Triangle, 0.5, 0.25);
  Chime(t, 0.14, 91, 0.25, 0.15);
}

void SurpriseBoxUp(Track& t) {
  Arp(t, 0, 0.06, {72, 76, 79, 84}, Wave::Square, 0.22, 0.3);
  t.Add(Hiss{.at = 0.12,
             .dur = 0.3,
             .amp = 0.1,
             .attack = 0.02,
             .tau = 0.1,
             .c0 = 8000,
             .highpass = true});
}

/// Coins raining on a pile: bell pings at random moments.
void CoinDrop(Track& t) {
  for (int i = 0; i < 8; ++i)
    Chime(t, i == 0 ? 0.0 : t.Rand(0.0, 0.65), 86 + t.Rand(-3, 4), 0.2, 0.3);
}

void StarCollect(Track& t) {
  t.Add(Tone{
      .at = 0, .dur = 0.3, .f0 = 880, .f1 = 1760, .wave = Wave::Sine, .amp = 0.2, .attack = 0.02});
  Arp(t, 0.15, 0.1, {88, 91, 96}, Wave::Triangle, 0.4, 0.3);
}

void Upgrade(Track& t) {
  Arp(t, 0, 0.07, {60, 64, 67, 72}, Wave::Square, 0.22, 0.38);
  t.Add(
      Tone{.at = 0.21, .dur = 0.38, .f0 = Hz(76), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.15});
}

void SkinSelect(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.1, .f0 = Hz(76), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.03});
  t.Add(Hiss{.at = 0, .dur = 0.012, .amp = 0.3, .c0 = 6000});
}

void UnlockSkin(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.15, .f0 = Hz(79), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.08});
  t.Add(
      Tone{.at = 0.12, .dur = 0.46, .f0 = Hz(86), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.18});
  Chime(t, 0.12, 98, 0.4, 0.1);
}

void ConnectAllies(Track& t) {
  t.Add(Tone{
      .at = 0, .dur = 0.18, .f0 = 520, .f1 = 880, .wave = Wave::Sine, .amp = 0.5, .tau = 0.07});
  t.Add(Tone{.at = 0,
             .dur = 0.12,
             .f0 = 1040,
             .f1 = 1760,
             .wave = Wave::Triangle,
             .amp = 0.1,
             .tau = 0.04});
}

void ButtonTrigger(Track& t) {
  t.Add(Hiss{.at = 0, .dur = 0.015, .amp = 0.4, .c0 = 5000});
  t.Add(Tone{.at = 0, .dur = 0.2, .f0 = 220, .f1 = 170, .amp = 0.25, .attack = 0.001, .tau = 0.05});
}

void Death(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.3, .f0 = 440, .f1 = 110, .amp = 0.25, .tau = 0.12});
  t.Add(Hiss{.at = 0, .dur = 0.08, .amp = 0.3, .tau = 0.03, .c0 = 2000});
}

void Boost(Track& t) {
  Whoosh(t, 0, 0.8, 0.8, 400, 6000);
  t.Add(Tone{.at = 0,
             .dur = 0.7,
             .f0 = 110,
             .f1 = 440,
             .wave = Wave::Saw,
             .amp = 0.2,
             .attack = 0.05,
             .tau = 0.35});
}

void Jump(Track& t) {
  Whoosh(t, 0, 0.45, 0.7, 500, 3500);
  t.Add(Tone{.at = 0,
             .dur = 0.3,
             .f0 = 260,
             .f1 = 620,
             .wave = Wave::Sine,
             .amp = 0.3,
             .attack = 0.01,
             .tau = 0.12});
}

void SoldierGo(Track& t, double first) {
  t.Add(Tone{.at = 0,
             .dur = 0.12,
             .f0 = Hz(first),
             .amp = 0.25,
             .attack = 0.01,
             .tau = 0.06,
             .vibrato = 0.01});
  t.Add(Tone{.at = 0.15,
             .dur = 0.15,
             .f0 = Hz(first + 5),
             .amp = 0.25,
             .attack = 0.01,
             .tau = 0.07,
             .vibrato = 0.01});
}

void Burst(Track& t, int shots, double step, double tau, double c0, double c1, double thump) {
  for (int i = 0; i < shots; ++i) Shot(t, i * step, i % 2 ? 0.75 : 0.9, tau, c0, c1, thump);
}

void ShotGun(Track& t) {
  t.Add(Hiss{.at = 0, .dur = 0.45, .amp = 1, .attack = 0.0005, .tau = 0.1, .c0 = 3500, .c1 = 700});
  t.Add(Tone{.at = 0,
             .dur = 0.2,
             .f0 = 90,
             .f1 = 40,
             .wave = Wave::Sine,
             .amp = 0.8,
             .attack = 0.001,
             .tau = 0.07});
}

void MissileLaunch(Track& t) {
  t.Add(Tone{.at = 0,
             .dur = 0.15,
             .f0 = 100,
             .f1 = 45,
             .wave = Wave::Sine,
             .amp = 0.6,
             .attack = 0.001,
             .tau = 0.05});
  t.Add(Hiss{.at = 0, .dur = 1.0, .amp = 0.7, .attack = 0.04, .tau = 0.45, .c0 = 800, .c1 = 4500});
  t.Add(Tone{.at = 0,
             .dur = 0.9,
             .f0 = 180,
             .f1 = 520,
             .wave = Wave::Saw,
             .amp = 0.12,
             .attack = 0.03,
             .tau = 0.4});
}

void ExplosionWood(Track& t) {
  Boom(t, 0, 0.8, 0.8, 1800, 300, 100);
  for (int i = 0; i < 6; ++i) {  // splinters
    const double at = t.Rand(0.03, 0.4);
    t.Add(Hiss{.at = at, .dur = 0.05, .amp = 0.4, .tau = 0.015, .c0 = 1800});
    t.Add(Tone{.at = at,
               .dur = 0.06,
               .f0 = t.Rand(180, 300),
               .wave = Wave::Triangle,
               .amp = 0.3,
               .attack = 0.001,
               .tau = 0.03});
  }
}

struct Recipe {
  std::string_view name;
  double seconds;
  void (*build)(Track&);
};

// clang-format off
const Recipe kRecipes[] = {
    {"Running", 6.4, Running},
    {"BeforeTheFight", 3.2, BeforeTheFight},
    {"FinishWinApplause", 4.0, FinishWinApplause},
    {"FireworksApplause", 4.0, FireworksApplause},
    {"FillProgress", 1.5, FillProgress},
    {"winning", 1.2, Winning},
    {"WinningBonus", 1.6, WinningBonus},
    {"LoseBonus", 1.3, LoseBonus},
    {"LoseWithLaugh", 1.6, LoseWithLaugh},
    {"CoinUP", 0.3, CoinUp},
    {"KeyUP", 0.4, KeyUp},
    {"SurpriseBoxUP", 0.5, SurpriseBoxUp},
    {"CoinDrop", 0.9, CoinDrop},
    {"Star Collect", 0.7, StarCollect},
    {"Upgrade", 0.6, Upgrade},
    {"SkinSelect", 0.12, SkinSelect},
    {"UnlockSkin", 0.6, UnlockSkin},
    {"ConnectAllies", 0.2, ConnectAllies},
    {"ButtonTrigger", 0.25, ButtonTrigger},
    {"Death", 0.35, Death},
    {"Boost", 0.8, Boost},
    {"Jump", 0.45, Jump},
    {"SoliderGoGo1", 0.32, [](Track& t) { SoldierGo(t, 67); }},
    {"SoliderGoGo2", 0.32, [](Track& t) { SoldierGo(t, 69); }},
    {"PistolSound1", 0.22, [](Track& t) { Shot(t, 0, 0.9, 0.03, 7000, 2500, 170); }},
    {"PistolSound2", 0.22, [](Track& t) { Shot(t, 0, 0.9, 0.035, 5500, 1800, 140); }},
    {"PistolSound3", 0.3, [](Track& t) { Shot(t, 0, 1.0, 0.05, 5000, 1200, 120); }},
    {"RifleBurst", 0.45, [](Track& t) { Burst(t, 3, 0.09, 0.03, 6000, 2000, 150); }},
    {"RifleBurst1", 0.55, [](Track& t) { Burst(t, 4, 0.085, 0.028, 6500, 2200, 160); }},
    {"MachineGunSound", 0.75, [](Track& t) { Burst(t, 8, 0.08, 0.025, 5000, 1800, 130); }},
    {"ShotGunSound", 0.5, ShotGun},
    {"MissileLaunch", 1.0, MissileLaunch},
    {"Explosion", 1.0, [](Track& t) { Boom(t, 0, 1.0, 1.0, 1500, 150, 80); }},
    {"Explosion1", 1.3, [](Track& t) {
       Boom(t, 0, 1.3, 1.0, 1200, 100, 65);
       Boom(t, 0.12, 0.6, 0.5, 2500, 300, 110);
     }},
    {"ExplosionBarrier", 1.0, [](Track& t) {
       Boom(t, 0, 0.9, 0.9, 2500, 250, 95);
       t.Add(Hiss{.at = 0, .dur = 0.05, .amp = 0.6, .tau = 0.015, .c0 = 4000, .highpass = true});
     }},
    {"ExplosionWood", 0.9, ExplosionWood},
    {"RocketExplosion", 0.9, [](Track& t) {
       Boom(t, 0, 0.85, 1.0, 2000, 180, 90);
       t.Add(Hiss{.at = 0.1, .dur = 0.7, .amp = 0.15, .attack = 0.05, .tau = 0.25, .c0 = 6000,
                  .highpass = true});
     }},
};
// clang-format on

constexpr double kBlipSeconds = 0.15;

/// The neutral sound of a name without a recipe: a short two-partial blip, its pitch from the name.
void Blip(Track& t, uint32_t hash) {
  const double f = 300.0 + hash % 1200;
  t.Add(Tone{.at = 0, .dur = kBlipSeconds, .f0 = f, .wave = Wave::Sine, .amp = 0.5, .tau = 0.05});
  t.Add(Tone{.at = 0,
             .dur = kBlipSeconds * 0.6,
             .f0 = 2 * f,
             .wave = Wave::Triangle,
             .amp = 0.12,
             .tau = 0.03});
}

const Recipe* Find(std::string_view clip) {
  for (const Recipe& r : kRecipes)
    if (r.name == clip) return &r;
  return nullptr;
}

}  // namespace

std::vector<float> Synthesize(std::string_view clip, int sampleRate) {
  sampleRate = std::max(sampleRate, 8000);
  const uint32_t hash = Hash(clip);
  const Recipe* r = Find(clip);
  Track t(r ? r->seconds : kBlipSeconds, sampleRate, hash);
  if (r)
    r->build(t);
  else
    Blip(t, hash);
  return t.Finish();
}

double Seconds(std::string_view clip) {
  const Recipe* r = Find(clip);
  return r ? r->seconds : kBlipSeconds;
}

bool HasRecipe(std::string_view clip) {
  return Find(clip) != nullptr;
}

std::vector<std::string_view> RecipeNames() {
  std::vector<std::string_view> names;
  for (const Recipe& r : kRecipes) names.push_back(r.name);
  return names;
}

}  // namespace synth

// ---- mixer -------------------------------------------------------------------------------------

namespace {
float Clamp01(float v) {
  return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
}
}  // namespace

Mixer::Mixer(int sampleRate)
    : rate_(std::max(sampleRate, 8000)), spareBlip_(synth::Synthesize("", rate_)) {
  for (std::string_view name : synth::RecipeNames())
    bank_.emplace(std::string(name), synth::Synthesize(name, rate_));
  recipes_ = bank_.size();
}

const std::vector<float>& Mixer::Clip(std::string_view clip) {
  auto it = bank_.find(clip);
  if (it != bank_.end()) return it->second;
  if (bank_.size() - recipes_ >= kMaxUnknown) return spareBlip_;
  return bank_.emplace(std::string(clip), synth::Synthesize(clip, rate_)).first->second;
}

void Mixer::PlayMusic(std::string_view clip, bool loop, float volume) {
  const std::vector<float>& samples = Clip(clip);
  music_ = {samples.empty() ? nullptr : &samples, 0, Clamp01(volume)};
  musicLoop_ = loop;
}

void Mixer::StopMusic() {
  music_.clip = nullptr;
}

void Mixer::SetMusicVolume(float volume) {
  music_.volume = Clamp01(volume);
}

void Mixer::PlayOneShot(std::string_view clip, float volume) {
  const std::vector<float>& samples = Clip(clip);
  if (samples.empty()) return;
  // The same clip again within a few milliseconds (a crowd dying at once) would only add up in
  // phase into one louder, clipped copy; it joins the voice that just started it instead.
  const size_t together = static_cast<size_t>(kTogetherSeconds * rate_);
  for (Voice& v : voices_) {
    if (v.clip == &samples && v.pos < together) {
      v.volume = std::max(v.volume, Clamp01(volume));
      return;
    }
  }
  Voice* pick = &voices_[0];
  for (Voice& v : voices_) {
    if (!v.clip) {
      pick = &v;
      break;
    }
    if (v.clip->size() - v.pos < pick->clip->size() - pick->pos) pick = &v;
  }
  *pick = {&samples, 0, Clamp01(volume)};
}

void Mixer::SetPaused(bool paused) {
  paused_ = paused;
}

int Mixer::activeVoices() const {
  return static_cast<int>(std::count_if(std::begin(voices_), std::end(voices_),
                                        [](const Voice& v) { return v.clip != nullptr; }));
}

void Mixer::Mix(std::span<int16_t> out) {
  if (paused_) {
    std::fill(out.begin(), out.end(), int16_t{0});
    return;
  }
  sum_.assign(out.size(), 0.f);
  auto add = [&](Voice& v, float gain, bool loop) {
    for (size_t i = 0; i < sum_.size() && v.clip; ++i) {
      sum_[i] += (*v.clip)[v.pos] * gain;
      if (++v.pos == v.clip->size()) {
        v.pos = 0;
        if (!loop) v.clip = nullptr;
      }
    }
  };
  if (music_.clip) add(music_, music_.volume * kMusicGain, musicLoop_);
  for (Voice& v : voices_)
    if (v.clip) add(v, v.volume, false);
  for (size_t i = 0; i < out.size(); ++i) {
    const float s = std::clamp(sum_[i] * kMasterGain, -1.f, 1.f);
    out[i] = static_cast<int16_t>(std::lround(s * 32767.f));
  }
}

// ---- device ------------------------------------------------------------------------------------

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  std::unique_ptr<SdlAudio> a(new SdlAudio());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("SDL audio");
  a->subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = synth::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;  // about 23 ms a buffer
  want.callback = &SdlAudio::Callback;
  want.userdata = a.get();
  SDL_AudioSpec have{};
  // SDL converts to whatever the device takes, so the mixer always sees 44.1 kHz mono.
  a->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a->device_ == 0) return fail("audio device");
  // The device starts paused; the callback runs only once the bank is built.
  a->mixer_ = std::make_unique<Mixer>(synth::kSampleRate);
  SDL_PauseAudioDevice(a->device_, 0);
  return a;
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* a = static_cast<SdlAudio*>(self);
  a->mixer_->Mix({reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 2});
}

void SdlAudio::PlayMusic(std::string_view clip, bool loop, float volume) {
  SDL_LockAudioDevice(device_);
  mixer_->PlayMusic(clip, loop, volume);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::StopMusic() {
  SDL_LockAudioDevice(device_);
  mixer_->StopMusic();
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::SetMusicVolume(float volume) {
  SDL_LockAudioDevice(device_);
  mixer_->SetMusicVolume(volume);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::PlayOneShot(std::string_view clip, float volume) {
  SDL_LockAudioDevice(device_);
  mixer_->PlayOneShot(clip, volume);
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::SetPaused(bool paused) {
  SDL_LockAudioDevice(device_);
  mixer_->SetPaused(paused);
  SDL_UnlockAudioDevice(device_);
}

AudioBackend* InstallSdlAudio() {
  std::string error;
  std::unique_ptr<SdlAudio> audio = SdlAudio::Open(&error);
  if (!audio) {
    Debug::Log("desktop: no sound (", error, ")");
    return nullptr;
  }
  AudioBackend* installed = audio.get();
  Audio::Install(std::move(audio));
  return installed;
}

}  // namespace ml::desktop
