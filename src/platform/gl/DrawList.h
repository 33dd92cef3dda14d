#pragma once
// What one frame draws, gathered from the scene on the CPU (no GL here, so it can be tested).
//   InstanceRows     one instance's model matrix as three rows (affine)
//   DrawBatch        a run of instances sharing mesh, material and facing: one instanced draw
//   DrawList         the frame's batches, instance data and world-space particles
//   PackMesh         a mesh as the GPU takes it (flat faces sharing vertices)
//   PackMeshSmooth   the same with normals smoothed across gentle edges (the lit renderer's)
//   MakeLods         a mesh's coarser stand-ins for when it is drawn small
//   DrawListBuilder  walks the active objects once, culls against the view frustum, picks each
//                    instance's stand-in by its size on screen, groups by mesh and material;
//                    keeps per-mesh bounds and stand-ins between frames
// Materials are shared: a batch reads the material's colour when it is drawn, never a copy.
#include <array>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/mesh.h"
#include "platform/particles.h"
#include "platform/render.h"

namespace ml::desktop {

struct InstanceRows {
  Vector4 row0, row1,
      row2;  // world = (dot(row0, p), dot(row1, p), dot(row2, p)) for p = (x, y, z, 1)
};

struct DrawBatch {
  MeshPtr mesh;
  MaterialPtr material;
  bool mirrored = false;          // negative determinant: faces wind the other way on screen
  bool transparent = false;       // material alpha below 1: blended after the opaque batches
  uint32_t first = 0, count = 0;  // range in DrawList::instances
  float depth = 0;                // nearest instance's distance along the view (sorts the batches)
  // The first `clear` instances lie wholly nearer than the fog's start, so the fog cannot
  // touch them (opaque: the nearest ones; transparent: all or none, their order is kept).
  uint32_t clear = 0;
};

struct DrawList {
  // Opaque first, nearest first, each batch's instances nearest first too, so nearer surfaces
  // hide farther ones before those are shaded; then transparent from far to near, each batch's
  // instances in scene order.
  std::vector<DrawBatch> batches;
  std::vector<InstanceRows> instances;
  std::vector<WorldParticle> particles;
  int visibleObjects = 0;  // mesh renderers drawn
  int culledObjects = 0;   // mesh renderers outside the view
  void Clear();
};

/// Matrix rows of an affine transform.
InstanceRows ToRows(const Matrix4& m);

/// A mesh as the GPU takes it. Triangles are shaded flat from their last vertex, so only that
/// one needs the face's normal and colour: faces share every vertex they can (same position,
/// and same normal and colour when it is their last), each triangle turned, its winding kept,
/// to end on a vertex with its own shading. Draws exactly as the unshared mesh, with far fewer
/// vertices to shade (a faceted sphere about a third).
struct PackedMesh {
  struct Vertex {
    float position[3];
    float normal[3];
    uint8_t color[4];
  };
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  size_t droppedTriangles = 0;  // triangles with an index past the vertices, left out
};
PackedMesh PackMesh(const Mesh& mesh);
/// A mesh as the lit renderer takes it: every corner carries its face's colour and a normal
/// averaged over the faces at its position that bend less than `creaseDegrees` from its own
/// (weighted by area), so spheres, capsules and cylinder sides shade round while box edges
/// stay sharp. Vertices alike in position, normal and colour are shared; triangles of no area
/// are left out.
PackedMesh PackMeshSmooth(const Mesh& mesh, float creaseDegrees = 50.f);

/// The coarse copy of a detailed mesh for far away: vertices of one colour merged on a grid of
/// 0.7 of its bounding radius, faces flat again. nullptr when the mesh is simple already or the
/// copy would save little.
MeshPtr SimplifyMesh(const Mesh& mesh);

/// A stand-in for a mesh drawn small: `mesh` is drawn instead while the mesh's bounding sphere
/// is under `pixels` across.
struct MeshLod {
  float pixels = 0;
  MeshPtr mesh;
};
/// The stand-ins of `mesh`, largest first, each with fewer triangles than the one before. A
/// mesh that remembers how it was made (`Mesh::recipe`) is made again with fewer segments from
/// the size at which a part can first lose one and at sizes kLodStep apart below it (at most
/// kMaxLods), its facets within kLodErrorPixels of the round surface at each copy's largest
/// size. Under kLodPixels, the clustered copy (SimplifyMesh) when it has fewer still.
std::vector<MeshLod> MakeLods(const Mesh& mesh);

class DrawListBuilder {
 public:
  /// Rebuilds `out` from the scene's active, enabled MeshRenderers with a mesh and a material
  /// and the live particles of its ParticleSystems. Renderers outside `viewProj`'s frustum are
  /// left out unless `cull` is false; `eye` and `forward` order the transparent batches.
  /// With `lodPixelsPerUnit` (screen pixels a unit covers one unit away along the view), each
  /// instance is drawn from the coarsest of its mesh's stand-ins (MakeLods) its size allows.
  /// `fogStart` (distance along the view) sets each batch's `clear` count.
  void Build(const Scene& scene, const Matrix4& viewProj, const Vector3& eye,
             const Vector3& forward, DrawList& out, bool cull = true, float lodPixelsPerUnit = 0.f,
             float fogStart = 0.f);
  /// Below this many pixels of diameter a mesh's detail cannot be told apart.
  static constexpr float kLodPixels = 6.f;
  /// How far (pixels) a copy's facets may lie from the round surface at its largest size.
  static constexpr float kLodErrorPixels = 0.5f;
  /// Sizes of one mesh's copies with fewer segments: each this much smaller than the one before.
  static constexpr float kLodStep = 1.5f;
  static constexpr int kMaxLods = 5;

 private:
  struct Item {
    const Mesh* mesh;
    const Material* material;
    bool mirrored;
    bool transparent;
    uint32_t source;  // index into rows_ / owners
  };
  struct Bounds {
    std::weak_ptr<Mesh> owner;
    uint64_t version = 0;
    MeshBounds bounds;
    bool lodsMade = false;  // made when first drawn small
    std::vector<MeshLod> lods;
  };
  enum class Kind { Mesh, Particles, Other };
  Kind KindOf(const Component& c);
  void Walk(const GameObject& obj, const Matrix4& parent);
  Bounds& BoundsOf(const MeshPtr& mesh);
  bool Visible(const MeshBounds& b, const Matrix4& world) const;

  std::unordered_map<const Mesh*, Bounds> bounds_;
  std::vector<const MeshPtr*> meshes_;  // per row: the mesh drawn (the renderer's or a coarse copy)
  float lodPixelsPerUnit_ = 0.f;
  std::vector<std::pair<const std::type_info*, Kind>> kinds_;  // seen component types
  // In front of kinds_: the last type seen in each slot (thousands of components a frame).
  std::array<std::pair<const std::type_info*, Kind>, 64> kindCache_{};
  std::vector<Item> items_;
  std::vector<InstanceRows> rows_;
  std::vector<const MeshRenderer*> owners_;
  std::vector<float> depths_;  // per row: the object's origin along the view
  std::vector<float> farths_;  // per row: the far side of its bounding sphere along the view
  Vector4 planes_[6];
  Vector3 eye_{0, 0, 0}, forward_{0, 0, 1};
  bool cull_ = true;
  DrawList* out_ = nullptr;
  int sweep_ = 0;
};

}  // namespace ml::desktop
