#include "platform/gl/SceneRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/log.h"

namespace ml::desktop {

namespace {

// Both mesh programs share this body; FOG adds the fog factor. The factor is linear in the
// distance along the view, so computed per vertex (unclamped) and clamped per pixel it is the
// per-pixel fog exactly, at the cost of one interpolated value.
const char* kMeshVS = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 i_row0;
layout(location = 4) in vec4 i_row1;
layout(location = 5) in vec4 i_row2;
uniform mat4 u_viewProj;
uniform vec3 u_eye;
uniform vec3 u_forward;
uniform vec4 u_color;
uniform vec3 u_toLight;
uniform vec3 u_sunColor;
uniform vec3 u_ambient;
uniform float u_lit;
uniform float u_exposure;
// Flat: one colour per triangle (its last vertex's), so even smooth meshes look faceted.
flat out vec4 v_color;
#ifdef FOG
uniform vec2 u_fogLine;  // fog factor = x - y * distance (1 at the start, 0 at the end)
out float v_fog;
#endif
void main() {
  vec4 p = vec4(a_position, 1.0);
  vec3 world = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
  // Normals go through the cofactor matrix: right under non-uniform scale and mirrors.
  vec3 c0 = vec3(i_row0.x, i_row1.x, i_row2.x);
  vec3 c1 = vec3(i_row0.y, i_row1.y, i_row2.y);
  vec3 c2 = vec3(i_row0.z, i_row1.z, i_row2.z);
  vec3 x12 = cross(c1, c2);
  vec3 n = a_normal.x * x12 + a_normal.y * cross(c2, c0) + a_normal.z * cross(c0, c1);
  n *= dot(c0, x12) < 0.0 ? -1.0 : 1.0;
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
  vec3 light = (u_ambient + u_sunColor * max(dot(n, u_toLight), 0.0)) * u_exposure;
  vec4 albedo = a_color * u_color;
  v_color = vec4(albedo.rgb * mix(vec3(1.0), light, u_lit), albedo.a);
#ifdef FOG
  v_fog = u_fogLine.x - u_fogLine.y * dot(world - u_eye, u_forward);
#endif
  gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

const char* kMeshFS = R"(
precision highp float;
flat in vec4 v_color;
out vec4 o_color;
#ifdef FOG
in float v_fog;
uniform vec3 u_fogColor;
void main() {
  o_color = vec4(mix(u_fogColor, v_color.rgb, clamp(v_fog, 0.0, 1.0)), v_color.a);
}
#else
void main() {
  o_color = v_color;
}
#endif
)";

const char* kParticleVS = R"(#version 300 es
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_posSize;
layout(location = 2) in vec4 i_color;
layout(location = 3) in vec2 i_rotRound;
uniform mat4 u_viewProj;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_eye;
uniform vec3 u_forward;
out vec4 v_color;
out vec2 v_local;
out float v_depth;
flat out float v_round;
void main() {
  float a = radians(i_rotRound.x);
  float c = cos(a), s = sin(a);
  vec2 k = vec2(a_corner.x * c - a_corner.y * s, a_corner.x * s + a_corner.y * c);
  vec3 world = i_posSize.xyz + (u_right * k.x + u_up * k.y) * i_posSize.w;
  v_color = i_color;
  v_local = a_corner * 2.0;
  v_round = i_rotRound.y;
  v_depth = dot(world - u_eye, u_forward);
  gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

const char* kParticleFS = R"(#version 300 es
precision highp float;
in vec4 v_color;
in vec2 v_local;
in float v_depth;
flat in float v_round;
uniform vec3 u_fogColor;
uniform vec3 u_fog;
out vec4 o_color;
void main() {
  float alpha = v_color.a;
  if (v_round > 0.5) {
    float r = length(v_local);
    alpha *= clamp((1.0 - r) / max(fwidth(r), 1e-4), 0.0, 1.0);
    if (alpha <= 0.0) discard;
  }
  float f = 1.0;
  if (u_fog.z > 0.5) f = clamp((u_fog.y - v_depth) / max(u_fog.y - u_fog.x, 1e-4), 0.0, 1.0);
  o_color = vec4(mix(u_fogColor, v_color.rgb, f), alpha);
}
)";

using Vertex = PackedMesh::Vertex;
static_assert(sizeof(Vertex) == 28);

struct ParticleInstance {
  float posSize[4];
  float color[4];
  float rotRound[2];
};

void SetInstanceRows(GLintptr offset) {
  for (GLuint i = 0; i < 3; ++i)
    glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceRows),
                          reinterpret_cast<const void*>(offset + i * sizeof(Vector4)));
}

