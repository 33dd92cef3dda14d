#pragma once
// Draws the user interface over the 3D scene with OpenGL ES 3.0.
//   UiRenderer    walks each canvas tree in the order the engine's hit-testing walks it
//                 (UISystem::Raycast), so what is drawn on top is what catches the finger:
//                 images, texts and interface particles, canvas-group alpha; quads stream into
//                 one buffer, one draw per sprite change. Build (CPU) and Draw (GL) are apart so
//                 the layout can be checked without a context.
//   UiElement     one graphic met by the walk, in drawing order, with its screen rect
//   ParseSprite   the generated sprite names ("#circle", "#rounded:24", ...; docs/desktop.md)
//   ImageQuad     the part of an image's rect a fill amount leaves, with its texture coordinates
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gl/Font.h"
#include "platform/gl/Shader.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace ml::desktop {

enum class SpriteKind { Plain, Texture, Circle, Ring, Rounded, Pill };

struct SpriteShape {
  SpriteKind kind = SpriteKind::Plain;
  float param = 0;  // Ring: line width, Rounded: corner radius; reference units
};

/// "" is a plain rect; "#circle", "#pill", "#ring[:width]", "#rounded[:radius]" are generated;
/// anything else names a picture. A bad number after ':' keeps the default and is logged once.
SpriteShape ParseSprite(std::string_view sprite);

struct ImageQuad {
  Rect rect;  // screen pixels to cover
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  float radialFill = 1;  // Radial360: the share of the turn drawn, from the bottom, clockwise
  bool visible = true;   // false when the fill leaves nothing
};

/// Where an image with `full` screen rect draws once its fill (when `filled`) is applied.
ImageQuad ComputeImageQuad(const Rect& full, bool filled, FillMethod method, float fillAmount);

struct UiStats {
  int drawCalls = 0;
  int quads = 0;
};

struct UiElement {
  const GameObject* object = nullptr;
  Rect rect;                    // screen pixels, as RectTransform::screenRect gives it
  bool catchesPointer = false;  // raycast target, not under a group that lets the pointer through
  bool drawn = false;           // something of it reached the screen (not fully transparent)
};

class UiRenderer {
 public:
  UiRenderer() = default;
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  /// Compiles the shader and loads the font (`fontPath`, else a system font; without one texts
  /// are skipped with a logged warning). Needs a current context.
  bool Init(const std::string& fontPath, std::string* error);
  void Shutdown();
  /// Build then Draw.
  void Render(const Scene& scene, int width, int height, std::string_view overlay, UiStats& stats);
  /// Lays out every canvas of `scene` for a `width` x `height` pixel screen, then `overlay`
  /// (lines of debug text in the top-left corner) when not empty. CPU only: needs no context,
  /// only a font for texts (LoadFont).
  void Build(const Scene& scene, int width, int height, std::string_view overlay);
  /// Draws what Build laid out over the bound framebuffer; needs Init.
  void Draw(int width, int height, UiStats& stats);
  /// Loads `fontPath`, else a system font; false (texts are skipped) when there is none.
  bool LoadFont(const std::string& fontPath);
  Font& font() { return font_; }
  /// The graphics the last Build met, in drawing order (later ones are on top).
  const std::vector<UiElement>& elements() const { return elements_; }
  /// Quads the last Build produced.
  size_t quadCount() const { return vertices_.size() / 6; }

 private:
  struct Vertex {
    float x, y, u, v;
    uint8_t color[4];
    float localX, localY, halfW, halfH;  // pixels from the full rect's centre; its half size
    float mode, param, fill;
  };
  struct Batch {
    std::string sprite;  // empty: no picture (the white texture)
    GLint first;
    GLsizei count;
  };
  struct Texture {
    GLuint id = 0;
    bool ok = false;
  };
  void Walk(const GameObject& obj, float alpha, float scale, float canvasScale, bool blocks);
  void AddImage(const Image& img, const Rect& r, float alpha, float canvasScale);
  void AddText(const Text& text, const Rect& r, float alpha, float pixelScale);
  void AddParticles(const ParticleSystem& ps, const Rect& r, float alpha, float canvasScale);
  void AddQuad(const Rect& full, const ImageQuad& q, const Color& c, float mode, float param,
               const std::string* sprite = nullptr);
  void AddGlyphs(const TextLayout& layout, const Color& c);
  GLuint SpriteTexture(const std::string& sprite);

  Program program_;
  GLint uScreen_ = -1, uSprite_ = -1, uFont_ = -1;
  GLuint vao_ = 0, vbo_ = 0, fontTexture_ = 0, white_ = 0;
  size_t capacity_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<Batch> batches_;
  std::unordered_map<std::string, Texture> textures_;
  std::vector<UiElement> elements_;
  Font font_;
  TextLayout layout_;
  bool warnedNoFont_ = false;
};

}  // namespace ml::desktop
