// Animator poses: each channel moves its bone from the rest pose, cross-fades blend two clips,
// and a missing bone is skipped without disturbing the others.
#include <cmath>

#include "platform/animation.h"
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

}  // namespace
}  // namespace ml::testing
