/*
 * Turns UTF-8 text into line ranges, widths and heights from a font's own metrics, and searches
 * for the size at which a label fits its box. FitText looks in a shared cache and otherwise runs
 * Fit, which measures one candidate size after another through MeasureText. That decodes the text,
 * breaks it and sums advances and kerning in em, multiplying by the size only at the end, so one
 * set of glyph metrics serves all sizes. The font is loaded by the first measurement unless Load
 * was called before, and a successful Load empties the cache.
 */
#include "platform/ui_text.h"

// A private copy of stb_truetype: the desktop front end compiles its own.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wcast-qual"
#endif
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/log.h"

namespace ml {

std::string FindUiFont(const std::string& configured) {
  // Returned without looking at the disk; a bad path shows up only when Load fails on it.
  if (!configured.empty()) return configured;
  static const char* kCandidates[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
  };
  // The error_code overload keeps a missing or unreadable path from throwing, so the search moves
  // on to the next candidate.
  std::error_code ec;
  for (const char* c : kCandidates)
    if (std::filesystem::is_regular_file(c, ec)) return c;
  return {};
}

using FitKey = std::tuple<std::string, float, float, float, float>;
// The key holds the text, sizes and box but not the font, so entries are valid for one font only
// and Load must clear them.
std::map<FitKey, FittedText>& FitCache() {
  static std::map<FitKey, FittedText> cache;
  return cache;
}

struct TextMetrics::Impl {
  // stbtt_fontinfo points into these bytes instead of copying them, so they must live unchanged as
  // long as `info` is used.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float scale = 0;  // font units to em
  // Glyph index and advance in em by code point; mutable so that the const Advance can fill it on
  // a miss.
  mutable std::unordered_map<char32_t, std::pair<int, float>> glyphs;
};

TextMetrics::TextMetrics() = default;
TextMetrics::~TextMetrics() = default;

TextMetrics& TextMetrics::Instance() {
  static TextMetrics m;
  return m;
}

// Searches for the default font at most once, even if that fails. An explicit Load also sets
// `tried_`, so a font chosen earlier is not replaced here.
TextMetrics& LoadedMetrics() {
  TextMetrics& m = TextMetrics::Instance();
  if (!m.tried_) {
    m.tried_ = true;
    const std::string path = FindUiFont("");
    if (path.empty())
      Debug::LogWarning("ui: no font found (fonts-dejavu-core); texts are not measured");
    else
      m.Load(path);
  }
  return m;
}

bool TextMetrics::Load(const std::string& path) {
  tried_ = true;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // Everything is built in a fresh Impl and swapped in only after parsing succeeds, so a failure
  // leaves the former font, its metrics and the cached fits untouched.
  auto impl = std::make_unique<Impl>();
  impl->data = std::move(data);
  // A file that cannot be opened leaves the data empty; -1 sends it down the same failure path as
  // a malformed font.
  const int offset = impl->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, impl->data.data(), offset)) {
    Debug::LogWarning("ui: font " + path + " cannot be read; texts are measured with the old one");
    return false;
  }
  // Em per font unit: in a font of 2048 units per em, an advance of 1024 becomes 0.5.
  impl->scale = stbtt_ScaleForMappingEmToPixels(&impl->info, 1.f);
  int a = 0, d = 0, g = 0;
  stbtt_GetFontVMetrics(&impl->info, &a, &d, &g);
  ascent_ = static_cast<float>(a) * impl->scale;
  descent_ = static_cast<float>(d) * impl->scale;
  lineGap_ = static_cast<float>(g) * impl->scale;
  impl_ = std::move(impl);
  FitCache().clear();
  return true;
}

bool TextMetrics::loaded() const {
  return impl_ != nullptr;
}

float TextMetrics::Advance(char32_t c, int* glyphIndex) const {
  if (!impl_) return 0;
  auto it = impl_->glyphs.find(c);
  if (it == impl_->glyphs.end()) {
    const int index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(c));
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, index, &advance, &bearing);
    it = impl_->glyphs.emplace(c, std::make_pair(index, static_cast<float>(advance) * impl_->scale))
             .first;
  }
  if (glyphIndex) *glyphIndex = it->second.first;
  return it->second.second;
}

float TextMetrics::Kerning(int left, int right) const {
  // Index 0 is the missing glyph and also what Width passes before the first character, so neither
  // is kerned.
  if (!impl_ || left == 0 || right == 0) return 0;
  return static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, left, right)) * impl_->scale;
}

namespace {

std::u32string Decode(std::string_view s) {
  // Enough for measuring: a broken sequence counts as one replacement character.
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80             ? 0
                      : (b & 0xE0) == 0xC0 ? 1
                      : (b & 0xF0) == 0xE0 ? 2
                      : (b & 0xF8) == 0xF0 ? 3
                                           : -1;
    if (extra < 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits: E2 82 AC has two extra bytes, so 0x3F >> 2
    // leaves 2, and the loop builds 0x20AC.
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= s.size() || (static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    }
    out.push_back(j <= static_cast<size_t>(extra) ? 0xFFFD : cp);
    // On a broken sequence `j` stops at the offending byte, which is then decoded afresh; `j` is
    // at least 1, so the loop advances.
    i += j;
  }
  return out;
}

bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x3000;
}

float Width(const TextMetrics& m, const std::u32string& cps, size_t begin, size_t end) {
  float w = 0;
  int prev = 0;
  for (size_t i = begin; i < end; ++i) {
    int index = 0;
    const float advance = m.Advance(cps[i], &index);
    w += m.Kerning(prev, index) + advance;
    prev = index;
  }
  return w;
}

}  // namespace

