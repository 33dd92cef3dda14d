/*
 * Draws a scene as its main camera sees it into the framebuffer bound when Render is called. Each
 * frame Render has the builder gather and cull a DrawList, streams its instance rows into one
 * buffer, redraws the sun's depth map when it is due, and draws the batches and then the
 * particles. The picture goes straight to the target, or through a multisampled or an
 * edge-smoothing buffer that is copied there at the end. Init has to succeed first, with a GL
 * context current. Meshes are uploaded at first use and cached, and the extra buffers are made
 * when first needed and remade when their size changes.
 */
#include "platform/gl/SceneRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/log.h"

namespace ml::desktop {

namespace {

// The mesh programs share this body; FOG adds the fog factor, SHADOW the sun's shadow map.
// The fog factor is linear in the distance along the view, so computed per vertex (unclamped)
// and clamped per pixel it is the per-pixel fog exactly, at the cost of one interpolated value.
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
#ifndef VERTEX_LIGHT
out vec4 v_albedo;
out vec3 v_normal;
out vec3 v_world;
#endif
#ifdef FOG
uniform vec2 u_fogLine;  // fog factor = x - y * distance (1 at the start, 0 at the end)
out float v_fog;
#endif
#ifdef VERTEX_LIGHT
uniform vec3 u_toLight;
uniform vec3 u_sunColor;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform float u_metal;
uniform float u_exposure;
uniform float u_lit;
// Few values between the stages: llvmpipe interpolates each one at every pixel.
out vec3 v_ambient;  // the lit colour out of the sun (sky, ground, rim, highlight), exposed
out vec3 v_sun;      // what the sun adds before its shadow, exposed
out vec4 v_grain;    // world x and z, how much the surface faces up, alpha
#endif
#ifdef SHADOW
uniform mat4 u_lightViewProj;  // world to shadow-map texture coordinates and depth
uniform float u_normalBias;    // world units pushed along the normal against acne
out vec3 v_shadow;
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
  vec4 albedo = a_color * u_color;
#ifdef VERTEX_LIGHT
  // The same light as the per-pixel path, once a vertex; only the shadow stays per pixel.
  v_grain = vec4(world.xz, u_lit > 0.5 ? max(n.y, 0.0) : 0.0, albedo.a);
  if (u_lit > 0.5) {
    vec3 toEye = normalize(u_eye - world);
    float wrap = clamp((dot(n, u_toLight) + 0.3) / 1.3, 0.0, 1.0);
    float rim = 1.0 - clamp(dot(n, toEye), 0.0, 1.0);
    v_ambient = albedo.rgb * mix(u_ground, u_sky, n.y * 0.5 + 0.5) * u_exposure +
                u_sky * u_exposure * (rim * rim * rim * (1.0 - abs(n.y)) * 0.45);
    if (u_metal > 0.0) {
      vec3 h = normalize(u_toLight + toEye);
      v_ambient += u_sunColor * (pow(max(dot(n, h), 0.0), 40.0) * u_metal * wrap);
    }
    v_sun = albedo.rgb * u_sunColor * (wrap * u_exposure);
  } else {
    v_ambient = albedo.rgb;
    v_sun = vec3(0.0);
  }
#else
  v_albedo = albedo;
  v_normal = n;
  v_world = world;
#endif
#ifdef FOG
  v_fog = u_fogLine.x - u_fogLine.y * dot(world - u_eye, u_forward);
#endif
#ifdef SHADOW
  v_shadow = (u_lightViewProj * vec4(world + n * u_normalBias, 1.0)).xyz;
#endif
  gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

// Sky-to-ground ambient and one sun with a wrapped falloff (the terminator is soft, the dark
// side never flat black), a rim on upright surfaces against the sky, a highlight on metal,
// and a faint grain on surfaces facing up so roads and ground are not one flat colour.
const char* kMeshFS = R"(
precision highp float;
#ifndef VERTEX_LIGHT
in vec4 v_albedo;
in vec3 v_normal;
in vec3 v_world;
#endif
uniform vec3 u_eye;
uniform vec3 u_toLight;
uniform vec3 u_sunColor;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform float u_lit;
uniform float u_metal;
uniform float u_exposure;
out vec4 o_color;
#ifdef VERTEX_LIGHT
in vec3 v_ambient;
in vec3 v_sun;
in vec4 v_grain;
#endif
#ifdef FOG
in float v_fog;
uniform vec3 u_fogColor;
#endif
#ifdef SHADOW
in vec3 v_shadow;
uniform highp sampler2DShadow u_shadowMap;
uniform vec2 u_shadowTexel;
float Sunlit() {
  if (any(lessThan(v_shadow, vec3(0.0))) || any(greaterThan(v_shadow, vec3(1.0)))) return 1.0;
#if SHADOW > 1
  // Four bilinear comparisons half a texel apart: a soft edge sixteen texels wide in all.
  vec2 d = u_shadowTexel * 0.5;
  return 0.25 * (texture(u_shadowMap, vec3(v_shadow.xy + vec2(-d.x, -d.y), v_shadow.z)) +
                 texture(u_shadowMap, vec3(v_shadow.xy + vec2(d.x, -d.y), v_shadow.z)) +
                 texture(u_shadowMap, vec3(v_shadow.xy + vec2(-d.x, d.y), v_shadow.z)) +
                 texture(u_shadowMap, vec3(v_shadow.xy + vec2(d.x, d.y), v_shadow.z)));
#else
  return texture(u_shadowMap, v_shadow);
#endif
}
#else
float Sunlit() { return 1.0; }
#endif
float Hash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
float Noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), f.x),
             mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), f.x), f.y);
}
void main() {
#ifdef VERTEX_LIGHT
  float up = v_grain.z;
  float grain = up > 0.7 ? (Noise(v_grain.xy * 1.7) - 0.5) * 0.05 * up : 0.0;
  vec3 rgb = (v_ambient + v_sun * mix(0.3, 1.0, Sunlit())) * (1.0 + grain);
  float alpha = v_grain.w;
#else
  vec3 rgb = v_albedo.rgb;
  float alpha = v_albedo.a;
  vec3 n = normalize(v_normal);
  if (u_lit > 0.5) {
    vec3 toEye = normalize(u_eye - v_world);
    float wrap = clamp((dot(n, u_toLight) + 0.3) / 1.3, 0.0, 1.0);
    float sun = wrap * mix(0.3, 1.0, Sunlit());
    vec3 light = mix(u_ground, u_sky, n.y * 0.5 + 0.5) + u_sunColor * sun;
    float up = max(n.y, 0.0);
    float grain = up > 0.7 ? (Noise(v_world.xz * 1.7) - 0.5) * 0.05 * up : 0.0;
    rgb = rgb * light * u_exposure * (1.0 + grain);
    float facing = clamp(dot(n, toEye), 0.0, 1.0);
    float rim = (1.0 - facing);
    rgb += u_sky * u_exposure * (rim * rim * rim * (1.0 - abs(n.y)) * 0.45);
    if (u_metal > 0.0) {
      vec3 h = normalize(u_toLight + toEye);
      float spec = pow(max(dot(n, h), 0.0), 40.0) * u_metal * sun;
      rgb += u_sunColor * spec;
    }
  }
#endif
#ifdef FOG
  rgb = mix(u_fogColor, rgb, clamp(v_fog, 0.0, 1.0));
#endif
  o_color = vec4(rgb, alpha);
}
)";

