/*
 * Turns a TrueType file into distance-field glyphs packed on demand into one grey atlas, and turns
 * text into quads that sample it. Load resets the metrics, the glyph cache and the atlas; GetGlyph
 * then rasterises a character the first time it is asked for and marks the atlas dirty. LayoutText
 * decodes the text, breaks and measures lines through GetGlyph, and places the quads, so a layout
 * can itself grow the atlas and the upload has to come after it. Metrics stay in pixels at
 * kBasePixels until LayoutText scales them to the wanted size.
 */
#include "platform/gl/Font.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

#include "platform/log.h"
#include "platform/ui_text.h"

namespace ml::desktop {

namespace {
constexpr int kPadding = 4;             // texels of distance field around each outline
constexpr unsigned char kOnEdge = 128;  // the outline's value: 0.5 in the shader
// The field loses 32 per texel, so it falls from 128 on the outline to 0 four texels outside, just
// where the padding ends.
constexpr float kDistanceScale = 128.f / kPadding;
}  // namespace

// `info` keeps a pointer into `data`, so the file's bytes have to stay in place and unchanged for
// as long as glyphs are read from the font.
struct Font::Impl {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
Font::~Font() = default;

bool Font::loaded() const {
  // The scale doubles as the loaded flag: Load sets it to zero first and to a positive value once
  // stb has accepted the file.
  return scale_ > 0.f;
}

bool Font::Load(const std::string& path) {
  scale_ = 0.f;
  // Cached glyphs hold indices and atlas places of the font loaded before, so they go even if this
  // load fails.
  glyphs_.clear();
  path_ = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Debug::LogError("font: cannot open '", path, "'");
    return false;
  }
  impl_->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const int offset = stbtt_GetFontOffsetForIndex(impl_->data.data(), 0);
  if (impl_->data.size() < 12 || offset < 0 ||
      !stbtt_InitFont(&impl_->info, impl_->data.data(), offset)) {
    Debug::LogError("font: '", path, "' is not a TrueType font");
    impl_->data.clear();
    return false;
  }
  // Maps the em square to kBasePixels, so a text's pixel size means its em size, not its height
  // from ascent to descent.
  scale_ = stbtt_ScaleForMappingEmToPixels(&impl_->info, kBasePixels);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &gap);
  ascent_ = static_cast<float>(ascent) * scale_;
  descent_ = static_cast<float>(descent) * scale_;
  lineGap_ = static_cast<float>(gap) * scale_;
  atlas_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  // The pen starts at 1, which leaves an empty texel along the atlas's left and top edges.
  penX_ = penY_ = 1;
  rowHeight_ = 0;
  full_ = false;
  // Dirty though no glyph is in it yet: the blank atlas has to replace what the texture held for
  // an earlier font.
  dirty_ = true;
  return true;
}

const Glyph& Font::GetGlyph(uint32_t codepoint) {
  if (auto it = glyphs_.find(codepoint); it != glyphs_.end()) return it->second;
  // The entry is stored before anything can fail, so a character without a picture is cached as
  // invisible and not rasterised again. Entries made while no font is loaded vanish at the next
  // Load.
  Glyph& g = glyphs_[codepoint];
  if (!loaded()) return g;
  const stbtt_fontinfo* info = &impl_->info;
  g.index = stbtt_FindGlyphIndex(info, static_cast<int>(codepoint));  // 0: the missing-glyph box
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(info, g.index, &advance, &bearing);
  g.advance = static_cast<float>(advance) * scale_;
  // Blanks keep their advance but take no room in the atlas.
  if (codepoint == ' ' || codepoint == '\t' || codepoint == '\n' || codepoint == 0xA0) return g;

  int w = 0, h = 0, xoff = 0, yoff = 0;
  unsigned char* sdf = stbtt_GetGlyphSDF(info, scale_, g.index, kPadding, kOnEdge, kDistanceScale,
                                         &w, &h, &xoff, &yoff);
  // Null means the glyph has no outline; it still moves the pen by its advance.
  if (!sdf) return g;
  // Glyphs fill shelves from left to right with a spare texel between them. With the pen at 1000,
  // a 30 texel glyph would need 1031 of 1024, so it opens a new shelf below the tallest glyph of
  // this one.
  if (penX_ + w + 1 > kAtlasSize) {  // next shelf
    penX_ = 1;
    penY_ += rowHeight_ + 1;
    rowHeight_ = 0;
  }
  // No room below, or a glyph too wide for an empty shelf. It stays invisible but keeps its
  // advance, so the text around it does not shift. `full_` only silences repeated warnings: a
  // smaller glyph may still fit later.
  if (penY_ + h + 1 > kAtlasSize || w + 2 > kAtlasSize) {
    if (!full_) Debug::LogWarning("font: glyph atlas full; further characters are not drawn");
    full_ = true;
    stbtt_FreeSDF(sdf, nullptr);
    return g;
  }
  for (int row = 0; row < h; ++row)
    std::memcpy(&atlas_[static_cast<size_t>(penY_ + row) * kAtlasSize + penX_], sdf + row * w,
                static_cast<size_t>(w));
  stbtt_FreeSDF(sdf, nullptr);
  // stb's offsets are from the pen to the bitmap's top-left with y down; ours are y up.
  g.x0 = static_cast<float>(xoff);
  g.x1 = static_cast<float>(xoff + w);
  // With yoff -30 and h 34 the quad's top is 30 above the baseline and its bottom 4 below it.
  g.y1 = static_cast<float>(-yoff);
  g.y0 = static_cast<float>(-yoff - h);
  const float inv = 1.f / kAtlasSize;
  g.u0 = static_cast<float>(penX_) * inv;
  g.u1 = static_cast<float>(penX_ + w) * inv;
  g.v0 = static_cast<float>(penY_ + h) * inv;  // bottom of the quad: last bitmap row
  g.v1 = static_cast<float>(penY_) * inv;
  g.visible = true;
  penX_ += w + 1;
  rowHeight_ = std::max(rowHeight_, h);
  dirty_ = true;
  return g;
}

