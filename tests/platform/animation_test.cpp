// Animator poses: each channel moves its bone from the rest pose, cross-fades blend two clips,
// and a missing bone is skipped without disturbing the others. Out of view, a culling animator
// keeps time and events and comes back in exactly the pose of one that never stopped.
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "scene_fixture.h"

namespace ml::testing {
namespace {

AnimationChannel Swing(std::string bone, Vector3 swing, float phase = 0.f) {
  AnimationChannel c;
  c.bone = std::move(bone);
  c.swingEuler = swing;
  c.phase = phase;
  return c;
}

// The swing at normalised time u of a one-cycle channel.
float SwingAt(float u, float phase = 0.f) {
  return std::sin(2.f * Mathf::PI * (u + phase));
}

class AnimatorPose : public SceneTest {
 protected:
  AnimatorPose() : body(scene.CreateObject("body")) {
    model = &scene.CreateObject("Model", &body.transform());
    arm = &scene.CreateObject("ArmL", &model->transform());
    arm->transform().SetLocalEulerAngles({0, 0, 350});  // rest -10 degrees about z
    arm->transform().SetLocalPosition({0.5f, 1, 0});
    auto ctrl = std::make_shared<AnimatorController>();
    AnimationClip walk{"Walk", 1.f, true, {}, {}};
    walk.channels = {Swing("Nope", {90, 0, 0}), Swing("Model/ArmL", {30, 0, 0}),
                     Swing("", {0, 20, 0}, 0.25f)};
    AnimationClip wave{"Wave", 0.5f, true, {}, {}};
    wave.channels = {Swing("Model/ArmL", {0, 0, 40}), Swing("Model", {10, 0, 0})};
    ctrl->AddState("Walk", walk);
    ctrl->AddState("Wave", wave);
    controller = ctrl;
    animator = &body.AddComponent<Animator>();
    animator->controller = controller;
  }
  static void ExpectEuler(const GameObject& o, Vector3 want) {
    const Quaternion got = o.transform().localRotation();
    const float dot = std::abs(glm::dot(got, Euler(want)));
    EXPECT_NEAR(dot, 1.f, 1e-5f) << o.name() << " wants " << want.x << " " << want.y << " "
                                 << want.z;
  }

