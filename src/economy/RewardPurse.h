#pragma once
// The purse on the reward screen: what the player had, ticking up to what the screen paid
// while coins fly from the reward card into it. Display only: the coins were credited when
// the screen was filled (CheckReward::SetReward), and a paid video ticks it up again.
#include <string>

#include "economy/CheckReward.h"
#include "platform/ui.h"

namespace ml {

class RewardPurse : public Behaviour<RewardPurse> {
 public:
  Ref<CheckReward> reward;
  Ref<GameObject> amount;     // the purse's Text
  Ref<GameObject> coinsFrom;  // where the flying coins start (the card's big coin)
  std::string coinSprite;
  int flyingCoins = 8;
  float tickSeconds = 1.f;  // the counting of the reward screen takes as long

  void OnEnable() override;
  void Update() override;

 private:
  void Fly();
  long long shown_ = 0, from_ = 0, to_ = 0;
  float elapsed_ = 0, tick_ = 0;
  bool started_ = false;
};

}  // namespace ml
