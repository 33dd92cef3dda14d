#include "economy/LosePanel.h"

#include "economy/PlayerStats.h"

namespace ml {

void LosePanel::SetReward(int bonus, int havesCoin) {
  totalcoins = bonus + havesCoin;
  bonuscoins = bonus;
  havestcoin = havesCoin;
  temp = bonus;
  if (PlayerStats::Instance) PlayerStats::Instance->AddCoins(totalcoins);
}

}  // namespace ml
