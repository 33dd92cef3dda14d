// Rigid bodies: gravity, the four force modes, explosion force, constraints, kinematic bodies,
// sleeping, and solid contact with the world.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "physics_fixture.h"

namespace ml::testing {
namespace {

// Steps bodies at 0.02 s a frame and compares where they end, how fast they go, whether they sleep
// and what was logged with values worked out by hand. Pushes and settings are written first and
// show their effect once a frame has run. Tests that work through a table of cases mostly give
// each one a scene of its own, so that a ball starts at rest with nothing around it; the others
// share the fixture's scene. Gravity belongs to the engine and not to a scene, so it is set before
// stepping, and the fixture's destructor puts it back.
class BodyTest : public PhysicsTest {
 protected:
  /// A ball of radius 0.5 with a body, far from everything else.
  Rigidbody& Ball(const std::string& name, const Vector3& at, float mass = 1.f) {
    GameObject& o = Object(name, at);
    Sphere(o, 0.5f);
    auto& rb = o.AddComponent<Rigidbody>();
    rb.mass = mass;
    // Without angular drag a spin is not damped, so the torque test can compare it with the exact
    // value it gave.
    rb.angularDrag = 0.f;
    return rb;
  }
};

// Fifty steps make t = 1 s, so at 9.81 the closed form drops 4.905. Updating velocity before
// position drops 4.905 × 1.02 = 5.003, which is 0.098 more; the slack of about 0.119 admits that
// but not a second step's worth of error.
TEST_F(BodyTest, FallsUnderGravityByAboutHalfGTSquared) {
  struct Case {
    Vector3 gravity;
    int steps;
  };
  // The last case pulls sideways: x must gain about 1.5 while y stays at 100, so gravity has to be
  // used as a whole vector.
  const Case cases[] = {
      {{0, -9.81f, 0}, 50}, {{0, -9.81f, 0}, 25}, {{0, -20.f, 0}, 50}, {{3, 0, 0}, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "g " << c.gravity.x << "," << c.gravity.y << " steps " << c.steps);
    Scene local;
    Physics::SetGravity(c.gravity);
    GameObject& o = local.CreateObject("ball");
    o.transform().SetPosition({0, 100, 0});
    o.AddComponent<SphereCollider>();
    auto& rb = o.AddComponent<Rigidbody>();
    for (int i = 0; i < c.steps; ++i) local.Frame(0.02f);
    const float t = 0.02f * static_cast<float>(c.steps);
    const Vector3 expected = Vector3(0, 100, 0) + 0.5f * c.gravity * t * t;
    // Stepped integration runs ahead of the closed form by g t dt / 2.
    const float slack = 0.6f * glm::length(c.gravity) * t * 0.02f + 1e-3f;
    EXPECT_NEAR(o.transform().position().x, expected.x, slack);
    EXPECT_NEAR(o.transform().position().y, expected.y, slack);
    // Velocity has no such lead over the closed form: n steps of g dt add up to g t, hence the
    // tight fixed tolerance.
    EXPECT_NEAR(glm::length(rb.velocity() - c.gravity * t), 0.f, 1e-2f);
  }
}

TEST_F(BodyTest, WithoutGravityOrKinematicItStaysPut) {
  Rigidbody& floating = Ball("floating", {0, 10, 0});
  floating.useGravity = false;
  Rigidbody& kinematic = Ball("kinematic", {5, 10, 0});
  kinematic.isKinematic = true;
  // On a body of mass 1 that simulates, this impulse would give a speed of 100, or 40 units over
  // the 20 steps, so an ignored kinematic flag cannot go unnoticed.
  kinematic.AddForce({0, 100, 0}, ForceMode::Impulse);
  Steps(20);
  EXPECT_EQ(floating.transform().position(), Vector3(0, 10, 0));
  EXPECT_EQ(kinematic.transform().position(), Vector3(5, 10, 0));
  // A kinematic body follows its transform, and its colliders with it.
  kinematic.transform().SetPosition({5, 20, 0});
  // The step carries the written pose into the physics world; the query below reads that world,
  // not the transform.
  Step();
  EXPECT_EQ(kinematic.transform().position(), Vector3(5, 20, 0));
  EXPECT_EQ(Physics::OverlapSphere({5, 20, 0}, 0.1f).size(), 1u);
}

// A push of 10 on mass 2 gives 0.1 as Force (times dt, over mass), 0.2 as Acceleration (times dt),
// 5 as Impulse (over mass) and 10 as VelocityChange. The cases with mass 0.5 would show a mass
// that was multiplied instead of divided.
TEST_F(BodyTest, ForceModesChangeVelocityAsTheirUnitsSay) {
  Physics::SetGravity({0, 0, 0});
  struct Case {
    ForceMode mode;
    float mass;
    float dv;  // velocity after one step of a push of 10
  };
  const Case cases[] = {
      {ForceMode::Force, 2.f, 10.f * 0.02f / 2.f},   {ForceMode::Acceleration, 2.f, 10.f * 0.02f},
      {ForceMode::Impulse, 2.f, 10.f / 2.f},         {ForceMode::VelocityChange, 2.f, 10.f},
      {ForceMode::Force, 0.5f, 10.f * 0.02f / 0.5f}, {ForceMode::Impulse, 0.5f, 10.f / 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " mass " << c.mass);
    Scene local;
    GameObject& o = local.CreateObject("ball");
    o.AddComponent<SphereCollider>();
    auto& rb = o.AddComponent<Rigidbody>();
    rb.mass = c.mass;
    rb.AddForce({10, 0, 0}, c.mode);
    // Pushes add up within a step: a zero push after the real one must not replace it.
    rb.AddForce({0, 0, 0}, c.mode);
    local.Frame(0.02f);
    EXPECT_NEAR(rb.velocity().x, c.dv, 1e-4f * std::max(1.f, c.dv));
    // The new velocity already moves the body in the same step, so the position is dv × dt and not
    // half of that.
    EXPECT_NEAR(o.transform().position().x, c.dv * 0.02f, 1e-5f * std::max(1.f, c.dv));
    // A push lasts one step.
    local.Frame(0.02f);
    EXPECT_NEAR(rb.velocity().x, c.dv, 1e-4f * std::max(1.f, c.dv));
  }
}

TEST_F(BodyTest, TorqueModesSpinTheBody) {
  Physics::SetGravity({0, 0, 0});
  Rigidbody& a = Ball("a", {0, 0, 0});
  Rigidbody& b = Ball("b", {10, 0, 0});
  a.AddTorque({0, 2, 0}, ForceMode::VelocityChange);
  // An acceleration acts for one step, so 50 × 0.02 gives a spin of 1, while the velocity change
  // above gives its 2 directly.
  b.AddTorque({0, 50, 0}, ForceMode::Acceleration);
  Step();
  EXPECT_NEAR(a.angularVelocity().y, 2.f, 1e-4f);
  EXPECT_NEAR(b.angularVelocity().y, 1.f, 1e-4f);
  Steps(10);
  // Eleven steps at 2 rad/s turn it by 0.44 rad, about 25 degrees, well past the bound.
  EXPECT_GT(std::fabs(EulerAngles(a.transform().rotation()).y - 0.f), 10.f);
}

TEST_F(BodyTest, ExplosionPushesAwayAndFallsOffToNothingAtItsRadius) {
  Physics::SetGravity({0, 0, 0});
  struct Spot {
    Vector3 at;
    float speed;  // 10 × (1 − distance / 5)
  };
  // The last ball is 6 away, outside the radius of 5, where the formula would give −2; the speed
  // must stop at 0 and not turn into a pull.
  const Spot spots[] = {
      {{1, 0, 0}, 8.f}, {{0, 0, -2.5f}, 5.f}, {{0, 4, 0}, 2.f}, {{-6, 0, 0}, 0.f}};
  std::vector<Rigidbody*> bodies;
  for (const Spot& s : spots) bodies.push_back(&Ball("b", s.at));
  for (Rigidbody* rb : bodies)
    rb->AddExplosionForce(10.f, {0, 0, 0}, 5.f, 0.f, ForceMode::VelocityChange);
  Step();
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    const Vector3 v = bodies[i]->velocity();
    EXPECT_NEAR(glm::length(v), spots[i].speed, 1e-3f);
    // A ball at rest has no direction, and normalizing its zero velocity would give NaN.
    if (spots[i].speed > 0.f) {
      EXPECT_NEAR(glm::dot(glm::normalize(v), glm::normalize(spots[i].at)), 1.f, 1e-4f);
    }
  }
}

TEST_F(BodyTest, ExplosionUpwardsModifierLiftsWhatItPushes) {
  // The chest: centred 1 below it, radius 5, lifted as if from 20 units lower still.
  Physics::SetGravity({0, 0, 0});
  Rigidbody& coin = Ball("coin", {2, 1, 0});
  coin.AddExplosionForce(1200.f, {0, -1, 0}, 5.f, 20.f, ForceMode::Force);
  Step();
  const Vector3 v = coin.velocity();
  // Strength and direction use different centres. The falloff takes the real one: the offset (2,
  // 2, 0) is 2.83 long, leaving 0.434 and a speed of about 10.42. The direction takes the centre
  // 20 lower, at y = −21, so the coin at y = 1 leaves along (2, 22, 0).
  const float falloff = 1.f - glm::length(Vector3(2, 2, 0)) / 5.f;
  EXPECT_NEAR(glm::length(v), 1200.f * falloff * 0.02f, 1e-2f);
  EXPECT_NEAR(glm::dot(glm::normalize(v), glm::normalize(Vector3(2, 22, 0))), 1.f, 1e-4f);
}

TEST_F(BodyTest, ConstraintsFreezeTheAxesTheyName) {
  struct Case {
    const char* name;
    int constraints;
    Vector3 moves;  // 1 where the position may change
    bool turns;
  };
  const Case cases[] = {
      {"free", RigidbodyConstraints::None, {1, 1, 1}, true},
      {"no fall", RigidbodyConstraints::FreezePositionY, {1, 0, 1}, true},
      {"track only",
       RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionY,
       {0, 0, 1},
       true},
      {"no turning", RigidbodyConstraints::FreezeRotation, {1, 1, 1}, false},
      {"frozen", RigidbodyConstraints::FreezeAll, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene local;
    GameObject& o = local.CreateObject("piece");
    o.transform().SetPosition({0, 10, 0});
    o.AddComponent<BoxCollider>();
    auto& rb = o.AddComponent<Rigidbody>();
    rb.constraints = c.constraints;
    // A push lasts one step, so it is given again each frame. It has no y part: movement on that
    // axis comes from gravity alone.
    for (int i = 0; i < 10; ++i) {
      rb.AddForce({5, 0, 5});
      rb.AddTorque({1, 2, 3});
      local.Frame(0.02f);
    }
    const Vector3 d = o.transform().position() - Vector3(0, 10, 0);
    for (int axis = 0; axis < 3; ++axis) {
      if (c.moves[axis] != 0.f) {
        EXPECT_GT(std::fabs(d[axis]), 0.01f) << "axis " << axis;
      } else {
        // A frozen axis must not drift at all, so this compares exactly.
        EXPECT_EQ(d[axis], 0.f) << "axis " << axis;
      }
    }
    EXPECT_EQ(Angle(o.transform().rotation(), kIdentity) > 0.5f, c.turns);
  }
}

TEST_F(BodyTest, ReleasingConstraintsLetsThePieceFall) {
  Rigidbody& rb = Ball("piece", {0, 10, 0});
  rb.constraints = RigidbodyConstraints::FreezeAll;
  Steps(10);
  EXPECT_EQ(rb.transform().position().y, 10.f);
  rb.constraints = RigidbodyConstraints::None;
  Steps(10);
  // Ten steps of free fall cover about 0.22, so the piece should be near 9.78.
  EXPECT_LT(rb.transform().position().y, 9.9f);
}

TEST_F(BodyTest, VelocityCanBeSetAndGameCodeCanMoveTheBody) {
  Physics::SetGravity({0, 0, 0});
  Rigidbody& rb = Ball("ball", {0, 0, 0});
  rb.SetVelocity({0, 0, 5});
  EXPECT_EQ(rb.velocity(), Vector3(0, 0, 5));
  Steps(10);
  EXPECT_NEAR(rb.transform().position().z, 1.f, 1e-4f);
  // This also puts z back to 0, so the 0.1 below is one step at the kept speed of 5.
  rb.transform().SetPosition({20, 0, 0});
  Step();
  EXPECT_NEAR(rb.transform().position().x, 20.f, 1e-5f);
  EXPECT_NEAR(rb.transform().position().z, 0.1f, 1e-4f) << "keeps its velocity";
}

TEST_F(BodyTest, DragSlowsTheBody) {
  Physics::SetGravity({0, 0, 0});
  Rigidbody& rb = Ball("ball", {0, 0, 0});
  rb.drag = 2.f;
  rb.SetVelocity({10, 0, 0});
  Steps(50);
  // 1 / (1 + drag dt) per step.
  EXPECT_NEAR(rb.velocity().x, 10.f * std::pow(1.f / 1.04f, 50.f), 0.05f);
}

TEST_F(BodyTest, SleepingBodiesStayUntilWokenOrPushed) {
  Rigidbody& rb = Ball("ball", {0, 10, 0});
  rb.Sleep();
  Steps(10);
  EXPECT_TRUE(rb.IsSleeping());
  EXPECT_EQ(rb.transform().position().y, 10.f);
  rb.WakeUp();
  Steps(10);
  EXPECT_FALSE(rb.IsSleeping());
  EXPECT_LT(rb.transform().position().y, 10.f);
  rb.Sleep();
  Step();
  rb.AddForce({0, 1, 0}, ForceMode::Impulse);
  Step();
  EXPECT_FALSE(rb.IsSleeping());
}

TEST_F(BodyTest, ASleepingBodyStillAnswersWhatTouchesIt) {
  // A sleeping body nothing touches is left out of the step's sync; each touch must bring it
  // back. Each case ends with the ball away from where it slept.
  const std::pair<const char*, std::function<void(Rigidbody&, GameObject&)>> cases[] = {
      {"its transform is moved",
       [](Rigidbody& rb, GameObject&) {
         rb.transform().SetPosition({0, 15, 0});
       }},
      {"its parent is moved",
       [](Rigidbody&, GameObject& parent) {
         // The ball sits 10 above its parent, so this puts it at 15, as the direct write does.
         parent.transform().SetPosition({0, 5, 0});
       }},
      {"it is given a velocity",
       [](Rigidbody& rb, GameObject&) {
         rb.SetVelocity({0, 20, 0});
       }},
      {"it is pushed",
       [](Rigidbody& rb, GameObject&) {
         rb.AddForce({0, 20, 0}, ForceMode::VelocityChange);
       }},
  };
  for (const bool shaped : {true, false})
    for (const auto& [touch, apply] : cases) {
      SCOPED_TRACE(::testing::Message() << touch << (shaped ? "" : ", a body with no collider"));
      GameObject& parent = Object(std::string("parent of ") + touch);
      Rigidbody& rb =
          shaped ? Ball(touch, {0, 10, 0}) : Object(touch, {0, 10, 0}).AddComponent<Rigidbody>();
      rb.transform().SetParent(&parent.transform());
      rb.Sleep();
      Steps(5);
      ASSERT_TRUE(rb.IsSleeping());
      apply(rb, parent);
      Steps(10);
      EXPECT_FALSE(rb.IsSleeping());
      // The two moved balls fall from 15 to about 14.78; the two sent up at 20 reach about 13.78.
      // A ball still asleep would read 10 or exactly 15, outside the bounds.
      const float y = rb.transform().position().y;
      EXPECT_GT(y, 10.5f);
      EXPECT_LT(y, 15.f) << "simulated from where it was put, not left where it was written";
    }
}

// While every body sleeps the step leaves out the solver; what moves must still wake a body
// the way the solver would: a solid collider moved into it does, a trigger does not.
TEST_F(BodyTest, WhatMovesIntoASleepingBodyWakesItOnlyIfSolid) {
  for (const bool solid : {true, false}) {
    SCOPED_TRACE(solid ? "a solid collider" : "a trigger");
    Rigidbody& ball = Ball("ball", {0, 0, 0});
    // Once awake, the ball must not drop out of the mover's path.
    ball.useGravity = false;
    ball.Sleep();
    GameObject& mover = Object("mover", {3, 0, 0});
    Box(mover, {1, 1, 1}, !solid);
    Listen(mover, "mover");
    Steps(5);
    ASSERT_TRUE(ball.IsSleeping());
    bool met = false;
    // The mover goes from x = 3 to 0. Its half width and the ball's radius add up to 1, so they
    // meet after about 20 steps and the rest push the ball or pass through it.
    for (int i = 0; i < 30; ++i) {
      mover.transform().Translate({-0.1f, 0, 0});
      // Step clears the log each time, so a meeting has to be remembered across the loop.
      for (const std::string& line : Step()) met = met || line == "mover enter ball";
    }
    EXPECT_EQ(!ball.IsSleeping(), solid);
    EXPECT_EQ(ball.transform().position().x < -0.05f, solid) << "pushed along";
    EXPECT_EQ(met, !solid);
    scene.Destroy(ball.gameObject());
    scene.Destroy(mover);
    // Lets the removals finish before the next case puts a new ball in the same place.
    Steps(1);
  }
}

TEST_F(BodyTest, BodiesRestOnSolidCollidersAndOnEachOtherAndHitOnce) {
  GameObject& floor = Object("floor");
  Box(floor, {20, 1, 20});  // top at 0.5
  Listen(floor, "floor");
  Rigidbody& ball = Ball("ball", {-3, 3, 0});
  Listen(ball.gameObject(), "ball");
  auto crate = [this](const std::string& name, const Vector3& at) -> Rigidbody& {
    GameObject& o = Object(name, at);
    Box(o, {1, 1, 1});
    Listen(o, name);
    return o.AddComponent<Rigidbody>();
  };
  Rigidbody& bottom = crate("bottom", {3, 1.5f, 0});
  Rigidbody& top = crate("top", {3, 4, 0});
  log.clear();
  // Steps keeps the log, so the counts below cover the whole fall and the rest after it: a contact
  // that lasts must be reported once, not once per step.
  Steps(150);
  EXPECT_NEAR(ball.transform().position().y, 1.f, 0.05f);
  EXPECT_NEAR(bottom.transform().position().y, 1.f, 0.05f);
  EXPECT_NEAR(top.transform().position().y, 2.f, 0.08f);
  EXPECT_NEAR(top.transform().position().x, 3.f, 0.05f);
  for (const char* hit :
       {"ball hit floor", "floor hit ball", "bottom hit floor", "top hit bottom", "bottom hit top"})
    EXPECT_EQ(std::count(log.begin(), log.end(), hit), 1) << hit;
  EXPECT_EQ(std::count(log.begin(), log.end(), "top hit floor"), 0);
}

TEST_F(BodyTest, TriggersLetBodiesThroughButReportThem) {
  GameObject& zone = Object("zone", {0, 5, 0});
  Box(zone, {4, 1, 4}, true);
  Listen(zone, "zone");
  Rigidbody& ball = Ball("ball", {0, 8, 0});
  // Two seconds of fall cover about 19.8, taking the ball from 8 through the zone at 4.5 to 5.5
  // and down to about −11.8.
  Steps(100);
  EXPECT_LT(ball.transform().position().y, 0.f);
  EXPECT_EQ(std::count(log.begin(), log.end(), "zone enter ball"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "zone exit ball"), 1);
}

TEST_F(BodyTest, DisabledBodyLeavesTheSimulation) {
  Rigidbody& rb = Ball("ball", {0, 10, 0});
  Steps(5);
  const float y = rb.transform().position().y;
  rb.SetEnabled(false);
  Steps(5);
  // Exact, because a disabled body must keep its place and not merely slow down.
  EXPECT_EQ(rb.transform().position().y, y);
  rb.SetEnabled(true);
  Steps(5);
  EXPECT_LT(rb.transform().position().y, y);
  scene.Destroy(rb.gameObject());
  Steps(2);
}

}  // namespace
}  // namespace ml::testing