  GameObject& body;
  GameObject* model = nullptr;
  GameObject* arm = nullptr;
  std::shared_ptr<AnimatorController> controller;
  Animator* animator = nullptr;
};

TEST_F(AnimatorPose, ChannelsMoveTheirBonesFromTheRestPoseAndSkipMissingOnes) {
  scene.Frame(0.f);  // Start enters the default state
  animator->Advance(0.2f);
  const float u = 0.2f;
  ExpectEuler(*arm, {30 * SwingAt(u), 0, -10});
  ExpectEuler(body, {0, 20 * SwingAt(u, 0.25f), 0});
  ExpectEuler(*model, {0, 0, 0});
  EXPECT_EQ(arm->transform().localPosition(), Vector3(0.5f, 1, 0)) << "rest position kept";
  animator->Advance(0.5f);
  ExpectEuler(*arm, {30 * SwingAt(0.7f), 0, -10});
}

TEST_F(AnimatorPose, CrossFadeBlendsBothClipsOnSharedAndOwnBones) {
  scene.Frame(0.f);
  animator->Advance(0.1f);
  animator->CrossFadeInFixedTime("Wave", 0.4f);
  animator->Advance(0.1f);  // a quarter into the fade: weights 0.25 wave, 0.75 walk
  const float uWalk = 0.2f, uWave = 0.2f;
  ExpectEuler(*arm, {0.75f * 30 * SwingAt(uWalk), 0, -10 + 0.25f * 40 * SwingAt(uWave)});
  ExpectEuler(*model, {0.25f * 10 * SwingAt(uWave), 0, 0});
  ExpectEuler(body, {0, 0.75f * 20 * SwingAt(uWalk, 0.25f), 0});
  animator->Advance(0.45f);  // the fade is over: the body's walk channel no longer applies
  ExpectEuler(body, {0, 0, 0});
  ExpectEuler(*arm, {0, 0, -10 + 40 * SwingAt(0.1f)});
}

TEST_F(AnimatorPose, ACopyFindsItsOwnBonesAndAReplacedClipIsFollowed) {
  GameObject& copy = scene.Instantiate(body);
  GameObject& copyArm = copy.transform().Find("Model/ArmL")->gameObject();
  scene.Frame(0.f);
  animator->Advance(0.2f);
  copy.GetComponent<Animator>()->Advance(0.3f);
  ExpectEuler(*arm, {30 * SwingAt(0.2f), 0, -10});
  ExpectEuler(copyArm, {30 * SwingAt(0.3f), 0, -10});

  // The same state given other channels: the new ones apply from the next pose.
  AnimationClip walk{"Walk", 1.f, true, {}, {}};
  walk.channels = {Swing("Model", {0, 0, 15})};
  controller->AddState("Walk", walk);
  animator->Advance(0.1f);
  ExpectEuler(*model, {0, 0, 15 * SwingAt(0.3f)});
}

// A bone's object destroyed while its animator lives: the animator found it long before, so the
// next pose must notice it is gone instead of writing to it.
TEST_F(AnimatorPose, ABoneDestroyedWhileTheAnimatorLivesIsLeftOutAndTheOthersGoOn) {
  struct Case {
    const char* destroyed;
    bool modelLives;
  };
  const Case cases[] = {{"Model/ArmL", true}, {"Model", false}};
  // Copied before any pose, so each starts from the same rest pose.
  std::vector<GameObject*> copies;
  for (size_t i = 0; i < std::size(cases); ++i) copies.push_back(&scene.Instantiate(body));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.destroyed);
    GameObject& copy = *copies[i];
    Animator& a = *copy.GetComponent<Animator>();
    GameObject& model = copy.transform().Find("Model")->gameObject();
    scene.Frame(0.f);
    a.Advance(0.2f);  // Walk finds its bones
    a.Play("Wave");
    a.Advance(0.1f);  // and Wave its own
    scene.Destroy(copy.transform().Find(c.destroyed)->gameObject());
    Frames(2);  // freed at the end of the first
    a.Advance(0.1f);
    if (c.modelLives) {
      const float u = a.CurrentNormalizedTime() - std::floor(a.CurrentNormalizedTime());
      ExpectEuler(model, {10 * SwingAt(u), 0, 0});
    }
    a.Play("Walk");
    a.Advance(0.3f);
    ExpectEuler(copy, {0, 20 * SwingAt(0.3f, 0.25f), 0});
    scene.Destroy(copy);
    Frames(1);
  }
}

// ---------------------------------------------------------------- culling

bool SameBits(const Vector3& a, const Vector3& b) {
  return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
         std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
         std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}
bool SameBits(const Quaternion& a, const Quaternion& b) {
  return SameBits(Vector3(a.x, a.y, a.z), Vector3(b.x, b.y, b.z)) &&
         std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}

// Two copies of one character far down the view: `always` poses every frame, `culled` may not.
class AnimatorCulling : public SceneTest {
 protected:
  struct Character {
    GameObject* root = nullptr;
    Animator* animator = nullptr;
    std::vector<std::string> events;   // "frame:name"
    std::vector<Vector3> armAtEvents;  // the arm's local angles as each event was handled
  };

