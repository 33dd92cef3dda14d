#pragma once
// Game data files by resource path, below one root folder (the repository's assets/ unless
// set otherwise).
//   Resources::SetRoot / Root    the folder resource paths are resolved in
//   Resources::Resolve           a resource path to the file it names, if there is one
//   Resources::LoadText          the whole text of "LevelConfig/Level3", "Langs/en", ...
//   Resources::Find              the file of a binary resource such as "Images/IconOutfit/head1"
// A resource path is relative, separated by "/", and may leave out the file extension: the
// exact name is tried first, then the extensions of its sort (.json and .txt for texts, .png
// for pictures). Paths that would leave the root ("..", absolute, "\") are refused with a
// logged error. A missing resource is not an error: callers probe for optional files.
// Safe from any thread.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ml {

class Resources {
 public:
  /// Resolves later paths in `root`. The default is the build's assets folder.
  static void SetRoot(std::filesystem::path root);
  /// The current root folder.
  static std::filesystem::path Root();

  /// The regular file named by `path` tried with each of `extensions` in order (an empty
  /// extension is the exact name); nullopt when none exists or the path is refused.
  static std::optional<std::filesystem::path> Resolve(std::string_view path,
                                                      std::span<const std::string_view> extensions);
  /// The whole text of a text resource (exact name, then .json, then .txt); nullopt when
  /// missing or unreadable (the latter logged). Bytes as stored, less a UTF-8 byte-order mark.
  static std::optional<std::string> LoadText(std::string_view path);
  /// The file of a binary resource (exact name, then .png).
  static std::optional<std::filesystem::path> Find(std::string_view path);

  /// True when `path` is a usable resource path: relative, no "..", no "\", no NUL.
  static bool IsSafePath(std::string_view path);
};

}  // namespace ml
