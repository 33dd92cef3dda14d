#pragma once
// Draws the 3D scene with OpenGL ES 3.0 from the scene's main camera.
//   SceneRenderer  one instanced draw per DrawBatch (mesh + material + facing; two when its
//                  leading instances are clear of the fog and skip it), then the particles as
//                  camera-facing quads in one instanced draw; per-pixel light (sky-to-ground
//                  ambient, a wrapped sun, a rim, a highlight on metal) on normals smoothed
//                  across gentle edges, a filtered shadow map of the sun over the visible
//                  track, linear fog, the camera's background as clear colour, drawn into a
//                  multisampled target and resolved (or, where that is too slow, smoothed
//                  by an edge-blending pass); the far plane stops at the fog's end when the
//                  fog is the clear colour
//   RenderQuality  multisampling and shadow-map settings, picked per device at Init
//   RenderStats    what the last frame cost: draw calls, instances, particles, culled objects
// GL buffers are kept per Mesh and uploaded again when mesh->version changes.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gl/DrawList.h"
#include "platform/gl/Shader.h"

namespace ml::desktop {

struct RenderStats {
  int drawCalls = 0;
  int instances = 0;
  int triangles = 0;  // mesh triangles sent, back faces included
  int particles = 0;
  int culled = 0;
  int meshUploads = 0;
};

struct RenderQuality {
  int samples = 4;             // multisampling of the 3D scene (0 or 1: none)
  bool postAntialias = false;  // without multisampling: an edge-smoothing pass over the picture
  int shadowMapSize = 2048;    // texels a side (0: no shadows)
  int shadowTaps = 4;          // filtered comparisons a pixel (1 or 4)
  float shadowReach = 70.f;    // distance along the view the shadow map covers
  int shadowEvery = 1;         // frames a shadow map is kept (2: drawn every other frame)
  bool vertexLight = false;  // light once a vertex rather than a pixel (the shadow stays per pixel)
  /// The default for the renderer in use: llvmpipe gets a cheaper form of every effect.
  static RenderQuality For(bool software);
};

class SceneRenderer {
 public:
  SceneRenderer() = default;
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  /// Compiles the shaders and makes the shared buffers; needs a current context with the GL
  /// functions loaded. False with `error` filled on failure.
  bool Init(std::string* error);
  /// Frees every GL object; the context must still be current.
  void Shutdown();
  /// Clears and draws `scene` from its "MainCamera" into the bound framebuffer of
  /// `width` x `height` pixels. Without a camera it clears to the fog colour and draws nothing.
  void Render(const Scene& scene, int width, int height, RenderStats& stats);
  /// When every frame is waited for (glFinish), llvmpipe gets each frame in three flushed
  /// parts, so its threads rasterise the first while the rest is being prepared.
  void SetHandOver(bool on) { handOver_ = on; }
  /// The draw list of the last Render (for the overlay and tests).
  const DrawList& lastDrawList() const { return list_; }
  /// The camera's projection, its far plane at the fog's end when nothing past it can show.
  static Matrix4 Projection(const Camera& cam, float aspect);
  /// Replaces the quality Init picks for the device: samples and the map's size take effect
  /// at the next Render, the filter's taps and where the light is computed at the next Init.
  void SetQuality(const RenderQuality& q) {
    quality_ = q;
    qualitySet_ = true;
  }
  const RenderQuality& quality() const { return quality_; }
  /// What the last Render could use: multisampling and shadows fall back when the device
  /// lacks them (one log line each).
  int activeSamples() const { return activeSamples_; }
  bool postAntialiasActive() const { return postActive_; }
  bool shadowsActive() const { return shadowsActive_; }

 private:
  struct GpuMesh {
    std::weak_ptr<Mesh> owner;
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    int lastUsed = 0;
    // A slab lying flat (a road, a pad, the ground): it only receives shadows, so the sun's
    // pass skips it rather than fill the whole map with it.
    bool flat = false;
  };
  GpuMesh* Upload(const MeshPtr& mesh, RenderStats& stats);
  void FreeMesh(GpuMesh& m);
  void DrawParticles(const Matrix4& viewProj, const Transform& cam, RenderStats& stats);

  bool EnsureShadowMap();
  bool EnsureMultisample(int width, int height);
  void DrawShadowMap(const Matrix4& lightViewProj, RenderStats& stats);

  // [fog][shadow]: without fog for instances nearer than its start; shadow when the map works.
  Program meshPrograms_[2][2], particleProgram_, shadowProgram_;
  struct MeshUniforms {
    GLint viewProj, eye, forward, color, toLight, sunColor, sky, ground, lit, metal, fogColor,
        fogLine, exposure, lightViewProj, normalBias, shadowMap, shadowTexel;
  } mu_[2][2]{};
  GLint shadowLightViewProj_ = -1;
  RenderQuality quality_;
  bool qualitySet_ = false;
  GLuint shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowSize_ = 0;
  int shadowAge_ = 0;  // frames since the map was drawn
  Matrix4 shadowMatrix_{1.f};
  float shadowTexel_ = 0.f;
  bool shadowFailed_ = false, shadowsActive_ = false;
  void FreeMultisample();
  bool EnsurePostTarget(int width, int height);
  void FreePostTarget();
  void DrawPostAntialias(GLuint target, int width, int height);
  GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0, resolveFbo_ = 0, resolveColor_ = 0;
  int msaaWidth_ = 0, msaaHeight_ = 0, msaaSamples_ = 0, activeSamples_ = 0;
  bool msaaFailed_ = false;
  Program postProgram_;
  GLint postScene_ = -1, postTexel_ = -1;
  GLuint postVao_ = 0, postFbo_ = 0, postColor_ = 0, postDepth_ = 0;
  int postWidth_ = 0, postHeight_ = 0;
  bool postFailed_ = false, postActive_ = false;
  struct {
    GLint viewProj, right, up, eye, forward, fogColor, fog;
  } pu_{};
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  GLuint instanceBuffer_ = 0;
  size_t instanceCapacity_ = 0;
  GLuint particleVao_ = 0, particleCorners_ = 0, particleBuffer_ = 0;
  size_t particleCapacity_ = 0;
  DrawListBuilder builder_;
  DrawList list_;
  bool software_ = false;  // llvmpipe
  bool handOver_ = false;
  int frame_ = 0;
  bool warnedNoCamera_ = false;
};

}  // namespace ml::desktop