  AnimatorCulling() {
    RenderSettings::Reset();
    RenderSettings::fog = true;
    RenderSettings::fogEndDistance = 60.f;
    GameObject& cam = scene.CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>().farClip = 1000.f;
    camera = &cam.transform();

    auto ctrl = std::make_shared<AnimatorController>();
    AnimationClip walk{"Walk", 0.7f, true, {}, {}};
    AnimationChannel arm;
    arm.bone = "Model/ArmL";
    arm.baseEuler = {-75, 0, 10};
    arm.swingEuler = {30, 0, 0};
    arm.swingPosition = {0, 0.05f, 0};
    arm.cycles = 2;
    walk.channels = {arm, Swing("Model/LegL", {40, 0, 0}, 0.5f), Swing("Model", {0, 4, 0})};
    walk.events = {{0.3f, "Step"}, {0.8f, "Step2"}};
    AnimationClip wave{"Wave", 0.5f, true, {}, {}};
    wave.channels = {Swing("Model/ArmL", {0, 0, 40}), Swing("Model/Head", {0, 20, 0}, 0.1f)};
    wave.events = {{0.5f, "Wave"}};
    ctrl->AddState("Walk", walk);
    ctrl->AddState("Wave", wave);
    controller = ctrl;
    always = Make("always", AnimatorCullingMode::AlwaysAnimate);
    culled = Make("culled", AnimatorCullingMode::CullUpdateTransforms);
  }
  ~AnimatorCulling() override { RenderSettings::Reset(); }

  Character Make(const char* name, AnimatorCullingMode mode) {
    Character c;
    c.root = &scene.CreateObject(name);
    c.root->transform().SetPosition({0, 0, 200});  // far past the fog's end
    GameObject& model = scene.CreateObject("Model", &c.root->transform());
    GameObject& armL = scene.CreateObject("ArmL", &model.transform());
    armL.transform().SetLocalPosition({-0.3f, 1.4f, 0});
    armL.transform().SetLocalEulerAngles({0, 0, 5});
    scene.CreateObject("LegL", &model.transform()).transform().SetLocalPosition({-0.1f, 0.9f, 0});
    scene.CreateObject("Head", &model.transform()).transform().SetLocalPosition({0, 1.5f, 0});
    c.animator = &c.root->AddComponent<Animator>();
    c.animator->controller = controller;
    c.animator->cullingMode = mode;
    return c;
  }
  // Records the events of both characters; the handler reads the arm as a muzzle would.
  void Listen(Character& c) {
    Character* self = &c;
    c.animator->onEvent = [this, self](const std::string& e) {
      self->events.push_back(std::to_string(frame) + ":" + e);
      self->armAtEvents.push_back(Arm(*self).localEulerAngles());
    };
  }
  static Transform& Arm(const Character& c) { return *c.root->transform().Find("Model/ArmL"); }
  void Step(int n) {
    for (int i = 0; i < n; ++i) {
      ++frame;
      scene.Frame(1.f / 60.f);
    }
  }
  // Every bone of both characters holds the same bits.
  void ExpectSamePose() {
    for (const char* path : {"Model", "Model/ArmL", "Model/LegL", "Model/Head"}) {
      const Transform& a = *always.root->transform().Find(path);
      const Transform& b = *culled.root->transform().Find(path);
      EXPECT_TRUE(SameBits(a.localRotation(), b.localRotation())) << path;
      EXPECT_TRUE(SameBits(a.localPosition(), b.localPosition())) << path;
    }
  }

  std::shared_ptr<AnimatorController> controller;
  Transform* camera = nullptr;
  Character always, culled;
  int frame = 0;
};

TEST_F(AnimatorCulling, AFarAnimatorWritesNoBoneAndComesBackInThePoseItWouldHaveHad) {
  Step(3);
  EXPECT_FALSE(always.animator->BonesStale());
  EXPECT_TRUE(culled.animator->BonesStale()) << "200 units off with the fog ending at 60";
  // Both change state while far: the fade is under way when the culled one comes near.
  Step(20);
  always.animator->CrossFadeInFixedTime("Wave", 0.5f, -1, 0.2f);
  culled.animator->CrossFadeInFixedTime("Wave", 0.5f, -1, 0.2f);
  Step(10);
  EXPECT_FALSE(SameBits(Arm(always).localRotation(), Arm(culled).localRotation()))
      << "a culled arm keeps the pose it had when it went out of view";
  camera->SetPosition({0, 0, 180});  // the camera comes up to them
  Step(1);
  EXPECT_FALSE(culled.animator->BonesStale());
  ExpectSamePose();
  // And it stays in step: once out of view again (behind the camera), and back.
  camera->SetPosition({0, 0, 260});
  Step(17);
  EXPECT_TRUE(culled.animator->BonesStale()) << "behind the camera";
  camera->SetPosition({0, 0, 190});
  Step(1);
  ExpectSamePose();
  EXPECT_EQ(always.animator->CurrentNormalizedTime(), culled.animator->CurrentNormalizedTime());
}

