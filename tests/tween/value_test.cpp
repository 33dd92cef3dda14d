// Value tweens: each value type packs and unpacks every component, an owner's death ends the
// tween, and a plain number tweens a float.
#include "tween_fixture.h"

namespace ml::testing {
namespace {

TEST_F(TweenTest, ValueOfEachTypeRunsEveryComponentToItsEnd) {
  float f = 1.f;
  Vector2 v2{1, 2};
  Vector3 v3{1, 2, 3};
  Color c{0, 0, 0, 0};
  Tweens::Value([&] { return f; }, [&](float v) { f = v; }, 5.f, 1.f).SetEase(Ease::Linear);
  Tweens::Value([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2(-1, 4), 1.f)
      .SetEase(Ease::Linear);
  Tweens::Value([&] { return v3; }, [&](Vector3 v) { v3 = v; }, Vector3(3, 4, -3), 1.f)
      .SetEase(Ease::Linear);
  Tweens::Value([&] { return c; }, [&](Color v) { c = v; }, {1, 0.5f, 0.25f, 1}, 1.f)
      .SetEase(Ease::Linear);

  Frames(4);  // half way
  EXPECT_FLOAT_EQ(f, 3.f);
  EXPECT_EQ(v2, Vector2(0, 3));
  EXPECT_EQ(v3, Vector3(2, 3, 0));
  EXPECT_EQ(c, (Color{0.5f, 0.25f, 0.125f, 0.5f}));

  Frames(4);
  EXPECT_EQ(f, 5.f);
  EXPECT_EQ(v2, Vector2(-1, 4));
  EXPECT_EQ(v3, Vector3(3, 4, -3));
  EXPECT_EQ(c, (Color{1, 0.5f, 0.25f, 1}));
}

TEST_F(TweenTest, ValueWithAnOwnerDiesWithItWithoutCompleting) {
  GameObject& owner = scene.CreateObject("owner");
  float f = 0.f;
  TweenRef t = Tweens::Value(
                   owner, [&] { return f; }, [&](float v) { f = v; }, 10.f, 1.f)
                   .OnComplete(Note("complete"))
                   .OnKill(Note("kill"));
  Frames(2);
  const float before = f;
  EXPECT_GT(before, 0.f);
  EXPECT_TRUE(scene.tweens().IsTweening(owner));

  scene.Destroy(owner);
  Frames(8);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(Count("complete"), 0);
  EXPECT_EQ(Count("kill"), 1);
  EXPECT_LT(f, 10.f);
}

TEST_F(TweenTest, ValueWithAPlainNumberTweensAFloat) {
  float f = 0.f;
  Tweens::Value([&] { return f; }, [&](float v) { f = v; }, 2, 0.5f);
  // A getter and setter already held as std::function work as well.
  double d = 1;
  const std::function<double()> get = [&] { return d; };
  const std::function<void(float)> set = [&](float v) { d = v; };
  Tweens::Value(get, set, 3.0, 0.5f);
  Frames(4);
  EXPECT_EQ(f, 2.f);
  EXPECT_EQ(d, 3.0);
}

}  // namespace
}  // namespace ml::testing
