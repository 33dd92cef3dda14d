/*
 * Checks the timing and reach of the moving obstacles and the buttons that start traps. A test
 * makes a component at a known place, fills in its settings before the first frame, runs a set
 * time and reads position, angle or scale at moments where the expected value is known. Some
 * obstacles move by themselves from the first frame, while others wait until ChangeTrapStatus is
 * called. Samples are taken near the ends of phases, so the checks depend on durations and ranges
 * and not on the shape of the easing.
 */
#include <cmath>
#include <functional>

#include "crowd_fixture.h"
#include "obstacles/Obstacles.h"

namespace ml::testing {
namespace {

class Obstacles : public CrowdTest {
 protected:
  // The object is placed before the component is added, so whenever the component reads its
  // starting position it finds the final one.
  template <class T>
  T& Make(Vector3 at = Vec3::zero) {
    GameObject& o = scene.CreateObject("Obstacle");
    o.transform().SetPosition(at);
    return o.AddComponent<T>();
  }
  // Time passes in whole frames, so each call is converted to a frame count by itself.
  void Seconds(float s) { Frames(headless::FramesFor(s)); }
};

// Counts how often its button starts it.
class CountingTrap : public TrapBehaviour<CountingTrap> {
 public:
  // Stands in for a real trap: the button reaches it through the same ChangeTrapStatus call, which
  // here only counts.
  int fired = 0;
  void ChangeTrapStatus() override { ++fired; }
};

TEST_F(Obstacles, ATrapButtonFiresItsTrapsAndSoundOnceHoweverManyStepOnIt) {
  GameObject& module = scene.CreateObject("Module");
  GameObject& button = scene.CreateObject("Button", &module.transform());
  auto& b = button.AddComponent<TriggerButton>();
  // Makes the button call the listed trap elements; the next test leaves it unset and the button
  // drives an animator.
  b.usingScript = true;
  auto& t1 = scene.CreateObject("Trap1").AddComponent<CountingTrap>();
  auto& t2 = scene.CreateObject("Trap2").AddComponent<CountingTrap>();
  b.trapElements = {t1, t2};
  Frames(1);
  // Thirty calls without a frame between them, as when a whole crowd steps on the button at once.
  for (int i = 0; i < 30; ++i) b.OnButtonTriggered();
  EXPECT_EQ(t1.fired, 1);
  EXPECT_EQ(t2.fired, 1);
  EXPECT_EQ(Played("fx:ButtonTrigger"), 1);
}

TEST_F(Obstacles, AnAnimatedTrapButtonDrivesTheTrapAnimatorAtItsIndex) {
  GameObject& module = scene.CreateObject("Module");
  // Takes child index 0 of the module, so the trap gets index 1, the value given to
  // trapAnimatorIndex below. Changing the order of creation would point the button at another
  // object.
  scene.CreateObject("Ground", &module.transform());
  GameObject& trap = scene.CreateObject("Trap", &module.transform());
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddState("Idle", {"Idle", 1, true, {}, {}});
  ctl->AddState("Triggered", {"Triggered", 1, true, {}, {}});
  // The button has to fire a trigger of exactly this name; it is the only way out of Idle in this
  // controller.
  ctl->AddTriggerTransition("ButtonClicked", "Idle", "Triggered");
  trap.AddComponent<Animator>().controller = ctl;
  GameObject& button = scene.CreateObject("Button", &module.transform());
  auto& b = button.AddComponent<TriggerButton>();
  b.trapAnimatorIndex = 1;
  Frames(1);
  EXPECT_EQ(trap.GetComponent<Animator>()->CurrentStateName(), "Idle");
  b.OnButtonTriggered();
  // Read with no frame in between: the trigger changes the state at once.
  EXPECT_EQ(trap.GetComponent<Animator>()->CurrentStateName(), "Triggered");
}

// With a start at 4 and a range of 2.7 the wall retracts to 1.3, then stabs to -1.4 and returns to
// 1.3. It never goes back to 4.
TEST_F(Obstacles, ARightSpikeWallRetractsFirstThenStabsBetweenTwiceAndOnceItsRange) {
  auto& wall = Make<Obstacle11_SpikeWall_Stab>({4, 0, 0});
  wall.leftSide = false;
  wall.movementRange = 2.7f;
  Seconds(0.1f);
  // Only the direction is checked here, as the wall is still on its way.
  EXPECT_LT(wall.transform().position().x, 4);  // the first move goes toward negative x
  Seconds(1.8f);                                // retracted, stalling before the stab
  EXPECT_NEAR(wall.transform().position().x, 4 - 2.7f, 1e-3f);
  float lo = 1e9f, hi = -1e9f;
  // 300 frames are 5 s; sampling each one catches both extremes without knowing when they occur.
  for (int f = 0; f < 300; ++f) {
    Frames(1);
    lo = std::min(lo, wall.transform().position().x);
    hi = std::max(hi, wall.transform().position().x);
  }
  // 4 - 5.4 = -1.4 is the full stab and 4 - 2.7 = 1.3 the retracted place, measured from the start
  // and not from each other.
  EXPECT_NEAR(lo, 4 - 5.4f, 1e-3f);
  EXPECT_NEAR(hi, 4 - 2.7f, 1e-3f);
}

TEST_F(Obstacles, AMobileSphereIsStillStretchingBackDuringTheStartOfItsRise) {
  auto& sphere = Make<Obstacle2_MobileSphere>();
  Seconds(1.4f + 0.175f + 0.1f);  // rise, fall, squash, then 0.1 s into the next rise
  const Vector3 s = sphere.transform().localScale();
  // Wider than 1 and flatter than 1: the squash has not worn off yet, although the height check
  // below shows that the sphere has already left the ground.
  EXPECT_GT(s.x, 1.001f);
  EXPECT_LT(s.y, 0.999f);
  EXPECT_GT(sphere.transform().position().y, 0.1f);
  // 0.2 s into the rise the stretching is over and the scale is back to 1.
  Seconds(0.1f);
  EXPECT_NEAR(sphere.transform().localScale().y, 1, 1e-4f);
}

TEST_F(Obstacles, ABarrierOpenedByItsButtonEndsEightyDegreesFromItsStartForGood) {
  for (bool clockwise : {false, true}) {
    auto& barrier = Make<Obstacle15_SpikeBarrier_Open>();
    barrier.startRotateCloclwise = clockwise;
    Frames(1);
    barrier.ChangeTrapStatus();
    // The barrier first swings past its goal to 82.5 degrees. Angles read back in [0, 360), so the
    // clockwise one shows 360 - 82.5 = 277.5.
    Seconds(0.5f + 2.f / 3.f);
    const float peak = barrier.transform().eulerAngles().z;
    EXPECT_NEAR(peak, clockwise ? 360 - 82.5f : 82.5f, 0.05f);
    Seconds(1.5f);
    // It settles back by 2.5 degrees, to 80 or, clockwise, to 360 - 80 = 280.
    EXPECT_NEAR(barrier.transform().eulerAngles().z, clockwise ? 280 : 80, 0.05f);
    // Three more seconds without a change show that the opening does not repeat or reverse.
    Seconds(3);
    EXPECT_NEAR(barrier.transform().eulerAngles().z, clockwise ? 280 : 80, 0.05f);
  }
}

TEST_F(Obstacles, SlidersStallThenSlideTheirRangeAndComeBack) {
  struct Case {
    const char* what;
    // The lambdas state their return type because a deduced one would yield a copy, not the
    // obstacle in the scene.
    std::function<Component&()> make;
    // Stall and slide are in seconds; the range is signed, negative for a slide toward negative x.
    float stall, slide, range;
  };
  const Case cases[] = {
      {"long box",
       [&]() -> Component& {
         auto& c = Make<Obstacle1_MovingLongBox>();
         c.moving = true;
         c.movingTime = 1.6f;
         return c;
       },
       0.5f, 1.6f, -5},
      {"spike pit",
       [&]() -> Component& {
         auto& c = Make<Obstacle13_SpikePit>();
         c.movingTime = 2;
         return c;
       },
       0.5f, 2, -7.5f},
      {"x movement",
       [&]() -> Component& {
         // Its range is set as a positive 8 but the expected slide is -8: the direction comes from
         // the component, not from the setting.
         auto& c = Make<Obstacle_XMovement>();
         c.moving = true;
         c.movingRange = 8;
         c.movingTime = 1.8f;
         c.stallTime = 0.3f;
         return c;
       },
       0.3f, 1.8f, -8},
      {"saw from the left",
       [&]() -> Component& {
         // Coming from the left turns the slide toward positive x, so the expected range is
         // positive here.
         auto& c = Make<Obstacle5_Saw_Horizontal_Movement>();
         c.moving = true;
         c.moveFromLeft = true;
         c.movementRange = 10;
         return c;
       },
       0.3f, 2.5f, 10},
      {"panel from the left",
       [&]() -> Component& {
         auto& c = Make<Obstacle1_MovingPanel>();
         c.horizontalMove = true;
         c.movingFromLeft = true;
         return c;
       },
       0.3f, 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Component& o = c.make();
    Frames(1);
    const float x0 = o.transform().position().x;
    // The samples fall 0.05 s before the first stall ends and 0.05 s after each slide ends. For
    // the long box these are 0.45, 2.15 and 4.25 s, with the slides ending at 2.1 and 4.2 s. The
    // last two fall inside the following stall, where the box stands still.
    Seconds(c.stall - 0.05f);
    EXPECT_NEAR(o.transform().position().x, x0, 1e-4f);
    Seconds(c.slide + 0.1f);
    EXPECT_NEAR(o.transform().position().x, x0 + c.range, 1e-3f);
    Seconds(c.stall + c.slide);
    EXPECT_NEAR(o.transform().position().x, x0, 1e-3f);
    scene.Destroy(o.gameObject());
  }
}

TEST_F(Obstacles, PhaseChainsReachEachEndOnTime) {
  // Each obstacle made at the origin; samples at phase ends (seconds after the first frame),
  // where the ease no longer matters. Chained phases start a frame after the one before.
  struct Sample {
    // Times count from the obstacle's start, not from the sample before.
    float at, value;
  };
  struct Case {
    const char* what;
    std::function<Component&()> make;
    // Reduces the obstacle's pose to the one number that is compared, so angles, scales and
    // positions can share a table.
    std::function<float(Component&)> read;
    std::vector<Sample> samples;
    float tolerance = 0.05f;
  };
  auto ez = [](Component& c) { return c.transform().eulerAngles().z; };
  auto y = [](Component& c) { return c.transform().position().y; };
  const Case cases[] = {
      {"hammer: stall, slam 45 down, stall, raise",
       [&]() -> Component& {
         // Tilted before its first frame: the expected angles assume a start at 45, from which the
         // slam goes down to 0.
         auto& c = Make<Obstacle8_SlamHammer>();
         c.transform().SetEulerAngles({0, 0, 45});
         return c;
       },
       ez,
       {{0.45f, 45}, {2.05f, 0}, {2.45f, 0}, {4.1f, 45}}},
      {"axe swings between 255 and 105",
       [&]() -> Component& {
         // Starts at 180, the middle of the swing, which reaches 75 degrees to either side: 255
         // and 105.
         auto& c = Make<Obstacle9_Axe>();
         c.transform().SetEulerAngles({0, 0, 180});
         return c;
       },
       ez,
       {{2.02f, 255}, {4.04f, 105}},
       0.5f},  // no stall: the next swing starts at once
      {"springs: x scale 1.5 after 0.7 s, 0.5 after 1.35 more",
       [&]() -> Component& { return Make<Obstacle4_Springs_Bounce>(); },
       [](Component& c) { return c.transform().localScale().x; },
       {{0.75f, 1.5f}, {2.1f, 0.5f}}},
      {"immobile sphere grows to 1.5 and shrinks to 0.6",
       [&]() -> Component& { return Make<Obstacle3_ImmobileSphere>(); },
       [](Component& c) { return c.transform().localScale().y; },
       {{1.52f, 1.5f}, {3.04f, 0.6f}}},
      {"stabbing spikes: up 2.4, down, 1.5 s rest",
       [&]() -> Component& { return Make<Obstacle12_StabbingSpikes_Stab>(); },
       y,
       {{0.62f, 2.4f}, {1.65f, 0}, {3.05f, 0}, {3.75f, 2.4f}}},
      {"panel from the top: 10 down, then back up",
       [&]() -> Component& {
         // The range is not set here, so the samples also pin the panel's own default drop of 10.
         auto& c = Make<Obstacle1_MovingPanel>();
         c.movingFromTop = true;
         c.verticalMovingTime = 1.2f;
         return c;
       },
       y,
       {{0.25f, 0}, {1.55f, -10}, {1.8f, -10}, {3.1f, 0}}},
      {"spinning barrier: +182.5, settle to 180, then back to 0",
       [&]() -> Component& { return Make<Obstacle15_SpikeBarrier_Spin>(); },
       ez,
       {{0.45f, 0}, {2.9f, 180}, {3.3f, 180}, {5.8f, 0}}},
      {"rolling cylinder: forward 12 in the air, then down 3",
       [&]() -> Component& {
         // The reader packs two axes into one number, z + 100 x y. So -12 is forward at full
         // height, -312 is z = -12 with y = -3, and -300 is z = 0 with y still -3: the cylinder
         // rolls back while lowered.
         auto& c = Make<Obstacle16_RollingSpikeCylinder_Movement>();
         c.yRange = 3;
         c.zRange = 12;
         c.phaseTime = 1.5f;
         c.stallTime = 0.4f;
         return c;
       },
       [](Component& c) { return c.transform().position().z + 100 * c.transform().position().y; },
       {{0.35f, 0}, {1.95f, -12}, {3.85f, -312}, {5.75f, -300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Component& o = c.make();
    Frames(1);
    // Counts the frames already run, starting with the one above. Each sample time is converted as
    // a whole and only the difference is run, so rounding does not add up along the chain.
    int done = 1;
    for (const Sample& s : c.samples) {
      const int frame = headless::FramesFor(s.at);
      Frames(frame - done);
      done = frame;
      const float v = c.read(o);
      // Angles read back in [0, 360).
      const float d = std::fabs(v - s.value);
      // An angle of 359.98 against an expected 0 gives d = 359.98, and |d - 360| = 0.02 passes;
      // without the second term it would fail.
      EXPECT_LT(std::min(d, std::fabs(d - 360)), c.tolerance) << "at " << s.at << " s: " << v;
    }
    scene.Destroy(o.gameObject());
  }
}

TEST_F(Obstacles, AManualSawGoesUpAcrossAndDownOnceAndPendulumsSwingInTurn) {
  auto& saw = Make<Obstacle5_Saw_ManualTrigger>();
  auto& pendulums = Make<Obstacle19_DualRotatingPendulums>({0, 0, 20});
  GameObject& p1 = scene.CreateObject("P1", &pendulums.transform());
  GameObject& p2 = scene.CreateObject("P2", &pendulums.transform());
  // Both parts are assigned before the first frame, when the pendulums start moving by themselves.
  pendulums.rotatingPart1 = p1;
  pendulums.rotatingPart2 = p2;
  Frames(1);
  // The saw rests until this call. It then rises to 2.5 by 0.3 s, has crossed to x = -11 by 0.85 s
  // and is down again by 1.15 s.
  saw.ChangeTrapStatus();
  Seconds(0.3f);
  EXPECT_NEAR(saw.transform().position().y, 2.5f, 1e-3f);
  Seconds(0.55f);
  EXPECT_NEAR(saw.transform().position().x, -11, 1e-3f);
  Seconds(0.3f);
  EXPECT_NEAR(saw.transform().position().y, 0, 1e-3f);
  Seconds(3);
  EXPECT_NEAR(saw.transform().position().x, -11, 1e-3f) << "it does not come back";
  // The pendulums (started with the saw): 1 up by 1.2 s, down by 2.4 s, then 2 up by 3.6 s.
  Frames(1);  // 4.2 s in: pendulum 2 on its way down, pendulum 1 resting
  EXPECT_NEAR(p1.transform().eulerAngles().z, 0, 0.05f);
  EXPECT_GT(p2.transform().eulerAngles().z, 1);
  // Strictly between the ends, so the second pendulum is caught in motion while the first stands
  // at 0.
  EXPECT_LT(p2.transform().eulerAngles().z, 60);
}

TEST_F(Obstacles, ASelfSpinnerTurnsOnceARoundEndlessly) {
  auto& s = Make<Obstacle_SelfSpinner>();
  s.spinningAxis = spinAxis::y;
  // One round in 2 s is 180 degrees a second, so half a second gives 90.
  s.timePerRound = 2;
  Seconds(0.5f);
  EXPECT_NEAR(s.transform().eulerAngles().y, 90, 2);
  Seconds(2);
  // Two more seconds are exactly one round, so the reading must repeat. The tolerance of 2 degrees
  // is less than the 3 degrees turned in one frame.
  EXPECT_NEAR(s.transform().eulerAngles().y, 90, 2);
}

}  // namespace
}  // namespace ml::testing
