#include "economy/CheckReward.h"

#include "economy/PlayerStats.h"

namespace ml {

void CheckReward::SetReward(int bonus, int havest) {
  totalCoin = bonus + havest;
  bonusCoin = bonus;
  havestCoin = havest;
  temp = static_cast<float>(bonus);
  adRewardBonus = totalCoin * 3;
  // Credited before any animation, so leaving the screen early loses nothing.
  if (PlayerStats::Instance) PlayerStats::Instance->AddCoins(totalCoin);
}

}  // namespace ml
