/*
 * Generates faceted primitives and merges them into larger meshes, keeping with each result a
 * recipe from which it can be made again. A MeshShape goes through Make to a generator, which
 * feeds corners to Facets; Make then attaches a one-part recipe. MeshBuilder collects posed and
 * coloured parts along with their recipes and index ranges, and Build optionally drops hidden
 * faces, hands the mesh over and resets the builder. Remake walks a recipe, lowers its counts
 * through EachCount and Fewest, and runs the same generators and builder again.
 */
#include "platform/mesh.h"

#include <cassert>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

namespace ml {

namespace {

// Appends faceted triangles. Each face is oriented away from an inside point, so the generators
// only list corners and never have to get the winding right by hand.
class Facets {
 public:
  explicit Facets(Mesh& m) : m_(m) {}

  // Tests the face's centroid against `inside`: a negative dot product means the normal points
  // inward, so b and c swap and the normal flips with them. Winding and normal must change
  // together, since DropHidden later works out which way a face looks from the winding alone.
  void Tri(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& inside) {
    Vector3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    if (len < 1e-12f) return;  // degenerate: a pole's collapsed edge
    n /= len;
    if (glm::dot(n, (a + b + c) / 3.f - inside) < 0.f) {
      Emit(a, c, b, -n);
    } else {
      Emit(a, b, c, n);
    }
  }

  // a, b, c, d go round the quad (either way); the quad must be planar.
  void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
            const Vector3& inside) {
    Vector3 n = glm::cross(c - a, d - b);  // diagonals: robust when one edge is short
    const float len = glm::length(n);
    if (len < 1e-12f) return;
    n /= len;
    // For a convex quad, cross(c - a, d - b) points along cross(b - a, c - a): the winding normal.
    if (glm::dot(n, (a + b + c + d) * 0.25f - inside) < 0.f) {
      // Walking backwards from a reverses the winding, yet the quad is still split along the
      // diagonal a-c.
      EmitQuad(a, d, c, b, -n);
    } else {
      EmitQuad(a, b, c, d, n);
    }
  }

 private:
  void EmitQuad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                const Vector3& n) {
    // Two triangles fan out from the first corner: with 8 vertices already stored, the indices are
    // 8, 9, 10 and 8, 10, 11.
    const uint32_t base = Base();
    Push(a, n), Push(b, n), Push(c, n), Push(d, n);
    Index(base, base + 1, base + 2), Index(base, base + 2, base + 3);
  }
  void Emit(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n) {
    const uint32_t base = Base();
    Push(a, n), Push(b, n), Push(c, n);
    Index(base, base + 1, base + 2);
  }
  // Must be read before a face's first Push, as it is the index that vertex is about to get.
  uint32_t Base() const { return static_cast<uint32_t>(m_.positions.size()); }
  void Push(const Vector3& p, const Vector3& n) {
    m_.positions.push_back(p);
    m_.normals.push_back(n);
  }
  void Index(uint32_t a, uint32_t b, uint32_t c) {
    m_.indices.push_back(a);
    m_.indices.push_back(b);
    m_.indices.push_back(c);
  }
  // Borrowed: the mesh must outlive the Facets, and is moved away only after its last face.
  Mesh& m_;
};

// Steps from +x towards +z. `i` may equal `segments`, which lands on the start again up to
// rounding; faces share no vertices, so the seam needs no index wrapping.
Vector3 OnCircle(float radius, float y, int i, int segments) {
  const float a = 2.f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
  return {radius * std::cos(a), y, radius * std::sin(a)};
}

