#include "platform/animation.h"

#include <cmath>

#include "platform/log.h"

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

Animator::Animator(const Animator& other)
    : Behaviour<Animator>(other),
      controller(other.controller),
      speed(other.speed),
      onEvent(other.onEvent),
      floats_(other.floats_) {}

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
  if (fadeSeconds > 0.f && current_.state) {
    previous_ = current_;
    fade_ = 0;
    fadeDuration_ = fadeSeconds;
  } else {
    previous_ = {};
    fade_ = fadeDuration_ = 0;
  }
  current_.name = s->name;
  current_.state = s;
  current_.time = offset;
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
  floats_[std::string(name)] = value;
}

float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(std::string(name));
  return it == floats_.end() ? 0.f : it->second;
}

void Animator::SetTrigger(std::string_view name) {
  if (!controller) return;
  for (const auto& t : controller->transitions())
    if (t.trigger == name && (t.from.empty() || t.from == current_.name)) {
      CrossFadeInFixedTime(t.to, t.duration);
      return;
    }
}

float Animator::SpeedOf(const Playing& p) const {
  float s = speed;
  if (p.state && !p.state->speedParameter.empty()) {
    auto it = floats_.find(p.state->speedParameter);
    s *= it == floats_.end() ? 1.f : it->second;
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
      if (at > t0 && at <= t1) onEvent(e.function);
    }
}

int Animator::BoneFor(const std::string& path) {
  auto it = boneByPath_.find(path);
  if (it != boneByPath_.end()) return it->second;
  Bone b;
  b.transform = path.empty() ? &transform() : transform().Find(path);
  if (b.transform) {
    b.restEuler = b.transform->localEulerAngles();
    // Keep rest angles near zero so blending never takes the long way round.
    for (int i = 0; i < 3; ++i)
      if (b.restEuler[i] > 180.f) b.restEuler[i] -= 360.f;
    b.restPosition = b.transform->localPosition();
  }
  int index = -1;
  if (b.transform) {
    index = static_cast<int>(bones_.size());
    bones_.push_back(b);
  }
  boneByPath_.emplace(path, index);
  return index;
}

int Animator::ClipBonesFor(const AnimationClip& clip) {
  for (size_t i = 0; i < clipBones_.size(); ++i)
    if (clipBones_[i].clip == &clip && clipBones_[i].channels == clip.channels.size())
      return static_cast<int>(i);
  ClipBones cb{&clip, clip.channels.size(), {}};
  cb.bone.reserve(clip.channels.size());
  for (const AnimationChannel& c : clip.channels) cb.bone.push_back(BoneFor(c.bone));
  clipBones_.push_back(std::move(cb));
  return static_cast<int>(clipBones_.size() - 1);
}

void Animator::Accumulate(Playing& p, float weight) {
  if (!p.state || weight <= 0.f) return;
  const AnimationClip& clip = p.state->clip;
  if (p.bones < 0 || clipBones_[static_cast<size_t>(p.bones)].clip != &clip ||
      clipBones_[static_cast<size_t>(p.bones)].channels != clip.channels.size())
    p.bones = ClipBonesFor(clip);
  const std::vector<int>& boneOf = clipBones_[static_cast<size_t>(p.bones)].bone;
  float u = p.time;
  if (clip.loop)
    u -= std::floor(u);
  else
    u = Mathf::Clamp01(u);
  for (size_t i = 0; i < clip.channels.size(); ++i) {
    if (boneOf[i] < 0) continue;
    const AnimationChannel& c = clip.channels[i];
    Bone* b = &bones_[static_cast<size_t>(boneOf[i])];
    const float s = std::sin(2.f * Mathf::PI * (c.cycles * u + c.phase));
    b->euler += weight * (c.baseEuler + c.swingEuler * s + c.turnEuler * u);
    b->position += weight * (c.basePosition + c.swingPosition * s + c.movePosition * u);
  }
}

void Animator::Pose() {
  for (Bone& b : bones_) b.euler = b.position = Vec3::zero;
  const float w = fadeDuration_ > 0.f ? Mathf::Clamp01(fade_ / fadeDuration_) : 1.f;
  Accumulate(current_, w);
  if (w < 1.f) Accumulate(previous_, 1.f - w);
  for (Bone& b : bones_) {
    b.transform->SetLocalEulerAngles(b.restEuler + b.euler);
    b.transform->SetLocalPosition(b.restPosition + b.position);
  }
}

void Animator::Advance(float dt) {
  if (!controller) return;
  Step(current_, dt, true);
  if (fade_ < fadeDuration_) {
    Step(previous_, dt, false);
    fade_ += dt;
    if (fade_ >= fadeDuration_) previous_ = {};
  }
  Pose();
}

void Animator::Start() {
  if (current_.state || !controller) return;
  if (const AnimatorController::State* s = controller->DefaultState()) Enter(s->name, 0.f, 0.f);
}

void Animator::Update() {
  Advance(Time::deltaTime());
}

}  // namespace ml
