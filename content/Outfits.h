#pragma once
// The outfit shop, the chest room and the two gift panels, built into the panels the screen
// controller already knows (outfitMenu, chestRewardPanel, bonusGiftPanel, surpriseGift).
#include "platform/scene.h"

namespace ml::content {

/// Fills the four panels of the scene's UIController; call once the user interface is built.
void BuildOutfits(Scene& scene);

}  // namespace ml::content
