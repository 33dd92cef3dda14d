#include "platform/gl/DrawList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/ui.h"

namespace ml::desktop {

void DrawList::Clear() {
  batches.clear();
  instances.clear();
  particles.clear();
  visibleObjects = culledObjects = 0;
}

InstanceRows ToRows(const Matrix4& m) {
  // glm is column-major: m[c][r].
  return {{m[0][0], m[1][0], m[2][0], m[3][0]},
          {m[0][1], m[1][1], m[2][1], m[3][1]},
          {m[0][2], m[1][2], m[2][2], m[3][2]}};
}

namespace {
uint8_t ToByte(float v) {
  return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.f + 0.5f);
}

// Keys by the exact bits, so only identical vertices are shared.
struct PositionKey {
  uint32_t p[3];
  bool operator==(const PositionKey&) const = default;
};
struct VertexKey {
  uint32_t p[3], n[3];
  uint32_t color;
  bool operator==(const VertexKey&) const = default;
};
struct KeyHash {
  static size_t Mix(size_t h, uint32_t v) { return (h ^ v) * 0x100000001b3ull; }
  size_t operator()(const PositionKey& k) const {
    return Mix(Mix(Mix(0xcbf29ce484222325ull, k.p[0]), k.p[1]), k.p[2]);
  }
  size_t operator()(const VertexKey& k) const {
    size_t h = 0xcbf29ce484222325ull;
    for (uint32_t v : k.p) h = Mix(h, v);
    for (uint32_t v : k.n) h = Mix(h, v);
    return Mix(h, k.color);
  }
};
}  // namespace

PackedMesh PackMesh(const Mesh& m) {
  PackedMesh out;
  const auto count = static_cast<uint32_t>(m.positions.size());
  auto original = [&](uint32_t i) {
    PackedMesh::Vertex v;
    std::memcpy(v.position, &m.positions[i], sizeof v.position);
    const Vector3 n = i < m.normals.size() ? m.normals[i] : Vec3::up;
    std::memcpy(v.normal, &n, sizeof v.normal);
    const Color c = i < m.colors.size() ? m.colors[i] : Color{};
    v.color[0] = ToByte(c.r), v.color[1] = ToByte(c.g), v.color[2] = ToByte(c.b),
    v.color[3] = ToByte(c.a);
    return v;
  };
  auto positionKey = [](const PackedMesh::Vertex& v) {
    PositionKey k;
    std::memcpy(k.p, v.position, sizeof k.p);
    return k;
  };
  auto vertexKey = [](const PackedMesh::Vertex& v) {
    VertexKey k;
    std::memcpy(k.p, v.position, sizeof k.p);
    std::memcpy(k.n, v.normal, sizeof k.n);
    std::memcpy(&k.color, v.color, sizeof k.color);
    return k;
  };
  std::unordered_map<PositionKey, uint32_t, KeyHash> anyAt;
  std::unordered_map<VertexKey, uint32_t, KeyHash> exact;
  auto add = [&](const PackedMesh::Vertex& v) {
    const auto index = static_cast<uint32_t>(out.vertices.size());
    out.vertices.push_back(v);
    exact.emplace(vertexKey(v), index);
    anyAt.emplace(positionKey(v), index);
    return index;
  };
  out.vertices.reserve(m.positions.size());
  out.indices.reserve(m.indices.size());
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const uint32_t t[3] = {m.indices[i], m.indices[i + 1], m.indices[i + 2]};
    if (t[0] >= count || t[1] >= count || t[2] >= count) {
      ++out.droppedTriangles;
      continue;
    }
    // The face's shading is its last vertex's; any corner can carry it once the triangle is
    // turned to end there (turning keeps the winding).
    const PackedMesh::Vertex shade = original(t[2]);
    PackedMesh::Vertex corner[3] = {original(t[0]), original(t[1]), original(t[2])};
    for (PackedMesh::Vertex& c : corner) {
      std::memcpy(c.normal, shade.normal, sizeof c.normal);
      std::memcpy(c.color, shade.color, sizeof c.color);
    }
    int last = 2;
    uint32_t lastIndex = 0;
    bool found = false;
    for (int k : {2, 0, 1}) {
      if (auto it = exact.find(vertexKey(corner[k])); it != exact.end()) {
        last = k;
        lastIndex = it->second;
        found = true;
        break;
      }
    }
    if (!found) lastIndex = add(corner[2]);
    uint32_t idx[3];
    for (int j = 0; j < 3; ++j) {
      if (j == last) {
        idx[j] = lastIndex;
      } else if (auto it = anyAt.find(positionKey(corner[j])); it != anyAt.end()) {
        idx[j] = it->second;
      } else {
        idx[j] = add(corner[j]);
      }
    }
    // Rotate so the shading corner comes last.
    const int a = (last + 1) % 3, b = (last + 2) % 3;
    out.indices.insert(out.indices.end(), {idx[a], idx[b], idx[last]});
  }
  return out;
}

