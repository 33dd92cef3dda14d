/*
 * Converts pictures to PNG bytes and back in memory, resizes them, and keeps the process-wide
 * reader that frame captures go through. The PNG functions reset their output before checking
 * anything, then return false with an optional message on failure, while resizing signals refusal
 * with an empty picture. Encoding, decoding and resizing all enforce the same limit on side
 * length.
 */
#include "platform/picture.h"

// Private copies of stb's functions: the desktop front end compiles its own.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>

namespace ml {

namespace {
FrameCapture::Reader& CaptureReader() {
  static FrameCapture::Reader r;
  return r;
}

// Appends, so the result is right however many pieces the encoder hands over; `context` is the
// string EncodePng passes.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}
}  // namespace

bool EncodePng(const Picture& p, std::string& out, std::string* error) {
  out.clear();
  // Negative dimensions count as 0, since casting them to size_t would give huge values. A 4 x 2
  // picture with 3 channels needs 24 bytes.
  const size_t need =
      static_cast<size_t>(std::max(p.width, 0)) * std::max(p.height, 0) * std::max(p.channels, 0);
  if (p.empty() || (p.channels != 3 && p.channels != 4) || p.width > kMaxPictureSide ||
      p.height > kMaxPictureSide || p.pixels.size() != need) {
    if (error) *error = "not a picture (size or channels wrong)";
    return false;
  }
  // The last argument is the row stride in bytes: rows are packed without padding.
  if (!stbi_write_png_to_func(&Append, &out, p.width, p.height, p.channels, p.pixels.data(),
                              p.width * p.channels)) {
    if (error) *error = "PNG encoder failed";
    return false;
  }
  return true;
}

bool DecodePng(std::string_view bytes, Picture& out, std::string* error) {
  out = {};
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
    if (error) *error = "no data";
    return false;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, n = 0;
  // Check the header before decoding, so a small file cannot ask for a huge picture.
  if (!stbi_info_from_memory(data, len, &w, &h, &n)) {
    if (error) *error = std::string("not a PNG: ") + stbi_failure_reason();
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
    if (error) *error = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " refused";
    return false;
  }
  // The final 4 forces RGBA output, while `n` still receives the file's own channel count; hence
  // `channels` is set to 4, not `n`.
  stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!px) {
    if (error) *error = std::string("PNG cannot be read: ") + stbi_failure_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.channels = 4;
  out.pixels.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return true;
}

Picture ResizeNearest(const Picture& p, int w, int h) {
  Picture out;
  if (p.empty() || w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) return out;
  out.width = w;
  out.height = h;
  out.channels = p.channels;
  out.pixels.resize(static_cast<size_t>(w) * h * p.channels);
  for (int y = 0; y < h; ++y) {
    // Rounds down, so `sy` stays below p.height without a clamp: 4 rows to 2 picks rows 0 and 2, 2
    // rows to 4 picks 0, 0, 1, 1. The 64-bit product cannot overflow.
    const int sy = static_cast<int>(static_cast<int64_t>(y) * p.height / h);
    for (int x = 0; x < w; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * p.width / w);
      const size_t src = (static_cast<size_t>(sy) * p.width + sx) * p.channels;
      const size_t dst = (static_cast<size_t>(y) * w + x) * p.channels;
      std::copy_n(&p.pixels[src], p.channels, &out.pixels[dst]);
    }
  }
  return out;
}

// Replaces the previous reader; an empty one makes Available() false and Read() fail.
void FrameCapture::Set(Reader reader) {
  CaptureReader() = std::move(reader);
}

bool FrameCapture::Read(Picture& out) {
  out = {};
  // Tests the reader before calling it, and counts a reported success with an empty picture as
  // failure.
  return CaptureReader() && CaptureReader()(out) && !out.empty();
}

bool FrameCapture::Available() {
  return static_cast<bool>(CaptureReader());
}

}  // namespace ml
