// How the bank's clips sit together, as `--render-sounds` writes them (16-bit, 44.1 kHz): each
// at its group's loudness, peaks under the ceiling, no DC offset, no click at either end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "content/Sounds.h"
#include "platform/headless/AudioRender.h"
#include "platform/loudness.h"

namespace ml::content {
namespace {

constexpr int kRate = headless::kRenderRate;
constexpr double kLoudnessTolerance = 2.0;  // LU
constexpr double kMaxDc = 1e-3;             // -60 dB full scale
constexpr double kEdgeSeconds = 0.00025;    // the first and last quarter millisecond
constexpr float kMaxEdge = 0.15f;           // what a fade-in may reach there
constexpr float kMaxEndSample = 1e-3f;

/// What breaks the mix in `s`, one text a fault; empty when it sits right.
std::vector<std::string> Faults(std::span<const float> s, double target) {
  std::vector<std::string> out;
  char text[160];
  const double lufs = loudness::IntegratedLoudness(s, kRate);
  if (std::abs(lufs - target) > kLoudnessTolerance) {
    std::snprintf(text, sizeof text, "loudness %.1f LUFS, %.1f LU from its group's %.0f", lufs,
                  lufs - target, target);
    out.emplace_back(text);
  }
  const double peak = loudness::PeakDb(s);
  if (peak > kPeakCeilingDb + 0.01) {
    std::snprintf(text, sizeof text, "peak %.2f dBFS over %.0f", peak, kPeakCeilingDb);
    out.emplace_back(text);
  }
  const double dc = loudness::Mean(s);
  if (std::abs(dc) > kMaxDc) {
    std::snprintf(text, sizeof text, "DC offset %.5f", dc);
    out.emplace_back(text);
  }
  const size_t edge = std::max<size_t>(1, static_cast<size_t>(kEdgeSeconds * kRate));
  auto loudest = [](std::span<const float> part) {
    float p = 0;
    for (float v : part) p = std::max(p, std::abs(v));
    return p;
  };
  if (s.empty() || std::abs(s.front()) > kMaxEndSample || loudest(s.first(edge)) > kMaxEdge)
    out.emplace_back("click at the start");
  if (s.empty() || std::abs(s.back()) > kMaxEndSample || loudest(s.last(edge)) > kMaxEdge)
    out.emplace_back("click at the end");
  return out;
}

/// The clip as the WAV file holds it.
std::vector<float> Rendered(std::vector<float> samples) {
  const std::vector<int16_t> pcm = headless::ToPcm16(samples);
  std::vector<float> back(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) back[i] = pcm[i] / 32767.f;
  return back;
}

std::string Join(const std::vector<std::string>& faults) {
  std::string s;
  for (const std::string& f : faults) s += (s.empty() ? "" : "; ") + f;
  return s;
}

TEST(SoundLoudness, EveryClipSitsAtItsGroupsLoudnessWithoutPeaksDcOrClicks) {
  for (const SoundInfo& clip : SoundBank()) {
    const std::vector<float> s = Rendered(SynthesizeSound(clip.name, kRate));
    const std::vector<std::string> faults = Faults(s, TargetLoudness(clip.group));
    EXPECT_TRUE(faults.empty()) << clip.name << ": " << Join(faults) << " (a gain of "
                                << GainToTarget(clip.name, kRate) << " dB meets its group)";
  }
}

// The check itself: a real clip passes, and each way of breaking it is caught.
TEST(SoundLoudness, TheCheckCatchesAClipTwiceAsLoudAnOffsetAndClicks) {
  const std::vector<float> death = Rendered(SynthesizeSound("Death", kRate));
  const double target = TargetLoudness(SoundGroup::Effects);
  ASSERT_EQ(Faults(death, target), std::vector<std::string>{});

  auto planted = [&](auto change) {
    std::vector<float> s = death;
    change(s);
    return Join(Faults(s, target));
  };
  const struct {
    const char* what;
    std::string faults;
    const char* expected;
  } cases[] = {
      // A recipe given 6 dB more than it needs: the limiter holds the peaks, not the loudness.
      {"twice as loud",
       [&] {
         std::vector<float> s = SynthesizeSound("Death", kRate);
         loudness::Master(s, kRate, 6.0, kPeakCeilingDb);
         return Join(Faults(Rendered(s), target));
       }(),
       "loudness"},
      {"twice the samples, unlimited", planted([](std::vector<float>& s) {
         for (float& v : s) v = std::clamp(2.f * v, -1.f, 1.f);
       }),
       "peak"},
      {"half as loud", planted([](std::vector<float>& s) {
         for (float& v : s) v *= 0.5f;
       }),
       "loudness"},
      {"an offset", planted([](std::vector<float>& s) {
         for (float& v : s) v += 0.01f;
       }),
       "DC offset"},
      {"a hard start", planted([](std::vector<float>& s) {
         for (size_t i = 0; i < 40; ++i) s[i] = 0.5f;
       }),
       "click at the start"},
      {"cut short", planted([](std::vector<float>& s) { s.resize(s.size() / 3); }),
       "click at the end"},
  };
  for (const auto& c : cases)
    EXPECT_NE(c.faults.find(c.expected), std::string::npos) << c.what << ": " << c.faults;
}

/// How far `s` is from itself `lag` samples later, 0 for an exact repeat, about 1 for unrelated
/// sound of the same level.
double Difference(const std::vector<float>& s, size_t lag) {
  double diff = 0, energy = 0;
  for (size_t i = 0; i + lag < s.size(); ++i) {
    const double a = s[i], b = s[i + lag];
    diff += (a - b) * (a - b);
    energy += a * a + b * b;
  }
  return energy > 0 ? diff / energy : 0;
}

// A run lasts minutes: its tune must not come round within a minute, whatever the bar it is
// heard from, and the themes loop without a seam.
TEST(SoundMusic, TheRunTuneGoesAMinuteBeforeItRepeats) {
  constexpr int kLow = 8000;  // the form, not the detail: a low rate keeps this quick
  const std::vector<float> run = SynthesizeSound("Running", kLow);
  ASSERT_GE(run.size(), static_cast<size_t>(60 * kLow));
  const double bar = 1.6;  // 150 beats a minute, four a bar
  double closest = 1e9;
  int at = 0;
  for (int bars = 1; bars * bar < 60.0; ++bars) {
    const double d = Difference(run, static_cast<size_t>(std::lround(bars * bar * kLow)));
    if (d < closest) closest = d, at = bars;
  }
  EXPECT_GT(closest, 0.15) << "it comes round after " << at << " bars";

  // A tune of four bars played over and over is what this catches.
  std::vector<float> looped;
  const size_t fourBars = static_cast<size_t>(std::lround(4 * bar * kLow));
  while (looped.size() < run.size())
    looped.insert(looped.end(), run.begin(), run.begin() + fourBars);
  EXPECT_LT(Difference(looped, fourBars), 1e-6);

  // Seamless: the end runs into the start as quietly as the edges of any clip.
  for (const char* name : {"Running", "MenuTheme", "BattleTheme", "FireworksApplause"}) {
    const std::vector<float> s = SynthesizeSound(name, kRate);
    EXPECT_LT(std::abs(s.front()), kMaxEndSample) << name;
    EXPECT_LT(std::abs(s.back()), kMaxEndSample) << name;
  }
}

}  // namespace
}  // namespace ml::content
