/*
 * Counts launches, caches pictures on disk, downloads them and captures frames. A picture's
 * address is turned into an id, and the id into a file path; loading and saving both go through
 * that path, so an unusable id stops either one early. Downloads decode the reply first and queue
 * the rest on the dispatcher, where the widget, the cache or the caller's callback is reached.
 * Pictures meant for display go into a bounded in-memory table and are referred to by name.
 */
#include "services/SDKManager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <map>

#include "platform/cloud_service.h"
#include "platform/device.h"
#include "platform/dispatcher.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"

namespace ml {

SDKManager* SDKManager::Instance = nullptr;
int SDKManager::globalCountPlay = 0;

namespace {
// Admits just the characters createIdImgFromUrl can produce. Without dots or separators an id
// cannot lead out of the data folder. At 240 characters, the limit, the file name with "image_",
// ".dat" and ".tmp" is 254 long.
bool IsCacheId(std::string_view id) {
  if (id.empty() || id.size() > SDKManager::kMaxIdLength) return false;
  for (unsigned char c : id)
    if (!(std::isalnum(c) || c == '+' || c == '=')) return false;
  return true;
}

// Built on first use, so no other static can meet it unconstructed. std::less<> lets Find look up
// a string_view without making a string.
std::map<std::string, Picture, std::less<>>& Sprites() {
  static std::map<std::string, Picture, std::less<>> s;
  return s;
}
}  // namespace

// Three bytes become four characters of six bits each; a remainder of one or two bytes is padded
// with "=". For "ab" the value is 0x616200, whose six-bit groups 24, 22 and 8 give "YWI=".
std::string SDKManager::Base64(std::string_view bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                       (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += abc[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v =
        (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string SDKManager::createIdImgFromUrl(std::string_view url) {
  std::string id = Base64(url);
  // A slash in the id would act as a folder separator in the cache path, and IsCacheId would
  // refuse it.
  std::erase(id, '/');
  return id;
}

std::string SDKManager::getPathFromIdImg(std::string_view idimg) {
  const std::filesystem::path& folder = Device::DataFolder();
  if (folder.empty() || !IsCacheId(idimg)) return "";
  return folder.string() + "/image_" + std::string(idimg) + ".dat";
}

bool SDKManager::checkTextureInLocal(std::string_view textureId) {
  const std::string path = getPathFromIdImg(textureId);
  std::error_code ec;
  // The error_code overload reports a file system failure as false instead of throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Size and content are checked in turn, and error holds the reason of whichever step failed. The
// picture is resized only when both sizes are positive: a 200 x 100 file asked for as 50 x 0 comes
// back as 200 x 100.
std::optional<Picture> SDKManager::LoadTextureInLocal(std::string_view textureId, int w, int h) {
  if (!checkTextureInLocal(textureId)) return std::nullopt;
  const std::string path = getPathFromIdImg(textureId);
  std::string bytes, error;
  Picture p;
  if (!CloudService::ReadBounded(path, kMaxPictureBytes, bytes, error) ||
      !DecodePng(bytes, p, &error)) {
    Debug::LogWarning("image cache: ", path, ": ", error);
    return std::nullopt;
  }
  if (w > 0 && h > 0 && (w != p.width || h != p.height)) p = ResizeNearest(p, w, h);
  return p;
}

bool SDKManager::SaveTextureInLocal(const Picture& picture, std::string_view textureId) {
  const std::string path = getPathFromIdImg(textureId);
  if (path.empty()) {
    Debug::LogWarning("image cache: nothing saved: ",
                      Device::DataFolder().empty() ? "no data folder" : "unusable picture id");
    return false;
  }
  std::string png, error;
  if (!EncodePng(picture, png, &error)) {
    Debug::LogWarning("image cache: ", path, ": ", error);
    return false;
  }
  // A temporary file first, so a crash never leaves half a picture under the real name.
  const std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename, so buffered bytes are flushed first and
    // platforms that refuse to rename an open file can do it.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f || !f.write(png.data(), static_cast<std::streamsize>(png.size()))) {
      Debug::LogWarning("image cache: cannot write ", tmp);
      return false;
    }
  }
  std::error_code ec;
  // Replaces an earlier picture of the same id in one step.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    Debug::LogWarning("image cache: cannot write ", path, ": ", ec.message());
    // The message is logged before this call because remove overwrites ec.
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

// A duplicate leaves before the counter is touched, so it does not add a launch.
void SDKManager::Awake() {
  if (Instance && Instance != this) {
    scene().Destroy(*this);
    return;
  }
  Instance = this;
  const int stored = PlayerPrefs::GetInt("mem_gl_count_play", 0);
  // A negative stored value counts as 0 and gives 1; INT_MAX stays as it is, since adding to it
  // would overflow.
  globalCountPlay = stored < INT_MAX ? std::max(stored, 0) + 1 : INT_MAX;
  PlayerPrefs::SetInt("mem_gl_count_play", globalCountPlay);
}

void SDKManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

// The widget may be destroyed while the download runs, so it is held by handle and tested on the
// frame loop. If it is gone, the picture is not added to the sprite table either.
void SDKManager::DownloadImage(Image& widget, const std::string& url) {
  Ref<Image> target(widget);
  HttpRequest req;
  req.url = url;
  req.maxBytes = kMaxPictureBytes;
  Http::Send(std::move(req), [target, url](HttpResponse r) {
    Picture p;
    std::string error = r.error;
    // When the request failed, decoding is skipped and error keeps the transport's text; otherwise
    // DecodePng fills it.
    const bool ok = r.ok && DecodePng(r.body, p, &error);
    MainThreadDispatcher::Enqueue([target, url, ok, error, p = std::move(p)]() mutable {
      if (!ok) {
        Debug::LogWarning("image download: ", url, ": ", error);
        return;
      }
      if (Image* img = target.get())
        img->sprite = RuntimeSprites::Add(createIdImgFromUrl(url), std::move(p));
    });
  });
}

// A failed request ends in a log line without calling done. A reply that arrived leads to done
// with the id even when it could not be decoded or saved, so the id alone does not prove that a
// cache file exists. Nothing happens if this object is gone by then.
void SDKManager::DownloadImageWithCB(const std::string& url,
                                     std::function<void(std::string id)> done) {
  HttpRequest req;
  req.url = url;
  req.maxBytes = kMaxPictureBytes;
  Ref<SDKManager> self(this);
  Http::Send(std::move(req), [self, url, done = std::move(done)](HttpResponse r) {
    Picture p;
    std::string error = r.error;
    const bool received = r.ok && DecodePng(r.body, p, &error);
    MainThreadDispatcher::Enqueue(
        [self, url, done, r = std::move(r), received, error, p = std::move(p)] {
          if (!self.get()) return;
          if (!r.ok) {
            Debug::LogWarning("image download: ", url, ": ", error);
            return;
          }
          const std::string id = createIdImgFromUrl(url);
          if (received)
            SaveTextureInLocal(p, id);
          else
            Debug::LogWarning("image download: ", url, ": ", error);
          if (done) done(id);
        });
  });
}

void SDKManager::Screenshot(TakeScreenShootCallback callback) {
  cb = std::move(callback);
  StartCoroutine(ScreenshotAtFrameEnd());
}

Routine SDKManager::ScreenshotAtFrameEnd() {
  // The front end draws after the frame; the frame just drawn is read on the next one.
  co_await NextFrame();
  Picture frame;
  if (!FrameCapture::Read(frame)) {
    Debug::Log("screenshot: this front end cannot read its frames");
    frame = {};
  } else if (frame.channels == 4) {
    // Callbacks get three channels, so alpha is dropped: a 2 x 1 frame goes from 8 bytes to 6. The
    // loop condition ignores an incomplete last pixel.
    Picture rgb{frame.width, frame.height, 3, {}};
    rgb.pixels.reserve(static_cast<size_t>(frame.width) * frame.height * 3);
    for (size_t i = 0; i + 4 <= frame.pixels.size(); i += 4)
      rgb.pixels.insert(rgb.pixels.end(), frame.pixels.begin() + i, frame.pixels.begin() + i + 3);
    frame = std::move(rgb);
  }
  // Also called after a failed read, with an empty picture, so the caller is not left waiting.
  if (cb) cb(frame);
}

// The returned name is what a widget stores as its sprite. Adding under an existing name replaces
// the picture and evicts nothing, so the table holds at most 64 entries.
std::string RuntimeSprites::Add(std::string_view id, Picture picture) {
  std::string name = "download:" + std::string(id.substr(0, 64));
  // Bounded: the oldest name goes first once many pictures were shown.
  if (Sprites().size() >= 64 && !Sprites().contains(name)) Sprites().erase(Sprites().begin());
  Sprites()[name] = std::move(picture);
  return name;
}

// The pointer goes straight into the table. Map entries do not move when others are added, but it
// dangles once its own entry is evicted by Add or removed by Clear, so look it up again rather
// than keep it.
const Picture* RuntimeSprites::Find(std::string_view name) {
  auto it = Sprites().find(name);
  return it == Sprites().end() ? nullptr : &it->second;
}

size_t RuntimeSprites::Count() {
  return Sprites().size();
}

void RuntimeSprites::Clear() {
  Sprites().clear();
}

}  // namespace ml
