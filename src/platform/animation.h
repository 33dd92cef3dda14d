#pragma once
// Character animation: named states with procedural clips, cross-fades and parameters.
//   AnimationClip    a looping or one-shot pose over time: channels that swing or turn named
//                    bones (children found by path) and events fired at points of the clip
//   AnimatorController  shared set of states (name -> clip, speed parameter) and trigger
//                    transitions; one per kind of character
//   Animator         component playing one controller on its object: CrossFade, Play, float and
//                    trigger parameters; poses the bones in its Update
// Bones are found below the animator's object once, when a clip is first posed (each clip's
// channels then point straight at their bones); a missing bone is skipped, and so is a bone
// whose object was destroyed since (bones are held by handle). A bone whose pose did
// not change since the animator last wrote it is not written again. Main thread only.
// Culling (cullingMode CullUpdateTransforms): while the object is beyond the main camera's view
// (past the fog's end or the far plane, or behind the camera) the animator keeps its time and
// events but writes no bone; near again, it poses exactly as if it never stopped. An animator
// whose bones carry colliders always poses, and a clip event first brings the bones up to date.
// Rest: a culled animator well past the view, holding a state with no events and no fade,
// leaves the frame altogether (AnimatorRest). It comes back when the view comes near, when it
// or an ancestor is written, or when it is called, and first replays the frame times it
// missed, so its clock keeps its bits. (`speed` is read when it comes back.)
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene.h"

namespace ml {

/// One bone's motion in a clip, at normalised time u in [0, 1):
/// euler = baseEuler + swingEuler * sin(2 pi (cycles * u + phase)) + turnEuler * u, and the
/// same for the local position. The bone's rest pose (read on first use) is added to both.
struct AnimationChannel {
  std::string bone;  // path below the animator's object ("Model/ArmL"); "" is the object itself
  Vector3 baseEuler{0, 0, 0};
  Vector3 swingEuler{0, 0, 0};
  Vector3 turnEuler{0, 0, 0};
  Vector3 basePosition{0, 0, 0};
  Vector3 swingPosition{0, 0, 0};
  Vector3 movePosition{0, 0, 0};
  float cycles = 1.f;
  float phase = 0.f;
};

struct AnimationEvent {
  float normalizedTime = 0;  // 0..1 into the clip
  std::string function;      // name handed to the animator's event handler
};

struct AnimationClip {
  std::string name;
  float length = 1.f;  // seconds at speed 1
  bool loop = true;
  std::vector<AnimationChannel> channels;
  std::vector<AnimationEvent> events;
};

/// The states of one kind of character. Shared by every animator made from the same template.
class AnimatorController {
 public:
  struct State {
    std::string name;
    AnimationClip clip;
    std::string speedParameter;  // float parameter multiplying the playback speed, or ""
  };
  struct TriggerTransition {
    std::string trigger;
    std::string from;  // "" from any state
    std::string to;
    float duration = 0.1f;  // seconds of cross-fade
  };

  /// Adds (or replaces) a state; the first state added is the default.
  State& AddState(std::string name, AnimationClip clip, std::string speedParameter = {});
  void AddTriggerTransition(std::string trigger, std::string from, std::string to,
                            float duration = 0.1f);
  /// The state of that name, or nullptr.
  const State* Find(std::string_view name) const;
  const State* DefaultState() const { return states_.empty() ? nullptr : &states_.front(); }
  const std::vector<TriggerTransition>& transitions() const { return transitions_; }
  const std::vector<State>& states() const { return states_; }

 private:
  std::vector<State> states_;
  std::vector<TriggerTransition> transitions_;
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

enum class AnimatorCullingMode {
  AlwaysAnimate,         // poses every frame
  CullUpdateTransforms,  // out of view: time and events go on, bones are written when back
};

class Animator : public Behaviour<Animator> {
 public:
  Animator() = default;
  /// A copy plays the same controller from the start; its bones are found on its own object.
  Animator(const Animator& other);

  AnimatorControllerPtr controller;
  float speed = 1.f;
  AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;
  /// Receives the event names of the clips as they are passed.
  std::function<void(const std::string&)> onEvent;

  /// Fades into `state` over `normalizedTransition` of the target state's length, starting it at
  /// `normalizedTimeOffset` of its length. An unknown state is logged once and ignored.
  /// `layer` must be 0 or -1 (one layer).
  void CrossFade(std::string_view state, float normalizedTransition, int layer = -1,
                 float normalizedTimeOffset = 0.f);
  /// Fades over `seconds` of real clip time instead.
  void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1,
                            float normalizedTimeOffset = 0.f);
  /// Jumps to `state` at once.
  void Play(std::string_view state, int layer = -1, float normalizedTime = 0.f);
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  /// Fires the trigger transitions of that name from the current state (consumed at once).
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name) { (void)name; }
  bool HasState(std::string_view state) const;