// A band of quads between two circles (one may have radius 0: then triangles).
void Band(Facets& f, float r0, float y0, float r1, float y1, int segments, const Vector3& inside) {
  for (int i = 0; i < segments; ++i) {
    // The chords from i to i + 1 on the two circles are parallel, so the four corners are planar,
    // as Quad requires.
    const Vector3 a = OnCircle(r0, y0, i, segments), b = OnCircle(r0, y0, i + 1, segments);
    const Vector3 c = OnCircle(r1, y1, i + 1, segments), d = OnCircle(r1, y1, i, segments);
    // With r0 at 0, a and b coincide and a, c, d is the whole face; with r1 at 0, c and d coincide
    // and a, b, c is. If both are 0, Tri drops the face as degenerate.
    if (r0 < 1e-9f) {
      f.Tri(a, c, d, inside);
    } else if (r1 < 1e-9f) {
      f.Tri(a, b, c, inside);
    } else {
      f.Quad(a, b, c, d, inside);
    }
  }
}

// A flat disc at height y facing away from `inside`.
void Disc(Facets& f, float r, float y, int segments, const Vector3& inside) {
  const Vector3 centre{0, y, 0};
  for (int i = 0; i < segments; ++i)
    f.Tri(centre, OnCircle(r, y, i, segments), OnCircle(r, y, i + 1, segments), inside);
}

Mesh Named(Mesh m, const char* name) {
  m.name = name;
  return m;
}

Mesh GenBox(const Vector3& size) {
  Mesh m;
  Facets f(m);
  const Vector3 h = size * 0.5f;
  // The centre is inside with respect to all six faces, so each corner list below only has to go
  // round its face, in either direction.
  const Vector3 o{0, 0, 0};
  const Vector3 p[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                        {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
  f.Quad(p[0], p[1], p[2], p[3], o);  // -z
  f.Quad(p[4], p[5], p[6], p[7], o);  // +z
  f.Quad(p[0], p[4], p[7], p[3], o);  // -x
  f.Quad(p[1], p[5], p[6], p[2], o);  // +x
  f.Quad(p[0], p[1], p[5], p[4], o);  // -y
  f.Quad(p[3], p[2], p[6], p[7], o);  // +y
  return Named(std::move(m), "Box");
}

Mesh GenPlane(float width, float depth) {
  Mesh m;
  Facets f(m);
  const float hx = width * 0.5f, hz = depth * 0.5f;
  // A flat sheet has no interior; the point one unit below it makes the face look towards +y.
  f.Quad({-hx, 0, -hz}, {hx, 0, -hz}, {hx, 0, hz}, {-hx, 0, hz}, {0, -1, 0});
  return Named(std::move(m), "Plane");
}

Mesh GenSphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  Mesh m;
  Facets f(m);
  for (int j = 0; j < rings; ++j) {
    const float a0 = Mathf::PI * static_cast<float>(j) / static_cast<float>(rings);
    const float a1 = Mathf::PI * static_cast<float>(j + 1) / static_cast<float>(rings);
    // The poles get radius 0 outright instead of what sin(pi) rounds to, so Band makes triangles
    // there. With 10 segments and 6 rings that is 10 triangles at each pole and 20 in each of the
    // 4 bands between, 100 in all.
    const float r0 = j == 0 ? 0.f : radius * std::sin(a0);
    const float r1 = j + 1 == rings ? 0.f : radius * std::sin(a1);
    Band(f, r0, radius * std::cos(a0), r1, radius * std::cos(a1), segments, Vec3::zero);
  }
  return Named(std::move(m), "Sphere");
}

Mesh GenDisc(float radius, int segments) {
  segments = std::max(segments, 3);
  Mesh m;
  Facets f(m);
  Disc(f, radius, 0.f, segments, {0, -1, 0});
  return Named(std::move(m), "Disc");
}

Mesh GenCylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  Mesh m;
  Facets f(m);
  const float h = height * 0.5f;
  // The side takes two triangles a segment and each disc one, so 10 segments make 40.
  Band(f, radius, -h, radius, h, segments, Vec3::zero);
  Disc(f, radius, h, segments, Vec3::zero);
  Disc(f, radius, -h, segments, Vec3::zero);
  return Named(std::move(m), "Cylinder");
}

Mesh GenCone(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  Mesh m;
  Facets f(m);
  const float h = height * 0.5f;
  // The top radius of 0 turns the band into the sloping triangles. Each keeps its own normal, so
  // the tip is stored once per segment.
  Band(f, radius, -h, 0.f, h, segments, Vec3::zero);
  Disc(f, radius, -h, segments, Vec3::zero);
  return Named(std::move(m), "Cone");
}

