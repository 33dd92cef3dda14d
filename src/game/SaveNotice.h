#pragma once
// A small notice in the menu when the save needs the player's attention: the save file was
// damaged and a new one started from what could be read, or progress cannot be saved. Shown
// once, the first time the menu is up after the store raised it; OK closes it.
#include <string>

#include "platform/scene.h"
#include "platform/store.h"

namespace ml {

class SaveNotice : public Behaviour<SaveNotice> {
 public:
  Ref<GameObject> panel;    // hidden until there is something to say
  Ref<GameObject> message;  // carries the Text

  void Update() override;

  /// The words shown for `notice`.
  static std::string TextOf(const StoreNotice& notice);
};

}  // namespace ml
