#pragma once
// User interface: a tree of rect elements over the 3D scene.
//   Canvas        root of a UI tree; scales a 1080 x 1920 reference layout to the screen
//   RectTransform anchors, pivot, size and anchored position, in reference units; the object's
//                 Transform adds a local offset and scale (so tweens move and scale UI too)
//   Image, Text   graphics; raycastTarget makes them catch the pointer
//   CanvasGroup   alpha and raycast blocking for a subtree
//   GridLayoutGroup  lays children out in cells
//   UIAction      a handler that belongs to an object and dies with it
//   UIEvents      press (pointer down), release, click, drag handlers on an element
//   UISystem      hit-testing, "is the pointer over an element", pointer event dispatch
#include <functional>
#include <string>
#include <type_traits>

#include "platform/scene.h"

namespace ml {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: lower-left corner
  bool Contains(const Vector2& p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
};

class Canvas : public Behaviour<Canvas> {
 public:
  Vector2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0.5f;  // 0 width, 1 height, log-blend between
  int sortingOrder = 0;
  /// Reference units to screen pixels.
  float scaleFactor() const;
  // Every live canvas is known to the hit test, so it never walks the 3D objects.
  void Awake() override;
  void OnDestroy() override;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class RectTransform : public Behaviour<RectTransform> {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100, 100};
  Vector2 anchoredPosition{0, 0};

  /// Adds a rect to `o` with these anchors, size and anchored position (reference units).
  static RectTransform& Add(GameObject& o, Vector2 anchorMin, Vector2 anchorMax,
                            Vector2 size = {0, 0}, Vector2 anchoredPosition = {0, 0});
  /// Stretch to the parent's rect with no offsets.
  void StretchFull();
  /// The element's rect in its canvas's reference units (lower-left origin).
  Rect rect() const;
  /// The element's rect in screen pixels.
  Rect screenRect() const;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
 public:
  std::string sprite;  // resource path ("Images/..."), a generated sprite name, or empty (plain)
  float fillAmount = 1.f;
  bool filled = false;  // true: fillAmount clips the image along fillMethod
  FillMethod fillMethod = FillMethod::Horizontal;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text : public Graphic {
 public:
  std::string text;
  float fontSize = 48;  // reference units
  TextAnchor alignment = TextAnchor::MiddleCenter;
  /// Shrinks to fit its box, down to minFontSize (0: 60% of fontSize), then wraps where the
  /// box has the height (platform/ui_text.h).
  bool bestFit = true;
  float minFontSize = 0;
  /// Drawn as a soft shadow under the text when its alpha is above 0 (light text over the world).
  Color shadow{0, 0, 0, 0};
  Text() { raycastTarget = false; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
};

class CanvasGroup : public Behaviour<CanvasGroup> {
 public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class GridLayoutGroup : public Behaviour<GridLayoutGroup> {
 public:
  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  int constraintCount = 0;     // fixed column count; 0 fits as many as the width allows
  bool centerColumns = false;  // the columns in the middle of the width, else from its left
  /// Places the active children in cells, left to right, top to bottom.
  void Layout();

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// A handler of an element. Given an owner it belongs to that object: once the owner is
/// destroyed it does nothing and is dropped at its next call, so it may capture the owner's
/// `this`. Without an owner it belongs to the element and must capture nothing that can be
/// destroyed before the element.
template <class... Args>
class UIAction {
 public:
  UIAction() = default;
  UIAction(std::nullptr_t) {}
  /// Belongs to the element.
  template <class F>
  UIAction(F fn) requires(!std::is_same_v<std::decay_t<F>, UIAction> &&
                          std::is_invocable_v<F&, Args...>)
      : fn_(std::move(fn)) {}
  /// Belongs to `owner`.
  template <class F>
  UIAction(const Object& owner, F fn) requires std::is_invocable_v<F&, Args...>
      : fn_(std::move(fn)), owner_(owner), owned_(true) {}

  /// True while calling it would run something: set, and its owner (if any) still there.
  explicit operator bool() const { return fn_ && (!owned_ || owner_); }
  /// Runs the handler and answers true; false when nothing ran (unset, or its owner is gone).
  bool operator()(Args... args) {
    if (owned_ && !owner_) *this = {};
    if (!fn_) return false;
    // A copy: the handler may replace itself (or its element's other handlers) while it runs.
    std::function<void(Args...)> fn = fn_;
    fn(args...);
    return true;
  }

 private:
  std::function<void(Args...)> fn_;
  Ref<Object> owner_;
  bool owned_ = false;
};

/// Pointer handlers of an element. Press fires when the finger goes down on it.
class UIEvents : public Behaviour<UIEvents> {
 public:
  UIAction<> onPress;
  UIAction<> onRelease;
  UIAction<> onClick;        // down and up on the same element
  UIAction<Vector2> onDrag;  // the pointer's movement since the last call, in screen pixels
  /// True when a press, click or release would run something.
  bool HasAction() const {
    return static_cast<bool>(onPress) || static_cast<bool>(onClick) || static_cast<bool>(onRelease);
  }

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Declares how an element may lie on others, for the layout check (platform/ui_layout.h).
/// Undeclared elements must not overlap anything but what holds them.
class UIOverlap : public Behaviour<UIOverlap> {
 public:
  enum class Kind {
    Meant,    // decoration, a badge or a surface: may lie under texts and on or under pictures
    Backdrop  // a panel: what is drawn after it lies on it; nothing visible may be behind it
  };
  Kind kind = Kind::Meant;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class UISystem {
 public:
  /// Topmost raycast-target graphic under a screen point, or nullptr. Valid this frame.
  static GameObject* Raycast(Scene& scene, const Vector2& screenPoint);
  /// The active roots of `scene` that hold an active canvas, by the root canvas's sorting
  /// order, then root order: the order the interface is drawn and hit-tested in. Found from
  /// the live canvases, never by walking the 3D objects.
  static std::vector<GameObject*> CanvasRoots(const Scene& scene);
  /// True when the pointer is over an element that catches it (walks the canvases only).
  static bool IsPointerOverGameObject();
  /// Sends press, release, click and drag to the elements under the pointer. Called by the scene
  /// at the start of each frame, after input was latched.
  static void ProcessInput(Scene& scene);
  /// Presses an element as a finger would: its press handler, else its click handler.
  /// False when it is hidden or has none.
  static bool Press(GameObject& element);
  /// Effective alpha from the CanvasGroups above the element.
  static float Alpha(const GameObject& element);
};

}  // namespace ml
