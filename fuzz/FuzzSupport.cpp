#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "content/LevelContent.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/resources.h"

namespace ml::fuzz {

namespace {

FaultHandler& Handler() {
  static FaultHandler handler;
  return handler;
}

}  // namespace

FaultHandler SetFaultHandler(FaultHandler handler) {
  FaultHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

void ReportFault(std::string_view target, std::string_view fault) {
  if (const FaultHandler& h = Handler()) {
    h(target, fault);
    return;
  }
  std::fprintf(stderr, "%.*s: invariant broken: %.*s\n", static_cast<int>(target.size()),
               target.data(), static_cast<int>(fault.size()), fault.data());
  std::abort();
}

void QuietLog() {
  static const bool once = [] {
    Debug::SetStderr(false);
    return true;
  }();
  (void)once;
}

ResourceRoot::ResourceRoot(const std::filesystem::path& root) : previous_(Resources::Root()) {
  Resources::SetRoot(root);
}

ResourceRoot::~ResourceRoot() {
  Resources::SetRoot(previous_);
}

const std::filesystem::path& ScratchDir() {
  // Per process (libFuzzer's -jobs runs several at once), removed at exit.
  struct Scratch {
    std::filesystem::path path;
    Scratch() {
      path = std::filesystem::temp_directory_path() /
             ("marchlight-fuzz-" + std::to_string(::getpid()));
      std::filesystem::create_directories(path);
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Scratch scratch;
  return scratch.path;
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

LevelWorld& LevelWorld::Get() {
  // Never destroyed: the scene outlives every input and the order of static destruction.
  static LevelWorld* world = [] {
    QuietLog();
    auto* w = new LevelWorld;
    MemoryStore throwaway;
    KeyValueStore* previous = PlayerPrefs::Use(&throwaway);
    w->scene = std::make_unique<Scene>();
    w->level = &w->scene->CreateObject("LevelController").AddComponent<LevelController>();
    // Its first frame builds the stored level; let that pass on an empty content and a store
    // of its own, as the level tests do, then hand it the game's modules.
    w->scene->Frame(1.f / 60.f);
    content::BuildLevelContent(*w->scene, *w->level);
    PlayerPrefs::Use(previous);
    return w;
  }();
  return *world;
}

void LevelWorld::Reset() {
  level->listCurr.clear();
  level->ListEnemys.clear();
  level->alliesInfo = {};
  level->idxCastleCurr = -1;
  level->emptyDraws = 0;
  Random::SetReplaySeed(1);  // the same input draws the same track every time
}

void LevelWorld::Flush() {
  scene->Frame(1.f / 60.f);
}

std::vector<int> TrackCodes(const LevelController& level) {
  std::vector<int> out;
  for (const auto& r : level.listCurr) out.push_back(r ? r->Code() : -100000);
  return out;
}

}  // namespace ml::fuzz
