// Penner eases: values at known points, exact and continuous endpoints, names.
#include "platform/ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ml {
namespace {

// One point on a curve. InOut eases mostly have a row for each half, as the halves use different
// formulas: InOutQuad gives 2 * 0.25^2 = 0.125 at 0.25 and 1 - 2 * 0.25^2 = 0.875 at 0.75.
struct EaseCase {
  Ease ease;
  float t;
  float expected;
};

// Worked out by hand from the published curves (Back with s = 1.70158, Elastic with
// amplitude 1 and period 0.3, 0.45 for InOut, Bounce with 7.5625 and 2.75).
const EaseCase kKnown[] = {
    {Ease::Linear, 0.25f, 0.25f},
    {Ease::InSine, 0.5f, 0.29289322f},
    {Ease::OutSine, 0.5f, 0.70710678f},
    {Ease::InOutSine, 0.25f, 0.14644661f},
    {Ease::InOutSine, 0.5f, 0.5f},
    {Ease::InQuad, 0.5f, 0.25f},
    {Ease::OutQuad, 0.5f, 0.75f},
    {Ease::OutQuad, 0.25f, 0.4375f},
    {Ease::InOutQuad, 0.25f, 0.125f},
    {Ease::InOutQuad, 0.75f, 0.875f},
    {Ease::InCubic, 0.5f, 0.125f},
    {Ease::OutCubic, 0.5f, 0.875f},
    {Ease::InOutCubic, 0.25f, 0.0625f},
    {Ease::InOutCubic, 0.75f, 0.9375f},
    {Ease::InQuart, 0.5f, 0.0625f},
    {Ease::OutQuart, 0.5f, 0.9375f},
    {Ease::InOutQuart, 0.25f, 0.03125f},
    {Ease::InOutQuart, 0.75f, 0.96875f},
    {Ease::InQuint, 0.5f, 0.03125f},
    {Ease::OutQuint, 0.5f, 0.96875f},
    {Ease::InOutQuint, 0.25f, 0.015625f},
    {Ease::InOutQuint, 0.75f, 0.984375f},
    {Ease::InExpo, 0.5f, 0.03125f},
    {Ease::OutExpo, 0.5f, 0.96875f},
    {Ease::InOutExpo, 0.25f, 0.015625f},
    {Ease::InOutExpo, 0.75f, 0.984375f},
    {Ease::InCirc, 0.5f, 0.13397460f},
    {Ease::OutCirc, 0.5f, 0.86602540f},
    {Ease::InOutCirc, 0.25f, 0.06698730f},
    {Ease::InOutCirc, 0.75f, 0.93301270f},
    {Ease::InElastic, 0.5f, -0.015625f},
    {Ease::OutElastic, 0.5f, 1.015625f},
    {Ease::OutElastic, 0.1f, 1.25f},
    {Ease::InOutElastic, 0.25f, 0.01196944f},
    {Ease::InOutElastic, 0.75f, 0.98803056f},
    {Ease::InBack, 0.5f, -0.0876975f},
    {Ease::OutBack, 0.5f, 1.0876975f},
    {Ease::InOutBack, 0.25f, -0.09968184f},
    {Ease::InOutBack, 0.75f, 1.09968184f},
    {Ease::InBounce, 0.5f, 0.234375f},
    {Ease::OutBounce, 0.2f, 0.3025f},
    {Ease::OutBounce, 0.5f, 0.765625f},
    {Ease::OutBounce, 0.9f, 0.988125f},
    {Ease::InOutBounce, 0.25f, 0.1171875f},
    {Ease::InOutBounce, 0.75f, 0.8828125f},
};

class EaseKnownValue : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseKnownValue, MatchesTheCurve) {
  const EaseCase& c = GetParam();
  // The expected values are rounded decimals and the curves are computed in float, so a small
  // tolerance is needed.
  EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 2e-6f) << EaseName(c.ease) << " at " << c.t;
}

INSTANTIATE_TEST_SUITE_P(Table, EaseKnownValue, ::testing::ValuesIn(kKnown),
                         [](const ::testing::TestParamInfo<EaseCase>& info) {
                           // The index keeps names unique, which gtest requires: OutQuad appears
                           // twice and becomes OutQuad_6 and OutQuad_7.
                           return std::string(EaseName(info.param.ease)) + "_" +
                                  std::to_string(info.index);
                         });

class EveryEase : public ::testing::TestWithParam<int> {
 protected:
  // Relies on the enumerators running from 0 to kEaseCount - 1 without gaps.
  Ease ease() const { return static_cast<Ease>(GetParam()); }
};

// Compared with EXPECT_EQ, not a tolerance, so that a finished tween lands on its target and not
// just beside it.
TEST_P(EveryEase, EndpointsAreExact) {
  EXPECT_EQ(Evaluate(ease(), 0.f), 0.f);
  EXPECT_EQ(Evaluate(ease(), 1.f), 1.f);
  // Outside [0, 1] the curve holds its end (a tween overshooting its time must not extrapolate).
  EXPECT_EQ(Evaluate(ease(), -0.5f), 0.f);
  EXPECT_EQ(Evaluate(ease(), 1.5f), 1.f);
  // NaN fails every ordered comparison, so a clamp made of t <= 0 and t >= 1 would let it through
  // to the formula. It has to count as the start.
  EXPECT_EQ(Evaluate(ease(), std::nanf("")), 0.f);
}

