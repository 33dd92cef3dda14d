#include <bit>
#include <cmath>
#include <cstdint>

#include "core/PlayerPrefsUtil.h"
#include "core/Utilities.h"
#include "crowd/AllyStatus.h"
#include "crowd/CharacterAnimator.h"
#include "crowd/TuningSlider.h"
#include "crowd_fixture.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace ml::testing {
namespace {

constexpr float kFrame = headless::kFrameTime;

class Steering : public CrowdTest {
 protected:
  AnimationStates Anim(GameObject& o) {
    return o.GetComponent<CharacterAnimator>()->CurrentState();
  }
  void Down(float x = 540) {
    Input::FeedDown(x, 900);
    Frames(1);
    fingerX = x;
  }
  // Moves the finger by `units` of world distance (45 pixels each by default) and runs a frame.
  void Drag(float units) {
    fingerX += units * 45.f;
    Input::FeedMove(fingerX, 900);
    Frames(1);
  }
  float fingerX = 540;
};

TEST_F(Steering, HoldingStillRunsStraightAheadAndTheYawReturnsToZero) {
  GameObject& a = Troop({0, 0, 0});
  GameObject& b = Troop({1.5f, 0, -1});
  Down();
  movement->currRotaion.y = 30;
  const float z0 = Z(a);
  Frames(60);
  EXPECT_NEAR(Z(a) - z0, 11.f, 1e-3f);
  EXPECT_NEAR(Z(b) - Z(a), -1.f, 1e-4f);
  EXPECT_FLOAT_EQ(X(a), 0);
  EXPECT_FLOAT_EQ(movement->currRotaion.y, 0);
  EXPECT_EQ(Anim(a), AnimationStates::Running_Straight);
}

TEST_F(Steering, LiftingTheFingerIdlesEveryoneAtOnceAndDecaysTheYawTwice) {
  GameObject& a = Troop({0, 0, 0});
  GameObject& b = Troop({2, 0, 0});
  Down();
  Frames(10);
  movement->currRotaion.y = 30;
  Input::FeedUp();
  const float z = Z(a);
  Frames(1);
  EXPECT_FLOAT_EQ(Z(a), z);
  EXPECT_NEAR(movement->currRotaion.y, 30 - 2 * 150 * kFrame, 1e-3f);
  EXPECT_EQ(Anim(a), AnimationStates::Idle);
  EXPECT_EQ(Anim(b), AnimationStates::Idle);
  EXPECT_FLOAT_EQ(b.transform().localEulerAngles().y, movement->currRotaion.y);
  Frames(30);
  EXPECT_FLOAT_EQ(Z(a), z);
}

struct FollowCase {
  float drag;
  std::vector<float> steps;
};

TEST_F(Steering, FollowTheFingerModeStepsAtMostMaxMoveWhen1PerFrame) {
  PlayerPrefsUtil::IsMoveFollowATouch = 1;
  GameObject& a = Troop({0, 0, 0});
  for (const FollowCase& c : {FollowCase{0.5f, {0.5f, 0}}, FollowCase{2.f, {0.8f, 0.8f, 0.4f, 0}},
                              FollowCase{-2.f, {-0.8f, -0.8f, -0.4f, 0}}}) {
    SCOPED_TRACE(c.drag);
    Down();
    float x = X(a);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      if (i == 0)
        Drag(c.drag);
      else
        Frames(1);
      EXPECT_NEAR(X(a) - x, c.steps[i], 1e-4f) << "frame " << i;
      x = X(a);
    }
    Input::FeedUp();
    Frames(1);
  }
}

TEST_F(Steering, AReversalDropsThePendingInputAndTurnsAcrossZeroAtTripleSpeed) {
  GameObject& a = Troop({0, 0, 0});
  Down();
  Drag(-3);  // far more than one frame can take at the start of the speed ramp
  ASSERT_LT(movement->XAxisInput, -1.f);
  LogCapture log;
  const float x = X(a);
  Drag(0.1f);  // 4.5 pixels back the other way
  EXPECT_TRUE(log.Contains(LogLevel::Info, "checkrun: change dir1"));
  EXPECT_NEAR(movement->currRotaion.y, -2 + 360 * kFrame, 1e-3f);
  EXPECT_GE(X(a), x);
  EXPECT_GE(movement->XAxisInput, 0);
  Frames(3);
  EXPECT_GT(movement->currRotaion.y, 0);
}

