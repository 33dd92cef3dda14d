#pragma once
// Pictures on the CPU, and the frame the front end can hand out.
//   Picture                 width, height, 3 (RGB) or 4 (RGBA) channels, rows from the top
//   EncodePng / DecodePng   through stb; decoding refuses pictures above kMaxPictureSide
//   FrameCapture            a front end that can read its last frame registers a reader
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ml {

inline constexpr int kMaxPictureSide = 8192;

struct Picture {
  int width = 0, height = 0;
  int channels = 4;
  std::vector<uint8_t> pixels;  // width * height * channels
  bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
};

/// PNG bytes of `picture`; false with `error` set when it cannot be encoded.
bool EncodePng(const Picture& picture, std::string& out, std::string* error = nullptr);
/// Decodes PNG bytes into RGBA; false with `error` set for anything that is not a PNG of at most
/// kMaxPictureSide on each side.
bool DecodePng(std::string_view bytes, Picture& out, std::string* error = nullptr);
/// `picture` scaled to w x h (nearest pixel), same channels; empty for a non-positive size.
Picture ResizeNearest(const Picture& picture, int w, int h);

class FrameCapture {
 public:
  using Reader = std::function<bool(Picture&)>;
  /// Installed by a front end that draws; nullptr removes it.
  static void Set(Reader reader);
  /// Reads the frame last drawn into `out` (RGB); false when no front end can.
  static bool Read(Picture& out);
  static bool Available();
};

}  // namespace ml
