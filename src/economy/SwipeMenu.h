#pragma once
// A horizontally paged strip moved by swipes or by its left and right buttons.
#include "platform/ui.h"

namespace ml {

class SwipeMenu : public Behaviour<SwipeMenu> {
 public:
  Vector3 panelLocation{0, 0, 0};  // resting local position of the strip
  float percentThreshold = 0.2f;   // share of the screen width a swipe must cover
  float easing = 0.5f;             // seconds of the snap
  int totalPages = 1;
  static int currentPage;  // shared by every swipe menu, 1 at start
  bool canDrag = false;
  int nextPage = 0;
  Vector3 newLocation{0, 0, 0};
  Ref<GameObject> rightButton, leftButton;

  void Start() override;
  void Update() override;
  void OnCloned(const CloneMap& map) override {
    map.Remap(rightButton);
    map.Remap(leftButton);
  }
  /// The finger went down at `x` (screen pixels) on the strip.
  void OnPress(float x);
  /// The finger is at `x` while dragging.
  void OnDrag(float x);
  /// The finger left the screen at `x`.
  void OnEndDrag(float x);
  void NextPage();
  void PrePage();
  /// Screen width in the strip's units (reference units of its canvas).
  float ScreenWidth() const;

 private:
  Routine SmoothMove(Vector3 start, Vector3 end, float seconds);
  float pressX_ = 0;
  bool pressed_ = false;
  RoutineId move_{};
  bool moving_ = false;
};

}  // namespace ml
