/*
 * Turns resource paths into files below a root folder guarded by a mutex. LoadText and Find both
 * go through Resolve, which checks the path with IsSafePath, joins it to a copy of the root and
 * probes one extension after another. Refused paths and unreadable texts are logged, while a
 * missing file just yields nullopt, so probing for an optional file stays quiet.
 */
#include "platform/resources.h"

#include <array>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "platform/log.h"

#ifndef ML_ASSETS_DIR
#define ML_ASSETS_DIR "assets"
#endif

namespace ml {

namespace {

constexpr std::array<std::string_view, 3> kTextExtensions{"", ".json", ".txt"};
constexpr std::array<std::string_view, 2> kBinaryExtensions{"", ".png"};

struct RootState {
  std::mutex mutex;
  std::filesystem::path root = ML_ASSETS_DIR;
};

RootState& State() {
  // Built on first use, so a call made while other globals are still being constructed finds a
  // ready mutex and root.
  static RootState state;
  return state;
}

}  // namespace

void Resources::SetRoot(std::filesystem::path root) {
  RootState& state = State();
  std::lock_guard lock(state.mutex);
  state.root = std::move(root);
}

std::filesystem::path Resources::Root() {
  RootState& state = State();
  std::lock_guard lock(state.mutex);
  // The copy is made before the lock is released, so a SetRoot on another thread cannot change the
  // path a caller is using.
  return state.root;
}

bool Resources::IsSafePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
    return false;
  }
  // "C:" would name a drive elsewhere; nothing in the game's paths has a colon.
  if (path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Whole segments are compared: "a/../b" is refused at its second segment, while "a..b" passes.
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::filesystem::path> Resources::Resolve(
    std::string_view path, std::span<const std::string_view> extensions) {
  if (!IsSafePath(path)) {
    Debug::LogError("resources: refused path '", path,
                    "': resource paths are relative to the assets folder and may not leave it");
    return std::nullopt;
  }
  const std::filesystem::path base = Root() / std::filesystem::path(path);
  for (std::string_view ext : extensions) {
    std::filesystem::path candidate = base;
    // Appends to the name as it stands instead of replacing an extension: "v1.2" is tried as
    // "v1.2.json".
    candidate += ext;
    // With an error code, a failed probe counts as not found instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  const std::optional<std::filesystem::path> file = Resolve(path, kTextExtensions);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string text;
  if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), {});
  if (!in.is_open() || in.bad()) {
    Debug::LogError("resources: cannot read '", *file, "' for '", path, "'");
    return std::nullopt;
  }
  // Editors on some systems start UTF-8 files with a byte-order mark; no reader wants it.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

std::optional<std::filesystem::path> Resources::Find(std::string_view path) {
  return Resolve(path, kBinaryExtensions);
}

}  // namespace ml
