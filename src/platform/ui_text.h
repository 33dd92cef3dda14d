#pragma once
// How much room a text takes, measured as the renderer draws it, headless too.
//   FindUiFont    the configured font, else DejaVu Sans Bold / DejaVu Sans from fonts-dejavu-core
//   TextMetrics   one TrueType font's advances, kerning and line heights (no pixels)
//   MeasureText   lines and extent of a text at a size, wrapped to a width like the renderer
//   FitText       the size a label is drawn at: its own, else shrunk towards its floor, on its
//                 own lines first, then wrapped where the box has the height for it
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace ml {

/// `configured` when given, else the first DejaVu font found on the system, else "".
std::string FindUiFont(const std::string& configured);

class TextMetrics {
 public:
  /// The font every measure uses. On first use it loads FindUiFont(""); a front end that
  /// draws with another font loads that one.
  static TextMetrics& Instance();
  TextMetrics();
  ~TextMetrics();
  TextMetrics(const TextMetrics&) = delete;
  TextMetrics& operator=(const TextMetrics&) = delete;

  /// False, with a log line naming the file, when it cannot be used (the old font stays).
  bool Load(const std::string& path);
  bool loaded() const;
  // Per em (multiply by the font size).
  float Advance(char32_t c, int* glyphIndex) const;
  float Kerning(int left, int right) const;
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  float ascent_ = 0.9f, descent_ = -0.25f, lineGap_ = 0;
  bool tried_ = false;
  friend TextMetrics& LoadedMetrics();
};

struct TextLine {
  size_t begin = 0, end = 0;  // code point range, trailing spaces excluded
};

/// Lines of `cps`: hard breaks at '\n', and soft breaks where a line would pass `maxWidth`
/// (as `width(begin, end)` measures a run): the longest run of whole words that fits, at least
/// one word, so a word longer than the line stays whole. The renderer and the layout both.
std::vector<TextLine> BreakLines(const std::u32string& cps, float maxWidth,
                                 const std::function<float(size_t, size_t)>& width);

struct TextBlock {
  int lines = 0;
  float width = 0;   // the widest line, in the size's units
  float height = 0;  // first ascent to last descent
};

/// The block `text` makes at `size` with lines broken at '\n' and, below `maxWidth` (> 0),
/// between words as the renderer breaks them. Zero when no font could be loaded.
TextBlock MeasureText(std::string_view text, float size, float maxWidth);

struct FittedText {
  float size = 0;   // the size to draw at
  TextBlock block;  // at that size, wrapped to the box's width
  bool fits = true;
};

/// The size `t` is drawn at in a box of `box` reference units: its fontSize when it fits;
/// else the largest size down to its floor that fits on its own lines, else the largest that
/// fits wrapped within the box's height; else the floor, which overflows.
FittedText FitText(const Text& t, Vector2 box);

}  // namespace ml