TEST_F(AnimatorCulling, EventsFireOnTheSameFramesAndSeeTheBonesAsTheyWouldBe) {
  Listen(always);
  Listen(culled);
  Step(30);
  always.animator->CrossFadeInFixedTime("Wave", 0.3f);
  culled.animator->CrossFadeInFixedTime("Wave", 0.3f);
  Step(90);
  EXPECT_TRUE(culled.animator->BonesStale());
  ASSERT_GE(always.events.size(), 4u);
  EXPECT_EQ(always.events, culled.events);
  ASSERT_EQ(always.armAtEvents.size(), culled.armAtEvents.size());
  for (size_t i = 0; i < always.armAtEvents.size(); ++i)
    EXPECT_TRUE(SameBits(always.armAtEvents[i], culled.armAtEvents[i])) << always.events[i];
}

TEST_F(AnimatorCulling, BonesCarryingAColliderAndAnimatorsInViewPoseEveryFrame) {
  // In view (40 units ahead, fog at 60): posed.
  culled.root->transform().SetPosition({0, 0, 40});
  always.root->transform().SetPosition({0, 0, 40});
  Step(5);
  EXPECT_FALSE(culled.animator->BonesStale());
  ExpectSamePose();

  // Far, but the arm holds a hazard: its pose must be right whatever comes by.
  Character armed = Make("armed", AnimatorCullingMode::CullUpdateTransforms);
  GameObject& hazard = scene.CreateObject("Hazard", &Arm(armed));
  hazard.AddComponent<BoxCollider>().isTrigger = true;
  Character plain = Make("plain", AnimatorCullingMode::AlwaysAnimate);
  Step(12);
  EXPECT_FALSE(armed.animator->BonesStale());
  EXPECT_TRUE(SameBits(Arm(armed).localRotation(), Arm(plain).localRotation()));
  EXPECT_TRUE(SameBits(Arm(armed).localPosition(), Arm(plain).localPosition()));
}

TEST_F(AnimatorCulling, WithoutACameraEveryAnimatorPoses) {
  scene.Destroy(camera->gameObject());
  Step(40);  // past the next search for a camera
  EXPECT_FALSE(culled.animator->BonesStale());
  ExpectSamePose();
}

TEST_F(AnimatorCulling, ABoneWrittenByOthersIsPosedAgainEvenWhenTheClipHoldsStill) {
  // Held still: a zero-speed clip gives the same offsets every frame.
  always.animator->speed = 0;
  Step(3);
  Transform& arm = Arm(always);
  const Quaternion posed = arm.localRotation();
  const Vector3 at = arm.localPosition();
  arm.SetLocalEulerAngles({1, 2, 3});
  arm.SetLocalPosition({9, 9, 9});
  Step(1);
  EXPECT_TRUE(SameBits(arm.localRotation(), posed));
  EXPECT_TRUE(SameBits(arm.localPosition(), at));
}

// The same characters on clips without events: far out of view the culled one leaves the frame
// altogether and must come back, however it is woken, with the clock of one that never left.
class AnimatorRestTest : public AnimatorCulling {
 protected:
  AnimatorRestTest() {
    for (const char* state : {"Walk", "Wave"}) {
      AnimationClip clip = controller->Find(state)->clip;
      clip.events.clear();
      controller->AddState(state, clip, "Pace");
    }
  }
  // Uneven frame times, as a window gives them: a replay that drops or repeats one shows.
  void StepUneven(int n) {
    static constexpr float kTimes[] = {1.f / 60, 1.f / 47, 1.f / 90, 1.f / 33, 1.f / 71};
    for (int i = 0; i < n; ++i) {
      ++frame;
      scene.Frame(kTimes[frame % 5]);
    }
  }
  void ExpectSameClock() {
    EXPECT_EQ(std::bit_cast<uint32_t>(always.animator->CurrentNormalizedTime()),
              std::bit_cast<uint32_t>(culled.animator->CurrentNormalizedTime()));
  }
};

