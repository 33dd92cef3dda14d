#pragma once
// RGBA8 pictures on the CPU: PNG in and out (stb_image, stb_image_write).
//   ImageRGBA        width, height, rows from the top
//   LoadPng / SavePng
//   MeanAbsDifference per-channel mean absolute difference of two same-size pictures
#include <cstdint>
#include <string>
#include <vector>

namespace ml::desktop {

struct ImageRGBA {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4, first row at the top
  bool empty() const { return width <= 0 || height <= 0; }
};

/// Reads a PNG as RGBA. False, with `error` set (file and reason), when it cannot.
bool LoadPng(const std::string& path, ImageRGBA& out, std::string* error = nullptr);
/// Writes a PNG, creating missing folders. False, with `error` set, when it cannot.
bool SavePng(const std::string& path, const ImageRGBA& image, std::string* error = nullptr);
/// Mean absolute difference per channel (0..255) over R, G, B and A; a negative value when the
/// sizes differ.
double MeanAbsDifference(const ImageRGBA& a, const ImageRGBA& b);

}  // namespace ml::desktop
