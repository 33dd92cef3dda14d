/*
 * Turns pointer reports that may arrive at any moment into values that hold still for a whole
 * frame. The Feed calls write only the fed fields; BeginFrame copies those into the fields the
 * button and position getters read, so a report stays unseen until the next BeginFrame. All of it
 * shares one static state without a lock, so calls must not overlap across threads.
 */
#include "platform/input.h"

namespace ml {

namespace {
struct PointerState {
  bool fedHeld = false;      // what the front end says now
  bool fedDownEdge = false;  // a down happened since the last frame (even if already up again)
  bool fedUpEdge = false;
  Vector3 fedPos{0, 0, 0};
  bool held = false, down = false, up = false;
  Vector3 pos{0, 0, 0};
  bool multiTouch = false;
  int width = 1080, height = 1920;
  Vector4 safe{0, 0, 1080, 1920};
  bool safeSet = false;
};
PointerState& S() {
  static PointerState s;
  return s;
}
std::function<void()>& Observer() {
  static std::function<void()> f;
  return f;
}
}  // namespace

bool Input::GetMouseButtonDown(int button) {
  return button == 0 && S().down;
}
bool Input::GetMouseButton(int button) {
  return button == 0 && S().held;
}
bool Input::GetMouseButtonUp(int button) {
  return button == 0 && S().up;
}
Vector3 Input::mousePosition() {
  return S().pos;
}
bool Input::multiTouchEnabled() {
  return S().multiTouch;
}
void Input::SetMultiTouchEnabled(bool on) {
  S().multiTouch = on;
}
int Input::touchCount() {
  return S().held ? 1 : 0;
}

void Input::FeedDown(float x, float y) {
  auto& s = S();
  // Only a change from up to down makes an edge; repeated calls while held just move the pointer.
  if (!s.fedHeld) s.fedDownEdge = true;
  s.fedHeld = true;
  s.fedPos = {x, y, 0};
}
void Input::FeedMove(float x, float y) {
  S().fedPos = {x, y, 0};
}
void Input::FeedUp() {
  auto& s = S();
  if (s.fedHeld) s.fedUpEdge = true;
  s.fedHeld = false;
}

void Input::BeginFrame() {
  auto& s = S();
  // After a press and lift between two frames, down, up and held are all true once, then all
  // false.
  s.down = s.fedDownEdge;
  s.up = s.fedUpEdge;
  s.held = s.fedHeld || s.fedDownEdge;  // a tap within one frame is still seen as held once
  s.pos = s.fedPos;
  s.fedDownEdge = s.fedUpEdge = false;
  if (Observer()) Observer()();
}

void Input::SetFrameObserver(std::function<void()> observer) { Observer() = std::move(observer); }

void Input::Reset() {
  auto& s = S();
  // Display settings outlive the wipe; multi-touch and pending edges do not.
  const int w = s.width, h = s.height;
  const Vector4 safe = s.safe;
  const bool safeSet = s.safeSet;
  s = PointerState{};
  s.width = w;
  s.height = h;
  s.safe = safe;
  s.safeSet = safeSet;
}

int Input::screenWidth() {
  return S().width;
}
int Input::screenHeight() {
  return S().height;
}
void Input::SetScreenSize(int w, int h) {
  auto& s = S();
  s.width = w;
  s.height = h;
  // Without an explicit area, 720 x 1280 gives {0, 0, 720, 1280}.
  if (!s.safeSet) s.safe = {0, 0, static_cast<float>(w), static_cast<float>(h)};
}
Vector4 Input::safeArea() {
  return S().safe;
}
void Input::SetSafeArea(const Vector4& rect) {
  S().safe = rect;
  S().safeSet = true;
}

void Input::ClearSafeArea() {
  // Lets later SetScreenSize calls resize the area again.
  S().safeSet = false;
  S().safe = {0, 0, static_cast<float>(screenWidth()), static_cast<float>(screenHeight())};
}

}  // namespace ml