// Grows a streaming buffer to hold `bytes` and fills it (orphaning the old storage).
void Stream(GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

Matrix4 SceneRenderer::Projection(const Camera& cam, float aspect) {
  // Past the fog's end everything is the fog colour; when that is also the clear colour,
  // drawing it changes no pixel, so the far plane moves in to where the fog ends.
  const Color& fc = RenderSettings::fogColor;
  const Color& bg = cam.backgroundColor;
  const float end = RenderSettings::fogEndDistance;
  if (RenderSettings::fog && fc.r == bg.r && fc.g == bg.g && fc.b == bg.b && end > cam.nearClip &&
      end < cam.farClip)
    return glm::perspective(cam.fieldOfView * Mathf::Deg2Rad, aspect, cam.nearClip, end);
  return cam.ProjectionMatrix(aspect);
}

SceneRenderer::~SceneRenderer() {
  Shutdown();
}

bool SceneRenderer::Init(std::string* error) {
  for (int fog = 0; fog < 2; ++fog) {
    const std::string head = std::string("#version 300 es\n") + (fog ? "#define FOG 1\n" : "");
    Program& m = meshPrograms_[fog];
    if (!m.Build(fog ? "mesh" : "mesh (no fog)", (head + kMeshVS).c_str(), (head + kMeshFS).c_str(),
                 error))
      return false;
    mu_[fog] = {m.Uniform("u_viewProj"), m.Uniform("u_eye"),     m.Uniform("u_forward"),
                m.Uniform("u_color"),    m.Uniform("u_toLight"), m.Uniform("u_sunColor"),
                m.Uniform("u_ambient"),  m.Uniform("u_lit"),     m.Uniform("u_fogColor"),
                m.Uniform("u_fogLine"),  m.Uniform("u_exposure")};
  }
  if (!particleProgram_.Build("particle", kParticleVS, kParticleFS, error)) return false;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  software_ = renderer && std::strstr(renderer, "llvmpipe");
  const Program& p = particleProgram_;
  pu_ = {p.Uniform("u_viewProj"), p.Uniform("u_right"),    p.Uniform("u_up"), p.Uniform("u_eye"),
         p.Uniform("u_forward"),  p.Uniform("u_fogColor"), p.Uniform("u_fog")};

  glGenBuffers(1, &instanceBuffer_);

  const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glGenVertexArrays(1, &particleVao_);
  glBindVertexArray(particleVao_);
  glGenBuffers(1, &particleCorners_);
  glBindBuffer(GL_ARRAY_BUFFER, particleCorners_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &particleBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
  const auto stride = static_cast<GLsizei>(sizeof(ParticleInstance));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(ParticleInstance, color)));
  glVertexAttribDivisor(2, 1);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(ParticleInstance, rotRound)));
  glVertexAttribDivisor(3, 1);
  glBindVertexArray(0);
  return gl::CheckErrors("scene renderer init") == 0;
}

void SceneRenderer::FreeMesh(GpuMesh& m) {
  if (m.vao) glDeleteVertexArrays(1, &m.vao);
  if (m.vbo) glDeleteBuffers(1, &m.vbo);
  if (m.ibo) glDeleteBuffers(1, &m.ibo);
  m.vao = m.vbo = m.ibo = 0;
}

void SceneRenderer::Shutdown() {
  if (!gl::Loaded()) return;
  for (auto& [key, m] : meshes_) FreeMesh(m);
  meshes_.clear();
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (particleBuffer_) glDeleteBuffers(1, &particleBuffer_);
  if (particleCorners_) glDeleteBuffers(1, &particleCorners_);
  if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
  instanceBuffer_ = particleBuffer_ = particleCorners_ = particleVao_ = 0;
  instanceCapacity_ = particleCapacity_ = 0;
  for (Program& m : meshPrograms_) m.Destroy();
  particleProgram_.Destroy();
}