PackedMesh PackMeshSmooth(const Mesh& m, float creaseDegrees) {
  PackedMesh out;
  const auto count = static_cast<uint32_t>(m.positions.size());
  struct Face {
    uint32_t v[3];
    Vector3 normal;  // the face's own, unit length
    float area;
    Color color;
  };
  std::vector<Face> faces;
  faces.reserve(m.indices.size() / 3);
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const uint32_t t[3] = {m.indices[i], m.indices[i + 1], m.indices[i + 2]};
    if (t[0] >= count || t[1] >= count || t[2] >= count) {
      ++out.droppedTriangles;
      continue;
    }
    Vector3 n = t[2] < m.normals.size() ? m.normals[t[2]] : Vec3::up;
    const Vector3 cross =
        glm::cross(m.positions[t[1]] - m.positions[t[0]], m.positions[t[2]] - m.positions[t[0]]);
    const float area = 0.5f * glm::length(cross);
    // The face's true normal, turned the way its vertices' normals point: generators may give
    // smooth normals already, and a pole's fan would then bend by whole ring steps.
    if (area <= 1e-12f) continue;  // covers no pixel (a pole's fan has these)
    n = glm::dot(cross, n) < 0.f ? -cross : cross;
    const float len = glm::length(n);
    n = len > 1e-12f ? n / len : Vec3::up;
    faces.push_back(
        {{t[0], t[1], t[2]}, n, area, t[2] < m.colors.size() ? m.colors[t[2]] : Color{}});
  }
  // Faces meeting at a position, by the position's exact bits.
  auto positionKey = [&](uint32_t i) {
    // Adding zero turns -0 into +0: a pole made at several angles is one position.
    const Vector3 p = m.positions[i] + Vector3(0.f);
    PositionKey k;
    std::memcpy(k.p, &p, sizeof k.p);
    return k;
  };
  std::unordered_map<PositionKey, std::vector<uint32_t>, KeyHash> facesAt;
  for (uint32_t f = 0; f < faces.size(); ++f)
    for (uint32_t v : faces[f].v) facesAt[positionKey(v)].push_back(f);

  const float cosCrease = std::cos(creaseDegrees * Mathf::Deg2Rad);
  std::unordered_map<VertexKey, uint32_t, KeyHash> exact;
  out.vertices.reserve(m.positions.size());
  out.indices.reserve(faces.size() * 3);
  for (const Face& f : faces) {
    for (uint32_t v : f.v) {
      // The corner's normal: the area-weighted mean of the faces here that bend less than
      // the crease from this one, so round parts shade round and edges stay sharp.
      Vector3 sum{0, 0, 0};
      for (uint32_t g : facesAt[positionKey(v)])
        if (glm::dot(faces[g].normal, f.normal) >= cosCrease)
          sum += faces[g].normal * std::max(faces[g].area, 1e-9f);
      const float len = glm::length(sum);
      const Vector3 n = len > 1e-12f ? sum / len : f.normal;
      PackedMesh::Vertex vert;
      std::memcpy(vert.position, &m.positions[v], sizeof vert.position);
      std::memcpy(vert.normal, &n, sizeof vert.normal);
      vert.color[0] = ToByte(f.color.r), vert.color[1] = ToByte(f.color.g),
      vert.color[2] = ToByte(f.color.b), vert.color[3] = ToByte(f.color.a);
      VertexKey k;
      std::memcpy(k.p, vert.position, sizeof k.p);
      std::memcpy(k.n, vert.normal, sizeof k.n);
      std::memcpy(&k.color, vert.color, sizeof k.color);
      auto [it, added] = exact.emplace(k, static_cast<uint32_t>(out.vertices.size()));
      if (added) out.vertices.push_back(vert);
      out.indices.push_back(it->second);
    }
  }
  return out;
}