float Font::Kerning(int left, int right) const {
  // Index 0 stands both for the start of a line, where there is no left neighbour, and for the
  // missing-glyph box.
  if (!loaded() || left == 0 || right == 0) return 0.f;
  return static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, left, right)) * scale_;
}

std::string FindSystemFont(const std::string& configured) {
  return FindUiFont(configured);  // the layout measures with the same font
}

// The lead byte gives the sequence's length and its first bits, and each continuation byte adds
// six more: E2 82 AC gives 0x2, then 0x82, then 0x20AC. `min` is the smallest value that needs
// that length.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0, min = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      out.push_back(0xFFFD);  // stray continuation byte or invalid lead
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= s.size() || (static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    }
    // `j` counts the lead and the continuation bytes accepted. E2 82 41 stops at j = 2, gives one
    // U+FFFD and goes on with 41, so the 'A' is kept.
    if (j <= static_cast<size_t>(extra)) {  // truncated: resume at the byte that broke it
      out.push_back(0xFFFD);
      i += j;
      continue;
    }
    // Refuses values written longer than needed (C0 AF would be 0x2F, below 0x80), values past the
    // last code point and surrogate halves. The whole sequence becomes one U+FFFD.
    const bool bad = cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    out.push_back(bad ? 0xFFFD : cp);
    i += j;
  }
  return out;
}

namespace {
struct Line {
  size_t begin, end;  // code point range, trailing spaces excluded
  float width;        // atlas pixels
};

// Adds up advances and kerning just as the quad loop of LayoutText does; the two must agree or
// centred and right-aligned lines drift.
float Measure(Font& font, const std::u32string& cps, size_t begin, size_t end) {
  float w = 0;
  int prev = 0;
  for (size_t i = begin; i < end; ++i) {
    const Glyph& g = font.GetGlyph(cps[i]);
    w += font.Kerning(prev, g.index) + g.advance;
    prev = g.index;
  }
  return w;
}

}  // namespace

void LayoutText(Font& font, std::string_view text, const Rect& box, float pixelSize,
                TextAnchor alignment, bool wrap, TextLayout& out) {
  out.quads.clear();
  out.lines = 0;
  out.width = 0;
  if (!font.loaded() || pixelSize <= 0.f || text.empty()) return;
  const float k = pixelSize / Font::kBasePixels;
  // The limit is turned into atlas pixels to match Measure: a 200 pixel box at size 20 (k = 0.5)
  // allows 400. Without wrapping the huge limit leaves the line breaks to '\n'.
  const float maxWidth = wrap && box.width > 0.f ? box.width / k : 1e30f;
  const std::u32string cps = DecodeUtf8(text);

  // 1. Lines, broken as the layout check measures them.
  std::vector<Line> lines;
  const auto width = [&](size_t b, size_t e) { return Measure(font, cps, b, e); };
  for (const TextLine& l : BreakLines(cps, maxWidth, width))
    lines.push_back({l.begin, l.end, width(l.begin, l.end)});

  // 2. The block's vertical place: first baseline from the box's top, middle or bottom.
  const float ascent = font.ascent() * k, descent = font.descent() * k;
  const float lineHeight = (font.ascent() - font.descent() + font.lineGap()) * k;
  // Baseline steps between the lines, plus the first line's ascent and the last one's descent.
  // Three lines with height 24, ascent 18 and descent -5 give 48 + 18 + 5 = 71.
  const float blockHeight = static_cast<float>(lines.size() - 1) * lineHeight + ascent - descent;
  // Relies on the anchors being numbered row by row: 5 gives column 2 and row 1, middle right.
  const int col = static_cast<int>(alignment) % 3;  // 0 left, 1 centre, 2 right
  const int row = static_cast<int>(alignment) / 3;  // 0 upper, 1 middle, 2 lower
  float top = box.y + box.height;
  if (row == 1) top = box.y + box.height * 0.5f + blockHeight * 0.5f;
  if (row == 2) top = box.y + blockHeight;
  float baseline = top - ascent;

  // 3. Glyph quads, each line placed by the horizontal alignment.
  out.lines = static_cast<int>(lines.size());
  for (const Line& line : lines) {
    const float w = line.width * k;
    out.width = std::max(out.width, w);
    float x = box.x;
    if (col == 1) x = box.x + (box.width - w) * 0.5f;
    if (col == 2) x = box.x + box.width - w;
    int prev = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
      // Step 1 measured this same range, so the glyph is cached already and the atlas does not
      // change here.
      const Glyph& g = font.GetGlyph(cps[i]);
      x += font.Kerning(prev, g.index) * k;
      prev = g.index;
      if (g.visible)
        out.quads.push_back({x + g.x0 * k, baseline + g.y0 * k, x + g.x1 * k, baseline + g.y1 * k,
                             g.u0, g.v0, g.u1, g.v1});
      x += g.advance * k;
    }
    baseline -= lineHeight;
  }
}

}  // namespace ml::desktop
