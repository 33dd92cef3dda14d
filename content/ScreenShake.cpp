#include "content/ScreenShake.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/particles.h"
#include "platform/render.h"
#include "platform/store.h"

namespace ml::content {

namespace {

bool g_allowed = true;

// How hard each effect shakes, by the name content gives its object.
float StrengthOf(std::string_view name) {
  if (name == "Blast" || name == "GateExplosion") return 0.6f;
  if (name == "Explosion") return 0.3f;  // a rocket
  if (name == "BarrierExplosion" || name == "ChestExplosion") return 0.25f;
  if (name == "DestructionFX") return 0.15f;
  return 0.f;
}

class ScreenShaker : public Behaviour<ScreenShaker> {
 public:
  void LateUpdate() override {
    if (--rescan_ <= 0) Rescan();
    for (Watched& w : watched_) {
      const ParticleSystem* ps = w.system.get();
      const bool playing = ps && ps->isPlaying();
      if (playing && !w.playing) trauma_ = std::min(1.f, trauma_ + w.strength);
      w.playing = playing;
    }
    const float dt = Time::unscaledDeltaTime();
    trauma_ = std::max(0.f, trauma_ - dt * 1.8f);
    if (trauma_ > 0.f && (!g_allowed || PlayerPrefs::GetInt(kScreenShakeKey, 1) == 0))
      trauma_ = 0.f;
    // Squared, so small knocks stay small; three unrelated waves, so it never reads as a sway.
    const float amp = trauma_ * trauma_ * 0.35f;
    const float t = Time::unscaledTime();
    RenderSettings::viewShake = amp > 0.f ? Vector3(std::sin(t * 47.f), std::sin(t * 53.f + 1.3f),
                                                    0.5f * std::sin(t * 59.f + 2.1f)) *
                                                amp
                                          : Vector3(0, 0, 0);
  }

  void OnDisable() override { RenderSettings::viewShake = {0, 0, 0}; }

 private:
  struct Watched {
    Ref<ParticleSystem> system;
    float strength = 0;
    bool playing = false;
  };

  // Effects come and go with rockets and levels: a look every few frames finds the new ones.
  void Rescan() {
    rescan_ = 10;
    std::vector<Watched> was;
    was.swap(watched_);
    for (ParticleSystem* ps : gameObject().scene().FindObjectsOfType<ParticleSystem>()) {
      const float strength = StrengthOf(ps->gameObject().name());
      if (strength <= 0.f) continue;
      Watched w{ps, strength, false};
      for (const Watched& old : was)
        if (old.system.id() == w.system.id()) w.playing = old.playing;
      watched_.push_back(w);
    }
  }

  std::vector<Watched> watched_;
  float trauma_ = 0.f;
  int rescan_ = 0;
};

}  // namespace

void AddScreenShake(Scene& scene) {
  scene.CreateObject("ScreenShaker").AddComponent<ScreenShaker>();
}

void SetScreenShake(bool on) {
  g_allowed = on;
}

}  // namespace ml::content
