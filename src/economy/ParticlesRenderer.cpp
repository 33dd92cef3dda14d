/*
 * Turns live particles into interface quads. Awake takes over the particle system through
 * Initialize, and each Update advances it by unscaled time before RebuildMesh refills quads from
 * scratch. If no system is found, the component disables itself.
 */
#include "economy/ParticlesRenderer.h"

#include <cmath>

#include "platform/log.h"

namespace ml {

void ParticlesRenderer::Awake() {
  if (!Initialize()) {
    Debug::LogWarning("ParticlesRenderer on ", gameObject().name(),
                      ": no particle system on the object; switched off");
    SetEnabled(false);
  }
}

bool ParticlesRenderer::Initialize() {
  auto* ps = GetComponent<ParticleSystem>();
  if (!ps) return false;
  system_ = Ref<ParticleSystem>(ps);
  ps->scalingMode = ParticleScalingMode::Hierarchy;
  ps->autoSimulate = false;  // this component advances it, on real time
  // A texture covers its whole picture; our sprites are whole pictures too.
  _uv = {0, 0, 1, 1};
  if (ps->textureSheet.enabled) {
    frames = ps->textureSheet.tilesX * ps->textureSheet.tilesY;
    frameSize = {1.f / std::max(1, ps->textureSheet.tilesX),
                 1.f / std::max(1, ps->textureSheet.tilesY)};
  } else {
    frames = 0;
    frameSize = {0, 0};
  }
  return true;
}

void ParticlesRenderer::Update() {
  ParticleSystem* ps = system_.get();
  if (!ps) return;
  ps->Simulate(Time::unscaledDeltaTime());
  RebuildMesh();
}

void ParticlesRenderer::RebuildMesh() {
  // Emptied before the early return, so a hidden object or a system without particles leaves no
  // old quads behind.
  quads.clear();
  ParticleSystem* ps = system_.get();
  if (!ps || !gameObject().activeInHierarchy() || ps->particles().empty()) return;
  const TextureSheet& sheet = ps->textureSheet;
  const Matrix4 toLocal = glm::inverse(transform().localToWorldMatrix());
  for (const Particle& p : ps->particles()) {
    Vector3 pos3 = p.position;
    if (ps->simulationSpace == ParticleSimulationSpace::World)
      pos3 = Vector3(toLocal * Vector4(pos3, 1));
    Vector2 pos{pos3.x, pos3.y};
    if (ps->scalingMode == ParticleScalingMode::Shape) pos /= std::max(canvasScale, 1e-6f);
    const float h = p.size / 2;
    const float a = -p.rotation * 3.14159265f / 180.f;
    Vector4 uv = _uv;
    if (sheet.enabled && frames > 0) {
      // Example: 0.5 s left of 2 s gives life 0.75; with 2 cycles that is 1.5, whose fraction 0.5
      // picks frame 8 on a 4 x 4 sheet, column 0 and row 2, so uv is (0, 0.5, 0.25, 0.75).
      const float life = p.startLifetime > 0 ? 1.f - p.remainingLifetime / p.startLifetime : 1.f;
      float progress = life * sheet.cycleCount;
      progress -= std::floor(progress);
      int frame = 0;
      if (sheet.animation == TextureSheet::Animation::SingleRow)
        frame =
            static_cast<int>(std::floor(progress * sheet.tilesX)) + sheet.rowIndex * sheet.tilesX;
      else
        frame = static_cast<int>(std::floor(progress * frames));
      // Wraps a row index beyond the last row back into the sheet.
      frame %= frames;
      const int column = frame % sheet.tilesX, row = frame / sheet.tilesX;
      uv = {column * frameSize.x, row * frameSize.y, column * frameSize.x + frameSize.x,
            row * frameSize.y + frameSize.y};
    }
    Vector2 c[4];
    if (p.rotation == 0.f) {
      c[0] = {pos.x - h, pos.y - h};
      c[1] = {pos.x - h, pos.y + h};
      c[2] = {pos.x + h, pos.y + h};
      c[3] = {pos.x + h, pos.y - h};
    } else {
      // f and j are the half-width and half-height vectors after rotation. At angle 0 they are (h,
      // 0) and (0, h), so the corners come out in the same order as in the unrotated branch, which
      // the uvs below depend on.
      const Vector2 f = h * Vector2(std::cos(a), std::sin(a));
      const Vector2 j = h * Vector2(std::cos(a + 1.5707963f), std::sin(a + 1.5707963f));
      c[0] = pos - f - j;
      c[1] = pos - f + j;
      c[2] = pos + f + j;
      c[3] = pos + f - j;
    }
    const Vector2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
    for (int i = 0; i < 4; ++i) quads.push_back({c[i], p.color, uvs[i]});
  }
}

}  // namespace ml