MeshPtr SimplifyMesh(const Mesh& m) {
  const size_t triangles = m.indices.size() / 3;
  if (triangles < 40 || m.positions.empty()) return nullptr;
  const MeshBounds b = ComputeBounds(m);
  const float cell = std::max(b.radius * 0.7f, 1e-6f);
  struct Cluster {
    Vector3 sum{0, 0, 0};
    int count = 0;
  };
  std::unordered_map<VertexKey, uint32_t, KeyHash> byKey;
  std::vector<Cluster> clusters;
  std::vector<uint32_t> clusterOf(m.positions.size());
  for (size_t i = 0; i < m.positions.size(); ++i) {
    const Vector3 g = glm::floor((m.positions[i] - b.min) / cell);
    VertexKey k{};
    for (int a = 0; a < 3; ++a) k.p[a] = static_cast<uint32_t>(static_cast<int32_t>(g[a]));
    if (i < m.colors.size()) {
      const Color& c = m.colors[i];
      k.color = ToByte(c.r) | ToByte(c.g) << 8 | ToByte(c.b) << 16 | uint32_t{ToByte(c.a)} << 24;
    }
    auto [it, fresh] = byKey.emplace(k, static_cast<uint32_t>(clusters.size()));
    if (fresh) clusters.emplace_back();
    clusters[it->second].sum += m.positions[i];
    ++clusters[it->second].count;
    clusterOf[i] = it->second;
  }
  Mesh out;
  out.name = m.name + " (far)";
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const uint32_t i[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
    if (i[0] >= m.positions.size() || i[1] >= m.positions.size() || i[2] >= m.positions.size())
      continue;
    const uint32_t c[3] = {clusterOf[i[0]], clusterOf[i[1]], clusterOf[i[2]]};
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    Vector3 p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = clusters[c[k]].sum / static_cast<float>(clusters[c[k]].count);
    Vector3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
    const float len = glm::length(n);
    if (len < 1e-12f) continue;
    n /= len;
    for (int k = 0; k < 3; ++k) {
      out.indices.push_back(static_cast<uint32_t>(out.positions.size()));
      out.positions.push_back(p[k]);
      out.normals.push_back(n);
      if (!m.colors.empty())
        out.colors.push_back(i[2] < m.colors.size() ? m.colors[i[2]] : Color{});
    }
  }
  if (out.indices.empty() || out.indices.size() / 3 > triangles * 6 / 10) return nullptr;
  return std::make_shared<Mesh>(std::move(out));
}

std::vector<MeshLod> MakeLods(const Mesh& mesh) {
  std::vector<MeshLod> out;
  size_t triangles = mesh.indices.size() / 3;
  const MeshRecipe* recipe = mesh.recipe.get();
  if (recipe && recipe->triangles == triangles && !mesh.positions.empty()) {
    // At D pixels across, a unit of the mesh covers D / diameter pixels: a tolerance of t units
    // is kLodErrorPixels at D = kLodErrorPixels * diameter / t.
    const float diameter = 2.f * ComputeBounds(mesh).radius;
    float tolerance = FirstCoarsening(*recipe);
    for (int i = 0; i < DrawListBuilder::kMaxLods; ++i, tolerance *= DrawListBuilder::kLodStep) {
      const float pixels = DrawListBuilder::kLodErrorPixels * diameter / tolerance;
      if (!(pixels >= DrawListBuilder::kLodPixels)) break;  // also no part to coarsen (infinity)
      bool fewer = false;
      Mesh m = Remake(*recipe, tolerance, &fewer);
      if (!fewer || m.indices.size() / 3 >= triangles) continue;
      triangles = m.indices.size() / 3;
      m.name = mesh.name + " (" + std::to_string(static_cast<int>(pixels)) + " px)";
      out.push_back({pixels, std::make_shared<Mesh>(std::move(m))});
    }
  }
  if (MeshPtr far = SimplifyMesh(mesh); far && far->indices.size() / 3 < triangles)
    out.push_back({DrawListBuilder::kLodPixels, std::move(far)});
  return out;
}

