/*
 * Reads and writes RGBA pictures through stb and compares two of them byte by byte. Pixels are
 * kept at four bytes each whatever the file held, and the size checks rest on that. Failures come
 * back as false, with the reason in `error` when the caller passed one.
 */
#include "platform/gl/Image.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <stb_image.h>
#include <stb_image_write.h>

namespace ml::desktop {

bool LoadPng(const std::string& path, ImageRGBA& out, std::string* error) {
  int w = 0, h = 0, n = 0;
  // The 4 asks stb to convert to RGBA; `n` receives the file's own channel count, which is not
  // used.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    if (error)
      *error = "'" + path + "': " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable");
    return false;
  }
  out.width = w;
  out.height = h;
  // Copied so that stb's buffer can be freed here; `out` is untouched when loading fails.
  out.pixels.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

bool SavePng(const std::string& path, const ImageRGBA& image, std::string* error) {
  if (image.empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
    if (error) *error = "'" + path + "': no picture to save";
    return false;
  }
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A folder that cannot be made is not reported here: the write below then fails and gives the
  // error.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(),
                      image.width * 4)) {
    if (error) *error = "'" + path + "': cannot write";
    return false;
  }
  return true;
}

double MeanAbsDifference(const ImageRGBA& a, const ImageRGBA& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1.0;
  if (a.pixels.empty()) return 0.0;
  // Whole numbers keep the sum exact. A picture that differs by 4 in just one channel of each
  // pixel gives 1.0, as the mean runs over all four.
  uint64_t sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    sum += static_cast<uint64_t>(
        std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i])));
  return static_cast<double>(sum) / static_cast<double>(a.pixels.size());
}

}  // namespace ml::desktop