// Calls another animator in its own Update, on one chosen frame.
class CallOnFrame : public Behaviour<CallOnFrame> {
 public:
  std::function<void()> call;
  int atFrame = 0;
  void Update() override {
    if (Time::frameCount() == atFrame && call) call();
  }
};

TEST_F(AnimatorRestTest, AFarAnimatorRestsAndComesBackWithTheClockOfOneThatNeverLeft) {
  StepUneven(4);
  EXPECT_TRUE(culled.animator->AtRest()) << "200 units off with the fog ending at 60";
  EXPECT_FALSE(always.animator->AtRest());
  StepUneven(37);
  camera->SetPosition({0, 0, 180});  // the view comes up to them
  StepUneven(1);
  EXPECT_FALSE(culled.animator->AtRest());
  EXPECT_FALSE(culled.animator->BonesStale());
  ExpectSamePose();
  ExpectSameClock();
  // Behind the camera, and back.
  camera->SetPosition({0, 0, 260});
  StepUneven(23);
  EXPECT_TRUE(culled.animator->AtRest()) << "behind the camera";
  camera->SetPosition({0, 0, 190});
  StepUneven(1);
  ExpectSamePose();
  ExpectSameClock();
}

TEST_F(AnimatorRestTest, ARestLongerThanTheKeptFrameTimesKeepsTheClock) {
  // The rest keeps a few thousand frame times, then brings every clock up to date: pairs woken
  // one a frame around that moment, then the fixture's pair much later.
  std::vector<std::pair<Character, Character>> pairs;
  for (int i = 0; i < 40; ++i)
    pairs.emplace_back(Make("resting", AnimatorCullingMode::CullUpdateTransforms),
                       Make("twin", AnimatorCullingMode::AlwaysAnimate));
  StepUneven(4075);
  for (auto& [resting, twin] : pairs) {
    ASSERT_TRUE(resting.animator->AtRest());
    resting.root->transform().SetPosition({0, 0, 30});
    StepUneven(1);
  }
  for (auto& [resting, twin] : pairs)
    EXPECT_EQ(std::bit_cast<uint32_t>(resting.animator->CurrentNormalizedTime()),
              std::bit_cast<uint32_t>(twin.animator->CurrentNormalizedTime()));
  StepUneven(5000);
  EXPECT_TRUE(culled.animator->AtRest());
  camera->SetPosition({0, 0, 180});
  StepUneven(1);
  ExpectSamePose();
  ExpectSameClock();
}

