#pragma once
// Procedural low-poly meshes for content code (engine side, no graphics API).
//   MeshGen::Box, Plane, Sphere, Disc, Cylinder, Cone, Capsule, Torus
//                 faceted primitives centred on the origin: every face has vertices of its own
//                 with the face normal, so they shade flat
//   MeshBuilder   merges parts, each with its own transform and vertex colour, into one mesh
//                 (a character, a track module, a castle), so the renderer draws it in one go
//   MeshBounds    axis-aligned bounds and bounding sphere of a mesh
// Winding: a triangle is clockwise seen from outside (the left-handed engine convention); the
// outward normal is normalize(cross(b - a, c - a)).
#include <string>

#include "platform/render.h"

namespace ml {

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
  /// Number of parts added so far.
  int partCount() const { return parts_; }
  /// The merged mesh so far (the builder keeps it).
  const Mesh& mesh() const { return mesh_; }
  /// Moves the merged mesh out, named `name`; the builder starts empty again.
  Mesh Build(std::string name);
  /// As Build, as a shared mesh for a MeshRenderer.
  MeshPtr BuildShared(std::string name);

 private:
  Mesh mesh_;
  int parts_ = 0;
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
