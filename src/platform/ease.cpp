/*
 * Turns normalised time into eased progress with closed formulas, one switch case per curve.
 * Evaluate settles both ends first, so the formulas only see times strictly between 0 and 1.
 * Power, bounce and elastic curves share helpers, and the In and InOut bounces are mirrored from
 * OutBounce. There is no mutable state; the name table and the Ease enumerators must stay in the
 * same order.
 */
#include "platform/ease.h"

#include <array>
#include <cmath>

namespace ml {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.f;

// Four parabolas of equal steepness, each moved to its own centre and raised so that neighbours
// meet at 1. For t = 0.5 the second applies: 0.5 - 1.5/2.75 is about -0.0455, and 7.5625 times its
// square plus 0.75 gives 0.7656.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.f / d) return n * t * t;
  if (t < 2.f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Penner's elastic: the amplitude never drops below 1, and the phase shift s makes the curve
// start (or end) exactly on its rest value.
struct Elastic {
  float a, p, s;
  Elastic(const EaseParams& e, float defaultPeriod) {
    p = e.period > 0.f ? e.period : defaultPeriod;
    // Below 1 the arcsine of 1/a would be NaN, so the amplitude is raised to 1. There asin(1) is a
    // quarter turn, which makes the shift p / 4.
    if (e.amplitude <= 1.f) {
      a = 1.f;
      s = p / 4.f;
    } else {
      a = e.amplitude;
      // Picks s so that a * sin(s * 2 pi / p) is 1, hence Wave(0, 0) is -1. Amplitude 2 with
      // period 0.3 gives asin(0.5) = pi / 6 and s = 0.025.
      s = p / kTwoPi * std::asin(1.f / a);
    }
  }
  // The decaying wave at u (u = time minus one for the in-curves, time for the out-curve).
  float Wave(float u, float decay) const {
    return a * std::pow(2.f, decay) * std::sin((u - s) * kTwoPi / p);
  }
};

// Expects n >= 1; a smaller n returns t unchanged.
float Power(float t, int n) {
  float r = t;
  for (int i = 1; i < n; ++i) r *= t;
  return r;
}
float InPow(float t, int n) {
  return Power(t, n);
}
float OutPow(float t, int n) {
  return 1.f - Power(1.f - t, n);
}
// The factor 2^(n-1) makes both halves meet at 0.5. For n = 3, t = 0.25 gives 4 * 0.015625 =
// 0.0625, and t = 0.75 gives the mirrored 0.9375.
float InOutPow(float t, int n) {
  if (t < 0.5f) return Power(2.f, n - 1) * Power(t, n);
  return 1.f - Power(-2.f * t + 2.f, n) / 2.f;
}

// Indexed by enumerator value: a new Ease needs its name at the same position, or both name
// lookups go wrong.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",     "OutExpo",      "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InElastic",  "OutElastic", "InOutElastic", "InBack",    "OutBack",    "InOutBack",
    "InBounce",  "OutBounce",  "InOutBounce"};

}  // namespace

float Evaluate(Ease ease, float t, const EaseParams& params) {
  if (!(t > 0.f)) return 0.f;  // also catches NaN
  // The exponential curves need these fixed ends: InExpo's formula would give 2^-10 at 0, not 0.
  if (t >= 1.f) return 1.f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.f - std::cos(t * kHalfPi);
    case Ease::OutSine:
      return std::sin(t * kHalfPi);
    case Ease::InOutSine:
      return -0.5f * (std::cos(kPi * t) - 1.f);
    case Ease::InQuad:
      return InPow(t, 2);
    case Ease::OutQuad:
      return OutPow(t, 2);
    case Ease::InOutQuad:
      return InOutPow(t, 2);
    case Ease::InCubic:
      return InPow(t, 3);
    case Ease::OutCubic:
      return OutPow(t, 3);
    case Ease::InOutCubic:
      return InOutPow(t, 3);
    case Ease::InQuart:
      return InPow(t, 4);
    case Ease::OutQuart:
      return OutPow(t, 4);
    case Ease::InOutQuart:
      return InOutPow(t, 4);
    case Ease::InQuint:
      return InPow(t, 5);
    case Ease::OutQuint:
      return OutPow(t, 5);
    case Ease::InOutQuint:
      return InOutPow(t, 5);
    case Ease::InExpo:
      return std::pow(2.f, 10.f * (t - 1.f));
    case Ease::OutExpo:
      return 1.f - std::pow(2.f, -10.f * t);
    case Ease::InOutExpo:
      if (t < 0.5f) return 0.5f * std::pow(2.f, 20.f * t - 10.f);
      return 1.f - 0.5f * std::pow(2.f, -20.f * t + 10.f);
    case Ease::InCirc:
      return 1.f - std::sqrt(1.f - t * t);
    case Ease::OutCirc:
      return std::sqrt(1.f - (t - 1.f) * (t - 1.f));
    case Ease::InOutCirc:
      if (t < 0.5f) return 0.5f * (1.f - std::sqrt(1.f - 4.f * t * t));
      return 0.5f * (std::sqrt(1.f - (2.f * t - 2.f) * (2.f * t - 2.f)) + 1.f);
    case Ease::InElastic: {
      const Elastic e(params, 0.3f);
      return -e.Wave(t - 1.f, 10.f * (t - 1.f));
    }
    case Ease::OutElastic: {
      const Elastic e(params, 0.3f);
      return e.Wave(t, -10.f * t) + 1.f;
    }
    case Ease::InOutElastic: {
      const Elastic e(params, 0.45f);
      // u runs from -1 to 1. At u = 0 the wave is -1, so both halves reach 0.5 there.
      const float u = 2.f * t - 1.f;
      if (u < 0.f) return -0.5f * e.Wave(u, 10.f * u);
      return 0.5f * e.Wave(u, -10.f * u) + 1.f;
    }
    case Ease::InBack: {
      const float s = params.overshoot;
      // Negative while t < s / (s + 1), about 0.63 for the default overshoot: the curve backs up
      // before it moves forward.
      return t * t * ((s + 1.f) * t - s);
    }
    case Ease::OutBack: {
      const float s = params.overshoot;
      const float u = t - 1.f;
      return 1.f + u * u * ((s + 1.f) * u + s);
    }
    case Ease::InOutBack: {
      // Each half is scaled by 0.5, which would also halve the dip. Raising s from 1.70158 to
      // about 2.595 doubles it first, so it stays near 10 %.
      const float s = params.overshoot * 1.525f;
      if (t < 0.5f) {
        const float u = 2.f * t;
        return 0.5f * (u * u * ((s + 1.f) * u - s));
      }
      const float u = 2.f * t - 2.f;
      return 0.5f * (u * u * ((s + 1.f) * u + s) + 2.f);
    }
    case Ease::InBounce:
      return 1.f - OutBounce(1.f - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      // Each half runs a whole bounce at double speed and half height. At t = 0.25 this is 0.5 *
      // (1 - 0.7656), about 0.117.
      if (t < 0.5f) return 0.5f * (1.f - OutBounce(1.f - 2.f * t));
      return 0.5f * (1.f + OutBounce(2.f * t - 1.f));
  }
  return t;  // an out-of-range enumerator: behave as Linear
}

std::string_view EaseName(Ease ease) {
  const int i = static_cast<int>(ease);
  // A value outside the enum is named "Linear", matching what Evaluate does with it.
  return i >= 0 && i < kEaseCount ? kNames[static_cast<size_t>(i)] : std::string_view("Linear");
}

std::optional<Ease> EaseFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Ease>(i);
  return std::nullopt;
}

}  // namespace ml