TEST_F(AnimatorRestTest, ACallWakesItFirstWhereverInTheFrameItComes) {
  // A pair called from a component that runs before it in the frame, and from one after it;
  // the fixture's pair is called between frames.
  GameObject& early = scene.CreateObject("early");
  CallOnFrame& before = early.AddComponent<CallOnFrame>();
  Character resting = Make("resting", AnimatorCullingMode::CullUpdateTransforms);
  Character twin = Make("twin", AnimatorCullingMode::AlwaysAnimate);
  GameObject& lateObject = scene.CreateObject("late");
  CallOnFrame& after = lateObject.AddComponent<CallOnFrame>();
  const std::vector<Animator*> pair{resting.animator, twin.animator};
  before.call = [&] {
    for (Animator* a : pair) a->CrossFadeInFixedTime("Wave", 0.2f);
  };
  after.call = [&] {
    for (Animator* a : pair) a->SetFloat("Pace", 1.7f);
  };
  StepUneven(10);
  ASSERT_TRUE(resting.animator->AtRest());
  ASSERT_TRUE(culled.animator->AtRest());
  before.atFrame = Time::frameCount() + 5;
  StepUneven(40);  // past the fade: at rest again
  ASSERT_TRUE(resting.animator->AtRest());
  after.atFrame = Time::frameCount() + 7;
  StepUneven(20);
  for (Animator* a : {always.animator, culled.animator}) a->Play("Wave", -1, 0.25f);
  StepUneven(15);
  for (Animator* a : {always.animator, culled.animator}) a->SetFloat("Pace", 0.4f);
  StepUneven(15);
  EXPECT_TRUE(resting.animator->AtRest());
  EXPECT_TRUE(culled.animator->AtRest());
  ExpectSameClock();
  EXPECT_EQ(std::bit_cast<uint32_t>(resting.animator->CurrentNormalizedTime()),
            std::bit_cast<uint32_t>(twin.animator->CurrentNormalizedTime()));
  EXPECT_EQ(resting.animator->CurrentStateName(), "Wave");
  camera->SetPosition({0, 0, 180});
  StepUneven(1);
  ExpectSamePose();
  for (const char* path : {"Model", "Model/ArmL", "Model/Head"})
    EXPECT_TRUE(SameBits(resting.root->transform().Find(path)->localRotation(),
                         twin.root->transform().Find(path)->localRotation()))
        << path;
}

TEST_F(AnimatorRestTest, MovingItOrAnAncestorNearTheViewWakesIt) {
  GameObject& group = scene.CreateObject("group");
  culled.root->transform().SetParent(&group.transform());  // 200 ahead of the group
  StepUneven(6);
  ASSERT_TRUE(culled.animator->AtRest());
  EXPECT_EQ(scene.animatorRest().size(), 1u);
  group.transform().SetPosition({0, 0, -160});  // the whole group comes into view
  StepUneven(1);
  EXPECT_FALSE(culled.animator->AtRest());
  ExpectSamePose();
  ExpectSameClock();

  // Rests again far off, then is re-parented under something in view.
  group.transform().SetPosition({0, 0, 300});
  StepUneven(6);
  ASSERT_TRUE(culled.animator->AtRest());
  GameObject& near = scene.CreateObject("near");
  near.transform().SetPosition({0, 0, -170});
  culled.root->transform().SetParent(&near.transform(), false);  // 30 ahead of the camera
  StepUneven(1);
  EXPECT_FALSE(culled.animator->AtRest());
  ExpectSamePose();
  // The counts on the old chain went with it: writing the old group wakes nothing.
  near.transform().SetPosition({0, 0, 300});
  StepUneven(6);
  ASSERT_TRUE(culled.animator->AtRest());
  group.transform().SetPosition({0, 0, -180});
  StepUneven(1);
  EXPECT_TRUE(culled.animator->AtRest());
}

TEST_F(AnimatorRestTest, DisabledOrDestroyedAtRestItLeavesTheRestWithItsClock) {
  StepUneven(8);
  ASSERT_TRUE(culled.animator->AtRest());
  // Both stop at the same frame and start again later: the clocks still agree.
  always.animator->SetEnabled(false);
  culled.animator->SetEnabled(false);
  EXPECT_FALSE(culled.animator->AtRest());
  EXPECT_EQ(scene.animatorRest().size(), 0u);
  StepUneven(12);
  always.animator->SetEnabled(true);
  culled.animator->SetEnabled(true);
  StepUneven(30);
  ASSERT_TRUE(culled.animator->AtRest());
  ExpectSameClock();
  EXPECT_TRUE(culled.animator->AtRest()) << "reading the clock does not bring it back";
  // The whole character goes at rest: nothing is left behind to wake.
  scene.Destroy(*culled.root);
  StepUneven(3);
  EXPECT_EQ(scene.animatorRest().size(), 0u);
  camera->SetPosition({0, 0, 180});
  StepUneven(3);
}

}  // namespace
}  // namespace ml::testing
