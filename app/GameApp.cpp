/*
 * Owns the store and the scene and wires the platform services to them. The constructor sends log,
 * analytics and saves to the data folder, or keeps the store in memory when there is none. Build
 * can then run again and again, replacing the scene while the store stays.
 */
#include "app/GameApp.h"

#include "content/GameScene.h"
#include "core/MutilLanguage.h"
#include "platform/adnetwork.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/render.h"

namespace ml {

GameApp::GameApp(GameOptions options) : options_(std::move(options)) {
  AdNetwork::Instance().SetTitle(std::string(kAdNetworkTitle));
  Http::SetUserAgent(std::string(kUserAgent));
  if (options_.dataDir) {
    std::error_code ec;
    std::filesystem::create_directories(*options_.dataDir, ec);
    // A folder that cannot be made is logged, and construction goes on.
    if (ec)
      Debug::LogError("cannot create data folder " + options_.dataDir->string() + ": " +
                      ec.message());
    Debug::OpenFile(*options_.dataDir / "marchlight.log");
    Analytics::SetFile(*options_.dataDir / "analytics.jsonl");
    Device::SetDataFolder(*options_.dataDir);
    store_ = OpenFileStore(*options_.dataDir / "prefs.sqlite");
  } else {
    store_ = std::make_unique<MemoryStore>();
  }
  PlayerPrefs::Use(store_.get());
  if (options_.seed) Random::SetReplaySeed(*options_.seed);
}

GameApp::~GameApp() {
  // The scene goes first, while PlayerPrefs still points at a live store; the pointer is cleared
  // before store_ is destroyed.
  TearDown();
  PlayerPrefs::Use(nullptr);
  if (options_.dataDir) {
    Analytics::SetFile({});
    Device::SetDataFolder({});
    Debug::CloseFile();
  }
}

void GameApp::Build() {
  TearDown();
  Input::Reset();
  Input::SetScreenSize(options_.screenWidth, options_.screenHeight);
  RenderSettings::Reset();
  MutilLanguage::Reload();
  scene_ = std::make_unique<Scene>();
  content::BuildGameScene(*scene_);
}

void GameApp::TearDown() {
  if (!scene_) return;
  scene_.reset();
  Input::Reset();
}

}  // namespace ml
