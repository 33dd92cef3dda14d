#pragma once
// The crowd: its members (direct children of this object, the hero first), the four members that
// bound it, the commander nearest its middle, and the end of the run when none is left.
#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace ml {

class GameMaster;

class AlliesController : public Behaviour<AlliesController> {
 public:
  Ref<GameMaster> gameMaster;
  Ref<GameObject> deadCharsContainer;
  Ref<GameObject> heroPrefab;  // a template
  MaterialPtr allyMaterial;

  const std::vector<Ref<GameObject>>& AlliesCrowd() const { return alliesCrowd; }
  /// Grows whenever the member list is rebuilt, so per-member caches know when to follow.
  uint64_t CrowdVersion() const { return crowdVersion; }
  GameObject* LeftChar() const { return leftChar.get(); }
  GameObject* RightChar() const { return rightChar.get(); }
  GameObject* TopChar() const { return topChar.get(); }
  GameObject* CenterChar() const { return centerChar.get(); }
  Vector3 bottomAnchor{0, 0, 0};

  /// Empties the crowd and creates a new hero at the origin.
  void Reset();
  /// Rebuilds members, anchors and commander; notifies the game master.
  void UpdateAllCrowdData();
  /// A neutral joined: rebuild members and anchors (the commander stays).
  void OnCrowdGrowth();
  /// Removes one member; the run is over when none is left.
  void KillAnAlly(GameObject& deadAlly);
  void UpdateCrowdImmortalityStatus(bool invulnerable);

  void UpdateCrowdMembers();
  void UpdateCrowdAnchors();
  void UpdateCrowdCommander();

 protected:
  bool WantsFrameCalls() const override { return false; }

 private:
  std::vector<Ref<GameObject>> alliesCrowd;
  uint64_t crowdVersion = 0;
  Ref<GameObject> leftChar, rightChar, topChar, centerChar;
};

}  // namespace ml
