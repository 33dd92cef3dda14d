#include "platform/loudness.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace ml::loudness {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Biquad {
  double b0, b1, b2, a1, a2;
  double z1 = 0, z2 = 0;
  double operator()(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The two K-weighting stages, designed for `rate` from the analogue prototype's corner, gain
// and Q, so 44.1 kHz and 22.05 kHz read as 48 kHz does.
Biquad HighShelf(int rate) {
  const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
  const double k = std::tan(kPi * f0 / rate);
  const double vh = std::pow(10.0, gainDb / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad HighPass(int rate) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  const double k = std::tan(kPi * f0 / rate);
  const double a0 = 1.0 + k / q + k * k;
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

double Lufs(double meanSquare) {
  return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -1e9;
}

/// Holds every |sample| at or under `ceiling`: the gain each sample needs, held 1 ms either side
/// (the look-ahead), reached over 1 ms before a peak and released over 60 ms after it.
void Limit(std::vector<float>& s, int rate, double ceiling) {
  const size_t n = s.size();
  std::vector<double> need(n);
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    const double a = std::abs(s[i]);
    need[i] = a > ceiling ? ceiling / a : 1.0;
    any |= a > ceiling;
  }
  if (!any) return;
  const size_t hold = static_cast<size_t>(0.001 * rate) + 1;
  std::vector<double> g(n);
  std::deque<size_t> window;  // indices of rising need: its front is the window's minimum
  for (size_t i = 0; i < n + hold; ++i) {
    if (i < n) {
      while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
      window.push_back(i);
    }
    if (i < hold) continue;
    const size_t at = i - hold;  // the window is [at - hold, at + hold]
    while (window.front() + 2 * hold < i) window.pop_front();
    g[at] = need[window.front()];
  }
  const double release = 1.0 / (0.06 * rate), attack = 1.0 / (0.001 * rate);
  for (size_t i = 1; i < n; ++i) g[i] = std::min(g[i], g[i - 1] + release);
  for (size_t i = n - 1; i-- > 0;) g[i] = std::min(g[i], g[i + 1] + attack);
  const float c = static_cast<float>(ceiling);
  for (size_t i = 0; i < n; ++i) s[i] = std::clamp(static_cast<float>(s[i] * g[i]), -c, c);
}

}  // namespace

double IntegratedLoudness(std::span<const float> samples, int rate) {
  if (samples.empty() || rate <= 0) return kSilence;
  Biquad shelf = HighShelf(rate), pass = HighPass(rate);
  std::vector<double> sq(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const double y = pass(shelf(samples[i]));
    sq[i] = y * y;
  }
  const size_t block = static_cast<size_t>(0.4 * rate), step = static_cast<size_t>(0.1 * rate);
  std::vector<double> blocks;
  if (sq.size() <= block) {
    double sum = 0;
    for (double v : sq) sum += v;
    blocks.push_back(sum / static_cast<double>(sq.size()));
  } else {
    // Running sums keep a minute of music quick to measure.
    std::vector<double> prefix(sq.size() + 1, 0.0);
    for (size_t i = 0; i < sq.size(); ++i) prefix[i + 1] = prefix[i] + sq[i];
    for (size_t at = 0; at + block <= sq.size(); at += step)
      blocks.push_back((prefix[at + block] - prefix[at]) / static_cast<double>(block));
  }
  auto gatedMean = [&](double gate) {
    double sum = 0;
    size_t count = 0;
    for (double b : blocks)
      if (Lufs(b) > gate) {
        sum += b;
        ++count;
      }
    return count ? sum / static_cast<double>(count) : 0.0;
  };
  const double ungated = gatedMean(kSilence);
  if (ungated <= 0) return kSilence;
  const double result = Lufs(gatedMean(Lufs(ungated) - 10.0));
  return std::max(result, kSilence);
}

double PeakDb(std::span<const float> samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  return peak > 0 ? std::max(20.0 * std::log10(peak), kSilence) : kSilence;
}

double Mean(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float v : samples) sum += v;
  return sum / static_cast<double>(samples.size());
}

void Master(std::vector<float>& s, int rate, double gainDb, double ceilingDb) {
  if (s.empty() || rate <= 0) return;
  // DC: a gentle high pass (10 Hz) for drifts, then what mean is left.
  const double r = std::exp(-2.0 * kPi * 10.0 / rate);
  double x1 = 0, y1 = 0;
  for (float& v : s) {
    const double y = v - x1 + r * y1;
    x1 = v;
    y1 = y;
    v = static_cast<float>(y);
  }
  const float mean = static_cast<float>(Mean(s));
  const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
  for (float& v : s) v = (v - mean) * gain;
  const double ceiling = std::pow(10.0, ceilingDb / 20.0);
  Limit(s, rate, ceiling);
  // Holding down one side's peaks more than the other's leaves an offset of its own.
  const float after = static_cast<float>(Mean(s)), c = static_cast<float>(ceiling);
  for (float& v : s) v = std::clamp(v - after, -c, c);
  const size_t fade = std::min(s.size() / 2, static_cast<size_t>(0.002 * rate) + 1);
  for (size_t i = 0; i < fade; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(fade);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

double GainFor(std::span<const float> samples, int rate, double targetLufs, double ceilingDb) {
  double gain = 0;
  for (int round = 0; round < 12; ++round) {
    std::vector<float> s(samples.begin(), samples.end());
    Master(s, rate, gain, ceilingDb);
    const double now = IntegratedLoudness(s, rate);
    if (now <= kSilence) return 0;
    if (std::abs(now - targetLufs) < 0.05) break;
    gain += targetLufs - now;
  }
  return gain;
}

}  // namespace ml::loudness
