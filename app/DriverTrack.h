#pragma once
// The driver's view of the road ahead, for steering bots:
//   ahead [DIST]   what lies within DIST units (default 40) before the crowd's centre
#include <optional>
#include <string>
#include <vector>

namespace ml {

class Scene;

/// Answers `ahead`, or nullopt when `words[0]` is another command.
std::optional<std::string> TrackCommand(Scene& scene, const std::vector<std::string>& words);

}  // namespace ml