Mesh GenCapsule(float radius, float height, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 1);
  // Radius 0.5 and height 2 give 0.5. A height below twice the radius gives 0, which leaves a
  // sphere of the full radius, taller than asked, and no straight band.
  const float half = std::max(height * 0.5f - radius, 0.f);  // half the straight part
  Mesh m;
  Facets f(m);
  for (int j = 0; j < rings; ++j) {  // top cap, from the pole down to the equator
    const float a0 = 0.5f * Mathf::PI * static_cast<float>(j) / static_cast<float>(rings);
    const float a1 = 0.5f * Mathf::PI * static_cast<float>(j + 1) / static_cast<float>(rings);
    const float r0 = j == 0 ? 0.f : radius * std::sin(a0);
    const float r1 = radius * std::sin(a1);
    Band(f, r0, half + radius * std::cos(a0), r1, half + radius * std::cos(a1), segments,
         {0, half, 0});
    // The bottom cap reuses the same angles with y negated. That mirrors the corner order, which
    // the cap's own centre as inside point puts right.
    Band(f, r0, -half - radius * std::cos(a0), r1, -half - radius * std::cos(a1), segments,
         {0, -half, 0});
  }
  if (half > 0.f) Band(f, radius, -half, radius, half, segments, Vec3::zero);
  return Named(std::move(m), "Capsule");
}

Mesh GenTorus(float radius, float tube, int segments, int tubeSegments) {
  segments = std::max(segments, 3);
  tubeSegments = std::max(tubeSegments, 3);
  Mesh m;
  Facets f(m);
  // The tube angle from j sets the height and the distance r from the y axis; the angle from i
  // then turns the point about that axis. With radius 0.5 and tube 0.15, r runs from 0.35 to 0.65.
  auto point = [&](int i, int j) {
    const float a = 2.f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
    const float b = 2.f * Mathf::PI * static_cast<float>(j) / static_cast<float>(tubeSegments);
    const float r = radius + tube * std::cos(b);
    return Vector3(r * std::cos(a), tube * std::sin(b), r * std::sin(a));
  };
  for (int i = 0; i < segments; ++i) {
    // The tube's centre line between the two rings: the quad faces away from it.
    const float amid =
        2.f * Mathf::PI * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
    const Vector3 inside{radius * std::cos(amid), 0, radius * std::sin(amid)};
    for (int j = 0; j < tubeSegments; ++j)
      f.Quad(point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1), inside);
  }
  return Named(std::move(m), "Torus");
}

}  // namespace

