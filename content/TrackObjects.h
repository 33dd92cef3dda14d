#pragma once
// Turns the inert items of the level templates (content::LevelItem) into live track objects:
// neutrals waiting to be rescued, boost and jump pads, coins, obstacles with their bodies and
// harmful colliders, trap buttons wired to their module's traps, and the key and gift pick-ups.
#include <string_view>
#include <vector>

#include "content/Characters.h"
#include "level/LevelController.h"

namespace ml::content {

// The obstacle kinds of the level data, one table entry each: the class name, the scene-set
// fields it takes (type, default, bounds, when the data must give it) and the builder of its
// body. The pack's validator (LevelPack.cpp) checks items against the table and the builder reads
// the same defaults; adding a kind is one entry here and its class in obstacles/.
enum class FieldType { Bool, Number, Whole, Axis };

struct ObstacleField {
  const char* name;
  FieldType type;
  float byDefault;                     // Bool: 0 or 1; Axis: 0 x, 1 y, 2 z
  float min = 0, max = 0;              // Number and Whole: the bounds the data must keep
  const char* requiredWhen = nullptr;  // nullptr: optional; "": always; else while that is true
};

struct ObstacleBuild;  // what a builder works with, in TrackObjects.cpp

struct ObstacleKind {
  const char* className;
  std::vector<ObstacleField> fields;
  // Builds the body on the item's new "Obstacle" child; nullptr: fields only (the trap button).
  void (*build)(ObstacleBuild&, Scene&, GameObject& obstacle) = nullptr;

  const ObstacleField* Field(std::string_view name) const;
};

/// Every obstacle kind, then "TriggerButton" (the trap button's fields, no builder).
const std::vector<ObstacleKind>& ObstacleKinds();
/// The kind of that class name, or nullptr.
const ObstacleKind* FindObstacleKind(std::string_view className);

/// Works on every template the level controller draws from; run once, after the level
/// content is built and before the first level is placed. Unknown items are logged and kept.
void BuildTrackObjects(Scene& scene, LevelController& level, const CharacterTemplates& characters);

}  // namespace ml::content
