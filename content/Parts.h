#pragma once
// Building blocks the content files share: paints, shared meshes, a part on a parent, a silent
// particle effect, the animation channels the characters' clips are made of, and the texts of
// the language files. (Interface nodes, pictures and labels: platform/ui_build.h.)
#include <string>
#include <utility>
#include <vector>

#include "content/ParticlePresets.h"
#include "core/MutilLanguage.h"
#include "platform/animation.h"
#include "platform/mesh.h"
#include "platform/particles.h"
#include "platform/render.h"

namespace ml::content {

/// The text of `key` in the player's language, `fallback` when no file has it.
inline std::string Tr(const char* key, const char* fallback,
                      StateCapText cap = StateCapText::None) {
  return MutilLanguage::getStringWithKey(key, cap, fallback);
}

inline MaterialPtr Paint(const char* name, Color c, bool unlit = false) {
  return std::make_shared<Material>(Material{name, c, "", unlit});
}

inline MeshPtr Share(Mesh m) {
  return std::make_shared<Mesh>(std::move(m));
}

/// A child of `parent` at `pos`, drawn with `mesh` when there is one.
inline GameObject& Part(Scene& s, Transform& parent, const char* name, const MeshPtr& mesh,
                        const MaterialPtr& material, Vector3 pos) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(pos);
  if (mesh) {
    auto& mr = o.AddComponent<MeshRenderer>();
    mr.mesh = mesh;
    mr.material = material;
  }
  return o;
}

/// An effect of `preset` in colour `c` that waits for a Play.
inline GameObject& Particle(Scene& s, Transform* parent, const char* name, ParticlePreset preset,
                            Color c) {
  GameObject& o = s.CreateObject(name, parent);
  auto& ps = o.AddComponent<ParticleSystem>();
  ApplyPreset(ps, preset, c);
  ps.playOnAwake = false;
  return o;
}

/// A bone turned to `base` and swinging by `swing`, `cycles` times a clip.
inline AnimationChannel Ch(const char* bone, Vector3 base, Vector3 swing, float cycles = 1,
                           float phase = 0) {
  AnimationChannel c;
  c.bone = bone;
  c.baseEuler = base;
  c.swingEuler = swing;
  c.cycles = cycles;
  c.phase = phase;
  return c;
}

/// A bone moving by `swing`, `cycles` times a clip.
inline AnimationChannel Bob(const char* bone, Vector3 swing, float cycles) {
  AnimationChannel c;
  c.bone = bone;
  c.swingPosition = swing;
  c.cycles = cycles;
  return c;
}

/// Arms forward holding the gun, shared by the poses that carry it.
inline void HoldGun(std::vector<AnimationChannel>& ch, float raise = 0) {
  ch.push_back(Ch("ArmL", {-75 - raise, 0, 10}, Vec3::zero));
  ch.push_back(Ch("ArmR", {-80 - raise, 0, -10}, Vec3::zero));
  ch.push_back(Ch("gun", {-raise, 0, 0}, Vec3::zero));
}

}  // namespace ml::content