// Depth only, from the sun: what the mesh programs' SHADOW compares against.
const char* kShadowVS = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 i_row0;
layout(location = 4) in vec4 i_row1;
layout(location = 5) in vec4 i_row2;
uniform mat4 u_lightViewProj;
void main() {
  vec4 p = vec4(a_position, 1.0);
  vec3 world = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
  gl_Position = u_lightViewProj * vec4(world, 1.0);
  gl_Position.xyz = gl_Position.xyz * 2.0 - gl_Position.w;  // the matrix aims at [0, 1]
}
)";

// Nothing but depth is wanted, yet an OpenGL ES program needs a fragment stage to link, so this
// one is empty.
const char* kShadowFS = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Turns each corner by the particle's angle in degrees, then lays it out along the camera's right
// and up, so the quad faces the view. Corners lie at 0.5, which makes the size a full edge length:
// size 2 reaches 1 unit to each side. v_local stays unturned and runs from -1 to 1 for the round
// cut-out.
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

// Round particles fade out over about one pixel at radius 1, since fwidth gives the change of r
// from pixel to pixel. Fog keeps the share (end - depth) / (end - start) of the particle's own
// colour: with 20 to 60 and a depth of 50, a quarter.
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

// The edge-smoothing pass: where the picture's brightness steps, blend a few texels along
// the edge (found from the four diagonal neighbours), unless that overshoots the local range.
const char* kPostVS = R"(#version 300 es
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));  // one big triangle
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A pixel counts as an edge when the brightness around it spans at least 0.04 or 12 percent of the
// local maximum: with a maximum of 0.5 the limit is 0.06. The direction is capped at 6 texels, so
// the wide average `b` reaches 3 texels to each side; where `b` leaves the local range, the
// narrower `a` is taken. The scene texture must be filtered linearly for the corner samples to
// average.
const char* kPostFS = R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_scene;
uniform vec2 u_texel;
out vec4 o_color;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 At(vec2 uv) { return texture(u_scene, uv).rgb; }
void main() {
  vec3 centre = At(v_uv);
  // Each diagonal sample sits on a texel corner, so the filter averages four texels.
  float nw = Luma(At(v_uv + vec2(-0.5, -0.5) * u_texel));
  float ne = Luma(At(v_uv + vec2(0.5, -0.5) * u_texel));
  float sw = Luma(At(v_uv + vec2(-0.5, 0.5) * u_texel));
  float se = Luma(At(v_uv + vec2(0.5, 0.5) * u_texel));
  float m = Luma(centre);
  float lo = min(m, min(min(nw, ne), min(sw, se)));
  float hi = max(m, max(max(nw, ne), max(sw, se)));
  if (hi - lo < max(0.04, hi * 0.12)) {
    o_color = vec4(centre, 1.0);
    return;
  }
  vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -6.0, 6.0) * u_texel;
  vec3 a = 0.5 * (At(v_uv - dir / 6.0) + At(v_uv + dir / 6.0));
  vec3 b = 0.5 * a + 0.25 * (At(v_uv - dir * 0.5) + At(v_uv + dir * 0.5));
  float lb = Luma(b);
  o_color = vec4(lb < lo || lb > hi ? a : b, 1.0);
}
)";

using Vertex = PackedMesh::Vertex;
// Twelve bytes of position, twelve of normal and four of colour, with no padding: Upload hands
// these structs to GL as they lie in memory.
static_assert(sizeof(Vertex) == 28);

// One particle as the vertex shader reads it, in attributes 1 to 3: position and size, colour,
// then the angle in degrees and 1 for round or 0 for square. Init describes this layout to GL, so
// the two change together.
struct ParticleInstance {
  float posSize[4];
  float color[4];
  float rotRound[2];
};

// Points attributes 3 to 5 of the bound vertex array at the rows starting `offset` bytes into the
// bound array buffer; the caller has to bind both first. Moving the offset is how a draw starts at
// a later instance: at 48 bytes each, instance 10 begins at byte 480.
void SetInstanceRows(GLintptr offset) {
  for (GLuint i = 0; i < 3; ++i)
    glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceRows),
                          reinterpret_cast<const void*>(offset + i * sizeof(Vector4)));
}

