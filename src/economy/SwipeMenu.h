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
  /// While set, swipes and the buttons leave the page as it is (a dragged strip snaps back).
  bool locked = false;
  /// Called with the new page whenever this menu turns it.
  UIAction<int> onPageChanged;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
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
  /// Goes straight to `page` (clamped to 1..totalPages), snapping or at once.
  void GoToPage(int page, bool snap);
  /// True while a finger that went down on the strip has moved sideways past a tap's slop:
  /// what it lifts on is a swipe, not a tap.
  bool IsSwiping(float x) const;
  /// Screen width in the strip's units (reference units of its canvas).
  float ScreenWidth() const;

 private:
  Routine SmoothMove(Vector3 start, Vector3 end, float seconds);
  void BindButtons();
  void SnapTo(Vector3 end);
  void Turned();
  bool UnderPointer() const;
  /// The resting place of page 1.
  Vector3 FirstPage() const { return panelLocation + Vector3((currentPage - 1) * width_, 0, 0); }
  float pressX_ = 0, lastX_ = 0;
  bool pressed_ = false;
  bool begun_ = false;
  float width_ = 0;  // the screen width the pages were placed for
  RoutineId move_{};
  bool moving_ = false;
};

}  // namespace ml
