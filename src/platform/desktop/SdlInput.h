#pragma once
// SDL events to the engine's one pointer.
//   PointerTranslator  the left mouse button and the first finger become Input's pointer, in
//                      drawable pixels (high-DPI aware) with the origin at the lower left;
//                      further fingers are ignored (multi-touch is off), and so are the mouse
//                      events SDL makes up from touches
#include <SDL2/SDL.h>

namespace ml::desktop {

struct PointerAction {
  enum Kind { None, Down, Move, Up } kind = None;
  float x = 0, y = 0;  // drawable pixels, y up
};

class PointerTranslator {
 public:
  /// Window size in screen coordinates and drawable size in pixels (they differ on high-DPI).
  void SetSizes(int windowW, int windowH, int drawableW, int drawableH);
  /// What `e` does to the pointer.
  PointerAction Translate(const SDL_Event& e);
  /// Lifts a held pointer (the window lost focus and will not see the release); None when
  /// nothing is held.
  PointerAction Cancel();
  /// Sends an action to Input (FeedDown / FeedMove / FeedUp).
  static void Feed(const PointerAction& a);
  bool fingerDown() const { return fingerActive_; }
  bool held() const { return fingerActive_ || mouseDown_; }

 private:
  PointerAction TranslateEvent(const SDL_Event& e);
  PointerAction FromWindow(PointerAction::Kind kind, int x, int y) const;
  PointerAction FromFinger(PointerAction::Kind kind, float nx, float ny) const;
  int windowW_ = 1, windowH_ = 1, drawableW_ = 1, drawableH_ = 1;
  float lastX_ = 0, lastY_ = 0;  // drawable pixels of the last action
  SDL_FingerID finger_ = 0;
  bool fingerActive_ = false;
  bool mouseDown_ = false;
};

}  // namespace ml::desktop