TEST_F(Steering, TheSidewaysSpeedRampsPerFrameBetweenTheStoredBounds) {
  struct Case {
    float pending, speed0, kSpeed;
    float cap, k, speedAfter;
  };
  Troop({0, 0, 0});
  Frames(1);  // Start reads the stored bounds: 10 and 16
  const Case cases[] = {
      {0.02f, 0, 1, 10, 0.8f, 0.8f},    // small input: k below 1 adds k
      {2.f, 0, 1, 16, 2, 1.6f},         // large input, slow: 0.8 k
      {2.f, 10, 1, 16, 2, 12},          // past a quarter of the cap: k
      {0.525f, 0, 1, 13, 1.4f, 1.12f},  // halfway: cap and k interpolated
      {2.f, 15.5f, 1, 16, 2, 16},       // clamped to the cap
      {2.f, 23.5f, 1.5f, 16, 2, 24},    // boosting: clamped to 1.5 x cap
      {2.f, 30, 1.5f, 16, 2, 30},       // above the limit: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pending << " " << c.speed0);
    movement->XAxisInput = c.pending;
    movement->speedmoveHozi = c.speed0;
    movement->kSpeedCurr = c.kSpeed;
    movement->increaseSpeed();
    EXPECT_FLOAT_EQ(movement->maxSpeedHori, c.cap);
    EXPECT_FLOAT_EQ(movement->kIncreaseSpeedHori, c.k);
    EXPECT_NEAR(movement->speedmoveHozi, c.speedAfter, 1e-5f);
  }
}

TEST_F(Steering, StoredVelocityBoundsAreRepairedWhenTheMinimumIsNotBelowTheMaximum) {
  struct Case {
    int min, max;
    float minsh, maxsh;
  };
  for (const Case& c : {Case{20, 16, 20, 21}, Case{16, 16, 16, 17}, Case{8, 12, 8, 12}}) {
    PlayerPrefsUtil::minVelocityHoz = c.min;
    PlayerPrefsUtil::maxVelocityHoz = c.max;
    movement->Start();
    EXPECT_FLOAT_EQ(movement->minsh, c.minsh);
    EXPECT_FLOAT_EQ(movement->maxsh, c.maxsh);
  }
}

TEST_F(Steering, TheOutermostMemberStopsAtTheWallAndTheDragMustStartAgain) {
  GameObject& right = Troop({6, 0, 0});
  GameObject& left = Troop({-6.5f, 0, 1});
  Down();
  for (int i = 0; i < 30; ++i) Drag(0.3f);
  EXPECT_FLOAT_EQ(X(right), 7);
  EXPECT_NEAR(X(left), -5.5f, 1e-4f);
  EXPECT_FLOAT_EQ(movement->XAxisInput, 0);
  for (int i = 0; i < 60; ++i) Drag(-0.3f);
  EXPECT_FLOAT_EQ(X(left), -7);
  EXPECT_NEAR(X(right), 5.5f, 1e-4f);
}

TEST_F(Steering, AWallHitHalvesTheYaw) {
  PlayerPrefsUtil::IsMoveFollowATouch = 1;
  GameObject& a = Troop({6.9f, 0, 0});
  Down();
  movement->currRotaion.y = 40;
  movement->XAxisInput = 1;
  movement->MoveHorizontally();
  EXPECT_FLOAT_EQ(X(a), 7);
  // Halved at the wall, then turned toward the target of 60 at 120 degrees per second.
  EXPECT_NEAR(movement->currRotaion.y, 20 + 120 * Time::deltaTime(), 1e-3f);
}

TEST_F(Steering, ABoostRunsWithoutTheFingerAndASecondPadExtendsIt) {
  GameObject& a = Troop({0, 0, 0});
  GameObject& fx = scene.CreateObject("Warp");
  fx.SetActive(false);
  movement->speedWarpFX = fx;
  Frames(1);
  movement->StartBoosting();
  EXPECT_TRUE(fx.activeSelf());
  EXPECT_TRUE(a.GetComponent<AllyStatus>()->Invulnerable());
  const float z0 = Z(a);
  Frames(120);  // 2 s, no finger
  EXPECT_NEAR(Z(a) - z0, 35.2f * 2, 0.05f);
  movement->StartBoosting();
  Frames(150);  // 4.5 s after the first pad: the effect of the first call has gone
  EXPECT_FALSE(fx.activeSelf());
  Frames(96);  // 4.1 s after the second pad
  EXPECT_TRUE(movement->Boosting());
  Frames(9);  // past 4.2 s
  EXPECT_FALSE(movement->Boosting());
  EXPECT_FALSE(a.GetComponent<AllyStatus>()->Invulnerable());
  EXPECT_FLOAT_EQ(movement->kSpeedCurr, 1);
  const float z = Z(a);
  Frames(10);
  EXPECT_FLOAT_EQ(Z(a), z);  // no finger, no boost: standing
}

