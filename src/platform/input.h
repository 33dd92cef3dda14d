#pragma once
// Pointer input: the primary finger (or the mouse's left button).
//   Input::GetMouseButtonDown/GetMouseButton/GetMouseButtonUp(0)  edges and held state this frame
//   Input::mousePosition()   screen pixels, origin at the lower left
//   Input::Feed*()           the front end (or a script) reports the pointer before each frame
// Multi-touch is off: only the first finger counts.
#include <functional>

#include "platform/math.h"

namespace ml {

class Input {
 public:
  /// True on the frame the pointer went down.
  static bool GetMouseButtonDown(int button);
  /// True while the pointer is held.
  static bool GetMouseButton(int button);
  /// True on the frame the pointer was lifted.
  static bool GetMouseButtonUp(int button);
  /// Pointer position in screen pixels (x right, y up from the lower left), z = 0.
  static Vector3 mousePosition();
  static bool multiTouchEnabled();
  static void SetMultiTouchEnabled(bool on);
  static int touchCount();

  // Front end side.
  /// The pointer is down at (x, y) or moved while down.
  static void FeedDown(float x, float y);
  static void FeedMove(float x, float y);
  static void FeedUp();
  /// Latches fed changes into this frame's edges; the front end calls it once before Scene::Frame.
  static void BeginFrame();
  /// Called at the end of every BeginFrame with the frame's latched pointer (a recorder); an
  /// empty function removes it. Survives Reset.
  static void SetFrameObserver(std::function<void()> observer);
  /// Clears all state (scene teardown).
  static void Reset();

  // Screen, set by the front end.
  static int screenWidth();
  static int screenHeight();
  static void SetScreenSize(int w, int h);
  /// Safe area in pixels (x, y, width, height), origin lower left; the whole screen by default.
  static Vector4 safeArea();
  static void SetSafeArea(const Vector4& rect);
  /// Back to the whole screen (tests that simulated an inset).
  static void ClearSafeArea();
};

}  // namespace ml
