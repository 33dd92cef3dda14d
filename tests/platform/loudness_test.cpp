// The loudness meter against what the broadcast standard's own test signals read, and the
// mastering that brings a clip to a loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "platform/loudness.h"

namespace ml::loudness {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double hz, double amp, double seconds, int rate) {
  std::vector<float> s(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(amp * std::sin(2 * kPi * hz * static_cast<double>(i) / rate));
  return s;
}

/// The K-weighting's gain at `hz` from the two filters the standard publishes for 48 kHz.
double PublishedGainDb(double hz) {
  auto stage = [&](double b0, double b1, double b2, double a1, double a2) {
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * hz / 48000.0), z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
  };
  const double shelf = stage(1.53512485958697, -2.69169618940638, 1.19839281085285,
                             -1.69065929318241, 0.73248077421585);
  const double pass = stage(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
  return 20 * std::log10(shelf * pass);
}

TEST(Loudness, ReadsSinesAsThePublishedWeightingDoesAtEveryRate) {
  EXPECT_NEAR(IntegratedLoudness(Sine(997, 1.0, 3.0, 48000), 48000), -3.01, 0.05)
      << "a full-scale 1 kHz sine in one channel";
  for (int rate : {48000, 44100, 22050}) {
    for (double hz : {25.0, 60.0, 100.0, 500.0, 997.0, 2000.0, 4000.0, 8000.0}) {
      for (double amp : {1.0, 0.1}) {
        SCOPED_TRACE(std::to_string(hz) + " Hz, " + std::to_string(amp) + ", at " +
                     std::to_string(rate));
        const double expected = -0.691 + 10 * std::log10(amp * amp / 2) + PublishedGainDb(hz);
        // Designed from the analogue corners, other rates bend a little near their top.
        EXPECT_NEAR(IntegratedLoudness(Sine(hz, amp, 3.0, rate), rate), expected,
                    rate == 48000      ? 0.02
                    : hz > rate / 20.0 ? 0.3
                                       : 0.05);
      }
    }
  }
}

TEST(Loudness, SilenceIsGatedOutAndShortClipsAreOneBlock) {
  const int rate = 44100;
  std::vector<float> tone = Sine(997, 0.5, 2.0, rate);
  const double alone = IntegratedLoudness(tone, rate);
  std::vector<float> padded = tone;
  padded.resize(padded.size() + static_cast<size_t>(8 * rate), 0.f);  // 8 s of silence after
  // The blocks over the tone's end still count (0.3 LU here); the silence would cost 7 LU.
  EXPECT_NEAR(IntegratedLoudness(padded, rate), alone, 0.5) << "the silence was counted";
  // A whisper far under the tone is left out by the relative gate.
  std::vector<float> quiet = tone;
  for (float v : Sine(997, 0.005, 6.0, rate)) quiet.push_back(v);
  EXPECT_NEAR(IntegratedLoudness(quiet, rate), alone, 0.5);

  EXPECT_NEAR(IntegratedLoudness(Sine(997, 0.5, 0.1, rate), rate), -9.03, 0.2)
      << "a 0.1 s shot reads over its own length";
  EXPECT_EQ(IntegratedLoudness(std::vector<float>(rate, 0.f), rate), kSilence);
  EXPECT_EQ(IntegratedLoudness({}, rate), kSilence);
  EXPECT_EQ(PeakDb(std::vector<float>(10, 0.f)), kSilence);
  EXPECT_NEAR(PeakDb(std::vector<float>{0.1f, -0.5f}), -6.02, 0.01);
}

TEST(Loudness, MasteringMeetsALoudnessUnderTheCeilingWithoutOffsetOrClicks) {
  const int rate = 44100;
  // Spiky and offset: a click train riding on a DC shift, starting at full height.
  std::vector<float> s(static_cast<size_t>(0.5 * rate), 0.2f);
  for (size_t i = 0; i < s.size(); i += 2000) s[i] = 1.f;
  for (size_t i = 0; i < s.size(); ++i) s[i] += 0.05f * std::sin(2 * kPi * 440 * i / rate);
  const double gain = GainFor(s, rate, -16.0, -1.0);
  Master(s, rate, gain, -1.0);
  EXPECT_NEAR(IntegratedLoudness(s, rate), -16.0, 0.2);
  EXPECT_LE(PeakDb(s), -1.0 + 1e-3);
  EXPECT_LT(std::abs(Mean(s)), 1e-3);
  EXPECT_EQ(s.front(), 0.f);
  EXPECT_EQ(s.back(), 0.f);

  std::vector<float> silent(1000, 0.f);
  EXPECT_EQ(GainFor(silent, rate, -16.0, -1.0), 0.0);
  Master(silent, rate, 12.0, -1.0);
  EXPECT_EQ(silent, std::vector<float>(1000, 0.f));
}

}  // namespace
}  // namespace ml::loudness
