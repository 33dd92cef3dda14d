#pragma once
// Draws the 3D scene with OpenGL ES 3.0 from the scene's main camera.
//   SceneRenderer  one instanced draw per DrawBatch (mesh + material + facing; two when its
//                  leading instances are clear of the fog and skip it), then the particles as
//                  camera-facing quads in one instanced draw; flat directional light with
//                  ambient, linear fog, the camera's background as clear colour; the far plane
//                  stops at the fog's end when the fog is the clear colour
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

 private:
  struct GpuMesh {
    std::weak_ptr<Mesh> owner;
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    int lastUsed = 0;
  };
  GpuMesh* Upload(const MeshPtr& mesh, RenderStats& stats);
  void FreeMesh(GpuMesh& m);
  void DrawParticles(const Matrix4& viewProj, const Transform& cam, RenderStats& stats);

  // [0] without fog, for instances nearer than its start; [1] with it.
  Program meshPrograms_[2], particleProgram_;
  struct MeshUniforms {
    GLint viewProj, eye, forward, color, toLight, sunColor, ambient, lit, fogColor, fogLine,
        exposure;
  } mu_[2]{};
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