// Grows a streaming buffer to hold `bytes` and fills it (orphaning the old storage).
void Stream(GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // At least doubles when it grows, so a slowly rising count does not resize the buffer each
  // frame: 1000 bytes outgrown by 1100 become 2000.
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  // Fresh storage each time lets the driver keep the old one for draws still reading it, instead
  // of waiting for them.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

// Fog and far plane are both measured along the view, so the cut falls where the fog is complete.
// Render also culls with this matrix, so what lies past the fog's end is not drawn at all.
Matrix4 SceneRenderer::Projection(const Camera& cam, float aspect) {
  // Past the fog's end everything is the fog colour; when that is also the clear colour,
  // drawing it changes no pixel, so the far plane moves in to where the fog ends.
  const Color& fc = RenderSettings::fogColor;
  const Color& bg = cam.backgroundColor;
  const float end = RenderSettings::fogEndDistance;
  // With fog ending at 120 and a far plane at 1000, the far plane becomes 120. An end outside the
  // camera's own near and far range leaves its projection as it is.
  if (RenderSettings::fog && fc.r == bg.r && fc.g == bg.g && fc.b == bg.b && end > cam.nearClip &&
      end < cam.farClip)
    return glm::perspective(cam.fieldOfView * Mathf::Deg2Rad, aspect, cam.nearClip, end);
  return cam.ProjectionMatrix(aspect);
}

SceneRenderer::~SceneRenderer() {
  // Shutdown zeroes the names it frees, so calling it earlier as well does no harm.
  Shutdown();
}

// Starts from the struct's own defaults, which stand for a hardware device, and lowers them for a
// software renderer.
RenderQuality RenderQuality::For(bool software) {
  RenderQuality q;
  if (software) {
    // llvmpipe shades every pixel and every vertex on the CPU, and multisampling costs it
    // several times the frame: an edge-smoothing pass instead, and a smaller, singly
    // filtered map drawn every other frame, which still show smooth edges and soft shadows.
    q.samples = 0;
    q.postAntialias = true;
    q.shadowMapSize = 1024;
    q.shadowTaps = 1;
    q.shadowEvery = 2;
    // Moves the lighting into the vertex shader; the shadow lookup, the grain and the fog mix stay
    // per pixel.
    q.vertexLight = true;
  }
  return q;
}

// Picks the quality, then builds the programs, since tap count and vertex lighting are compiled
// into them. Stops with false at the first program that fails; Shutdown frees what was made until
// then.
bool SceneRenderer::Init(std::string* error) {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  software_ = renderer && std::strstr(renderer, "llvmpipe");
  // A quality set before Init is kept, though the environment variable below still overrides it.
  if (!qualitySet_) {
    quality_ = RenderQuality::For(software_);
    // In a window on llvmpipe even the lighter map costs 8 to 11 ms of a 300-soldier frame
    // (docs/benchmarks.md): the characters keep the shadow discs under their feet instead.
    if (software_) quality_.shadowMapSize = 0;
  }
  // For measuring each level of quality on one machine:
  // "samples,map size,taps[,every[,smoothing]]".
  if (const char* q = std::getenv("ML_RENDER_QUALITY")) {
    // Parsed into a copy, so a rejected string changes nothing, and fields left out keep the
    // current value: "4,2048,4" sets samples, map size and taps but not the interval or the
    // smoothing.
    RenderQuality want = quality_;
    int post = want.postAntialias ? 1 : 0;
    const int n = std::sscanf(q, "%d,%d,%d,%d,%d", &want.samples, &want.shadowMapSize,
                              &want.shadowTaps, &want.shadowEvery, &post);
    want.postAntialias = post != 0;
    // The first three fields are required. An interval below 1, or samples or a map size out of
    // range, rejects the whole string.
    if (n >= 3 && want.shadowEvery >= 1 && want.samples >= 0 && want.samples <= 16 &&
        want.shadowMapSize >= 0 && want.shadowMapSize <= 8192) {
      quality_ = want;
      Debug::Log("render: quality from ML_RENDER_QUALITY: ", quality_.samples, "x, map ",
                 quality_.shadowMapSize, ", ", quality_.shadowTaps, " taps");
    } else {
      Debug::LogWarning("render: ML_RENDER_QUALITY '", q,
                        "' is not samples,mapSize,taps[,every[,smoothing]]; the default is kept");
    }
  }
  // Four variants, indexed by fog and shadow, so the choice is made per draw and not by a branch
  // at each pixel.
  for (int fog = 0; fog < 2; ++fog)
    for (int shadow = 0; shadow < 2; ++shadow) {
      // The version line has to come first in a shader, so the defines follow it. SHADOW may name
      // SHADOW_TAPS before that is defined, because a macro is expanded where it is used.
      std::string head = "#version 300 es\n";
      if (fog) head += "#define FOG 1\n";
      if (shadow) head += "#define SHADOW SHADOW_TAPS\n";
      if (quality_.vertexLight) head += "#define VERTEX_LIGHT 1\n";
      Program& m = meshPrograms_[fog][shadow];
      const std::string name =
          std::string("mesh") + (fog ? "" : " (no fog)") + (shadow ? " (shadowed)" : "");
      // The tap count is a define so the loop unrolls; it is fixed at Init.
      std::string taps =
          "#define SHADOW_TAPS " + std::to_string(quality_.shadowTaps > 1 ? 4 : 1) + "\n";
      // Both stages get the same defines; otherwise the outputs of one would not match the inputs
      // of the other.
      if (!m.Build(name.c_str(), (head + taps + kMeshVS).c_str(), (head + taps + kMeshFS).c_str(),
                   error))
        return false;
      // Filled by position, so this order has to follow the members of the struct.
      mu_[fog][shadow] = {
          m.Uniform("u_viewProj"),  m.Uniform("u_eye"),           m.Uniform("u_forward"),
          m.Uniform("u_color"),     m.Uniform("u_toLight"),       m.Uniform("u_sunColor"),
          m.Uniform("u_sky"),       m.Uniform("u_ground"),        m.Uniform("u_lit"),
          m.Uniform("u_metal"),     m.Uniform("u_fogColor"),      m.Uniform("u_fogLine"),
          m.Uniform("u_exposure"),  m.Uniform("u_lightViewProj"), m.Uniform("u_normalBias"),
          m.Uniform("u_shadowMap"), m.Uniform("u_shadowTexel")};
    }
  if (!shadowProgram_.Build("shadow", kShadowVS, kShadowFS, error)) return false;
  if (!postProgram_.Build("edge smoothing", kPostVS, kPostFS, error)) return false;
  postScene_ = postProgram_.Uniform("u_scene");
  postTexel_ = postProgram_.Uniform("u_texel");
  // Has no attributes: the edge-smoothing vertex shader makes its corners from gl_VertexID.
  glGenVertexArrays(1, &postVao_);
  shadowLightViewProj_ = shadowProgram_.Uniform("u_lightViewProj");
  if (!particleProgram_.Build("particle", kParticleVS, kParticleFS, error)) return false;
  const Program& p = particleProgram_;
  pu_ = {p.Uniform("u_viewProj"), p.Uniform("u_right"),    p.Uniform("u_up"), p.Uniform("u_eye"),
         p.Uniform("u_forward"),  p.Uniform("u_fogColor"), p.Uniform("u_fog")};

  // Made before any mesh is uploaded, because each mesh's vertex array records this buffer as the
  // source of its instance rows.
  glGenBuffers(1, &instanceBuffer_);

  // In strip order, lower left, lower right, upper left, upper right: four corners make the quad's
  // two triangles.
  const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glGenVertexArrays(1, &particleVao_);
  glBindVertexArray(particleVao_);
  glGenBuffers(1, &particleCorners_);
  glBindBuffer(GL_ARRAY_BUFFER, particleCorners_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Captures the corner buffer bound at this moment; binding the particle buffer next does not
  // change attribute 0.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &particleBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
  const auto stride = static_cast<GLsizei>(sizeof(ParticleInstance));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
  // A divisor of 1 moves on once per particle, while attribute 0 moves on once per corner.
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

// Zeroes the names too, as Upload takes a zero vertex array to mean that the buffers must be made.
void SceneRenderer::FreeMesh(GpuMesh& m) {
  if (m.vao) glDeleteVertexArrays(1, &m.vao);
  if (m.vbo) glDeleteBuffers(1, &m.vbo);
  if (m.ibo) glDeleteBuffers(1, &m.ibo);
  m.vao = m.vbo = m.ibo = 0;
}

void SceneRenderer::Shutdown() {
  // Without GL loaded there are no functions to call and nothing was created.
  if (!gl::Loaded()) return;
  for (auto& [key, m] : meshes_) FreeMesh(m);
  meshes_.clear();
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (particleBuffer_) glDeleteBuffers(1, &particleBuffer_);
  if (particleCorners_) glDeleteBuffers(1, &particleCorners_);
  if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
  instanceBuffer_ = particleBuffer_ = particleCorners_ = particleVao_ = 0;
  instanceCapacity_ = particleCapacity_ = 0;
  for (auto& pair : meshPrograms_)
    for (Program& m : pair) m.Destroy();
  particleProgram_.Destroy();
  shadowProgram_.Destroy();
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
  shadowFbo_ = shadowTexture_ = 0;
  shadowSize_ = 0;
  FreeMultisample();
  FreePostTarget();
  postProgram_.Destroy();
  if (postVao_) glDeleteVertexArrays(1, &postVao_);
  postVao_ = 0;
}

// Deletes the edge-smoothing target and forgets its size, so that EnsurePostTarget builds it anew.
void SceneRenderer::FreePostTarget() {
  if (postFbo_) glDeleteFramebuffers(1, &postFbo_);
  if (postColor_) glDeleteTextures(1, &postColor_);
  if (postDepth_) glDeleteRenderbuffers(1, &postDepth_);
  postFbo_ = postColor_ = postDepth_ = 0;
  postWidth_ = postHeight_ = 0;
}

// Makes the edge-smoothing target fit the picture and says whether it can be used. A new size
// keeps the GL names and replaces their storage. It may leave another framebuffer bound, so Render
// binds the one it wants afterwards.
bool SceneRenderer::EnsurePostTarget(int width, int height) {
  if (postFailed_) return false;
  if (postFbo_ && postWidth_ == width && postHeight_ == height) return true;
  if (!postFbo_) {
    glGenFramebuffers(1, &postFbo_);
    glGenTextures(1, &postColor_);
    glGenRenderbuffers(1, &postDepth_);
  }
  glBindTexture(GL_TEXTURE_2D, postColor_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The smoothing shader samples between texels and counts on the filter to average them. Clamping
  // repeats the border there instead of fetching the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, postDepth_);
  // Zero samples makes an ordinary depth buffer, which has to match the single-sampled colour
  // texture.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, postFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postColor_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, postDepth_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Drops errors from this attempt, so a later check does not blame its own calls for them; the
  // status has been read already.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Debug::LogWarning("render: no framebuffer for edge smoothing (status ", status,
                      "); edges stay stepped");
    // Remembered, so the attempt and its warning are not repeated every frame.
    postFailed_ = true;
    FreePostTarget();
    return false;
  }
  postWidth_ = width, postHeight_ = height;
  return true;
}

// Filters the finished picture in postColor_ into `target`. It switches depth test and culling
// off, which Render switches on again for the next frame's meshes.
void SceneRenderer::DrawPostAntialias(GLuint target, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  postProgram_.Use();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, postColor_);
  glUniform1i(postScene_, 0);
  glUniform2f(postTexel_, 1.f / static_cast<float>(width), 1.f / static_cast<float>(height));
  glBindVertexArray(postVao_);
  // The triangle's corners are (-1, -1), (3, -1) and (-1, 3): it covers the whole viewport without
  // a diagonal seam, and the texture coordinates run from 0 to 1 across the visible part.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Clearing the depth buffer obeys this mask, so it must not stay off.
  glDepthMask(GL_TRUE);
}

// Frees both framebuffers and their three renderbuffers. The zeroed names make the next
// EnsureMultisample generate them again.
void SceneRenderer::FreeMultisample() {
  for (GLuint* fbo : {&msaaFbo_, &resolveFbo_})
    if (*fbo) glDeleteFramebuffers(1, fbo);
  for (GLuint* rb : {&msaaColor_, &msaaDepth_, &resolveColor_})
    if (*rb) glDeleteRenderbuffers(1, rb);
  msaaFbo_ = resolveFbo_ = msaaColor_ = msaaDepth_ = resolveColor_ = 0;
  msaaWidth_ = msaaHeight_ = msaaSamples_ = 0;
}

// Makes the sun's depth map on first use or when its size setting changed. False, for a size of 0
// or after a failure, means the frame is drawn by the programs without shadows. It leaves
// framebuffer 0 bound when it builds the map, so Render binds its target again.
bool SceneRenderer::EnsureShadowMap() {
  if (shadowFailed_ || quality_.shadowMapSize <= 0) return false;
  if (shadowFbo_ && shadowSize_ == quality_.shadowMapSize) return true;
  const int size = quality_.shadowMapSize;
  if (!shadowTexture_) glGenTextures(1, &shadowTexture_);
  if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  // A texture rather than a renderbuffer, because the mesh programs read the depth back.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  // Linear filtering of a compared depth texture blends four comparisons: a soft edge for free.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A lookup compares instead of returning the depth: 1 where the point is no farther from the sun
  // than what the map stored, 0 where something nearer hides it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  const GLenum none = GL_NONE;
  // The framebuffer has no colour attachment, so colour output is switched off.
  glDrawBuffers(1, &none);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Debug::LogWarning("render: no depth-texture framebuffer (status ", status,
                      "); drawing without sun shadows");
    // Remembered, so a device without such framebuffers is asked once and not at each frame.
    shadowFailed_ = true;
    glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowTexture_);
    shadowFbo_ = shadowTexture_ = 0;
    return false;
  }
  shadowSize_ = size;
  shadowAge_ = 0;  // a new map holds nothing yet
  return true;
}