namespace MeshGen {

Mesh Make(const MeshShape& shape) {
  using K = MeshShape::Kind;
  // Clamped in a copy because the recipe must hold the counts really used: a sphere asked for with
  // 2 segments is made and recorded with 3. Remake compares against these numbers to tell whether
  // a part got coarser.
  MeshShape s = shape;
  s.segments = std::max(s.segments, 3);
  Mesh m;
  switch (s.kind) {
    case K::Box:
      m = GenBox(s.size);
      break;
    case K::Plane:
      m = GenPlane(s.size.x, s.size.z);
      break;
    case K::Sphere:
      s.rings = std::max(s.rings, 2);
      m = GenSphere(s.radius, s.segments, s.rings);
      break;
    case K::Disc:
      m = GenDisc(s.radius, s.segments);
      break;
    case K::Cylinder:
      m = GenCylinder(s.radius, s.length, s.segments);
      break;
    case K::Cone:
      m = GenCone(s.radius, s.length, s.segments);
      break;
    case K::Capsule:
      s.rings = std::max(s.rings, 1);
      m = GenCapsule(s.radius, s.length, s.segments, s.rings);
      break;
    case K::Torus:
      s.rings = std::max(s.rings, 3);
      m = GenTorus(s.radius, s.length, s.segments, s.rings);
      break;
  }
  auto recipe = std::make_shared<MeshRecipe>();
  // Identity pose and white are the neutral values onto which MeshBuilder::Add multiplies its own
  // transform and colour.
  recipe->parts.push_back({s, Matrix4(1.f), Color{}});
  recipe->triangles = m.indices.size() / 3;
  m.recipe = std::move(recipe);
  return m;
}

Mesh Box(const Vector3& size) {
  MeshShape s;
  s.kind = MeshShape::Kind::Box;
  s.size = size;
  return Make(s);
}

Mesh Plane(float width, float depth) {
  MeshShape s;
  s.kind = MeshShape::Kind::Plane;
  s.size = {width, 0.f, depth};
  return Make(s);
}

Mesh Sphere(float radius, int segments, int rings) {
  // The braces fill MeshShape in the order its members are declared, here and in the functions
  // below, so reordering those members would change what these calls mean. Round shapes leave
  // `size` unread.
  return Make({MeshShape::Kind::Sphere, Vec3::one, radius, 0.f, segments, rings});
}

Mesh Disc(float radius, int segments) {
  return Make({MeshShape::Kind::Disc, Vec3::one, radius, 0.f, segments, 0});
}

Mesh Cylinder(float radius, float height, int segments) {
  return Make({MeshShape::Kind::Cylinder, Vec3::one, radius, height, segments, 0});
}

Mesh Cone(float radius, float height, int segments) {
  return Make({MeshShape::Kind::Cone, Vec3::one, radius, height, segments, 0});
}

Mesh Capsule(float radius, float height, int segments, int rings) {
  return Make({MeshShape::Kind::Capsule, Vec3::one, radius, height, segments, rings});
}

Mesh Torus(float radius, float tube, int segments, int tubeSegments) {
  return Make({MeshShape::Kind::Torus, Vec3::one, radius, tube, segments, tubeSegments});
}

}  // namespace MeshGen

MeshBuilder& MeshBuilder::Add(const Mesh& part, const Matrix4& transform, const Color& color) {
  assert(part.normals.empty() || part.normals.size() == part.positions.size());
  // Taken before any vertex is appended. A part's indices count from its own zero, so one added
  // after a 24-vertex box is shifted by 24.
  const auto base = static_cast<uint32_t>(mesh_.positions.size());
  const glm::mat3 linear(transform);
  const float det = glm::determinant(linear);
  // Normals need the inverse transpose to stay perpendicular under uneven scale. Stretching x by 2
  // turns the tangent (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) becomes (0.5, 1, 0), and
  // their dot product is still 0.
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
  // Parts added before without colours were white.
  mesh_.colors.resize(mesh_.positions.size());
  for (size_t i = 0; i < part.positions.size(); ++i) {
    mesh_.positions.push_back(Vector3(transform * Vector4(part.positions[i], 1.f)));
    // A missing normal, or one too short to normalize, becomes up, so the normals stay as many as
    // the positions.
    Vector3 n = i < part.normals.size() ? normalMatrix * part.normals[i] : Vec3::up;
    const float len = glm::length(n);
    mesh_.normals.push_back(len > 1e-12f ? n / len : Vec3::up);
    const Color c = i < part.colors.size() ? part.colors[i] : Color{};
    mesh_.colors.push_back({c.r * color.r, c.g * color.g, c.b * color.b, c.a * color.a});
  }
  // A mirror turns clockwise faces counter-clockwise: swap two corners to keep them outward.
  const bool mirrored = det < 0.f;
  // Trailing indices that do not complete a triangle are left out, here and in the range recorded
  // below: 7 indices count as 6.
  for (size_t i = 0; i + 2 < part.indices.size(); i += 3) {
    const uint32_t a = part.indices[i], b = part.indices[i + 1], c = part.indices[i + 2];
    mesh_.indices.push_back(base + a);
    mesh_.indices.push_back(base + (mirrored ? c : b));
    mesh_.indices.push_back(base + (mirrored ? b : c));
  }
  // Its recipe, posed and coloured as its vertices were, so the whole can be made again.
  const MeshRecipe* r = part.recipe.get();
  const bool matches = r && r->triangles == part.indices.size() / 3;
  if (matches) {
    // The part's earlier pose applies first and this call's after it, hence `transform` on the
    // left. Adding a mesh that was itself built thus flattens it into its primitives.
    for (const MeshRecipe::Part& p : r->parts)
      recipe_->parts.push_back(
          {p.shape,
           transform * p.transform,
           {p.color.r * color.r, p.color.g * color.g, p.color.b * color.b, p.color.a * color.a}});
  } else {
    // One such part is enough for Build to hand out no recipe, since remaking from the others
    // would lose it.
    recipeComplete_ = false;
  }
  using K = MeshShape::Kind;
  // Only a part that is exactly one primitive is known to be convex. Plane stands in for every
  // other case, merged and unmatched parts included, because it can hide nothing.
  const K kind = matches && r->parts.size() == 1 ? r->parts[0].shape.kind : K::Plane;
  const bool convex = kind == K::Box || kind == K::Sphere || kind == K::Cylinder ||
                      kind == K::Cone || kind == K::Capsule;
  // Counted back from the end, as the part's indices are already in: a 40-triangle cylinder added
  // after a box brings 36 indices to 156, so its range starts at 156 - 120 = 36.
  ranges_.push_back(
      {mesh_.indices.size() - part.indices.size() / 3 * 3, part.indices.size() / 3 * 3, convex});
  ++parts_;
  return *this;
}

