#include "content/LevelContent.h"

namespace ml::content {

// Placeholder content: one start piece and one module until the content pack lands.
void BuildLevelContent(Scene& s, LevelController& level) {
  GameObject& start = s.CreateTemplate("StartPiece");
  auto& sm = start.AddComponent<ItemMapModel>();
  sm.type = Map_item_type::Module_empty2;
  sm.lenght = 2;
  GameObject& module = s.CreateTemplate("Module0");
  auto& mm = module.AddComponent<ItemMapModel>();
  mm.lenght = 8;
  level.prefabStart = start;
  level.mapItemModule = {module};
}

}  // namespace ml::content
