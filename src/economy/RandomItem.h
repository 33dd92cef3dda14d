#pragma once
// The costume draws of the reward screens. Each one draws "head" + n at random and draws again
// while the costume is owned; none of them can loop for ever.
//   DrawChestCostume     head1..head27; "" when every costume is owned
//   RandomItem           the bonus gift's next offer: head1..head26, at most 50 draws
//   DrawSurpriseCostume  head1..head26; "" when all 26 are owned
#include <string>

namespace ml {

/// The chest room's costume, or "" once `UnlockAllItems()`.
std::string DrawChestCostume();
/// Draws the bonus gift's next offer and stores it as "CurrentBonusGift"; after 50 draws that
/// all hit owned costumes the stored offer stays. Returns the number of draws made.
int RandomItem();
/// The surprise box's costume, or "" when head1..head26 are all owned.
std::string DrawSurpriseCostume();
/// The first costume of head`from`..head`to` not owned, or "".
std::string FirstUnownedCostume(int from, int to);

}  // namespace ml