MeshBuilder& MeshBuilder::Add(const Mesh& part, const Vector3& position,
                              const Vector3& eulerDegrees, const Vector3& scale,
                              const Color& color) {
  // Read from right to left: scale about the part's origin, then rotate, then move. Another order
  // would scale or turn the offset as well.
  const Matrix4 t = glm::translate(Matrix4(1.f), position) * glm::mat4_cast(Euler(eulerDegrees)) *
                    glm::scale(Matrix4(1.f), scale);
  return Add(part, t, color);
}

// Compacts the indices, after which `ranges_` no longer matches them, so it has to run after the
// last Add and right before Build clears the ranges. Each triangle is tested against one other
// part at a time; a face covered only by two parts together stays.
void MeshBuilder::DropHidden() {
  struct Plane {
    Vector3 n;
    float d;
  };
  struct Cover {
    Vector3 min, max;
    float eps;
    std::vector<Plane> planes;
  };
  const std::vector<Vector3>& pos = mesh_.positions;
  // Runs parallel to `ranges_`. An entry left without planes, for a part that is not convex or is
  // empty, hides nothing.
  std::vector<Cover> covers(ranges_.size());
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const Range& r = ranges_[i];
    if (!r.convex || r.indexCount == 0) continue;
    Cover& c = covers[i];
    c.min = c.max = pos[mesh_.indices[r.firstIndex]];
    for (size_t k = r.firstIndex; k < r.firstIndex + r.indexCount; ++k) {
      c.min = glm::min(c.min, pos[mesh_.indices[k]]);
      c.max = glm::max(c.max, pos[mesh_.indices[k]]);
    }
    // The tolerance grows with the part, as rounding does: a unit box has a diagonal of 1.73,
    // which gives about 0.000017.
    c.eps = 1e-5f * glm::length(c.max - c.min) + 1e-7f;
    for (size_t k = r.firstIndex; k + 2 < r.firstIndex + r.indexCount; k += 3) {
      const Vector3 a = pos[mesh_.indices[k]], b = pos[mesh_.indices[k + 1]],
                    cc = pos[mesh_.indices[k + 2]];
      const Vector3 n = glm::cross(b - a, cc - a);
      const float len = glm::length(n);
      // Points on the inner side have dot(n, p) <= d. This relies on the outward winding that Add
      // preserves even for mirrored parts.
      if (len > 1e-12f) c.planes.push_back({n / len, glm::dot(n / len, a)});
    }
  }
  // A face is hidden when its corners lie inside a closed convex part, or on its surface while
  // facing into it; one lying on that surface facing out is the same surface, seen.
  auto hiddenIn = [&](const Cover& c, const Vector3(&t)[3]) {
    if (c.planes.empty()) return false;
    // The box test is a cheap way out before the planes are walked.
    for (const Vector3& p : t)
      for (int a = 0; a < 3; ++a)
        if (p[a] < c.min[a] - c.eps || p[a] > c.max[a] + c.eps) return false;
    const Vector3 n = glm::cross(t[1] - t[0], t[2] - t[0]);
    for (const Plane& pl : c.planes) {
      bool onPlane = true;
      for (const Vector3& p : t) {
        const float dist = glm::dot(pl.n, p) - pl.d;
        // One corner outside one plane settles it. When all three are behind every plane, the
        // whole triangle is inside, because the part is convex.
        if (dist > c.eps) return false;
        onPlane = onPlane && dist > -c.eps;
      }
      // Two unit boxes touching at x = 0.5 show the rule: the first one's face looks along +x
      // while the second one's plane there looks along -x, so the face is hidden, and the same
      // holds the other way round. Faces that coincide and look the same way are both kept.
      if (onPlane && glm::dot(n, pl.n) > 0.f) return false;
    }
    return true;
  };
  // Gathered separately, since the ranges and `tri` refer to the old layout until the loop is
  // done.
  std::vector<uint32_t> kept;
  kept.reserve(mesh_.indices.size());
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const Range& r = ranges_[i];
    for (size_t k = r.firstIndex; k + 2 < r.firstIndex + r.indexCount; k += 3) {
      const uint32_t* tri = &mesh_.indices[k];
      const Vector3 t[3] = {pos[tri[0]], pos[tri[1]], pos[tri[2]]};
      bool hidden = false;
      for (size_t j = 0; j < covers.size() && !hidden; ++j)
        hidden = j != i && hiddenIn(covers[j], t);
      if (!hidden) kept.insert(kept.end(), tri, tri + 3);
    }
  }
  // The vertices stay, unused, so the bounds are those of every part.
  mesh_.indices = std::move(kept);
}

