#pragma once
// Procedural sound: the pieces a clip recipe is written with, and the blip of unnamed clips.
//   Wave, Tone, Hiss   a pitched note and a filtered noise, each with its envelope
//   Track              one clip being written: add notes and noises, then Finish()
//   Hz, Seed           a MIDI note's frequency; a clip's repeatable noise seed from its name
//   Blip               the short sound of a clip that has no recipe, its pitch from the name
// Pure and thread-free: the same arguments always give the same samples.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/random.h"

namespace ml::synth {

/// Frequency of a MIDI note (69 is A4, 440 Hz).
double Hz(double note);
/// A seed for a clip's noise, from its name (FNV-1a), so a name always sounds the same.
uint32_t Seed(std::string_view name);

enum class Wave { Sine, Square, Triangle, Saw };

/// A pitched note: attack, then an exponential decay (tau 0: held), then a short release so it
/// never ends on a click. The pitch glides exponentially from f0 to f1 over the note. Seconds
/// and Hz.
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

/// One clip being written: exactly round(seconds * rate) mono samples. Notes are cut at its end.
class Track {
 public:
  /// `rate` below 8000 Hz is raised to 8000.
  Track(double seconds, int rate, uint32_t seed);

  double seconds() const { return static_cast<double>(out_.size()) / rate_; }
  int rate() const { return rate_; }
  /// Uniform in [a, b), repeatable for the seed.
  double Rand(double a, double b) { return a + (b - a) * rng_.NextDouble(); }

  void Add(const Tone& t);
  void Add(const Hiss& h);
  /// Scales to a common peak (so volumes compare between clips), fades the edges against
  /// clicks and hands the samples over, all in [-1, 1]. The track is empty afterwards.
  std::vector<float> Finish();

 private:
  template <class F>
  void Each(double at, double dur, double attack, double tau, F&& sample);
  double Glide(double from, double to, double dur) const;

  int rate_;
  std::vector<float> out_;
  Rng rng_;
};

/// How long a blip lasts, in seconds.
inline constexpr double kBlipSeconds = 0.15;
/// The neutral sound of a clip without a recipe: a short two-partial blip whose pitch comes
/// from the name, so different unknown names stay apart.
std::vector<float> Blip(std::string_view name, int rate);

}  // namespace ml::synth