std::vector<TextLine> BreakLines(const std::u32string& cps, float maxWidth,
                                 const std::function<float(size_t, size_t)>& width) {
  std::vector<TextLine> lines;
  size_t start = 0;
  // `<=` lets an empty text, or one ending in '\n', still give a last empty line: "a\n" yields
  // {0,1} and {2,2}.
  while (start <= cps.size()) {
    size_t hard = start;
    while (hard < cps.size() && cps[hard] != '\n') ++hard;
    size_t lineStart = start;
    while (true) {
      size_t end = hard;
      if (width(lineStart, end) > maxWidth) {
        size_t best = std::u32string::npos;
        // Only the first space after a word is a candidate, and the last one that fits wins. With
        // unit-wide characters and a limit of 5, "aa bb cc" breaks at 5, giving {0,5} and then
        // {6,8}.
        for (size_t i = lineStart + 1; i < hard; ++i)
          if (IsSpace(cps[i]) && !IsSpace(cps[i - 1]) && width(lineStart, i) <= maxWidth) best = i;
        if (best == std::u32string::npos) {  // the first word is too long: kept whole
          best = lineStart;
          while (best < hard && IsSpace(cps[best])) ++best;
          while (best < hard && !IsSpace(cps[best])) ++best;
        }
        end = best;
      }
      size_t trimmed = end;
      while (trimmed > lineStart && IsSpace(cps[trimmed - 1])) --trimmed;
      lines.push_back({lineStart, trimmed});
      if (end >= hard) break;
      // Spaces at a soft break belong to neither line; if nothing else is left, no extra empty
      // line is added.
      lineStart = end;
      while (lineStart < hard && IsSpace(cps[lineStart])) ++lineStart;
      if (lineStart >= hard) break;
    }
    start = hard + 1;
  }
  return lines;
}

TextBlock MeasureText(std::string_view text, float size, float maxWidth) {
  TextBlock out;
  const TextMetrics& m = LoadedMetrics();
  if (!m.loaded() || text.empty() || size <= 0.f) return out;
  const std::u32string cps = Decode(text);
  // In em, as the renderer breaks lines.
  const float limit = maxWidth > 0.f ? maxWidth / size : 1e30f;
  auto width = [&](size_t b, size_t e) { return Width(m, cps, b, e); };
  for (const TextLine& l : BreakLines(cps, limit, width)) {
    out.width = std::max(out.width, width(l.begin, l.end));
    ++out.lines;
  }
  out.width *= size;
  // Descent is negative, so subtracting it adds. With ascent 0.9, descent -0.25 and no gap, two
  // lines at size 20 take (1.15 + 1.15) * 20 = 46.
  out.height =
      (static_cast<float>(out.lines - 1) * m.lineHeight() + m.ascent() - m.descent()) * size;
  return out;
}

namespace {

bool Inside(const TextBlock& b, Vector2 box) {
  // A hair of slack: the renderer measures the same advances in pixels.
  return b.width <= box.x + 0.5f && b.height <= box.y + 0.5f;
}

FittedText Fit(const std::string& text, float fontSize, float floor, Vector2 box) {
  FittedText out;
  out.size = fontSize;
  out.block = MeasureText(text, fontSize, 0);
  // Zero lines means an empty text, no font or a size not above zero: there is nothing to shrink,
  // so it counts as fitting.
  if (out.block.lines == 0 || Inside(out.block, box)) return out;
  // A floor above the font size would otherwise enlarge the text.
  floor = std::min(floor, fontSize);
  // Sizes from the own size down to the floor, a few percent a step.
  std::vector<float> sizes;
  // From 100 with a floor of 60 this gives 100, 96, 92.16 and so on; the floor is pushed
  // separately so that it is tried exactly.
  for (float s = fontSize; s > floor; s *= 0.96f) sizes.push_back(s);
  sizes.push_back(floor);
  for (float s : sizes) {
    const TextBlock own = MeasureText(text, s, 0);
    if (Inside(own, box)) {
      out.size = s;
      out.block = own;
      return out;
    }
  }
  // Runs only after every unwrapped size has failed, so a small unwrapped text is preferred to a
  // larger wrapped one. Width is tested again because a long word is never split.
  for (float s : sizes) {
    const TextBlock wrapped = MeasureText(text, s, box.x);
    if (Inside(wrapped, box)) {
      out.size = s;
      out.block = wrapped;
      return out;
    }
  }
  out.size = floor;
  out.block = MeasureText(text, floor, box.x);
  out.fits = false;
  return out;
}

}  // namespace

FittedText FitText(const Text& t, Vector2 box) {
  const float floor = t.minFontSize > 0.f ? t.minFontSize : t.fontSize * 0.6f;
  if (!t.bestFit) {
    FittedText out;
    out.size = t.fontSize;
    out.block = MeasureText(t.text, t.fontSize, box.x);
    out.fits = Inside(out.block, box);
    return out;
  }
  // Labels are measured every frame they are drawn: keep the answers for texts seen before.
  auto& cache = FitCache();
  FitKey key{t.text, t.fontSize, floor, box.x, box.y};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // Bounds the memory used by labels whose text keeps changing; dropped answers are simply
  // measured again.
  if (cache.size() > 4096) cache.clear();
  FittedText f = Fit(t.text, t.fontSize, floor, box);
  // Asked after Fit, because measuring is what triggers the first load. Without a font the empty
  // block is returned but not kept.
  if (!TextMetrics::Instance().loaded()) return f;
  cache.emplace(std::move(key), f);
  return f;
}

}  // namespace ml
