/*
 * Shared fixture for the economy tests: it finds scene objects by type and reads ownership, the
 * worn costume and coins from a fresh driver state on each call, so values taken before and after
 * a command can be compared.
 */
#pragma once
// The real game, headless, with helpers to reach the outfit shop, the chest room and the gifts.
#include <string>
#include <vector>

#include "core/PlayerPrefsUtil.h"
#include "crowd/AlliesController.h"
#include "crowd/HeroEquipment.h"
#include "economy/PlayerStats.h"
#include "game/DriverFixture.h"
#include "game/GameMaster.h"
#include "platform/scene.h"

namespace ml::testing {

class OutfitsTest : public DriverTest {
 protected:
  template <class T>
  T& Find() {
    T* t = driver.app().scene()->FindObjectOfType<T>(true);
    EXPECT_NE(t, nullptr);
    return *t;
  }
  // Builds the stored form of the owned list, six characters to a costume: {3, 12} becomes
  // "head3+head12".
  static std::string Owned(const std::vector<int>& heads) {
    std::string s;
    for (int n : heads) {
      std::string name = "head" + std::to_string(n);
      name.resize(6, '+');
      s += name;
    }
    return s;
  }
  std::vector<std::string> OwnedNames() {
    std::vector<std::string> out;
    // Kept in a local because the loop walks an array inside it.
    const JsonValue state = State();
    for (const JsonValue& v : state.Find("owned")->AsArray()) out.push_back(v.AsString());
    return out;
  }
  bool OwnedHas(const std::string& name) {
    for (const std::string& n : OwnedNames())
      if (n == name) return true;
    return false;
  }
  std::string Worn() { return State().Find("worn")->AsString(); }
  int Coins() { return static_cast<int>(Num(State(), "coins")); }
  /// The costume the hero shows now, "" when bare.
  std::string HeroCostume() {
    AlliesController* allies = GameMaster::Instance->alliesController.get();
    auto* eq = allies->transform().GetChild(0).gameObject().GetComponent<HeroEquipment>();
    HeadHolderSlot* head = eq->headHolder.get();
    std::string shown;
    // Child 0 is skipped. Names of active children are joined, so two costumes on at once give
    // "head3head5" and fail a comparison.
    for (int i = 1; i < head->transform().childCount(); ++i)
      if (head->transform().GetChild(i).gameObject().activeSelf())
        shown += head->transform().GetChild(i).gameObject().name();
    return shown;
  }
};

}  // namespace ml::testing
