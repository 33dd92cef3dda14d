#include "platform/animation.h"

#include <bit>
#include <cmath>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace ml {

// ---------------------------------------------------------------- AnimatorController

AnimatorController::State& AnimatorController::AddState(std::string name, AnimationClip clip,
                                                        std::string speedParameter) {
  for (State& s : states_)
    if (s.name == name) {
      s.clip = std::move(clip);
      s.speedParameter = std::move(speedParameter);
      return s;
    }
  states_.push_back({std::move(name), std::move(clip), std::move(speedParameter)});
  return states_.back();
}

void AnimatorController::AddTriggerTransition(std::string trigger, std::string from, std::string to,
                                              float duration) {
  transitions_.push_back({std::move(trigger), std::move(from), std::move(to), duration});
}

const AnimatorController::State* AnimatorController::Find(std::string_view name) const {
  for (const State& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

// ---------------------------------------------------------------- Animator

namespace {

const std::string kNoState;

bool IsZero(const Vector3& v) {
  return v.x == 0.f && v.y == 0.f && v.z == 0.f;
}
bool HasNegativeZero(const Vector3& v) {
  return std::bit_cast<uint32_t>(v.x) == 0x80000000u ||
         std::bit_cast<uint32_t>(v.y) == 0x80000000u || std::bit_cast<uint32_t>(v.z) == 0x80000000u;
}

// A channel that does not swing adds base + swing * s with swing zero: the signed zero it adds
// leaves every base value but -0 as it is, so the sine need not be taken at all.
bool NeedsSine(const AnimationChannel& c) {
  return !(IsZero(c.swingEuler) && IsZero(c.swingPosition)) || HasNegativeZero(c.baseEuler) ||
         HasNegativeZero(c.basePosition);
}

// Beyond this many units past the far end of the view, or behind the eye, nothing of a
// character or a trap's moving part can show.
constexpr float kViewMargin = 10.f;
// A culled animator rests only this much further out, and wakes this much before it would
// pose again: the view may move a little between the test before Update and its own.
constexpr float kRestBeyond = 4.f;
constexpr float kWakeBefore = 2.f;
// Frame times kept for resting animators; past this, every one is brought up to date (a few
// thousand frames: bringing a crowd of them up to date then takes a millisecond or two).
constexpr size_t kMaxRestFrames = 4096;

// The main camera's view, found once a frame.
struct View {
  uint64_t scene = 0;  // serial
  int frame = -1;
  bool known = false;
  Vector3 eye{0, 0, 0}, forward{0, 0, 1};
  float far = 0;
  Ref<Camera> camera;
  int searched = -1000;  // frame of the last full search
};
View g_view;

// The main camera of the running scene, searched for now and then while there is none.
Camera* ViewCamera(View& v) {
  const uint64_t scene = Scene::Current() ? Scene::Current()->serial() : 0;
  const int frame = Time::frameCount();
  if (v.scene != scene) {
    v.camera.reset();
    v.searched = -1000;
    v.frame = -1;
  }
  v.scene = scene;
  Camera* cam = v.camera.get();
  if (cam && !(cam->isActiveAndEnabled() && cam->CompareTag("MainCamera"))) cam = nullptr;
  // Without a camera every animator poses; look again now and then, not every frame.
  if (!cam && (frame - v.searched >= 30 || frame < v.searched)) {
    v.searched = frame;
    cam = Camera::main();
    v.camera = cam;
  }
  return cam;
}

void ReadView(const Camera* cam, View& v) {
  v.known = cam != nullptr;
  if (!cam) return;
  const Transform& t = cam->transform();
  v.eye = t.position();
  v.forward = t.forward();
  v.far = cam->farClip;
  if (RenderSettings::fog) v.far = std::min(v.far, RenderSettings::fogEndDistance);
}

// The view the culling animators test against, read once a frame.
const View& CurrentView() {
  View& v = g_view;
  const int frame = Time::frameCount();
  const uint64_t scene = Scene::Current() ? Scene::Current()->serial() : 0;
  if (v.scene == scene && v.frame == frame && (!v.known || v.camera.get())) return v;
  Camera* cam = ViewCamera(v);
  v.frame = frame;
  ReadView(cam, v);
  return v;
}

// The view as it is now, leaving the frame's reading to the animators.
View LiveView() {
  Camera* cam = ViewCamera(g_view);
  View v;
  ReadView(cam, v);
  return v;
}

}  // namespace

Animator::Animator(const Animator& other)
    : Behaviour<Animator>(other),
      controller(other.controller),
      speed(other.speed),
      cullingMode(other.cullingMode),
      onEvent(other.onEvent),
      floats_(other.floats_) {}

const std::string& Animator::CurrentStateName() const {
  return blend_.current.state ? blend_.current.state->name : kNoState;
}

bool Animator::HasState(std::string_view state) const {
  return controller && controller->Find(state) != nullptr;
}

float Animator::StateLength(std::string_view state) const {
  const AnimatorController::State* s = controller ? controller->Find(state) : nullptr;
  return s ? s->clip.length : 0.f;
}

void Animator::Enter(std::string_view state, float offset, float fadeSeconds) {
  const AnimatorController::State* s = controller ? controller->Find(state) : nullptr;
  if (!s) {
    std::string key(state);
    if (!warned_[key]) {
      warned_[key] = true;
      Debug::LogWarning("Animator on ", gameObject().name(), ": no state named \"", key, "\"");
    }
    return;
  }
  Wake();
  Blend& b = blend_;
  if (fadeSeconds > 0.f && b.current.state) {
    b.previous = b.current;
    b.fade = 0;
    b.fadeDuration = fadeSeconds;
  } else {
    b.previous = {};
    b.fade = b.fadeDuration = 0;
  }
  b.current.state = s;
  b.current.time = offset;
}

void Animator::CrossFade(std::string_view state, float normalizedTransition, int layer,
                         float normalizedTimeOffset) {
  if (layer > 0) {
    Debug::LogWarning("Animator on ", gameObject().name(), ": layer ", layer, " does not exist");
    return;
  }
  Enter(state, normalizedTimeOffset, normalizedTransition * StateLength(state));
}

void Animator::CrossFadeInFixedTime(std::string_view state, float seconds, int layer,
                                    float normalizedTimeOffset) {
  if (layer > 0) return;
  Enter(state, normalizedTimeOffset, seconds);
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  if (layer > 0) return;
  Enter(state, normalizedTime, 0.f);
}

void Animator::SetFloat(std::string_view name, float value) {
  Wake();
  for (auto& [key, v] : floats_)
    if (key == name) {
      v = value;
      return;
    }
  floats_.emplace_back(std::string(name), value);
}

float Animator::GetFloat(std::string_view name) const {
  for (const auto& [key, v] : floats_)
    if (key == name) return v;
  return 0.f;
}

void Animator::SetTrigger(std::string_view name) {
  if (!controller) return;
  const std::string& now = CurrentStateName();
  for (const auto& t : controller->transitions())
    if (t.trigger == name && (t.from.empty() || t.from == now)) {
      CrossFadeInFixedTime(t.to, t.duration);
      return;
    }
}

float Animator::SpeedOf(const Playing& p) const {
  float s = speed;
  if (p.state && !p.state->speedParameter.empty()) {
    float f = 1.f;
    for (const auto& [key, v] : floats_)
      if (key == p.state->speedParameter) {
        f = v;
        break;
      }
    s *= f;
  }
  return s;
}

void Animator::Step(Playing& p, float dt, bool fireEvents) {
  if (!p.state) return;
  const AnimationClip& clip = p.state->clip;
  const float t0 = p.time;
  float t1 = t0 + (clip.length > 0.f ? dt * SpeedOf(p) / clip.length : 1.f);
  if (!clip.loop) t1 = std::min(t1, 1.f);
  p.time = t1;
  if (!fireEvents || !onEvent || clip.events.empty() || t1 <= t0) return;
  // Every pass of an event's point within (t0, t1], counting loops.
  const int firstLoop = static_cast<int>(std::floor(t0));
  const int lastLoop = clip.loop ? static_cast<int>(std::floor(t1)) : 0;
  for (int k = firstLoop; k <= lastLoop; ++k)
    for (const AnimationEvent& e : clip.events) {
      const float at = static_cast<float>(k) + e.normalizedTime;
      if (at > t0 && at <= t1) {
        // A handler may read the bones (a muzzle on the gun): show it the pose it would see.
        if (stale_) CatchUp();
        onEvent(e.function);
      }
    }
}

void Animator::StepBlend(float dt) {
  Blend& b = blend_;
  Step(b.current, dt, true);
  if (b.fade < b.fadeDuration) {
    Step(b.previous, dt, false);
    b.fade += dt;
    if (b.fade >= b.fadeDuration) b.previous = {};
  }
}

int Animator::BoneFor(const std::string& path) {
  for (size_t i = 0; i < bonePaths_.size(); ++i)
    if (bonePaths_[i].first == path) return bonePaths_[i].second;
  Bone b;
  Transform* t = path.empty() ? &transform() : transform().Find(path);
  if (t) {
    b.object = t->gameObject();
    b.live = t;  // good until an object is freed (a pose may be finding its bones as it goes)
    b.restEuler = t->localEulerAngles();
    // Keep rest angles near zero so blending never takes the long way round.
    for (int i = 0; i < 3; ++i)
      if (b.restEuler[i] > 180.f) b.restEuler[i] -= 360.f;
    b.restPosition = t->localPosition();
    if (t->gameObject().GetComponentInChildren<Collider>(true)) colliderBones_ = true;
  }
  int index = -1;
  if (t) {
    index = static_cast<int>(bones_.size());
    bones_.push_back(b);
  }
  bonePaths_.emplace_back(path, index);
  return index;
}

int Animator::ClipBonesFor(const AnimationClip& clip) {
  for (size_t i = 0; i < clipBones_.size(); ++i)
    if (clipBones_[i].clip == &clip && clipBones_[i].channels == clip.channels.size())
      return static_cast<int>(i);
  ClipBones cb{&clip, clip.channels.size(), {}, {}};
  cb.bone.reserve(clip.channels.size());
  for (const AnimationChannel& c : clip.channels) {
    cb.bone.push_back(BoneFor(c.bone));
    cb.sine.push_back(NeedsSine(c) ? 1 : 0);
  }
  clipBones_.push_back(std::move(cb));
  return static_cast<int>(clipBones_.size() - 1);
}

const std::vector<int>* Animator::Bind(Playing& p) {
  const AnimationClip& clip = p.state->clip;
  if (p.bones < 0 || clipBones_[static_cast<size_t>(p.bones)].clip != &clip ||
      clipBones_[static_cast<size_t>(p.bones)].channels != clip.channels.size())
    p.bones = ClipBonesFor(clip);
  return &clipBones_[static_cast<size_t>(p.bones)].bone;
}

void Animator::Accumulate(Playing& p, float weight) {
  if (!p.state || weight <= 0.f) return;
  const AnimationClip& clip = p.state->clip;
  const std::vector<int>& boneOf = *Bind(p);
  const std::vector<uint8_t>& sine = clipBones_[static_cast<size_t>(p.bones)].sine;
  float u = p.time;
  if (clip.loop)
    u -= std::floor(u);
  else
    u = Mathf::Clamp01(u);
  for (size_t i = 0; i < clip.channels.size(); ++i) {
    if (boneOf[i] < 0) continue;
    const AnimationChannel& c = clip.channels[i];
    Bone* b = &bones_[static_cast<size_t>(boneOf[i])];
    const float s = sine[i] ? std::sin(2.f * Mathf::PI * (c.cycles * u + c.phase)) : 0.f;
    b->euler += weight * (c.baseEuler + c.swingEuler * s + c.turnEuler * u);
    b->position += weight * (c.basePosition + c.swingPosition * s + c.movePosition * u);
  }
}

float Animator::Blend::Weight() const {
  return fadeDuration > 0.f ? Mathf::Clamp01(fade / fadeDuration) : 1.f;
}

void Animator::Pose(Blend& blend) {
  // A bone's object may have been destroyed since the last pose; resolving every handle each
  // pose would cost a registry lookup per bone, so only after something was freed.
  const bool recheck = bonesAt_ != ObjectRegistry::FreeCount();
  bonesAt_ = ObjectRegistry::FreeCount();
  for (Bone& b : bones_) {
    if (recheck) {
      GameObject* o = b.object.get();
      b.live = o ? &o->transform() : nullptr;
    }
    // The bones' transforms are read below, each in its own object: fetch them all at once.
    __builtin_prefetch(b.live);
    __builtin_prefetch(reinterpret_cast<const char*>(b.live) + 64);
    b.euler = b.position = Vec3::zero;
  }
  const float w = blend.Weight();
  Accumulate(blend.current, w);
  if (w < 1.f) Accumulate(blend.previous, 1.f - w);
  for (Bone& b : bones_) {
    Transform* t = b.live;
    if (!t) continue;  // its object was destroyed
    const Vector3 euler = b.restEuler + b.euler;
    const Vector3 position = b.restPosition + b.position;
    // Unchanged and untouched since this animator wrote it: the same write would change nothing.
    const bool untouched = b.written && t->writeStamp() == b.writtenStamp;
    if (!untouched || !SameBits(euler, b.writtenEuler)) t->SetLocalEulerAngles(euler);
    if (!untouched || !SameBits(position, b.writtenPosition)) t->SetLocalPosition(position);
    b.writtenEuler = euler;
    b.writtenPosition = position;
    b.writtenStamp = t->writeStamp();
    b.written = true;
  }
  stale_ = false;
}

void Animator::CatchUp() {
  stale_ = false;
  Pose(pending_);
}

void Animator::Advance(float dt) {
  Wake();
  if (!controller) return;
  StepBlend(dt);
  Pose(blend_);
}

bool Animator::OutOfView() {
  const View& v = CurrentView();
  if (!v.known) return false;
  const Transform& t = transform();
  const uint64_t chain = t.chainStamp();
  if (!viewKnown_ || chain > viewStamp_) {
    viewPosition_ = t.position();
    viewStamp_ = Transform::writeCount();
    viewKnown_ = true;
  }
  const float depth = glm::dot(viewPosition_ - v.eye, v.forward);
  return depth > v.far + kViewMargin || depth < -kViewMargin;
}

void Animator::Start() {
  if (blend_.current.state || !controller) return;
  if (const AnimatorController::State* s = controller->DefaultState()) Enter(s->name, 0.f, 0.f);
}

void Animator::Update() {
  const float dt = Time::deltaTime();
  if (cullingMode == AnimatorCullingMode::AlwaysAnimate || colliderBones_ || !controller ||
      !OutOfView()) {
    Advance(dt);
    return;
  }
  StepBlend(dt);
  // Bones are still found (and their rest poses read) on the frame a pose would first use them.
  Blend& b = blend_;
  const float w = b.Weight();
  if (b.current.state && w > 0.f) Bind(b.current);
  if (w < 1.f && b.previous.state && 1.f - w > 0.f) Bind(b.previous);
  if (colliderBones_) {
    // A bone found just now carries a collider: pose as always from here on.
    Pose(b);
    return;
  }
  pending_ = b;
  stale_ = true;
  const AnimationClip* clip = b.current.state ? &b.current.state->clip : nullptr;
  if (!clip || b.current.bones < 0 || IsInTransition() || !clip->events.empty()) return;
  const View& v = CurrentView();
  const float depth = glm::dot(viewPosition_ - v.eye, v.forward);
  if (depth > v.far + kViewMargin + kRestBeyond || depth < -kViewMargin - kRestBeyond) Rest();
}

void Animator::OnDisable() {
  Wake();
}

void Animator::Rest() {
  scene().animatorRest().Add(*this, viewPosition_);
  transform().CountResting(+1);
  PauseUpdate();
}

void Animator::Settle() const {
  if (restIndex_ < 0) return;
  AnimatorRest& rest = scene().animatorRest();
  // Every frame whose Update it missed: this one too once its turn in the pass is over.
  uint64_t last = rest.tick_;
  if (rest.updating_ && !scene().UpdateTurnOver(*this)) --last;
  rest.Replay(rest.entries_[static_cast<size_t>(restIndex_)], last);
}

void Animator::Wake() {
  if (restIndex_ < 0) return;
  Settle();
  AnimatorRest& rest = scene().animatorRest();
  rest.Remove(*this);
  transform().CountResting(-1);
  pending_ = blend_;
  ResumeUpdate();
}

// ---------------------------------------------------------------- AnimatorRest

void AnimatorRest::Add(Animator& a, const Vector3& position) {
  a.restIndex_ = static_cast<int32_t>(entries_.size());
  entries_.push_back({position, tick_ + 1, &a});
}

void AnimatorRest::Remove(Animator& a) {
  const size_t i = static_cast<size_t>(a.restIndex_);
  a.restIndex_ = -1;
  if (i + 1 != entries_.size()) {
    entries_[i] = entries_.back();
    entries_[i].animator->restIndex_ = static_cast<int32_t>(i);
  }
  entries_.pop_back();
}

void AnimatorRest::Replay(Entry& e, uint64_t last) {
  // At rest the state holds still and has no events and no fade: each frame is Step's sum.
  Animator& a = *e.animator;
  Animator::Playing& p = a.blend_.current;
  const AnimationClip& clip = p.state->clip;
  const float speed = a.SpeedOf(p);
  float t = p.time;
  for (uint64_t k = e.firstMissed; k <= last; ++k) {
    const float dt = times_[static_cast<size_t>(k - firstTime_)];
    t = t + (clip.length > 0.f ? dt * speed / clip.length : 1.f);
    if (!clip.loop) t = std::min(t, 1.f);
  }
  p.time = t;
  e.firstMissed = last + 1;
}

void AnimatorRest::BeforeUpdate() {
  ++tick_;
  updating_ = true;
  if (entries_.empty()) {
    times_.clear();
    return;
  }
  if (times_.empty()) firstTime_ = tick_;
  times_.push_back(Time::deltaTime());
  if (times_.size() > kMaxRestFrames) {
    // Bring every clock up to date through the last frame and start the times afresh.
    for (Entry& e : entries_) Replay(e, tick_ - 1);
    times_.assign(1, times_.back());
    firstTime_ = tick_;
  }
  const View v = LiveView();
  const bool moved = chainsWritten_;
  chainsWritten_ = false;
  for (size_t i = 0; i < entries_.size();) {
    const Entry& e = entries_[i];
    const float depth = glm::dot(e.position - v.eye, v.forward);
    bool wake = !v.known ||
                (depth <= v.far + kViewMargin + kWakeBefore && depth >= -kViewMargin - kWakeBefore);
    if (!wake && moved) {
      const Animator& a = *e.animator;
      wake = a.transform().chainStamp() > a.viewStamp_;
    }
    if (wake)
      e.animator->Wake();  // its entry is replaced by the last one
    else
      ++i;
  }
  if (entries_.empty()) times_.clear();
}

void Transform::ReportRestingWrite() {
  if (AnimatorRest* rest = owner_->scene().animatorRest_.get()) rest->chainsWritten_ = true;
}

}  // namespace ml
