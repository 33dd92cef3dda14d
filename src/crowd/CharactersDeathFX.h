#pragma once
// The two effects every character death in the game uses.
//   CharactersDeathFX  hides the model, bursts a two-part particle effect in the colours of the
//                      character's side, removes the body 4 s later (enemies go back to their pool)
//   BloodFXDelayer     the scene-wide limiter of blood spurts, one channel for allies and one for
//                      enemies: one new spurt per 0.2 s, at most maxFx counted at once
#include <functional>

#include "platform/particles.h"

namespace ml {

class CharactersDeathFX : public Behaviour<CharactersDeathFX> {
 public:
  enum class CharType { Neutral = 0, Allied = 1, Enemy = 2 };

  MaterialPtr neutralChar1, neutralChar2;
  MaterialPtr alliedChar1, alliedChar2;
  MaterialPtr enemyChar1, enemyChar2;
  Ref<GameObject> deathFXPrefab;  // a particle effect with a second one as its child 0
  float fxScale = 1.f;

  /// Plays the death of this character; the character object is gone 4 s later.
  void DisplayDeathFX(CharType type);

  /// Switches off the enemy hit collider among a dying character's descendants; installed by
  /// the battle's hit handling, which owns that collider (nothing to do while it is unset).
  static inline std::function<void(GameObject& character)> switchOffEnemyHitCollider;

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  Routine RemoveEnemyLater();
};

class BloodFXDelayer : public Behaviour<BloodFXDelayer> {
 public:
  int maxAllyBloodFx = 6;
  int maxEnemyBloodFx = 6;

  int PlayingAllyBloodFx() const { return playingAllyBloodFx; }
  int PlayingEnemyBloodFx() const { return playingEnemyBloodFx; }
  /// True when an ally blood spurt may start now; it is then counted for 0.8 s.
  bool IncreasePlayingAllyBloodFx();
  /// The same on the enemy channel.
  bool IncreasePlayingEnemyBloodFx();

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  bool Increase(int& playing, int max, bool& available);
  Routine Release(int* playing, bool* available);

  int playingAllyBloodFx = 0, playingEnemyBloodFx = 0;
  bool allyFxAvailable = true, enemyFxAvailable = true;
};

}  // namespace ml
