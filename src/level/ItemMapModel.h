#pragma once
// One piece of track, carried by every module template.
#include "platform/scene.h"

namespace ml {

enum class Map_item_type { Module_empty2 = 0, Jumping = 1, Module = 2, Speed = 3 };

class ItemMapModel : public Behaviour<ItemMapModel> {
 public:
  Map_item_type type = Map_item_type::Module;
  int idxinList = 0;
  int lenght = 0;  // in units of lenghtBox
  bool isOverBegin = false;
  bool isEmptyEnd = true;
  int hardlevel = 1;
  int posStart = 2;  // first module only: start area in front of it, in units of lenghtBox
  Ref<GameObject> itemAnchor;

  /// type x 1000 + idxinList; the filler's code is its idxinList.
  int Code() const { return static_cast<int>(type) * 1000 + idxinList; }

  void OnCloned(const CloneMap& map) override { map.Remap(itemAnchor); }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
