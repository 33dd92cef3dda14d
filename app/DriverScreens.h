#pragma once
// The driver's commands and state fields of the screens, the purse and the ads:
//   ads fill|nofill, ads next reward|early|fail, text NAME, endpanel win|lose [bonus], layout
//   "sounds", "music", "stats", "ads"
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ml {

class GameObject;
class Scene;

/// The first active object of that name, else the first hidden one (for a clear error), else
/// nullptr.
GameObject* FindAny(const Scene& scene, const std::string& name);

/// Answers a command of this family, or nullopt when `words[0]` is none of them.
std::optional<std::string> ScreensCommand(Scene& scene, const std::vector<std::string>& words,
                                          const std::string& line);
/// A fresh ad network (fill on, no scripted outcome) for a boot or restart.
void ResetScreensForBoot();
/// The state fields of this family, as raw JSON values.
std::vector<std::pair<std::string, std::string>> ScreenStateFields();

}  // namespace ml
