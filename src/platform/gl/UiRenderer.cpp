/*
 * Turns a scene's canvases into a flat list of triangles on the CPU, then draws that list with one
 * shader. Build clears the last lists and Walk refills them depth first, sending images, texts and
 * particles through AddQuad, so list order is paint order. Draw uploads the glyph atlas if it
 * changed, streams the vertices and issues one call a batch, loading a picture when a batch first
 * needs it. Positions are pixels with y going up from the bottom-left corner. Draw needs Init and
 * shows whatever the last Build left.
 */
#include "platform/gl/UiRenderer.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <unordered_set>

#include "platform/gl/Image.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/ui_text.h"

namespace ml::desktop {

namespace {

// Maps pixels to clip space: on a 1080 pixel wide screen x = 0 gives -1, 540 gives 0 and 1080
// gives 1. The attribute locations must match the ones Init sets up. v_params is flat because a
// mode is a choice, not a value to blend between corners.
const char* kUiVS = R"(#version 300 es
layout(location = 0) in vec4 a_posUv;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec4 a_shape;
layout(location = 3) in vec3 a_params;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shape;
flat out vec3 v_params;
void main() {
  v_uv = a_posUv.zw;
  v_color = a_color;
  v_shape = a_shape;
  v_params = a_params;
  gl_Position = vec4(a_posUv.xy / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Modes: 0 plain, 1 picture, 2 text (distance field), 3 ellipse, 4 ring, 5 rounded rect.
const char* kUiFS = R"(#version 300 es
precision highp float;
uniform sampler2D u_sprite;
uniform sampler2D u_font;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shape;
flat in vec3 v_params;
out vec4 o_color;
float ellipse(vec2 p, vec2 h) {  // signed distance in pixels, approximate
  float k = length(p / h);
  return (k - 1.0) * k / max(length(p / (h * h)), 1e-6);
}
void main() {
  int mode = int(v_params.x + 0.5);
  vec4 c = v_color;
  vec2 p = v_shape.xy, h = max(v_shape.zw, vec2(1e-3));
  if (mode == 1) {
    c *= texture(u_sprite, v_uv);
  } else if (mode == 2) {
    float d = texture(u_font, v_uv).r;
    float w = max(fwidth(d) * 0.7, 1e-3);
    c.a *= smoothstep(0.5 - w, 0.5 + w, d);
  } else if (mode == 3) {
    c.a *= clamp(0.5 - ellipse(p, h), 0.0, 1.0);
  } else if (mode == 4) {
    float d = ellipse(p, h);
    c.a *= clamp(0.5 - max(d, -d - v_params.y), 0.0, 1.0);
  } else if (mode == 5) {
    float r = min(v_params.y, min(h.x, h.y));
    vec2 q = abs(p) - h + r;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
  }
  if (v_params.z < 1.0) {  // radial fill from the bottom, clockwise
    float a = atan(-p.x, -p.y);
    if (a < 0.0) a += 6.2831853;
    if (a > v_params.z * 6.2831853) discard;
  }
  if (c.a <= 0.0) discard;
  o_color = c;
}
)";

// AddImage multiplies both defaults by the canvas scale: a bare "#ring" on a canvas scaled by 2
// gets a 24 pixel line.
constexpr float kDefaultRing = 12.f;     // line width of "#ring", reference units
constexpr float kDefaultRounded = 24.f;  // corner radius of "#rounded", reference units

// Clamps first, since casting a float that does not fit the byte is undefined. Adding 0.5 rounds
// to the nearest value: 0.5 becomes 128, not 127.
uint8_t ToByte(float v) {
  return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.f + 0.5f);
}

// A resource path ("Images/...", extension optional) below assets/, or a file given whole.
std::string ResolveSpritePath(const std::string& sprite) {
  if (auto found = Resources::Find(sprite)) return found->string();
  std::error_code ec;
  // A relative name is not tried against the working directory here. The error_code overload turns
  // a file system error into false instead of an exception.
  if (std::filesystem::path(sprite).is_absolute() && std::filesystem::is_regular_file(sprite, ec))
    return sprite;
  return {};
}

}  // namespace

// The text between '#' and a colon picks the shape and the rest may set its size: "#ring:8" has
// its colon at index 5 and splits into "ring" and 8. AddImage parses the name again on each Build,
// so both warnings remember the strings they have already reported.
SpriteShape ParseSprite(std::string_view s) {
  if (s.empty()) return {};
  if (s[0] != '#') return {SpriteKind::Texture, 0};
  const size_t colon = s.find(':');
  const std::string_view name = s.substr(1, colon == std::string_view::npos ? s.npos : colon - 1);
  SpriteShape shape;
  if (name == "circle") {
    shape = {SpriteKind::Circle, 0};
  } else if (name == "pill") {
    shape = {SpriteKind::Pill, 0};
  } else if (name == "ring") {
    shape = {SpriteKind::Ring, kDefaultRing};
  } else if (name == "rounded") {
    shape = {SpriteKind::Rounded, kDefaultRounded};
  } else {
    static std::unordered_set<std::string> warned;
    if (warned.insert(std::string(s)).second)
      Debug::LogWarning("ui: unknown generated sprite '", s, "'; drawn as a plain rect");
    return {};
  }
  if (colon != std::string_view::npos) {
    const std::string_view num = s.substr(colon + 1);
    float v = 0;
    auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
    // The whole tail must be a number: "8px" stops short of the end and is refused. So are a
    // negative size and any size on a circle or pill, which take none.
    if (ec == std::errc() && end == num.data() + num.size() && v >= 0.f &&
        (shape.kind == SpriteKind::Ring || shape.kind == SpriteKind::Rounded)) {
      shape.param = v;
    } else {
      static std::unordered_set<std::string> warned;
      if (warned.insert(std::string(s)).second)
        Debug::LogWarning("ui: bad size in sprite '", s, "'; the default is used");
    }
  }
  return shape;
}

// A straight fill shrinks the rect and the texture range together, so the picture is cut, not
// squeezed: 200 pixels at 0.25 cover the left 50, with u from 0 to 0.25. A radial fill keeps the
// full rect and leaves the cutting to the shader.
ImageQuad ComputeImageQuad(const Rect& full, bool filled, FillMethod method, float fillAmount) {
  ImageQuad q;
  q.rect = full;
  if (!filled) return q;
  const float f = Mathf::Clamp01(fillAmount);
  if (f <= 0.f) {
    q.visible = false;
    return q;
  }
  switch (method) {
    case FillMethod::Horizontal:  // from the left
      q.rect.width = full.width * f;
      q.u1 = f;
      break;
    case FillMethod::Vertical:  // from the bottom
      q.rect.height = full.height * f;
      q.v1 = f;
      break;
    case FillMethod::Radial360:
      // The shader measures the angle from straight down, so 0.25 keeps the bottom-left quarter.
      // At 1 it skips the test and no pixel is lost at the seam.
      q.radialFill = f;
      break;
  }
  return q;
}

UiRenderer::~UiRenderer() {
  Shutdown();
}

// Fails on a shader or GL error only. LoadFont's result is dropped on purpose of the contract:
// without a font, images still draw.
bool UiRenderer::Init(const std::string& fontPath, std::string* error) {
  if (!program_.Build("ui", kUiVS, kUiFS, error)) return false;
  uScreen_ = program_.Uniform("u_screen");
  uSprite_ = program_.Uniform("u_sprite");
  uFont_ = program_.Uniform("u_font");

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Each pointer call records vbo_ in the vertex array, so Draw only has to bind vao_. Attribute 2
  // reads four floats from localX on and attribute 3 reads three from mode on, so those Vertex
  // fields must stay adjacent and in this order.
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, localX)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(Vertex, mode)));
  glBindVertexArray(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; without this line the one-level texture would be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Reserves storage only; Draw fills it once glyphs have been rasterised.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED,
               GL_UNSIGNED_BYTE, nullptr);

  LoadFont(fontPath);
  return gl::CheckErrors("ui renderer init") == 0;
}