// Prepares a multisampled framebuffer and a plain one to resolve into, both at the picture's size.
// False means that the caller has to draw elsewhere: fewer than two samples were asked for or are
// offered, or the device refused the framebuffer.
bool SceneRenderer::EnsureMultisample(int width, int height) {
  if (msaaFailed_ || quality_.samples < 2) return false;
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // The clamped count is what gets stored and compared: asking for 8 where the device gives 4
  // settles on 4, rather than rebuilding the buffers each frame.
  const int samples = std::min(quality_.samples, static_cast<int>(maxSamples));
  if (samples < 2) {
    Debug::LogWarning("render: the device offers no multisampling; edges stay stepped");
    msaaFailed_ = true;
    return false;
  }
  if (msaaFbo_ && msaaWidth_ == width && msaaHeight_ == height && msaaSamples_ == samples)
    return true;
  if (!msaaFbo_) {
    glGenFramebuffers(1, &msaaFbo_);
    glGenRenderbuffers(1, &msaaColor_);
    glGenRenderbuffers(1, &msaaDepth_);
    glGenFramebuffers(1, &resolveFbo_);
    glGenRenderbuffers(1, &resolveColor_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
  // Same format and size as the multisampled colour, as a resolving blit demands. No depth is
  // needed, because the blits copy colour alone.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
  const GLenum resolveStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Both framebuffers have to be complete; the first bad status is the one that gets logged.
  if (status == GL_FRAMEBUFFER_COMPLETE) status = resolveStatus;
  while (glGetError() != GL_NO_ERROR) {
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Debug::LogWarning("render: no ", samples, "x multisampled framebuffer (status ", status,
                      "); edges stay stepped");
    msaaFailed_ = true;
    FreeMultisample();
    return false;
  }
  msaaWidth_ = width, msaaHeight_ = height, msaaSamples_ = samples;
  return true;
}

namespace {

// World to shadow-map coordinates ([0, 1] in x, y and depth) for a sun travelling along `dir`,
// covering the ground the camera sees out to `reach` and what stands on it. The box's size is
// rounded and its corner snapped to whole texels, so the map does not crawl as the camera
// glides.
Matrix4 SunMatrix(const Matrix4& viewProj, const Vector3& eye, Vector3 dir, float reach, int size,
                  float* texel) {
  constexpr float kGround = 0.f, kTallest = 4.f;  // what casts: the ground up to tall props
  // Takes corners of the view's clip space back to world space.
  const Matrix4 toWorld = glm::inverse(viewProj);
  // With the sun almost straight overhead, the usual up would be parallel to `dir` and lookAt
  // could not build its axes, so z is used.
  const Vector3 up = std::abs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
  // Looks from the world's origin, not from the camera, so the texel grid the box is snapped to
  // stays fixed in the world while the camera moves.
  const Matrix4 lightView = glm::lookAt(Vector3(0, 0, 0), dir, up);
  Vector3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (int i = 0; i < 4; ++i) {
    // Each corner ray of the view, to where it meets the ground or to the reach.
    Vector4 far = toWorld * Vector4((i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 1.f, 1.f);
    // The division by w undoes the perspective and gives a point on the far plane; the ray runs
    // from the eye through it.
    const Vector3 ray = glm::normalize(Vector3(far) / far.w - eye);
    float t = reach;
    // From a height of 10, a ray falling 0.5 per unit meets the ground after 20. Level or rising
    // rays do not meet it ahead and run to the reach. An eye below the ground gives a negative
    // distance, which the next line raises to 0.
    if (ray.y < -1e-4f) t = std::min(reach, (kGround - eye.y) / ray.y);
    Vector3 p = eye + ray * std::max(t, 0.f);
    // Points that stopped at the reach are dropped to the ground as well; the two heights below
    // then span what stands there.
    p.y = kGround;
    for (float h : {0.f, kTallest}) {
      const Vector3 l = Vector3(lightView * Vector4(p.x, p.y + h, p.z, 1.f));
      lo = glm::min(lo, l);
      hi = glm::max(hi, l);
    }
  }
  const float step = 2.f;
  // Rounds up to a multiple of 2 with a spare step: an extent of 13 and one of 13.4 both give 16.
  // Small changes of the view thus keep the box's size, and with it the size of a texel.
  const float w = std::ceil((hi.x - lo.x) / step + 1.f) * step;
  const float h = std::ceil((hi.y - lo.y) / step + 1.f) * step;
  const float tx = w / static_cast<float>(size), ty = h / static_cast<float>(size);
  // The corner moves back by half the spare step, which leaves a margin on both sides, and then
  // down to a whole texel. A box 16 wide on a 1024 map moves in steps of 1/64.
  lo.x = std::floor((lo.x - step * 0.5f) / tx) * tx;
  lo.y = std::floor((lo.y - step * 0.5f) / ty) * ty;
  *texel = std::max(tx, ty);
  // Casters up to 40 units toward the sun from the box still throw their shadow into it.
  const Matrix4 ortho = glm::ortho(lo.x, lo.x + w, lo.y, lo.y + h, -hi.z - 40.f, -lo.z + 5.f);
  // Takes the projection's -1 to 1 to the 0 to 1 of texture coordinates and stored depth. The
  // shadow vertex shader undoes this for its own output.
  const Matrix4 bias =
      glm::translate(Matrix4(1.f), Vector3(0.5f)) * glm::scale(Matrix4(1.f), Vector3(0.5f));
  return bias * ortho * lightView;
}

}  // namespace

// Draws the opaque, lit batches' depth as the sun sees them. The frame's instance rows must be in
// instanceBuffer_ already and the map must exist, so Render calls it after both.
void SceneRenderer::DrawShadowMap(const Matrix4& lightViewProj, RenderStats& stats) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowSize_, shadowSize_);
  glDepthMask(GL_TRUE);
  // The farthest depth: where nothing is drawn, the comparison finds the point lit.
  glClearDepthf(1.f);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  // Open and one-sided parts cast too; the offset keeps lit faces clear of their own shadow.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.f);
  shadowProgram_.Use();
  glUniformMatrix4fv(shadowLightViewProj_, 1, GL_FALSE, &lightViewProj[0][0]);
  for (const DrawBatch& b : list_.batches) {
    // Blended and unlit surfaces cast no shadow.
    if (b.transparent || b.material->unlit) continue;
    GpuMesh* g = Upload(b.mesh, stats);
    // Flat meshes, such as ground slabs, are left out; Upload decides which those are.
    if (g->indexCount == 0 || g->flat) continue;
    glBindVertexArray(g->vao);
    // A vertex array does not remember the array buffer binding itself, and SetInstanceRows reads
    // it, so it is bound for each batch.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    SetInstanceRows(static_cast<GLintptr>(b.first * sizeof(InstanceRows)));
    // Takes the whole batch: the split at the fog's start matters for colour, not for depth.
    glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(b.count));
    ++stats.drawCalls;
  }
  glBindVertexArray(0);
  // The offset belongs to the shadow map alone; left on, it would push back the visible surfaces
  // too.
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Returns the GPU copy of `mesh`, building it when there is none or it is out of date. The cache
// is keyed by address, and the weak owner tells a live mesh from a new one that was given a freed
// one's address. It binds vertex arrays and buffers while building, so callers bind theirs after
// it.
SceneRenderer::GpuMesh* SceneRenderer::Upload(const MeshPtr& mesh, RenderStats& stats) {
  GpuMesh& g = meshes_[mesh.get()];
  // Marked on cache hits too, as Render's clean-up goes by the last use.
  g.lastUsed = frame_;
  if (g.vao && g.owner.lock() == mesh && g.version == mesh->version) return &g;
  // New, edited, or a new mesh at a freed one's address.
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  g.owner = mesh;
  // An edit shows up here when the mesh's version changes; changed data under the same version
  // would not be uploaded.
  g.version = mesh->version;
  ++stats.meshUploads;

  const Mesh& m = *mesh;
  const PackedMesh packed = PackMeshSmooth(m);
  const std::vector<Vertex>& vertices = packed.vertices;
  const std::vector<uint32_t>& indices = packed.indices;
  if (packed.droppedTriangles > 0)
    Debug::LogWarning("render: mesh '", m.name, "' has indices past its ", m.positions.size(),
                      " vertices; those triangles are skipped");
  // Can be zero, for an empty mesh or one whose triangles were all left out; the draw loops skip
  // it then.
  g.indexCount = static_cast<GLsizei>(indices.size());
  if (!m.positions.empty()) {
    Vector3 lo = m.positions.front(), hi = lo;
    for (const Vector3& p : m.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
    const Vector3 size = hi - lo;
    // Flat means at most 0.5 high and less than a fifth of the longer side: a 10 by 10 slab 0.3
    // high is, a box 1 wide and 0.4 high is not. It is measured before any instance's scale.
    g.flat = size.y <= 0.5f && size.y < 0.2f * std::max(size.x, size.z);
  }

  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
               vertices.data(), GL_STATIC_DRAW);
  // This binding is stored in the vertex array, so it has to come while that is bound; draws then
  // find their indices through it.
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
  // Normalised: bytes from 0 to 255 reach the shader as 0 to 1.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<const void*>(offsetof(Vertex, color)));
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(3 + i);
    // Rows advance once per instance, so all vertices of one copy share its matrix.
    glVertexAttribDivisor(3 + i, 1);
  }
  // A starting value: each draw points the rows at its own range again.
  SetInstanceRows(0);
  glBindVertexArray(0);
  return &g;
}

