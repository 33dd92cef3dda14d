#pragma once
// Colour theme of each level: a fresh palette for the crowd, the path with its fences and spike
// pits, the obstacles and the landscape (ground, fog, sky), applied to the shared materials so
// every object drawn with them changes at once. Nothing is stored.
//   ResetColorPalette  draws and applies a palette; on start, and when the game resets for a
//                      new level (not for the replay of a lost battle)
//   Fill               builds the scene-set lists from a set of palettes
// Lives on the game master object.
#include <vector>

#include "bonus/ThemePalettes.h"
#include "platform/render.h"

namespace ml {

class ThemesController : public Behaviour<ThemesController> {
 public:
  // Scene-set.
  MaterialPtr baseAllyMaterial;
  std::vector<MaterialPtr> allyMaterials;
  std::vector<MaterialPtr> allyBloodFXMaterials, allyDeathFXMaterials;
  Ref<GameObject> obstacleDestructionFX;  // a template; it and its child 3 are particle effects
  MaterialPtr terrainPlaneMaterial;
  MaterialPtr baseRunningPathMaterial, baseRunningPath_ModuleStart_Material;
  std::vector<MaterialPtr> runningPathMaterials;
  MaterialPtr baseFenceMaterial;
  std::vector<MaterialPtr> fenceMaterials;  // parallel to runningPathMaterials
  MaterialPtr baseObstacleMaterial;
  std::vector<MaterialPtr> obstacleMaterials;
  MaterialPtr baseSpikePitMaterial;
  std::vector<Color> landscapeColors;
  // Parallel to landscapeColors: the fog and sky of each landscape.
  std::vector<Color> fogColors, skyColors;

  /// Indices of the palette last drawn (-1 before the first).
  int allyIndex = -1, pathIndex = -1, obstacleIndex = -1, landscapeIndex = -1;
  int resetCount = 0;

  void Start() override { ResetColorPalette(); }
  /// Draws and applies a new palette. Empty lists leave their materials as they are.
  void ResetColorPalette();
  /// Replaces the palette lists with one material per colour of `palettes`.
  void Fill(const ThemePalettes& palettes);
  void OnCloned(const CloneMap& map) override { map.Remap(obstacleDestructionFX); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