// The tolerance leaves room for the steepest curve: OutCirc at 1e-5 is about sqrt(2e-5) = 0.0045.
// InExpo starts near 2^-10, about 0.001, and not at 0.
TEST_P(EveryEase, ContinuousIntoItsEndpoints) {
  // The clamp makes the endpoints exact; the formula itself must already arrive there.
  EXPECT_NEAR(Evaluate(ease(), 1e-5f), 0.f, 5e-3f) << EaseName(ease());
  EXPECT_NEAR(Evaluate(ease(), 1.f - 1e-5f), 1.f, 5e-3f) << EaseName(ease());
}

TEST_P(EveryEase, NameRoundTrips) {
  const auto back = EaseFromName(EaseName(ease()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, ease());
}

INSTANTIATE_TEST_SUITE_P(All, EveryEase, ::testing::Range(0, kEaseCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(EaseName(static_cast<Ease>(info.param)));
                         });

TEST(Ease, EveryInOutIsPointSymmetric) {
  // Every InOut curve passes through the middle and mirrors itself around it.
  int inOuts = 0;
  for (int i = 0; i < kEaseCount; ++i) {
    const Ease e = static_cast<Ease>(i);
    const std::string name(EaseName(e));
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (name.rfind("InOut", 0) != 0) continue;
    ++inOuts;
    EXPECT_NEAR(Evaluate(e, 0.5f), 0.5f, 1e-6f) << name;
    for (float t : {0.1f, 0.2f, 0.3f, 0.4f})
      EXPECT_NEAR(Evaluate(e, t) + Evaluate(e, 1.f - t), 1.f, 1e-5f) << name << " " << t;
  }
  // Guards the loop itself: if the names changed, it could skip every ease and pass without
  // checking anything.
  EXPECT_EQ(inOuts, 10) << "the ten Penner families each have an InOut";
}

TEST(Ease, InAndOutMirrorEachOther) {
  // Out(t) = 1 - In(1 - t) for each family.
  const Ease pairs[][2] = {{Ease::InSine, Ease::OutSine},       {Ease::InQuad, Ease::OutQuad},
                           {Ease::InCubic, Ease::OutCubic},     {Ease::InQuart, Ease::OutQuart},
                           {Ease::InQuint, Ease::OutQuint},     {Ease::InExpo, Ease::OutExpo},
                           {Ease::InCirc, Ease::OutCirc},       {Ease::InElastic, Ease::OutElastic},
                           {Ease::InBack, Ease::OutBack},       {Ease::InBounce, Ease::OutBounce}};
  // For Quad at t = 0.6, Out is 1 - 0.4^2 = 0.84 and In(0.4) is 0.16, which add up to 1.
  for (const auto& p : pairs)
    for (float t : {0.1f, 0.35f, 0.6f, 0.85f})
      EXPECT_NEAR(Evaluate(p[1], t), 1.f - Evaluate(p[0], 1.f - t), 1e-5f)
          << EaseName(p[0]) << " " << t;
}

// Code that leaves its ease at kDefaultEase changes its motion when this constant changes.
TEST(Ease, DefaultIsOutQuad) { EXPECT_EQ(kDefaultEase, Ease::OutQuad); }

TEST(Ease, ParametersShapeBackAndElastic) {
  // No overshoot: OutBack becomes OutCubic.
  EaseParams flat;
  flat.overshoot = 0.f;
  // With s = 0, Back's t^2 * ((s + 1) * t - s) shrinks to t^3, so both sides are 0.875.
  EXPECT_NEAR(Evaluate(Ease::OutBack, 0.5f, flat), Evaluate(Ease::OutCubic, 0.5f), 1e-6f);
  // A bigger amplitude swings further past the end.
  EaseParams strong;
  strong.amplitude = 2.f;
  // The default curve stands at 1.25 here, as kKnown lists.
  EXPECT_GT(Evaluate(Ease::OutElastic, 0.1f, strong), Evaluate(Ease::OutElastic, 0.1f));
  // Period 0.2 instead of 0.3: OutElastic(0.1) = 1 + 0.5 sin((0.1 - 0.05) * 2 pi / 0.2) = 1.5.
  EaseParams quick;
  quick.period = 0.2f;
  EXPECT_NEAR(Evaluate(Ease::OutElastic, 0.1f, quick), 1.5f, 1e-5f);
}

// Names match exactly: wrong case, an empty text or a trailing space gives no ease, not a nearest
// guess.
TEST(Ease, UnknownNameIsNothing) {
  EXPECT_FALSE(EaseFromName("outback").has_value());
  EXPECT_FALSE(EaseFromName("").has_value());
  EXPECT_FALSE(EaseFromName("OutBack ").has_value());
}

}  // namespace
}  // namespace ml
