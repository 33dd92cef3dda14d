#pragma once
// Loudness of a mono clip as broadcast meters read it: K-weighting (a high shelf for the head,
// a high pass for the lows), mean square over 400 ms blocks stepped by 100 ms, an absolute gate
// at -70 LUFS and a relative gate 10 LU under the ungated mean. Written here rather than taken
// from a library: the maths is a page, and the bank must be measured at any rate it is made at.
//   IntegratedLoudness   LUFS (LKFS) of a whole clip
//   PeakDb               the largest sample, in dB full scale
//   Master, GainFor      masters a clip at a gain, with its peaks under a ceiling; the gain
//                        that meets a loudness
#include <span>
#include <vector>

namespace ml::loudness {

/// What silence (or a clip under the absolute gate) reads.
inline constexpr double kSilence = -70.0;

/// Integrated loudness of `samples` at `rate`, in LUFS. A clip shorter than one block is one
/// block: a 0.1 s shot is measured over its own length, not padded with silence.
double IntegratedLoudness(std::span<const float> samples, int rate);
/// The largest absolute sample in dB full scale (1.0 is 0 dB); kSilence for silence.
double PeakDb(std::span<const float> samples);
/// Mean of the samples (the DC offset), in full scale.
double Mean(std::span<const float> samples);

/// Masters a clip: removes its DC offset, applies `gainDb`, holds every peak at or under
/// `ceilingDb` with a look-ahead limiter, then fades the first and last 2 ms so the clip neither
/// starts nor ends on a click.
void Master(std::vector<float>& samples, int rate, double gainDb, double ceilingDb);
/// The gain Master needs to bring `samples` to `targetLufs` under `ceilingDb` (the limiter takes
/// some loudness away, so it is found by trying); 0 for silence.
double GainFor(std::span<const float> samples, int rate, double targetLufs, double ceilingDb);

}  // namespace ml::loudness
