#pragma once
// The running game: its store, its scene, and booting and relaunching them.
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/scene.h"
#include "platform/store.h"

namespace ml {

/// Who the game says it is, to the player and to the machine.
inline constexpr std::string_view kAppName = "Marchlight";
inline constexpr std::string_view kAppFolder = "marchlight";  // the data folder's name
inline constexpr std::string_view kAdNetworkTitle = "MARCHLIGHT ADS";
inline constexpr std::string_view kUserAgent = "marchlight/0.1";

struct GameOptions {
  std::optional<std::filesystem::path> dataDir;  // none: the store lives in memory
  std::optional<uint64_t> seed;
  int screenWidth = 1080, screenHeight = 1920;
};

class GameApp {
 public:
  explicit GameApp(GameOptions options);
  ~GameApp();

  /// Opens the store (once), creates the scene and builds the game in it (no frame is run).
  void Build();
  /// Tears the scene down; the store stays open.
  void TearDown();
  Scene* scene() { return scene_.get(); }
  KeyValueStore& store() { return *store_; }
  GameOptions& options() { return options_; }

 private:
  GameOptions options_;
  std::unique_ptr<KeyValueStore> store_;
  std::unique_ptr<Scene> scene_;
};

}  // namespace ml