Mesh MeshBuilder::Build(std::string name) {
  // Comes before the recipe takes its triangle count, which must be that of the kept faces, or Add
  // would find the recipe not matching this mesh.
  if (dropInner_) DropHidden();
  if (recipeComplete_ && parts_ > 0) {
    recipe_->built = true;
    recipe_->dropInnerFaces = dropInner_;
    recipe_->triangles = mesh_.indices.size() / 3;
    mesh_.recipe = std::move(recipe_);
  }
  Mesh out = std::move(mesh_);
  out.name = std::move(name);
  ++out.version;
  // Forgets all that described the parts; `dropInner_` stays as set for the next mesh.
  mesh_ = Mesh{};
  parts_ = 0;
  ranges_.clear();
  recipe_ = std::make_shared<MeshRecipe>();
  recipeComplete_ = true;
  return out;
}

namespace {
// The fewest segments, from `least` up to `have`, whose facets stay within `tolerance` of a
// circle of `radius`: a chord spanning 2 * halfStep / n radians sags radius * (1 - cos) inwards.
int Fewest(int have, int least, float radius, float halfStep, float tolerance) {
  if (tolerance <= 0.f) return have;
  // With radius 0.5, half step pi and tolerance 0.05, 6 segments sag 0.067 and 7 sag 0.0495, so a
  // part that has 10 gets 7. When nothing smaller fits, it keeps what it has.
  for (int n = least; n < have; ++n)
    if (radius * (1.f - std::cos(halfStep / static_cast<float>(n))) <= tolerance) return n;
  return have;
}
}  // namespace

