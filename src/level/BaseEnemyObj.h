#pragma once
// Fighter records: the stored army of a level and the state of every castle fighter.
//   BaseEnemyObj      one record (typeEnemy 0 soldier / 1 boss, blood, power, armor, originBlood)
//   FighterRecord     component carrying a record on a character body
#include <string>

#include "platform/scene.h"

namespace ml {

struct BaseEnemyObj {
  int typeEnemy = 0;  // 0 a soldier, 1 the boss
  float blood = 0;    // hit points left
  float power = 0;
  float armor = 0;
  float originBlood = 0;  // hit points at the start of the fight

  /// Copies the five fields of `other`.
  void copyData(const BaseEnemyObj& other) { *this = other; }
  /// {"typeEnemy":T,"blood":B,"power":P,"armor":A,"originBlood":O}, floats to 7 digits.
  std::string toString() const;

  friend bool operator==(const BaseEnemyObj&, const BaseEnemyObj&) = default;
};

/// A fighter record on a body, so the battle can attach a record to a character.
class FighterRecord : public Behaviour<FighterRecord> {
 public:
  BaseEnemyObj info;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