TEST_F(Steering, ABoostStillOnWhenTheCrowdIsResetDoesNotCarryIntoTheNextRun) {
  // A boosting crowd wiped out on a fragile wall, or reaching the castle boosted: the next run
  // starts from a reset crowd and must not start boosted.
  GameObject& fx = scene.CreateObject("Warp");
  movement->speedWarpFX = fx;
  allies->heroPrefab = chars.hero;
  Troop({0, 0, 0});
  Frames(1);
  movement->StartBoosting();
  Frames(30);
  allies->Reset();
  Frames(1);
  EXPECT_FALSE(movement->Boosting());
  EXPECT_FLOAT_EQ(movement->kSpeedCurr, 1);
  EXPECT_FALSE(fx.activeSelf());
  ASSERT_EQ(allies->AlliesCrowd().size(), 1u);
  GameObject& hero = *allies->AlliesCrowd()[0].get();
  EXPECT_FALSE(hero.GetComponent<AllyStatus>()->Invulnerable());
  const float z = Z(hero);
  Frames(30);
  EXPECT_FLOAT_EQ(Z(hero), z) << "no finger, no boost: the new hero stands";
  // A later boost still shows its effect for the whole of its length.
  movement->StartBoosting();
  Frames(headless::FramesFor(4.f));
  EXPECT_TRUE(fx.activeSelf());
}

TEST_F(Steering, TheRunRequestsStopOutsideTheRunAndPrebattleRunsOnWithoutTheFinger) {
  GameObject& a = Troop({0, 0, 0});
  Down();
  endgame->SetCurrentState(EndgameStates::Fighting);
  float z = Z(a);
  Frames(10);
  EXPECT_FLOAT_EQ(Z(a), z);
  endgame->SetCurrentState(EndgameStates::Prebattle);
  Input::FeedUp();
  Frames(60);
  EXPECT_NEAR(Z(a) - z, 11, 1e-3f);
}

TEST_F(Steering, TuningSlidersWriteTheirValueUntilTheNextSidewaysMove) {
  GameObject& sl = scene.CreateObject("Slider");
  auto& slider = sl.AddComponent<TuningSlider>();
  slider.value = 12.5f;
  GameObject& text = scene.CreateObject("Text", &sl.transform());
  auto& label = text.AddComponent<Text>();
  movement->slHspeed = slider;
  Troop({0, 0, 0});
  Frames(1);
  EXPECT_EQ(label.text, "12.50");
  slider.SetValue(20);
  EXPECT_FLOAT_EQ(movement->maxSpeedHori, 20);
  EXPECT_EQ(label.text, "20.00");
  Down();
  Drag(1);
  EXPECT_FLOAT_EQ(movement->maxSpeedHori, 16);
}

bool SameBits(const Vector3& a, const Vector3& b) {
  return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
         std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
         std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

// Members move through the crowd's matrix computed once a frame: under a crowd that is moved,
// turned and scaled they must land on exactly the bits Transform::SetPosition gives, and members
// that join or leave between frames are followed.
TEST_F(Steering, MembersMoveAsSetPositionWouldAndFollowTheCrowdAsItChanges) {
  crowd->transform().SetPosition({3.25f, 0.5f, 17.1f});
  crowd->transform().SetEulerAngles({0, 7.5f, 0});
  crowd->transform().SetLocalScale({1.1f, 1, 0.9f});
  GameObject& a = Troop({0.3f, 0, 1.7f});
  GameObject& b = Troop({-1.9f, 0, 0.2f});
  GameObject& loner = Troop({9, 0, 9}, false);  // on the track, not moved by the crowd
  Down();
  Frames(2);
  // The same step by hand on twins of the members, where no cached path can reach.
  GameObject& twin = scene.CreateObject("twin", &crowd->transform());
  const float dz = Utilities::CROWDS_STANDARD_MOVING_SPEED * Time::deltaTime();
  for (GameObject* m : {&a, &b}) {
    twin.transform().SetLocalPosition(m->transform().localPosition());
    twin.transform().SetPosition(twin.transform().position() + Vector3(0, 0, dz));
    const Vector3 want = twin.transform().localPosition();
    movement->MoveVertically();
    EXPECT_TRUE(SameBits(m->transform().localPosition(), want)) << m->name();
    // Undo for the next member: only the one checked matters.
    m->transform().SetLocalPosition(want);
  }
  scene.Destroy(twin);
  const Vector3 lonerAt = loner.transform().position();

  // A member joins: it runs and moves with the others from the next frame.
  GameObject& c = Troop({2.1f, 0, -0.6f});
  const float zc = Z(c), za = Z(a);
  Frames(10);
  EXPECT_NEAR(Z(c) - zc, Z(a) - za, 1e-4f);
  EXPECT_EQ(Anim(c), AnimationStates::Running_Straight);
  // A member leaves (killed): the others go on and it stays where it fell.
  allies->KillAnAlly(b);
  const float zb = Z(b);
  Frames(10);
  EXPECT_FLOAT_EQ(Z(b), zb);
  EXPECT_NEAR(Z(c) - zc, Z(a) - za, 1e-4f);
  EXPECT_TRUE(SameBits(loner.transform().position(), lonerAt));
}

}  // namespace
}  // namespace ml::testing
