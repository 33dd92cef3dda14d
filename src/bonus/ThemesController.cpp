/*
 * Draws one random entry from each palette list and copies its colour into the shared base
 * materials, the effect template and the global fog and camera settings. Fill turns a
 * ThemePalettes into those lists but recolours nothing; its colours show at the next
 * ResetColorPalette. A path and its fence share one index, as do land, fog and sky, so these lists
 * must keep the same order.
 */
#include "bonus/ThemesController.h"

#include "platform/particles.h"
#include "platform/random.h"

namespace ml {

namespace {

// Copies only the colour, so the target keeps its other properties; a null on either side changes
// nothing.
void CopyColor(const MaterialPtr& from, const MaterialPtr& to) {
  if (from && to) to->color = from->color;
}

// Callers index with the result after testing only for -1, the answer for an empty list, so Range
// has to stay below its upper bound.
template <class T>
int Draw(const std::vector<T>& list) {
  return list.empty() ? -1 : Random::Range(0, static_cast<int>(list.size()));
}

void SetStartColor(GameObject& o, const Color& c) {
  if (auto* ps = o.GetComponent<ParticleSystem>()) ps->startColor = c;
}

MaterialPtr Swatch(const char* name, const Color& c) {
  return std::make_shared<Material>(Material{name, c, "", false});
}

}  // namespace

void ThemesController::ResetColorPalette() {
  ++resetCount;
  allyIndex = Draw(allyMaterials);
  if (allyIndex >= 0) {
    const MaterialPtr& a = allyMaterials[static_cast<size_t>(allyIndex)];
    CopyColor(a, baseAllyMaterial);
    for (const MaterialPtr& m : allyBloodFXMaterials) CopyColor(a, m);
    for (const MaterialPtr& m : allyDeathFXMaterials) CopyColor(a, m);
  }

  pathIndex = Draw(runningPathMaterials);
  if (pathIndex >= 0) {
    const MaterialPtr& p = runningPathMaterials[static_cast<size_t>(pathIndex)];
    CopyColor(p, baseRunningPathMaterial);
    CopyColor(p, baseRunningPath_ModuleStart_Material);
    // A pit the colour of the path would vanish into it: it takes a dark shade of the path.
    if (p && baseSpikePitMaterial) baseSpikePitMaterial->color = PitShade(p->color);
    // The fence takes the path's index; when the fence list is too short for it, the fence stays
    // as it was.
    if (static_cast<size_t>(pathIndex) < fenceMaterials.size())
      CopyColor(fenceMaterials[static_cast<size_t>(pathIndex)], baseFenceMaterial);
  }

  obstacleIndex = Draw(obstacleMaterials);
  // The entry is tested for null here because o->color is read directly below, outside CopyColor
  // and its own test.
  if (obstacleIndex >= 0 && obstacleMaterials[static_cast<size_t>(obstacleIndex)]) {
    const MaterialPtr& o = obstacleMaterials[static_cast<size_t>(obstacleIndex)];
    CopyColor(o, baseObstacleMaterial);
    if (GameObject* fx = obstacleDestructionFX.get()) {
      SetStartColor(*fx, o->color);
      if (fx->transform().childCount() > 3)
        SetStartColor(fx->transform().GetChild(3).gameObject(), o->color);
    }
  }

  landscapeIndex = Draw(landscapeColors);
  if (landscapeIndex >= 0) {
    const size_t d = static_cast<size_t>(landscapeIndex);
    const Color land = landscapeColors[d];
    if (terrainPlaneMaterial) terrainPlaneMaterial->color = land;
    // With 5 landscapes but 3 fog colours, index 4 uses the land colour as fog; the sky falls back
    // the same way.
    RenderSettings::fogColor = d < fogColors.size() ? fogColors[d] : land;
    if (Camera* cam = Camera::main())
      cam->backgroundColor = d < skyColors.size() ? skyColors[d] : land;
  }
}

void ThemesController::Fill(const ThemePalettes& p) {
  allyMaterials.clear();
  for (const Color& c : p.crowd) allyMaterials.push_back(Swatch("AllyPalette", c));
  runningPathMaterials.clear();
  fenceMaterials.clear();
  for (const ThemePalettes::Path& e : p.paths) {
    runningPathMaterials.push_back(Swatch("PathPalette", e.path));
    fenceMaterials.push_back(Swatch("FencePalette", e.fence));
  }
  obstacleMaterials.clear();
  for (const Color& c : p.obstacles) obstacleMaterials.push_back(Swatch("ObstaclePalette", c));
  landscapeColors.clear();
  fogColors.clear();
  skyColors.clear();
  for (const ThemePalettes::Landscape& l : p.landscapes) {
    landscapeColors.push_back(l.land);
    fogColors.push_back(l.fog);
    skyColors.push_back(l.sky);
  }
}

}  // namespace ml