// Calls `count(n, least, radius, halfStep)` for each segment count of a part that a
// tolerance can lower, in the terms of Fewest; returns the shape with what it answered.
template <typename F>
MeshShape EachCount(const MeshRecipe::Part& p, F&& count) {
  using K = MeshShape::Kind;
  const float pi = Mathf::PI;
  MeshShape s = p.shape;
  const glm::mat3 m(p.transform);
  // The longest column is the strongest stretch along an axis, so an uneven scale is judged by its
  // worst direction: radius 0.5 scaled by (1, 3, 1) counts as 1.5.
  const float scale = std::max({glm::length(m[0]), glm::length(m[1]), glm::length(m[2])});
  const float r = s.radius * scale;
  switch (s.kind) {
    case K::Sphere:
      s.segments = count(s.segments, 3, r, pi);
      s.rings = count(s.rings, 2, r, pi / 2.f);  // rings span half a turn
      break;
    case K::Capsule:
      s.segments = count(s.segments, 3, r, pi);
      s.rings = count(s.rings, 1, r, pi / 4.f);  // each cap's rings span a quarter
      break;
    case K::Disc:
    case K::Cylinder:
    case K::Cone:
      s.segments = count(s.segments, 3, r, pi);
      break;
    case K::Torus:
      // Segments are judged at the outer rim, where the sag is greatest, and rings by the tube's
      // own radius.
      s.segments = count(s.segments, 3, (s.radius + s.length) * scale, pi);
      s.rings = count(s.rings, 3, s.length * scale, pi);
      break;
    case K::Box:
    case K::Plane:
      break;
  }
  return s;
}

float FirstCoarsening(const MeshRecipe& recipe) {
  float first = std::numeric_limits<float>::infinity();
  for (const MeshRecipe::Part& p : recipe.parts)
    EachCount(p, [&](int have, int least, float radius, float halfStep) {
      // The sag shrinks as the count grows, so losing a single segment is the cheapest step. A
      // sphere of radius 0.5 with 10 segments and 6 rings gives 0.030 for 9 segments and 0.024 for
      // 5 rings; the rings decide.
      if (have > least)
        first = std::min(first, radius * (1.f - std::cos(halfStep / static_cast<float>(have - 1))));
      // Answering with the same count leaves the shape alone: this pass only measures.
      return have;
    });
  return first;
}

Mesh Remake(const MeshRecipe& recipe, float tolerance, bool* changed) {
  bool fewer = false;
  auto coarser = [&](const MeshRecipe::Part& p) {
    const MeshShape s = EachCount(p, [&](int have, int least, float radius, float halfStep) {
      return Fewest(have, least, radius, halfStep, tolerance);
    });
    // Compared before the part is made, and kept once set, so one coarser part among many is
    // enough.
    fewer = fewer || s.segments != p.shape.segments || s.rings != p.shape.rings;
    return MeshGen::Make(s);
  };
  Mesh out;
  // A bare generator's mesh has no vertex colours, so it is made directly. A built one goes
  // through the builder even with a single part, which restores its pose and colours.
  if (!recipe.built && recipe.parts.size() == 1) {
    out = coarser(recipe.parts[0]);
  } else {
    MeshBuilder b;
    b.DropInnerFaces(recipe.dropInnerFaces);
    for (const MeshRecipe::Part& p : recipe.parts) b.Add(coarser(p), p.transform, p.color);
    out = b.Build("");
  }
  if (changed) *changed = fewer;
  return out;
}

MeshPtr MeshBuilder::BuildShared(std::string name) {
  return std::make_shared<Mesh>(Build(std::move(name)));
}

MeshBounds ComputeBounds(const Mesh& mesh) {
  MeshBounds b;
  if (mesh.positions.empty()) return b;
  b.empty = false;
  b.min = b.max = mesh.positions[0];
  for (const Vector3& p : mesh.positions) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  // The centre needs the final corners, hence a second pass. It is the centre of the box, so the
  // sphere holds every vertex without having to be the smallest that does: a unit box gives
  // sqrt(0.75), about 0.866.
  const Vector3 c = b.center();
  float r2 = 0.f;
  for (const Vector3& p : mesh.positions) {
    const Vector3 d = p - c;
    r2 = std::max(r2, glm::dot(d, d));
  }
  b.radius = std::sqrt(r2);
  return b;
}

}  // namespace ml
