#pragma once
// Procedural low-poly meshes for content code (engine side, no graphics API).
//   MeshGen::Box, Plane, Sphere, Disc, Cylinder, Cone, Capsule, Torus
//                 faceted primitives centred on the origin: every face has vertices of its own
//                 with the face normal, so they shade flat
//   MeshBuilder   merges parts, each with its own transform and vertex colour, into one mesh
//                 (a character, a track module, a castle), so the renderer draws it in one go
//   MeshBounds    axis-aligned bounds and bounding sphere of a mesh
//   MeshRecipe    how a generated or built mesh was made (kept in Mesh::recipe), and Remake,
//                 which makes it again with as few segments as a tolerance allows (the
//                 renderer's coarse copies for small sizes)
// Winding: a triangle is clockwise seen from outside (the left-handed engine convention); the
// outward normal is normalize(cross(b - a, c - a)).
#include <string>
#include <vector>

#include "platform/render.h"

namespace ml {

/// One generator call: the shape and its numbers, enough to call it again.
struct MeshShape {
  enum class Kind : uint8_t { Box, Plane, Sphere, Disc, Cylinder, Cone, Capsule, Torus };
  Kind kind = Kind::Box;
  Vector3 size{1, 1, 1};  // Box: edge lengths; Plane: width (x) and depth (z)
  float radius = 0.5f;
  float length = 1.f;  // Cylinder, Cone, Capsule: height; Torus: the tube's radius
  int segments = 0;    // around the axis
  int rings = 0;       // Sphere, Capsule: rings (per cap); Torus: segments round the tube
};

/// How a mesh was made: the generated parts in order, each with the pose and colour the
/// builder gave it. Meshes keep theirs in `Mesh::recipe`.
struct MeshRecipe {
  struct Part {
    MeshShape shape;
    Matrix4 transform{1.f};
    Color color{};
  };
  std::vector<Part> parts;
  bool built = false;           // merged by MeshBuilder (vertex colours), not a bare generator's
  bool dropInnerFaces = false;  // MeshBuilder::DropInnerFaces was asked for
  size_t triangles = 0;         // what it made: a mesh edited since no longer matches
};

/// The triangles and vertices a recipe makes, with every round part given the fewest segments
/// and rings (never more than it has) that keep its facets within `tolerance` units of the
/// round surface. `changed` (optional) tells whether any part lost segments; the bounds stay
/// within `tolerance` of the original's. A tolerance of 0 makes the mesh again as it was.
Mesh Remake(const MeshRecipe& recipe, float tolerance, bool* changed = nullptr);
/// The smallest tolerance at which Remake gives some part fewer segments or rings; infinity
/// when no part can lose any (boxes and planes only, or round parts at their least).
float FirstCoarsening(const MeshRecipe& recipe);

namespace MeshGen {

/// Box of `size` units (full edge lengths). 24 vertices, 12 triangles.
Mesh Box(const Vector3& size = Vec3::one);
/// Ground quad in the xz plane facing +y, `width` along x and `depth` along z. Open (2 triangles).
Mesh Plane(float width = 10.f, float depth = 10.f);
/// UV sphere: `segments` around y (>= 3), `rings` from pole to pole (>= 2).
Mesh Sphere(float radius = 0.5f, int segments = 10, int rings = 6);
/// Flat disc in the xz plane facing +y: a cylinder's top alone, for what is seen only from
/// above (a shadow on the ground). Open (`segments` triangles).
Mesh Disc(float radius = 0.5f, int segments = 10);
/// Closed cylinder along y, from -height/2 to +height/2.
Mesh Cylinder(float radius = 0.5f, float height = 1.f, int segments = 10);
/// Closed cone along y: base at -height/2, tip at +height/2.
Mesh Cone(float radius = 0.5f, float height = 1.f, int segments = 10);
/// Capsule along y, `height` end to end including the caps (at least 2 x radius);
/// `rings` bands per cap (>= 1).
Mesh Capsule(float radius = 0.5f, float height = 2.f, int segments = 10, int rings = 3);
/// Ring in the xz plane around y: `radius` to the tube's centre line, `tube` the tube's radius.
Mesh Torus(float radius = 0.5f, float tube = 0.15f, int segments = 16, int tubeSegments = 8);
/// The generator `shape` names, with its numbers.
Mesh Make(const MeshShape& shape);

}  // namespace MeshGen

/// Collects parts into one mesh. Each part is transformed, coloured and appended.
class MeshBuilder {
 public:
  /// Appends `part` moved by `transform`; its vertex colours (white when it has none) are
  /// multiplied by `color`. A mirroring transform keeps the faces outward.
  MeshBuilder& Add(const Mesh& part, const Matrix4& transform, const Color& color = {});
  /// Appends `part` at a local pose (Euler degrees, applied Z, X, Y) and scale.
  MeshBuilder& Add(const Mesh& part, const Vector3& position,
                   const Vector3& eulerDegrees = Vec3::zero, const Vector3& scale = Vec3::one,
                   const Color& color = {});
  /// At Build, leaves out the faces of a part that lie wholly inside another part that is a
  /// closed convex shape (box, sphere, cylinder, cone, capsule): no view can see them, since
  /// the other part's surface is always nearer. The bounds stay those of every part.
  MeshBuilder& DropInnerFaces(bool drop = true) {
    dropInner_ = drop;
    return *this;
  }
  /// Number of parts added so far.
  int partCount() const { return parts_; }
  /// The merged mesh so far (the builder keeps it).
  const Mesh& mesh() const { return mesh_; }
  /// Moves the merged mesh out, named `name`; the builder starts empty again.
  Mesh Build(std::string name);
  /// As Build, as a shared mesh for a MeshRenderer.
  MeshPtr BuildShared(std::string name);

 private:
  struct Range {
    size_t firstIndex = 0, indexCount = 0;
    bool convex = false;  // a closed convex shape: it can hide the faces of others
  };
  void DropHidden();

  Mesh mesh_;
  int parts_ = 0;
  bool dropInner_ = false;
  std::vector<Range> ranges_;
  std::shared_ptr<MeshRecipe> recipe_ = std::make_shared<MeshRecipe>();
  bool recipeComplete_ = true;  // every part came with a recipe
};

struct MeshBounds {
  Vector3 min{0, 0, 0}, max{0, 0, 0};
  Vector3 center() const { return (min + max) * 0.5f; }
  /// Radius of the sphere around center() that holds every vertex.
  float radius = 0.f;
  bool empty = true;
};

/// Bounds of the mesh's vertices (empty for a mesh without vertices).
MeshBounds ComputeBounds(const Mesh& mesh);

}  // namespace ml
