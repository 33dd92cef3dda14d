#pragma once
// Text for the user interface: one TrueType font, glyphs as signed-distance fields.
//   Font          loads a .ttf (stb_truetype), rasterises glyphs on first use into a grey atlas;
//                 one atlas serves every size, edges stay sharp when scaled
//   FindSystemFont the configured font, else DejaVu Sans Bold / DejaVu Sans from fonts-dejavu-core
//   DecodeUtf8    UTF-8 to code points; broken sequences become U+FFFD
//   LayoutText    glyph quads for a text in a box: lines at '\n', word wrap, nine alignments
// CPU only: the UI renderer uploads the atlas when it changed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui.h"

namespace ml::desktop {

struct Glyph {
  float advance = 0;                     // pen advance, atlas pixels
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad around the pen on the baseline, y up, atlas pixels
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas texture coordinates (v0 at y0)
  int index = 0;                         // glyph index in the font (for kerning)
  bool visible = false;                  // has an outline (a space has none)
};

class Font {
 public:
  /// Glyphs are rasterised at this many pixels per em; drawing scales from there.
  static constexpr float kBasePixels = 40.f;
  static constexpr int kAtlasSize = 1024;

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// Reads a TrueType file. False, with a log line naming the file, when it cannot be used.
  bool Load(const std::string& path);
  bool loaded() const;
  const std::string& path() const { return path_; }

  /// The glyph of a code point (the font's missing-glyph box when it has none), rasterised into
  /// the atlas on first use. Valid until the next call that adds a glyph.
  const Glyph& GetGlyph(uint32_t codepoint);
  /// Kerning between two glyph indices, atlas pixels.
  float Kerning(int left, int right) const;
  // Vertical metrics in atlas pixels (descent is negative).
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float lineGap() const { return lineGap_; }

  /// The atlas: kAtlasSize x kAtlasSize bytes, one per texel, distance 0.5 on the outline.
  const std::vector<uint8_t>& atlas() const { return atlas_; }
  /// True when glyphs were added since the last MarkUploaded.
  bool atlasDirty() const { return dirty_; }
  void MarkUploaded() { dirty_ = false; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  std::unordered_map<uint32_t, Glyph> glyphs_;
  std::vector<uint8_t> atlas_;
  float scale_ = 0, ascent_ = 0, descent_ = 0, lineGap_ = 0;
  int penX_ = 1, penY_ = 1, rowHeight_ = 0;
  bool dirty_ = false, full_ = false;
};

/// `configured` when given (even if it does not exist: the caller logs), else the first DejaVu
/// font found on the system, else "".
std::string FindSystemFont(const std::string& configured);

/// UTF-8 to code points; an invalid or truncated sequence yields U+FFFD and decoding goes on.
std::u32string DecodeUtf8(std::string_view text);

struct GlyphQuad {
  float x0, y0, x1, y1;  // screen pixels, y up
  float u0, v0, u1, v1;
};

struct TextLayout {
  std::vector<GlyphQuad> quads;
  int lines = 0;
  float width = 0;  // widest line, pixels
};

/// Lays `text` out in `box` (screen pixels, lower-left origin) at `pixelSize` pixels per em:
/// breaks lines at '\n' and, when `wrap`, between words that would pass the box's width (a word
/// longer than the box stays whole); aligns the block by `alignment`. Text may overflow the box.
void LayoutText(Font& font, std::string_view text, const Rect& box, float pixelSize,
                TextAnchor alignment, bool wrap, TextLayout& out);

}  // namespace ml::desktop