// Makes no GL calls itself: glyph pixels wait in the font's atlas until Draw uploads them.
bool UiRenderer::LoadFont(const std::string& fontPath) {
  const std::string path = FindSystemFont(fontPath);
  if (path.empty()) {
    Debug::LogWarning(
        "ui: no font found (install fonts-dejavu-core or give --font FILE); texts are not drawn");
    return false;
  }
  // Layout measures texts with the font they are drawn with.
  if (font_.Load(path)) {
    TextMetrics::Instance().Load(path);
    return true;
  }
  // A configured font that cannot be read falls back to the system's.
  const std::string fallback = FindSystemFont("");
  // A second try makes sense only if a font was named and the fallback is not the file that has
  // just failed.
  const bool ok =
      !fontPath.empty() && !fallback.empty() && fallback != path && font_.Load(fallback);
  if (ok) TextMetrics::Instance().Load(fallback);
  return ok;
}

// The destructor calls this too, so the handles are zeroed and a second run finds nothing to
// delete. capacity_ describes the deleted buffer and goes back to 0 with it.
void UiRenderer::Shutdown() {
  if (!gl::Loaded()) return;
  for (auto& [name, t] : textures_)
    if (t.id) glDeleteTextures(1, &t.id);
  textures_.clear();
  if (fontTexture_) glDeleteTextures(1, &fontTexture_);
  if (white_) glDeleteTextures(1, &white_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  fontTexture_ = white_ = vbo_ = vao_ = 0;
  capacity_ = 0;
  program_.Destroy();
}

// The cache entry is made before loading is tried, so a picture that fails keeps ok false, and
// later calls return 0 without reading the disk or logging again. Entries last until Shutdown; a
// file changed meanwhile is not reloaded. Needs a current context.
GLuint UiRenderer::SpriteTexture(const std::string& sprite) {
  auto [it, added] = textures_.try_emplace(sprite);
  Texture& t = it->second;
  if (!added) return t.ok ? t.id : 0;
  ImageRGBA img;
  std::string error;
  const std::string path = ResolveSpritePath(sprite);
  if (path.empty()) {
    Debug::LogWarning("ui: sprite '", sprite, "' not found in ", Resources::Root().string(),
                      "; drawn as a plain rect");
    return 0;
  }
  if (!LoadPng(path, img, &error)) {
    Debug::LogWarning("ui: sprite '", sprite, "' not loaded (", error, "); drawn as a plain rect");
    return 0;
  }
  // GL's rows go from the bottom: flip once here so v = 0 is the picture's bottom.
  std::vector<uint8_t> rows(img.pixels.size());
  const size_t stride = static_cast<size_t>(img.width) * 4;
  // With three rows, row 0 takes source row 2, row 1 stays and row 2 takes source row 0.
  for (int y = 0; y < img.height; ++y)
    std::copy_n(&img.pixels[static_cast<size_t>(img.height - 1 - y) * stride], stride,
                &rows[static_cast<size_t>(y) * stride]);
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rows.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps the linear filter from mixing in the opposite edge along the border.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  t.ok = true;
  return t.id;
}

// A batch is an unbroken run of vertices and only the last one grows, as regrouping would change
// what paints over what. Picture A, a text, then A again make one batch; A, B, A make three.
void UiRenderer::AddQuad(const Rect& full, const ImageQuad& q, const Color& c, float mode,
                         float param, const std::string* sprite) {
  // Quads without a picture ignore the bound one, so they join whatever batch is open.
  if (batches_.empty() || (sprite && batches_.back().sprite != *sprite))
    batches_.push_back({sprite ? *sprite : std::string(), static_cast<GLint>(vertices_.size()), 0});
  // Shapes are measured from the centre of the full rect, not of the filled part. A 200 pixel bar
  // filled to 0.25 has local x from -100 to -50, so its left corners stay round and the fill ends
  // in a straight cut.
  const float cx = full.x + full.width * 0.5f, cy = full.y + full.height * 0.5f;
  const float hw = full.width * 0.5f, hh = full.height * 0.5f;
  const uint8_t rgba[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  const Rect& r = q.rect;
  auto vertex = [&](float x, float y, float u, float v) {
    Vertex out{x,      y,           u,  v,  {rgba[0], rgba[1], rgba[2], rgba[3]},
               x - cx, y - cy,      hw, hh, mode,
               param,  q.radialFill};
    vertices_.push_back(out);
  };
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  // Two triangles sharing a diagonal; quadCount and the stats rely on six vertices a quad.
  vertex(x0, y0, q.u0, q.v0), vertex(x1, y0, q.u1, q.v0), vertex(x1, y1, q.u1, q.v1);
  vertex(x0, y0, q.u0, q.v0), vertex(x1, y1, q.u1, q.v1), vertex(x0, y1, q.u0, q.v1);
  batches_.back().count += 6;
}

void UiRenderer::AddImage(const Image& img, const Rect& r, float alpha, float canvasScale) {
  Color c = img.color;
  c.a *= alpha;
  // Leaving before AddQuad also makes Walk record the element as not drawn, since it compares
  // vertex counts.
  if (c.a <= 0.f || r.width <= 0.f || r.height <= 0.f) return;
  const ImageQuad q = ComputeImageQuad(r, img.filled, img.fillMethod, img.fillAmount);
  if (!q.visible) return;
  const SpriteShape shape = ParseSprite(img.sprite);
  switch (shape.kind) {
    case SpriteKind::Plain:
      AddQuad(r, q, c, 0.f, 0.f);
      break;
    case SpriteKind::Texture:  // a picture that fails to load draws with the white texture
      AddQuad(r, q, c, 1.f, 0.f, &img.sprite);
      break;
    case SpriteKind::Circle:
      AddQuad(r, q, c, 3.f, 0.f);
      break;
    case SpriteKind::Ring:
      // Mode 4 keeps the band from the outline to param pixels inside it: at width 12 a pixel 6
      // inside is full, while one 15 inside is 3 past the inner edge and blank.
      AddQuad(r, q, c, 4.f, shape.param * canvasScale);
      break;
    case SpriteKind::Rounded:
      AddQuad(r, q, c, 5.f, shape.param * canvasScale);
      break;
    case SpriteKind::Pill:
      // The rect is already in pixels, so this radius takes no canvas scale: 200 x 40 gives 20,
      // which makes the short ends half circles.
      AddQuad(r, q, c, 5.f, std::min(r.width, r.height) * 0.5f);
      break;
  }
}

// Mode 2 reads the atlas as a distance field in which 0.5 is the glyph's edge.
void UiRenderer::AddGlyphs(const TextLayout& layout, const Color& c) {
  for (const GlyphQuad& g : layout.quads) {
    ImageQuad q;
    q.rect = {g.x0, g.y0, g.x1 - g.x0, g.y1 - g.y0};
    q.u0 = g.u0, q.v0 = g.v0, q.u1 = g.u1, q.v1 = g.v1;
    AddQuad(q.rect, q, c, 2.f, 0.f);
  }
}

void UiRenderer::AddText(const Text& text, const Rect& r, float alpha, float pixelScale) {
  Color c = text.color;
  c.a *= alpha;
  if (c.a <= 0.f || text.text.empty()) return;
  if (!font_.loaded()) {
    if (!warnedNoFont_) Debug::LogWarning("ui: no font loaded; texts are not drawn");
    warnedNoFont_ = true;
    return;
  }
  // Fitting works in unscaled units, so the rect is divided by pixelScale and the chosen size
  // multiplied back: at scale 2 a 300 pixel width is fitted as 150, and size 20 is laid out at 40
  // pixels. layout_ is scratch space that the next text overwrites.
  const float size = FitText(text, {r.width / pixelScale, r.height / pixelScale}).size;
  LayoutText(font_, text.text, r, size * pixelScale, text.alignment, true, layout_);
  if (text.shadow.a > 0.f) {
    // A soft dark copy below and to the right keeps light text readable over the world.
    const float d = std::max(1.f, size * pixelScale * 0.06f);
    Color sc = text.shadow;
    sc.a *= alpha;
    // Moves the finished layout instead of making a second one. The shadow goes in first so the
    // text paints over it, and the shift is undone in between. At 50 pixels d is 3.
    for (GlyphQuad& g : layout_.quads) g.x0 += d, g.x1 += d, g.y0 -= d, g.y1 -= d;
    AddGlyphs(layout_, sc);
    for (GlyphQuad& g : layout_.quads) g.x0 -= d, g.x1 -= d, g.y0 += d, g.y1 += d;
  }
  AddGlyphs(layout_, c);
}

void UiRenderer::AddParticles(const ParticleSystem& ps, const Rect& r, float alpha,
                              float canvasScale) {
  // Interface particles live in the element's units around its pivot.
  const auto* rt = ps.gameObject().GetComponent<RectTransform>();
  const Vector2 pivot =
      rt ? Vector2(r.x + r.width * rt->pivot.x, r.y + r.height * rt->pivot.y) : Vector2(r.x, r.y);
  const bool world = ps.simulationSpace == ParticleSimulationSpace::World;
  // World-space particles include the system's position, which is taken off to leave an offset
  // from the pivot; the others are used as offsets directly.
  const Vector3 origin = world ? ps.transform().position() : Vec3::zero;
  const Color tint = ps.material ? ps.material->color : Color{};
  for (const Particle& p : ps.particles()) {
    const Vector3 local = p.position - origin;
    // A particle of size 10 at scale 2 becomes a 20 pixel square centred on its position.
    const float half = p.size * canvasScale * 0.5f;
    const float x = pivot.x + local.x * canvasScale, y = pivot.y + local.y * canvasScale;
    ImageQuad q;
    q.rect = {x - half, y - half, half * 2.f, half * 2.f};
    const Color c{p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b,
                  p.color.a * tint.a * alpha};
    if (c.a > 0.f) AddQuad(q.rect, q, c, ps.roundParticles ? 3.f : 0.f, 0.f);
  }
}

// Alpha, scales and blocks are passed by value, so a change made by a canvas or group reaches its
// subtree but no sibling. An inactive object ends the walk for its whole subtree; a disabled
// component is skipped alone.
void UiRenderer::Walk(const GameObject& obj, float alpha, float scale, float canvasScale,
                      bool blocks) {
  // Mirrors the engine's hit-test walk: every active graphic with a rect under a canvas root,
  // depth first, scaled by the nearest canvas above it.
  if (!obj.activeInHierarchy()) return;
  // A canvas restarts the scale at 1 and its own local scale is not counted. Below it the y scales
  // multiply: 0.5 inside 0.5 gives 0.25 for texts and particles.
  if (const auto* canvas = obj.GetComponent<Canvas>()) {
    canvasScale = canvas->scaleFactor();
    scale = 1.f;
  } else {
    scale *= obj.transform().localScale().y;
  }
  if (const auto* group = obj.GetComponent<CanvasGroup>(); group && group->enabled()) {
    // Nested groups multiply their alpha. Once one group lets the pointer through, no group
    // further down can block it again.
    alpha *= group->alpha;
    blocks = blocks && group->blocksRaycasts;
  }
  if (const auto* rt = obj.GetComponent<RectTransform>()) {
    const Rect r = rt->screenRect();
    const auto* target = obj.GetComponent<Graphic>();
    bool any = false;
    const size_t before = vertices_.size();
    for (const auto& c : obj.components()) {
      if (!c->enabled()) continue;
      if (const auto* img = dynamic_cast<const Image*>(c.get())) {
        any = true;
        if (alpha > 0.f) AddImage(*img, r, alpha, canvasScale);
      } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
        any = true;
        if (alpha > 0.f) AddText(*text, r, alpha, canvasScale * scale);
      } else if (const auto* ps = dynamic_cast<const ParticleSystem*>(c.get())) {
        if (alpha > 0.f) AddParticles(*ps, r, alpha, canvasScale * scale);
      }
    }
    // Images and texts make an element even when faded out, with drawn false; particles alone make
    // none. The entry holds a bare pointer, so it is valid only while the scene keeps the object.
    if (any)
      elements_.push_back({&obj, r, target && target->enabled() && target->raycastTarget && blocks,
                           vertices_.size() > before});
  }
  // Children come after their parent and so paint over it.
  for (const GameObject* child : obj.transform().children())
    Walk(*child, alpha, scale, canvasScale, blocks);
}

void UiRenderer::Render(const Scene& scene, int width, int height, std::string_view overlay,
                        UiStats& stats) {
  Build(scene, width, height, overlay);
  Draw(width, height, stats);
}

void UiRenderer::Build(const Scene& scene, int width, int height, std::string_view overlay) {
  vertices_.clear();
  batches_.clear();
  elements_.clear();

  // Canvas roots in the order hit-testing walks them.
  for (const GameObject* r : UISystem::CanvasRoots(scene)) Walk(*r, 1.f, 1.f, 1.f, true);

  if (!overlay.empty() && font_.loaded()) {
    // Above 770 pixels of height the text grows with the screen: 1100 gives 20, while 720 would
    // give 13.1 and is held at 14.
    const float px = std::max(14.f, static_cast<float>(height) / 55.f);
    const float pad = px * 0.4f;
    const Rect box{pad, 0, static_cast<float>(width) - 2 * pad, static_cast<float>(height) - pad};
    LayoutText(font_, overlay, box, px, TextAnchor::UpperLeft, false, layout_);
    const float lineHeight =
        (font_.ascent() - font_.descent() + font_.lineGap()) * px / Font::kBasePixels;
    // The panel needs the measured layout, so it is added after LayoutText, but before the glyphs
    // or it would cover them.
    const Rect back{0, static_cast<float>(height) - layout_.lines * lineHeight - 2 * pad,
                    layout_.width + 2 * pad, layout_.lines * lineHeight + 2 * pad};
    ImageQuad q;
    q.rect = back;
    AddQuad(back, q, {0, 0, 0, 0.6f}, 0.f, 0.f);
    AddGlyphs(layout_, {1, 1, 0.6f, 1});
  }
}

void UiRenderer::Draw(int width, int height, UiStats& stats) {
  // Reset before the early return, so an empty interface reports zeros and not older numbers.
  stats = {};
  if (vertices_.empty()) return;
  // Glyphs were rasterised while the quads were built: upload the atlas before drawing.
  if (font_.atlasDirty() && font_.loaded()) {
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    // The atlas has one byte a texel with no row padding; GL's default alignment of 4 would
    // misread widths that are not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Font::kAtlasSize, Font::kAtlasSize, GL_RED,
                    GL_UNSIGNED_BYTE, font_.atlas().data());
    font_.MarkUploaded();
  }

  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t bytes = vertices_.size() * sizeof(Vertex);
  // At least doubles, so a slowly growing interface does not change the size each frame: with 1000
  // bytes held, a need for 1100 gives 2000.
  if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
  // Null data asks for fresh storage, so the driver need not wait for draws still reading the old
  // vertices.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());

  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Alpha takes ONE as its source factor to keep an opaque target opaque: a 0.5 quad gives 0.5 + 1
  // * 0.5 = 1, where SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  program_.Use();
  glUniform2f(uScreen_, static_cast<float>(width), static_cast<float>(height));
  glUniform1i(uSprite_, 0);
  glUniform1i(uFont_, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  // Unit 0 must be the active one from here on: SpriteTexture and the loop bind to the active unit
  // and would otherwise replace the font on unit 1.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  for (const Batch& b : batches_) {
    const GLuint tex = b.sprite.empty() ? 0 : SpriteTexture(b.sprite);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : white_);
    glDrawArrays(GL_TRIANGLES, b.first, b.count);
    ++stats.drawCalls;
  }
  glBindVertexArray(0);
  // glClear obeys the depth mask, so leaving it off would stop a later depth clear from having any
  // effect.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  stats.quads = static_cast<int>(vertices_.size() / 6);
}

}  // namespace ml::desktop
