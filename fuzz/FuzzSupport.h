#pragma once
// What the fuzz targets share: a fresh store per input, a silenced log, the headless level
// scene with the game's content, and the check macro.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzTargets.h"
#include "level/LevelController.h"
#include "platform/scene.h"
#include "platform/store.h"

namespace ml::fuzz {

/// Reports `what` for the current target and leaves the entry function when `cond` fails.
#define ML_FUZZ_CHECK(cond, what)               \
  do {                                          \
    if (!(cond)) {                              \
      ::ml::fuzz::ReportFault(kTarget, (what)); \
      return 0;                                 \
    }                                           \
  } while (0)

/// The input as text, bytes unchanged.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Quiets the game's log once per process: an input logs many warnings by design.
void QuietLog();

/// An empty in-memory store, current while it lives; the previous one comes back after.
class FreshStore {
 public:
  FreshStore() : previous_(PlayerPrefs::Use(&store_)) {}
  ~FreshStore() { PlayerPrefs::Use(previous_); }
  FreshStore(const FreshStore&) = delete;
  FreshStore& operator=(const FreshStore&) = delete;
  MemoryStore& store() { return store_; }

 private:
  MemoryStore store_;
  KeyValueStore* previous_;
};

/// Resources resolved in `root` while it lives.
class ResourceRoot {
 public:
  explicit ResourceRoot(const std::filesystem::path& root);
  ~ResourceRoot();
  ResourceRoot(const ResourceRoot&) = delete;
  ResourceRoot& operator=(const ResourceRoot&) = delete;

 private:
  std::filesystem::path previous_;
};

/// A folder of this process for files the targets write, created on first use.
const std::filesystem::path& ScratchDir();
/// Writes `bytes` to `path`, creating its folders; false when it cannot.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);

/// A headless scene with a LevelController holding the game's level content, built once per
/// process and reused: each input resets the controller's state and brings its own store.
struct LevelWorld {
  std::unique_ptr<Scene> scene;
  LevelController* level = nullptr;

  static LevelWorld& Get();
  /// Forgets what the last input left in the controller (track, army, placements).
  void Reset();
  /// Runs one frame, so the objects the last placement removed are gone.
  void Flush();
};

/// Codes of the controller's current track, in road order (-100000 for a missing module).
std::vector<int> TrackCodes(const LevelController& level);

}  // namespace ml::fuzz