namespace {
// translate * rotate * scale, built directly: the same numbers as multiplying the three out.
Matrix4 LocalMatrix(const Transform& t) {
  const glm::mat3 r = glm::mat3_cast(t.localRotation());
  const Vector3 s = t.localScale(), p = t.localPosition();
  return Matrix4(Vector4(r[0] * s.x, 0.f), Vector4(r[1] * s.y, 0.f), Vector4(r[2] * s.z, 0.f),
                 Vector4(p, 1.f));
}

// parent * local for affine matrices, summing in the order a full product does (the terms it
// skips are exact zeros), so the result is the same to the bit.
Matrix4 AffineProduct(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int c = 0; c < 3; ++c) out[c] = a[0] * b[c][0] + a[1] * b[c][1] + a[2] * b[c][2];
  out[3] = a[0] * b[3][0] + a[1] * b[3][1] + a[2] * b[3][2] + a[3];
  return out;
}
}  // namespace

DrawListBuilder::Kind DrawListBuilder::KindOf(const Component& c) {
  // One answer per dynamic type: a failed dynamic_cast walks the type names.
  const std::type_info* type = &typeid(c);
  auto& slot = kindCache_[(reinterpret_cast<uintptr_t>(type) >> 4) % kindCache_.size()];
  if (slot.first == type) return slot.second;
  for (const auto& [t, k] : kinds_)
    if (t == type) {
      slot = {type, k};
      return k;
    }
  const Kind k = dynamic_cast<const MeshRenderer*>(&c)     ? Kind::Mesh
                 : dynamic_cast<const ParticleSystem*>(&c) ? Kind::Particles
                                                           : Kind::Other;
  kinds_.emplace_back(type, k);
  slot = {type, k};
  return k;
}

DrawListBuilder::Bounds& DrawListBuilder::BoundsOf(const MeshPtr& mesh) {
  Bounds& b = bounds_[mesh.get()];
  // A freed mesh's address can come back for a new one: the weak pointer tells them apart.
  if (b.owner.lock() != mesh || b.version != mesh->version ||
      b.bounds.empty != mesh->positions.empty()) {
    b.owner = mesh;
    b.version = mesh->version;
    b.bounds = ComputeBounds(*mesh);
    b.lodsMade = false;
    b.lods.clear();
  }
  return b;
}

bool DrawListBuilder::Visible(const MeshBounds& b, const Matrix4& world) const {
  if (!cull_) return true;
  const Vector3 c = Vector3(world * Vector4(b.center(), 1.f));
  const float s = std::max({glm::length(Vector3(world[0])), glm::length(Vector3(world[1])),
                            glm::length(Vector3(world[2]))});
  const float r = b.radius * s;
  for (const Vector4& p : planes_)
    if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -r) return false;
  return true;
}

void DrawListBuilder::Walk(const GameObject& obj, const Matrix4& parent) {
  if (!obj.activeInHierarchy()) return;
  const Matrix4 world = AffineProduct(parent, LocalMatrix(obj.transform()));
  for (const auto& c : obj.components()) {
    if (!c->enabled()) continue;
    const Kind kind = KindOf(*c);
    if (kind == Kind::Mesh) {
      const auto* mr = static_cast<const MeshRenderer*>(c.get());
      if (!mr->mesh || !mr->material || mr->mesh->indices.empty() || mr->mesh->positions.empty())
        continue;
      Bounds& entry = BoundsOf(mr->mesh);
      const MeshBounds& bounds = entry.bounds;
      if (!Visible(bounds, world)) {
        ++out_->culledObjects;
        continue;
      }
      const auto index = static_cast<uint32_t>(rows_.size());
      rows_.push_back(ToRows(world));
      owners_.push_back(mr);
      const float depth = glm::dot(Vector3(world[3]) - eye_, forward_);
      depths_.push_back(depth);
      const float s = std::max({glm::length(Vector3(world[0])), glm::length(Vector3(world[1])),
                                glm::length(Vector3(world[2]))});
      const Vector3 centre = Vector3(world * Vector4(bounds.center(), 1.f));
      farths_.push_back(glm::dot(centre - eye_, forward_) + bounds.radius * s);
      const MeshPtr* drawn = &mr->mesh;
      if (lodPixelsPerUnit_ > 0.f && depth > 0.f) {
        const float pixels = 2.f * bounds.radius * s * lodPixelsPerUnit_ / depth;
        if (!entry.lodsMade) {
          entry.lods = MakeLods(*mr->mesh);
          entry.lodsMade = true;
        }
        if (!entry.lods.empty() && pixels < entry.lods.front().pixels)
          for (const MeshLod& lod : entry.lods)
            if (pixels < lod.pixels) drawn = &lod.mesh;
      }
      meshes_.push_back(drawn);
      const bool mirrored = glm::determinant(glm::mat3(world)) < 0.f;
      items_.push_back(
          {drawn->get(), mr->material.get(), mirrored, mr->material->color.a < 1.f, index});
    } else if (kind == Kind::Particles) {
      const auto* ps = static_cast<const ParticleSystem*>(c.get());
      // Particles on an interface element are drawn by the UI, in its units.
      if (!obj.GetComponent<RectTransform>()) ps->GetWorldParticles(out_->particles);
    }
  }
  for (const GameObject* child : obj.transform().children()) Walk(*child, world);
}

