#include "content/BonusContent.h"

#include <map>
#include <string>

#include "bonus/ThemePalettes.h"
#include "bonus/ThemesController.h"
#include "crowd/AlliesController.h"
#include "crowd/CharactersDeathFX.h"
#include "platform/log.h"

namespace ml::content {

namespace {

// Every template the level draws from, and the live start area.
std::vector<GameObject*> LevelRoots(LevelController& level) {
  std::vector<GameObject*> roots;
  const auto add = [&](const Ref<GameObject>& r) {
    if (GameObject* o = r.get()) roots.push_back(o);
  };
  add(level.prefabStart);
  for (auto* list : {&level.mapStart, &level.mapItemJump, &level.mapItemModule, &level.mapItemSpeed,
                     &level.mapItemBonus, &level.listCastle})
    for (const auto& r : *list) add(r);
  add(level.mapItemFinalBonus);
  if (level.transform().childCount() > 0)
    roots.push_back(&level.transform().GetChild(0).gameObject());
  return roots;
}

}  // namespace

void BuildThemes(Scene& /*scene*/, GameMaster& gm, LevelController& level,
                 const CharacterTemplates& characters) {
  ThemesController* themes = gm.GetComponent<ThemesController>();
  if (!themes) return;
  std::vector<std::string> errors;
  ThemePalettes palettes = LoadThemePalettes(errors);
  CheckThemePalettes(palettes, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) Debug::LogError("themes: ", e);
    palettes = ThemePalettes::BuiltIn();
  }
  themes->Fill(palettes);

  // One shared material per part of the look, so a palette recolours every body at once.
  std::map<std::string, MaterialPtr*> bases = {
      {"Track", &themes->baseRunningPathMaterial},
      {"TrackStart", &themes->baseRunningPath_ModuleStart_Material},
      {"Rail", &themes->baseFenceMaterial},
      {"Obstacle", &themes->baseObstacleMaterial},
      {"Pit", &themes->baseSpikePitMaterial},
      {"Land", &themes->terrainPlaneMaterial},
  };
  for (GameObject* root : LevelRoots(level)) {
    std::vector<MeshRenderer*> meshes;
    root->GetComponentsInChildren(meshes, true);
    for (MeshRenderer* mr : meshes) {
      if (!mr->material) continue;
      auto found = bases.find(mr->material->name);
      if (found == bases.end()) continue;
      MaterialPtr& base = *found->second;
      if (!base) base = mr->material;
      mr->material = base;
    }
  }
  if (AlliesController* allies = gm.alliesController.get())
    themes->baseAllyMaterial = allies->allyMaterial;
  for (const Ref<GameObject>& t : {characters.hero, characters.neutral})
    if (GameObject* o = t.get())
      if (auto* fx = o->GetComponent<CharactersDeathFX>())
        if (fx->alliedChar1) themes->allyDeathFXMaterials.push_back(fx->alliedChar1);
  themes->obstacleDestructionFX = characters.destructionFX;
}

void BuildBonusContent(Scene& /*scene*/, GameMaster& /*gm*/, LevelController& /*level*/,
                       const CharacterTemplates& /*characters*/) {}

}  // namespace ml::content
