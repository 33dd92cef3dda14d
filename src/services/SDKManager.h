#pragma once
// The launch counter, a disk cache of downloaded pictures, picture downloads and screenshots.
// Cache files live in the data folder (Device::DataFolder) as "image_" + id + ".dat", PNG
// inside; the id of an address is the Base64 text of its bytes with every "/" removed.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/picture.h"
#include "platform/scene.h"

namespace ml {

class Image;

using TakeScreenShootCallback = std::function<void(const Picture&)>;

class SDKManager : public Behaviour<SDKManager> {
 public:
  static SDKManager* Instance;
  /// Launches of the game including this one.
  static int globalCountPlay;
  /// Ids longer than this would not fit a file name; such pictures are not cached.
  static constexpr size_t kMaxIdLength = 240;
  /// The largest picture download taken.
  static constexpr size_t kMaxPictureBytes = 8 << 20;

  TakeScreenShootCallback cb;
  std::string sku4check, listtestcase;

  /// True when the cache file of `textureId` exists.
  static bool checkTextureInLocal(std::string_view textureId);
  /// The cached picture as w x h (its own size when either is 0 or less); nullopt when the id
  /// has no cache file (or it cannot be read, which is logged).
  static std::optional<Picture> LoadTextureInLocal(std::string_view textureId, int w, int h);
  /// Writes the picture as PNG under `textureId`; a failure is logged.
  static bool SaveTextureInLocal(const Picture& picture, std::string_view textureId);
  static std::string createIdImgFromUrl(std::string_view url);
  /// The cache path of an id; "" when the id is not one this cache makes (or no data folder).
  static std::string getPathFromIdImg(std::string_view idimg);
  /// Base64 of `bytes` (standard alphabet, "=" padding).
  static std::string Base64(std::string_view bytes);

  /// Downloads the picture and shows it in `widget` (held by handle until the reply).
  void DownloadImage(Image& widget, const std::string& url);
  /// Downloads, caches and reports the id; on error only a log line.
  void DownloadImageWithCB(const std::string& url, std::function<void(std::string id)> done);
  /// Reads the frame at the end of this one; `callback` gets it, or an empty picture when the
  /// front end cannot read frames (headless).
  void Screenshot(TakeScreenShootCallback callback);

  void Awake() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine ScreenshotAtFrameEnd();
};

/// Pictures made at run time and shown by sprite name ("download:<id>"); main thread.
class RuntimeSprites {
 public:
  static std::string Add(std::string_view id, Picture picture);
  static const Picture* Find(std::string_view name);
  static size_t Count();
  static void Clear();
};

}  // namespace ml
