/*
 * Shows a key count by swapping each slot's sprite between filled and empty.
 */
#include "economy/KeyDisplay.h"

namespace ml {

void KeyDisplay::SetImageKey() {
  if (auto* image = GetComponent<Image>()) image->sprite = key;
  isEmpty = false;
}

void KeyDisplay::SetEmpty() {
  if (auto* image = GetComponent<Image>()) image->sprite = hideKey;
  isEmpty = true;
}

void ShowKeys(GameObject* bar, int k) {
  if (!bar) return;
  if (k < 1 || k > 3) k = 0;
  // Children without a KeyDisplay are skipped but still use up an index, so one among the first k
  // costs a fill.
  for (int i = 0; i < bar->transform().childCount(); ++i)
    if (auto* slot = bar->transform().GetChild(i).gameObject().GetComponent<KeyDisplay>()) {
      if (i < k)
        slot->SetImageKey();
      else
        slot->SetEmpty();
    }
}

}  // namespace ml