void DrawListBuilder::Build(const Scene& scene, const Matrix4& viewProj, const Vector3& eye,
                            const Vector3& forward, DrawList& out, bool cull,
                            float lodPixelsPerUnit, float fogStart) {
  out.Clear();
  out_ = &out;
  items_.clear();
  rows_.clear();
  owners_.clear();
  depths_.clear();
  farths_.clear();
  meshes_.clear();
  lodPixelsPerUnit_ = lodPixelsPerUnit;
  eye_ = eye;
  forward_ = forward;
  cull_ = cull;
  // Frustum planes from the view-projection rows (Gribb and Hartmann), normalised.
  const Matrix4 t = glm::transpose(viewProj);
  planes_[0] = t[3] + t[0];
  planes_[1] = t[3] - t[0];
  planes_[2] = t[3] + t[1];
  planes_[3] = t[3] - t[1];
  planes_[4] = t[3] + t[2];
  planes_[5] = t[3] - t[2];
  for (Vector4& p : planes_) {
    const float len = glm::length(Vector3(p));
    if (len > 0.f) p /= len;
  }

  for (const GameObject* root : scene.roots()) Walk(*root, Matrix4(1.f));

  // Opaque before transparent; within each, by mesh, then material, then facing; opaque
  // instances nearest first (by their far side, so the ones clear of the fog lead), the depth
  // test then rejects what they hide before it is shaded. Equal depths keep scene order.
  std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
    if (a.transparent != b.transparent) return b.transparent;
    if (a.mesh != b.mesh) return std::less<const Mesh*>()(a.mesh, b.mesh);
    if (a.material != b.material) return std::less<const Material*>()(a.material, b.material);
    if (a.mirrored != b.mirrored) return b.mirrored;
    if (!a.transparent && farths_[a.source] != farths_[b.source])
      return farths_[a.source] < farths_[b.source];
    return a.source < b.source;
  });
  out.instances.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& it = items_[i];
    const bool same = !out.batches.empty() && i > 0 && items_[i - 1].mesh == it.mesh &&
                      items_[i - 1].material == it.material &&
                      items_[i - 1].mirrored == it.mirrored &&
                      items_[i - 1].transparent == it.transparent;
    if (!same) {
      DrawBatch b;
      b.mesh = *meshes_[it.source];
      b.material = owners_[it.source]->material;
      b.mirrored = it.mirrored;
      b.transparent = it.transparent;
      b.first = static_cast<uint32_t>(out.instances.size());
      b.depth = depths_[it.source];
      out.batches.push_back(std::move(b));
    }
    DrawBatch& b = out.batches.back();
    b.depth = std::min(b.depth, depths_[it.source]);
    // Opaque instances come nearest first, so the clear ones are a leading run.
    if (b.clear == b.count && farths_[it.source] <= fogStart) ++b.clear;
    ++b.count;
    out.instances.push_back(rows_[it.source]);
  }
  out.visibleObjects = static_cast<int>(items_.size());
  for (DrawBatch& b : out.batches)
    if (b.transparent && b.clear < b.count) b.clear = 0;  // one draw, in scene order

  // Opaque batches nearest first; transparent ones from far to near, so nearer ones blend
  // over farther ones.
  auto firstTransparent = std::find_if(out.batches.begin(), out.batches.end(),
                                       [](const DrawBatch& b) { return b.transparent; });
  std::stable_sort(out.batches.begin(), firstTransparent,
                   [](const DrawBatch& a, const DrawBatch& b) { return a.depth < b.depth; });
  std::stable_sort(firstTransparent, out.batches.end(),
                   [](const DrawBatch& a, const DrawBatch& b) { return a.depth > b.depth; });

  // Forget bounds of meshes that are gone, now and then.
  if (++sweep_ >= 600) {
    sweep_ = 0;
    std::erase_if(bounds_, [](const auto& kv) { return kv.second.owner.expired(); });
  }
  out_ = nullptr;
}

}  // namespace ml::desktop
