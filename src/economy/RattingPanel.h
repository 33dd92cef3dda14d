#pragma once
// The five-star rating prompt: tap a star, then submit; four or five stars open the store page.
#include <vector>

#include "platform/ui.h"

namespace ml {

class RattingPanel : public Behaviour<RattingPanel> {
 public:
  std::vector<Ref<GameObject>> stars;  // in order; each star's first child is its lit picture
  Ref<GameObject> submitBtn;
  int currentStar = 0;  // 0: none chosen
  /// Store pages opened (tests; the device services do the opening).
  int storePagesOpened = 0;

  void OnEnable() override;
  void OnCloned(const CloneMap& map) override {
    for (auto& s : stars) map.Remap(s);
    map.Remap(submitBtn);
  }
  void StarRate(int star);
  void SubmitStar();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// One star of the prompt; a tap rates with its number.
class StarButton : public Behaviour<StarButton> {
 public:
  int id = 1;
  void Awake() override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace ml
