#pragma once
// Penner easing curves.
//   Ease            Linear and the In / Out / InOut forms of Sine, Quad, Cubic, Quart, Quint,
//                   Expo, Circ, Elastic, Back and Bounce
//   kDefaultEase    what a tween uses unless told otherwise (OutQuad)
//   EaseParams      overshoot of Back, amplitude and period of Elastic
//   Evaluate        the eased value of a normalised time
//   EaseName / EaseFromName   the enumerator's name, both ways (for data files)
#include <optional>
#include <string_view>

namespace ml {

// clang-format off
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};
// clang-format on

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;
inline constexpr Ease kDefaultEase = Ease::OutQuad;
/// Penner's classic overshoot: Back curves pass their end by about 10 %.
inline constexpr float kBackOvershoot = 1.70158f;

struct EaseParams {
  float overshoot = kBackOvershoot;  // Back only
  float amplitude = 1.f;             // Elastic only; below 1 counts as 1
  float period = 0.f;                // Elastic only, in normalised time; 0: 0.3 (0.45 for InOut)
};

/// Eased progress for normalised time `t`: exactly 0 at t <= 0 and exactly 1 at t >= 1.
/// Back and Elastic leave [0, 1] in between. Pure; callable from any thread.
float Evaluate(Ease ease, float t, const EaseParams& params = {});

/// The enumerator's name, e.g. "OutBack".
std::string_view EaseName(Ease ease);
/// The ease of that name (exact case), or nothing.
std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace ml
