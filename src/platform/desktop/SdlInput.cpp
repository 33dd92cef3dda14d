/*
 * Turns SDL mouse and touch events into actions of a single pointer and passes them to Input.
 * Whichever of mouse button or finger goes down first owns the pointer, and the other is ignored
 * until it is released. Translate remembers where the last action happened so that Cancel can lift
 * the pointer there. Both position conversions use the sizes from SetSizes, which therefore has to
 * be called again when the window changes.
 */
#include "platform/desktop/SdlInput.h"

#include <algorithm>

#include "platform/input.h"

namespace ml::desktop {

// The floor of 1 keeps FromWindow from dividing by zero.
void PointerTranslator::SetSizes(int windowW, int windowH, int drawableW, int drawableH) {
  windowW_ = std::max(windowW, 1);
  windowH_ = std::max(windowH, 1);
  drawableW_ = std::max(drawableW, 1);
  drawableH_ = std::max(drawableH, 1);
}

// With an 800x600 window on a 1600x1200 drawable, the click (0, 0) becomes (1, 1199).
PointerAction PointerTranslator::FromWindow(PointerAction::Kind kind, int x, int y) const {
  const float sx = static_cast<float>(drawableW_) / static_cast<float>(windowW_);
  const float sy = static_cast<float>(drawableH_) / static_cast<float>(windowH_);
  // Pixel centres: the top row of the window is the top row of pixels.
  return {kind, (static_cast<float>(x) + 0.5f) * sx,
          static_cast<float>(drawableH_) - (static_cast<float>(y) + 0.5f) * sy};
}

// SDL gives finger positions as fractions of the window with y down, so the window size is not
// needed: (0.25, 0.25) on 1600x1200 becomes (400, 900).
PointerAction PointerTranslator::FromFinger(PointerAction::Kind kind, float nx, float ny) const {
  return {kind, nx * static_cast<float>(drawableW_), (1.f - ny) * static_cast<float>(drawableH_)};
}

PointerAction PointerTranslator::Cancel() {
  if (!held()) return {};
  // With both flags cleared, a real release that still arrives later is dropped instead of sending
  // a second Up.
  fingerActive_ = mouseDown_ = false;
  return {PointerAction::Up, lastX_, lastY_};
}

PointerAction PointerTranslator::Translate(const SDL_Event& e) {
  const PointerAction a = TranslateEvent(e);
  // An ignored event carries position (0, 0), which must not replace the last real one.
  if (a.kind != PointerAction::None) lastX_ = a.x, lastY_ = a.y;
  return a;
}

PointerAction PointerTranslator::TranslateEvent(const SDL_Event& e) {
  using K = PointerAction::Kind;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
          fingerActive_)
        return {};
      mouseDown_ = true;
      return FromWindow(K::Down, e.button.x, e.button.y);
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || fingerActive_) return {};
      // Moves pass without a button held, so the pointer also follows a hovering mouse.
      return FromWindow(K::Move, e.motion.x, e.motion.y);
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_)
        return {};
      mouseDown_ = false;
      return FromWindow(K::Up, e.button.x, e.button.y);
    case SDL_FINGERDOWN:
      if (fingerActive_ || mouseDown_) return {};  // one pointer at a time
      fingerActive_ = true;
      finger_ = e.tfinger.fingerId;
      return FromFinger(K::Down, e.tfinger.x, e.tfinger.y);
    case SDL_FINGERMOTION:
      if (!fingerActive_ || e.tfinger.fingerId != finger_) return {};
      return FromFinger(K::Move, e.tfinger.x, e.tfinger.y);
    case SDL_FINGERUP:
      if (!fingerActive_ || e.tfinger.fingerId != finger_) return {};
      fingerActive_ = false;
      return FromFinger(K::Up, e.tfinger.x, e.tfinger.y);
    default:
      return {};
  }
}

void PointerTranslator::Feed(const PointerAction& a) {
  switch (a.kind) {
    case PointerAction::Down:
      Input::FeedDown(a.x, a.y);
      break;
    case PointerAction::Move:
      Input::FeedMove(a.x, a.y);
      break;
    case PointerAction::Up:
      // FeedUp takes no position, so the release point is sent as a move first.
      Input::FeedMove(a.x, a.y);
      Input::FeedUp();
      break;
    case PointerAction::None:
      break;
  }
}

}  // namespace ml::desktop
