#include "economy/RandomItem.h"

#include "core/PlayerPrefsUtil.h"
#include "economy/CostumeUnlock.h"
#include "platform/random.h"

namespace ml {

namespace {
// Redraws while owned; a run of bad luck this long ends on the first free one in order, so the
// answer is the same costume set a redraw would reach.
constexpr int kMaxRedraws = 500;

std::string DrawUnowned(int from, int to) {
  if (FirstUnownedCostume(from, to).empty()) return "";
  for (int i = 0; i < kMaxRedraws; ++i) {
    std::string name = CostumeName(Random::Range(from, to + 1));
    if (CheckItem(name)) return name;
  }
  return FirstUnownedCostume(from, to);
}
}  // namespace

std::string FirstUnownedCostume(int from, int to) {
  for (int n = from; n <= to; ++n)
    if (CheckItem(CostumeName(n))) return CostumeName(n);
  return "";
}

std::string DrawChestCostume() {
  if (UnlockAllItems()) return "";
  return DrawUnowned(1, 27);
}

int RandomItem() {
  int count4ranitem = 0;
  while (count4ranitem < 50) {
    const std::string name = CostumeName(Random::Range(1, 27));
    ++count4ranitem;
    if (CheckItem(name)) {
      PlayerPrefsUtil::CurrentBonusGift = name;
      break;
    }
  }
  return count4ranitem;
}

std::string DrawSurpriseCostume() {
  return DrawUnowned(1, 26);
}

}  // namespace ml