  /// The state playing (the target while fading), "" before any.
  const std::string& CurrentStateName() const;
  /// Normalised time of the current state (grows past 1 while a looping clip repeats).
  float CurrentNormalizedTime() const {
    Settle();
    return blend_.current.time;
  }
  bool IsInTransition() const { return blend_.fade < blend_.fadeDuration; }
  /// Length in seconds of a state's clip, 0 when unknown.
  float StateLength(std::string_view state) const;

  /// Advances the states by `dt` seconds and poses the bones. Called by Update.
  void Advance(float dt);
  /// Whether the last Update left the bones unposed (culled out of view).
  bool BonesStale() const { return stale_; }
  /// Whether it rests out of the frame until the view comes near.
  bool AtRest() const { return restIndex_ >= 0; }

  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  friend class AnimatorRest;
  struct Playing {
    const AnimatorController::State* state = nullptr;
    float time = 0;  // normalised
    int bones = -1;  // index into clipBones_ once resolved
  };
  // What a pose is made of: the states and the fade between them.
  struct Blend {
    Playing current, previous;
    float fade = 0, fadeDuration = 0;
    float Weight() const;  // of current
  };
  struct Bone {
    Ref<GameObject> object;     // may be destroyed before the animator
    Transform* live = nullptr;  // its transform while no object was freed since bonesAt_
    Vector3 restEuler{0, 0, 0};
    Vector3 restPosition{0, 0, 0};
    Vector3 euler{0, 0, 0}, position{0, 0, 0};  // this frame's offsets from the rest pose
    // What this animator last wrote, and the bone's write stamp right after.
    Vector3 writtenEuler{0, 0, 0}, writtenPosition{0, 0, 0};
    uint64_t writtenStamp = 0;
    bool written = false;
  };
  void Enter(std::string_view state, float offset, float fadeSeconds);
  float SpeedOf(const Playing& p) const;
  void Step(Playing& p, float dt, bool fireEvents);
  void StepBlend(float dt);
  int BoneFor(const std::string& path);
  int ClipBonesFor(const AnimationClip& clip);
  const std::vector<int>* Bind(Playing& p);
  void Accumulate(Playing& p, float weight);
  void Pose(Blend& b);
  void CatchUp();
  bool OutOfView();
  // Leaves the frame (called at the end of a culled Update), and comes back after replaying
  // the frames missed.
  void Rest();
  void Wake();
  // At rest: brings the clock up to date without coming back (the clock is not the object's
  // state a reader sees, so a const read may do it).
  void Settle() const;

  Blend blend_;
  // The blend the bones would show now while they are stale.
  Blend pending_;
  bool stale_ = false;
  bool colliderBones_ = false;  // a bone's subtree holds a collider: never culled
  // Where the object was when its chain was last written (for the view test).
  Vector3 viewPosition_{0, 0, 0};
  uint64_t viewStamp_ = 0;
  bool viewKnown_ = false;
  std::vector<std::pair<std::string, float>> floats_;
  // Found on this object, never copied: the bones in the order first met, their paths, and
  // per clip the bone of each channel (-1 when missing).
  std::vector<Bone> bones_;
  uint64_t bonesAt_ = 0;  // ObjectRegistry::FreeCount() when the bones were last resolved
  std::vector<std::pair<std::string, int>> bonePaths_;
  struct ClipBones {
    const AnimationClip* clip;
    size_t channels;
    std::vector<int> bone;
    std::vector<uint8_t> sine;  // per channel: the swing's sine must be taken
  };
  std::vector<ClipBones> clipBones_;
  std::unordered_map<std::string, bool> warned_;
  int32_t restIndex_ = -1;  // entry in the scene's AnimatorRest while at rest
};

/// The animators of one scene at rest (scene.animatorRest()). Before each Update it wakes the
/// ones the view has come near and, after a write to a chain holding one, those that moved; it
/// keeps the frame times a woken animator replays.
class AnimatorRest {
 public:
  explicit AnimatorRest(Scene& scene) : scene_(scene) {}
  AnimatorRest(const AnimatorRest&) = delete;
  AnimatorRest& operator=(const AnimatorRest&) = delete;
  size_t size() const { return entries_.size(); }
  void BeforeUpdate();
  void AfterUpdate() { updating_ = false; }

 private:
  friend class Animator;
  friend class Transform;
  struct Entry {
    Vector3 position;      // where its object was when it went to rest
    uint64_t firstMissed;  // frame tick of the first Update it missed
    Animator* animator;
  };
  void Add(Animator& a, const Vector3& position);
  void Remove(Animator& a);
  // Brings `e`'s clock through tick `last` (inclusive).
  void Replay(Entry& e, uint64_t last);

  Scene& scene_;
  std::vector<Entry> entries_;
  std::vector<float> times_;  // Time::deltaTime of each frame from tick firstTime_
  uint64_t firstTime_ = 0;
  uint64_t tick_ = 0;      // frames seen by BeforeUpdate
  bool updating_ = false;  // between BeforeUpdate and AfterUpdate
  bool chainsWritten_ = false;
};

}  // namespace ml