SceneRenderer::GpuMesh* SceneRenderer::Upload(const MeshPtr& mesh, RenderStats& stats) {
  GpuMesh& g = meshes_[mesh.get()];
  g.lastUsed = frame_;
  if (g.vao && g.owner.lock() == mesh && g.version == mesh->version) return &g;
  // New, edited, or a new mesh at a freed one's address.
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  g.owner = mesh;
  g.version = mesh->version;
  ++stats.meshUploads;

  const Mesh& m = *mesh;
  const PackedMesh packed = PackMesh(m);
  const std::vector<Vertex>& vertices = packed.vertices;
  const std::vector<uint32_t>& indices = packed.indices;
  if (packed.droppedTriangles > 0)
    Debug::LogWarning("render: mesh '", m.name, "' has indices past its ", m.positions.size(),
                      " vertices; those triangles are skipped");
  g.indexCount = static_cast<GLsizei>(indices.size());

  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
               vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, color)));
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(3 + i);
    glVertexAttribDivisor(3 + i, 1);
  }
  SetInstanceRows(0);
  glBindVertexArray(0);
  return &g;
}

void SceneRenderer::Render(const Scene& scene, int width, int height, RenderStats& stats) {
  ++frame_;
  stats = {};
  glViewport(0, 0, width, height);
  const Camera* cam = nullptr;
  for (GameObject* o : scene.FindGameObjectsWithTag("MainCamera"))
    if (auto* c = o->GetComponent<Camera>(); c && c->isActiveAndEnabled()) {
      cam = c;
      break;
    }
  const Color bg = cam ? cam->backgroundColor : RenderSettings::fogColor;
  glClearColor(bg.r, bg.g, bg.b, 1.f);
  glClearDepthf(1.f);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!cam) {
    if (!warnedNoCamera_) Debug::LogWarning("render: no active camera tagged \"MainCamera\"");
    warnedNoCamera_ = true;
    list_.Clear();
    return;
  }
  warnedNoCamera_ = false;

  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  const Matrix4 proj = Projection(*cam, aspect);
  const Matrix4 viewProj = proj * cam->ViewMatrix();
  const Transform& ct = cam->transform();
  const Vector3 eye = ct.position(), forward = ct.forward();
  // Past the fog's start every pixel needs the fog; nearer instances draw without it.
  const bool fog = RenderSettings::fog;
  const float fogStart = RenderSettings::fogStartDistance, fogEnd = RenderSettings::fogEndDistance;
  builder_.Build(scene, viewProj, eye, forward, list_, true,
                 proj[1][1] * 0.5f * static_cast<float>(height),
                 fog ? fogStart : std::numeric_limits<float>::infinity());
  stats.culled = list_.culledObjects;

  // Every instance of the frame in one upload; batches draw from their range.
  if (!list_.instances.empty())
    Stream(instanceBuffer_, instanceCapacity_, list_.instances.data(),
           list_.instances.size() * sizeof(InstanceRows));

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);

  Vector3 toLight = -RenderSettings::sunDirection;
  toLight = glm::length(toLight) > 0.f ? glm::normalize(toLight) : Vec3::up;
  const Color& sun = RenderSettings::sunColor;
  const Color& amb = RenderSettings::ambientLight;
  // A face square to the sun shows its material's own colour rather than burning out to white.
  const float brightest = std::max({amb.r + sun.r, amb.g + sun.g, amb.b + sun.b});
  const Color& fc = RenderSettings::fogColor;
  const float fogPerUnit = 1.f / std::max(fogEnd - fogStart, 1e-4f);
  for (int f = 0; f < 2; ++f) {
    const auto& u = mu_[f];
    meshPrograms_[f].Use();
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3f(u.eye, eye.x, eye.y, eye.z);
    glUniform3f(u.forward, forward.x, forward.y, forward.z);
    glUniform3f(u.toLight, toLight.x, toLight.y, toLight.z);
    glUniform3f(u.sunColor, sun.r, sun.g, sun.b);
    glUniform3f(u.ambient, amb.r, amb.g, amb.b);
    glUniform1f(u.exposure, 1.f / std::max(brightest, 1.f));
    glUniform3f(u.fogColor, fc.r, fc.g, fc.b);
    // Without fog the factor is 1 everywhere.
    glUniform2f(u.fogLine, fog ? fogEnd * fogPerUnit : 1.f, fog ? fogPerUnit : 0.f);
  }
  int current = 1;  // the fog program is in use

  // llvmpipe bins the whole frame on this thread and only rasterises it on its own threads at
  // a flush. When the frame is waited for anyway, handing it over in parts lets them rasterise
  // one part while this thread prepares the next; the parts are drawn in order, so the picture
  // is the same. In a loop that does not wait, frames overlap already and every flush would
  // wait for the one before (a menu frame took twice as long).
  const int handOverParts = software_ && handOver_ ? 3 : 1;
  size_t frameTriangles = 0;
  if (handOverParts > 1)
    for (const DrawBatch& b : list_.batches)
      frameTriangles += static_cast<size_t>(Upload(b.mesh, stats)->indexCount / 3) * b.count;
  const size_t partTriangles = frameTriangles / handOverParts + 1;
  size_t sinceHandOver = 0;

  bool blending = false;
  for (const DrawBatch& b : list_.batches) {
    GpuMesh* g = Upload(b.mesh, stats);
    if (g->indexCount == 0) continue;
    if (handOverParts > 1 && sinceHandOver >= partTriangles) {
      glFlush();
      sinceHandOver = 0;
    }
    sinceHandOver += static_cast<size_t>(g->indexCount / 3) * b.count;
    if (b.transparent && !blending) {
      blending = true;
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    }
    // The view matrix flips z, so clockwise faces stay clockwise on screen; mirrors swap that.
    glFrontFace(b.mirrored ? GL_CCW : GL_CW);
    const Color& c = b.material->color;  // read now: shared materials recolour every user
    const float lit = b.material->unlit ? 0.f : 1.f;
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // The instances clear of the fog, then the rest, each run with its own program.
    const uint32_t runs[2][2] = {{b.first, b.clear}, {b.first + b.clear, b.count - b.clear}};
    for (int f = 0; f < 2; ++f) {
      const auto [first, count] = std::pair{runs[f][0], runs[f][1]};
      if (count == 0) continue;
      if (current != f) {
        current = f;
        meshPrograms_[f].Use();
      }
      glUniform4f(mu_[f].color, c.r, c.g, c.b, c.a);
      glUniform1f(mu_[f].lit, lit);
      SetInstanceRows(static_cast<GLintptr>(first * sizeof(InstanceRows)));
      glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(count));
      ++stats.drawCalls;
    }
    stats.instances += static_cast<int>(b.count);
    stats.triangles += g->indexCount / 3 * static_cast<int>(b.count);
  }
  glBindVertexArray(0);

  DrawParticles(viewProj, ct, stats);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);

  // Drop buffers of meshes that are gone and unused for a while.
  if (frame_ % 300 == 0) {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
      if (it->second.owner.expired() && frame_ - it->second.lastUsed > 60) {
        FreeMesh(it->second);
        it = meshes_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void SceneRenderer::DrawParticles(const Matrix4& viewProj, const Transform& cam,
                                  RenderStats& stats) {
  if (list_.particles.empty()) return;
  std::vector<ParticleInstance> data(list_.particles.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const WorldParticle& p = list_.particles[i];
    data[i] = {{p.position.x, p.position.y, p.position.z, p.size},
               {p.color.r, p.color.g, p.color.b, p.color.a},
               {p.rotation, p.round ? 1.f : 0.f}};
  }
  Stream(particleBuffer_, particleCapacity_, data.data(), data.size() * sizeof(ParticleInstance));

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  particleProgram_.Use();
  glUniformMatrix4fv(pu_.viewProj, 1, GL_FALSE, &viewProj[0][0]);
  const Vector3 right = cam.right(), up = cam.up(), eye = cam.position(), fwd = cam.forward();
  glUniform3f(pu_.right, right.x, right.y, right.z);
  glUniform3f(pu_.up, up.x, up.y, up.z);
  glUniform3f(pu_.eye, eye.x, eye.y, eye.z);
  glUniform3f(pu_.forward, fwd.x, fwd.y, fwd.z);
  const Color& fc = RenderSettings::fogColor;
  glUniform3f(pu_.fogColor, fc.r, fc.g, fc.b);
  glUniform3f(pu_.fog, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
              RenderSettings::fog ? 1.f : 0.f);
  glBindVertexArray(particleVao_);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(data.size()));
  glBindVertexArray(0);
  ++stats.drawCalls;
  stats.particles = static_cast<int>(data.size());
}

}  // namespace ml::desktop