// The order matters: the list is built and its instances are uploaded before the shadow map draws
// from them, the shadow map is finished before the mesh programs sample it, and opaque batches
// precede the blended ones and the particles. `stats` starts from zero each frame.
void SceneRenderer::Render(const Scene& scene, int width, int height, RenderStats& stats) {
  ++frame_;
  stats = {};
  GLint target = 0;
  // The caller's framebuffer is where the picture has to end up; the passes below bind others, so
  // it is noted here and bound again at the end.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  const Camera* cam = nullptr;
  // The first tagged camera that is active and enabled wins.
  for (GameObject* o : scene.FindGameObjectsWithTag("MainCamera"))
    if (auto* c = o->GetComponent<Camera>(); c && c->isActiveAndEnabled()) {
      cam = c;
      break;
    }
  const Color bg = cam ? cam->backgroundColor : RenderSettings::fogColor;
  if (!cam) {
    glViewport(0, 0, width, height);
    glClearColor(bg.r, bg.g, bg.b, 1.f);
    // A depth clear does nothing while depth writes are off, so they are switched on first.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Warned once per stretch without a camera: finding one resets the flag.
    if (!warnedNoCamera_) Debug::LogWarning("render: no active camera tagged \"MainCamera\"");
    warnedNoCamera_ = true;
    // Leaves no batches of an earlier frame in the list.
    list_.Clear();
    return;
  }
  warnedNoCamera_ = false;

  // A height of 0 would divide by zero.
  const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  const Matrix4 proj = Projection(*cam, aspect);
  // A screen shake moves only the drawn view.
  const Vector3 shake = RenderSettings::viewShake;
  // Moving the world by -shake looks the same as moving the camera by +shake. The eye below gets
  // the same offset, so fog and highlights fit the view that is drawn.
  const Matrix4 view = cam->ViewMatrix() * glm::translate(Matrix4(1.f), -shake);
  const Matrix4 viewProj = proj * view;
  const Transform& ct = cam->transform();
  const Vector3 eye = ct.position() + shake, forward = ct.forward();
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

  Vector3 toLight = -RenderSettings::sunDirection;
  // A zero sun direction cannot be normalised, so the light then comes from straight above.
  toLight = glm::length(toLight) > 0.f ? glm::normalize(toLight) : Vec3::up;

  // The sun's view first, into its own depth map.
  shadowsActive_ = !list_.batches.empty() && EnsureShadowMap();
  // An age of 0 means there is no map to reuse, so one is drawn as soon as shadows come back.
  if (!shadowsActive_) shadowAge_ = 0;
  // With an interval of 2, a fresh map leaves the frame with age 1, the next frame keeps it and
  // raises that to 2, and the one after draws again.
  if (shadowsActive_ && (shadowAge_ == 0 || shadowAge_ >= quality_.shadowEvery)) {
    // A map kept for a frame is used with the matrix it was drawn with, so it stays right
    // for everything that did not move; what moved trails its shadow by a frame.
    const float reach = fog ? std::min(quality_.shadowReach, fogEnd) : quality_.shadowReach;
    shadowMatrix_ = SunMatrix(viewProj, eye, -toLight, reach, shadowSize_, &shadowTexel_);
    DrawShadowMap(shadowMatrix_, stats);
    shadowAge_ = 0;
  }
  if (shadowsActive_) ++shadowAge_;
  const Matrix4& lightViewProj = shadowMatrix_;
  const float shadowTexel = shadowTexel_;

  // A target that multisamples already (a browser canvas asked for antialiasing) is drawn
  // into directly; otherwise into our multisampled one, resolved at the end.
  GLint targetSamples = 0;
  // Building or drawing the shadow map may have left another framebuffer bound, and the sample
  // count asked for next belongs to the bound one.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  glGetIntegerv(GL_SAMPLES, &targetSamples);
  const bool resolve = targetSamples < 2 && EnsureMultisample(width, height);
  // A plain target may report 0 samples; that counts as 1.
  activeSamples_ = resolve ? msaaSamples_ : std::max(static_cast<int>(targetSamples), 1);
  // Without multisampling (none asked for, or none offered), the edge-smoothing pass.
  const bool wantPost = quality_.postAntialias || (quality_.samples >= 2 && msaaFailed_);
  // Tested after EnsureMultisample has run, since that is what sets msaaFailed_; a device that
  // refuses multisampling thus gets smoothing in the same frame.
  postActive_ = !resolve && activeSamples_ < 2 && wantPost && EnsurePostTarget(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, resolve       ? msaaFbo_
                                    : postActive_ ? postFbo_
                                                  : static_cast<GLuint>(target));

  glViewport(0, 0, width, height);
  glClearColor(bg.r, bg.g, bg.b, 1.f);
  glClearDepthf(1.f);
  // Must precede the clear, which skips depth while writes are masked.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);

  const Color& sun = RenderSettings::sunColor;
  const Color& amb = RenderSettings::ambientLight;
  // Sky above, ground below, their mean the level's ambient: an upright face sees just that.
  const Vector3 sky = Vector3(amb.r, amb.g, amb.b) * 1.18f;
  const Vector3 ground = Vector3(amb.r, amb.g, amb.b) * 0.82f;
  // A face square to the sun shows its material's own colour rather than burning out to white.
  const float brightest = std::max({amb.r + sun.r, amb.g + sun.g, amb.b + sun.b});
  const Color& fc = RenderSettings::fogColor;
  // Fog from 20 to 60 gives 0.025 per unit and a line of 1.5 - 0.025 * distance: 1 at 20 and 0 at
  // 60. The floor keeps an equal start and end from dividing by zero.
  const float fogPerUnit = 1.f / std::max(fogEnd - fogStart, 1e-4f);
  const int sh = shadowsActive_ ? 1 : 0;
  // A unit of its own, because the edge-smoothing pass binds its texture to unit 0.
  constexpr int kShadowUnit = 3;
  if (shadowsActive_) {
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glActiveTexture(GL_TEXTURE0);
  }
  // Uniforms belong to a program, so both variants get the frame's values now and the batch loop
  // can switch between them freely.
  for (int f = 0; f < 2; ++f) {
    const auto& u = mu_[f][sh];
    meshPrograms_[f][sh].Use();
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &viewProj[0][0]);
    glUniform3f(u.eye, eye.x, eye.y, eye.z);
    glUniform3f(u.forward, forward.x, forward.y, forward.z);
    glUniform3f(u.toLight, toLight.x, toLight.y, toLight.z);
    glUniform3f(u.sunColor, sun.r, sun.g, sun.b);
    glUniform3f(u.sky, sky.x, sky.y, sky.z);
    glUniform3f(u.ground, ground.x, ground.y, ground.z);
    glUniform1f(u.exposure, 1.f / std::max(brightest, 1.f));
    glUniform3f(u.fogColor, fc.r, fc.g, fc.b);
    // Without fog the factor is 1 everywhere.
    glUniform2f(u.fogLine, fog ? fogEnd * fogPerUnit : 1.f, fog ? fogPerUnit : 0.f);
    if (shadowsActive_) {
      glUniformMatrix4fv(u.lightViewProj, 1, GL_FALSE, &lightViewProj[0][0]);
      // One and a half shadow texels in world units, so a coarser map pushes its lookup farther
      // off the surface.
      glUniform1f(u.normalBias, shadowTexel * 1.5f);
      glUniform1i(u.shadowMap, kShadowUnit);
      const float t = 1.f / static_cast<float>(shadowSize_);
      glUniform2f(u.shadowTexel, t, t);
    }
  }
  int current = 1;  // the fog program is in use

  // llvmpipe bins the whole frame on this thread and only rasterises it on its own threads at
  // a flush. When the frame is waited for anyway, handing it over in parts lets them rasterise
  // one part while this thread prepares the next; the parts are drawn in order, so the picture
  // is the same. In a loop that does not wait, frames overlap already and every flush would
  // wait for the one before (a menu frame took twice as long).
  const int handOverParts = software_ && handOver_ ? 3 : 1;
  size_t frameTriangles = 0;
  // Uploads the frame's meshes as it counts, so the draw loop below finds them in the cache.
  if (handOverParts > 1)
    for (const DrawBatch& b : list_.batches)
      frameTriangles += static_cast<size_t>(Upload(b.mesh, stats)->indexCount / 3) * b.count;
  // The added 1 makes up for the rounded division and keeps the limit above zero: 1000 triangles
  // in three parts give 334.
  const size_t partTriangles = frameTriangles / handOverParts + 1;
  size_t sinceHandOver = 0;

  bool blending = false;
  for (const DrawBatch& b : list_.batches) {
    GpuMesh* g = Upload(b.mesh, stats);
    if (g->indexCount == 0) continue;
    // Flushes ahead of a batch, so a batch is not split and nothing is flushed after the last one
    // here.
    if (handOverParts > 1 && sinceHandOver >= partTriangles) {
      glFlush();
      sinceHandOver = 0;
    }
    sinceHandOver += static_cast<size_t>(g->indexCount / 3) * b.count;
    // The list has its transparent batches last, so blending goes on once and stays on. They are
    // still tested against depth but do not write it, so one blended surface does not cut out
    // another behind it.
    if (b.transparent && !blending) {
      blending = true;
      glEnable(GL_BLEND);
      // Alpha has factors of its own: the result is a + d * (1 - a), so a pixel that was opaque
      // keeps an alpha of 1.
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
    // `f` picks both the run and the program. A batch with first 40, count 10 and clear 6 draws 40
    // to 45 without fog and 46 to 49 with it; an empty run costs no draw call.
    for (int f = 0; f < 2; ++f) {
      const auto [first, count] = std::pair{runs[f][0], runs[f][1]};
      if (count == 0) continue;
      // Switches when the run needs the other program, so neighbouring batches on the same side of
      // the fog's start share one.
      if (current != f) {
        current = f;
        meshPrograms_[f][sh].Use();
      }
      // Set for each run, since the other program holds its own copy of these values.
      glUniform4f(mu_[f][sh].color, c.r, c.g, c.b, c.a);
      glUniform1f(mu_[f][sh].lit, lit);
      glUniform1f(mu_[f][sh].metal, b.material->metallic);
      // Moves the start of the rows to this run, because the draw call below takes a count but no
      // first instance.
      SetInstanceRows(static_cast<GLintptr>(first * sizeof(InstanceRows)));
      glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(count));
      ++stats.drawCalls;
    }
    stats.instances += static_cast<int>(b.count);
    stats.triangles += g->indexCount / 3 * static_cast<int>(b.count);
  }
  glBindVertexArray(0);

  // Comes after the meshes, so nearer surfaces hide particles through the depth test.
  DrawParticles(viewProj, ct, stats);

  // Transparent batches and particles leave depth writes off and blending on; neither should reach
  // the passes and callers that follow.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  if (resolve) {
    // A multisampled blit must keep the format, and the window's may differ (RGB, BGRA): the
    // samples resolve into a plain copy of ours, which then converts on its way to the window.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    // Source and target rectangles are equal, which a multisampled blit requires: it averages
    // samples but cannot scale.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Runs on the finished picture with particles included, and writes it to the caller's target.
  if (postActive_) DrawPostAntialias(static_cast<GLuint>(target), width, height);
  // Gives the caller back the framebuffer it had bound, whichever way the picture took.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));

  // Drop buffers of meshes that are gone and unused for a while.
  if (frame_ % 300 == 0) {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
      // Swept every 300 frames. An entry goes when its mesh no longer exists and it was last used
      // more than 60 frames ago; a mesh that is still alive keeps its buffers even while unseen.
      if (it->second.owner.expired() && frame_ - it->second.lastUsed > 60) {
        FreeMesh(it->second);
        it = meshes_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Draws the list's particles as one instanced strip, in list order and without sorting. `viewProj`
// is the matrix the meshes used, so their depths can be compared.
void SceneRenderer::DrawParticles(const Matrix4& viewProj, const Transform& cam,
                                  RenderStats& stats) {
  if (list_.particles.empty()) return;
  // Repacks the particles into the layout set up in Init; the round flag becomes a float, which
  // the shader compares with 0.5.
  std::vector<ParticleInstance> data(list_.particles.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const WorldParticle& p = list_.particles[i];
    data[i] = {{p.position.x, p.position.y, p.position.z, p.size},
               {p.color.r, p.color.g, p.color.b, p.color.a},
               {p.rotation, p.round ? 1.f : 0.f}};
  }
  Stream(particleBuffer_, particleCapacity_, data.data(), data.size() * sizeof(ParticleInstance));

  // Set here in full, because a frame without transparent batches has not switched blending on.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Particles are hidden by nearer surfaces but do not hide each other.
  glDepthMask(GL_FALSE);
  // A billboard has no back to leave out, so its winding should not matter.
  glDisable(GL_CULL_FACE);
  particleProgram_.Use();
  glUniformMatrix4fv(pu_.viewProj, 1, GL_FALSE, &viewProj[0][0]);
  // The camera's own axes span the quads, so they stay parallel to the picture however it turns.
  const Vector3 right = cam.right(), up = cam.up(), eye = cam.position(), fwd = cam.forward();
  glUniform3f(pu_.right, right.x, right.y, right.z);
  glUniform3f(pu_.up, up.x, up.y, up.z);
  glUniform3f(pu_.eye, eye.x, eye.y, eye.z);
  glUniform3f(pu_.forward, fwd.x, fwd.y, fwd.z);
  const Color& fc = RenderSettings::fogColor;
  // The fog settings go in raw, unlike the fog line of the mesh programs: the particle shader
  // works out its factor per pixel, and the third value switches it on.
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
