#pragma once
// Draws the particle system on its own object inside the interface as textured quads: the
// system runs on real time (it plays while the game's time stands still) and the quads are
// rebuilt every frame from the live particles, texture-sheet frames included.
#include <string>
#include <vector>

#include "platform/particles.h"
#include "platform/ui.h"

namespace ml {

struct UIVertex {
  Vector2 position{0, 0};
  Color color;
  Vector2 uv{0, 0};
};

class ParticlesRenderer : public Behaviour<ParticlesRenderer> {
 public:
  std::string particleTexture;  // a picture, or
  std::string particleSprite;   // a sprite; either may be set
  bool isPlay = false;
  Vector4 _uv{0, 0, 0, 0};  // left, bottom, right, top
  int frames = 0;
  Vector2 frameSize{0, 0};
  /// Four vertices per live particle: lower left, upper left, upper right, lower right.
  std::vector<UIVertex> quads;

  void Awake() override;
  void Update() override;
  /// False (and the component switched off) when the object carries no particle system.
  bool Initialize();
  /// Rebuilds `quads` from the live particles.
  void RebuildMesh();
  /// Canvas scale used by the Shape scaling mode; 1 unless the canvas says otherwise.
  float canvasScale = 1.f;

 private:
  Ref<ParticleSystem> system_;
};

}  // namespace ml
