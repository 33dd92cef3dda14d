#pragma once
// One slot of a key bar (the in-game screen's and the chest room's): filled or empty.
#include <string>

#include "platform/ui.h"

namespace ml {

class KeyDisplay : public Behaviour<KeyDisplay> {
 public:
  std::string key;      // sprite of a filled slot
  std::string hideKey;  // sprite of an empty slot
  bool isEmpty = true;

  void SetImageKey();
  void SetEmpty();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Fills slots 0..k-1 of `bar`'s children and empties the rest; any k outside 1..3 empties all.
void ShowKeys(GameObject* bar, int k);

}  // namespace ml
