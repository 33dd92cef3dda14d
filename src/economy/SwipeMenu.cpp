#include "economy/SwipeMenu.h"

#include <algorithm>
#include <cmath>

#include "economy/ButtonController.h"
#include "game/UIController.h"
#include "platform/input.h"

namespace ml {

int SwipeMenu::currentPage = 1;

namespace {
float SmoothStep01(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}
}  // namespace

float SwipeMenu::ScreenWidth() const {
  // Pixels to the canvas's reference units, where the strip's position lives.
  for (Transform* t = &transform(); t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>())
      return static_cast<float>(Input::screenWidth()) / std::max(c->scaleFactor(), 1e-6f);
  return static_cast<float>(Input::screenWidth());
}

void SwipeMenu::BindButtons() {
  UIController::SetPressAction(rightButton.get(), *this, [this] { NextPage(); });
  UIController::SetPressAction(leftButton.get(), *this, [this] { PrePage(); });
}

void SwipeMenu::Start() {
  BindButtons();  // again, for buttons given after the strip was shown
}

void SwipeMenu::OnEnable() {
  // Set up on the first showing rather than the first frame, so the buttons turn pages at once.
  if (!begun_) {
    BindButtons();
    // A new strip rests on its first page; the shared page number follows it (also after a
    // relaunch within one process, where the old number would point past the strip).
    currentPage = 1;
    panelLocation = newLocation = transform().localPosition();
    width_ = ScreenWidth();
    begun_ = true;
    Turned();
    return;
  }
  // A snap cut short when the strip was hidden, or a page turned by another menu: rest on the
  // page on show.
  GoToPage(currentPage, false);
}

void SwipeMenu::OnDisable() {
  pressed_ = false;
  canDrag = false;
  moving_ = false;
}

bool SwipeMenu::UnderPointer() const {
  const Vector3 p = Input::mousePosition();
  GameObject* hit = UISystem::Raycast(gameObject().scene(), {p.x, p.y});
  for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
    if (t == &transform()) return true;
  return false;
}

bool SwipeMenu::IsSwiping(float x) const {
  return pressed_ && std::fabs(x - pressX_) > 0.03f * static_cast<float>(Input::screenWidth());
}

void SwipeMenu::OnPress(float x) {
  pressX_ = lastX_ = x;
  pressed_ = true;
}

void SwipeMenu::OnDrag(float x) {
  if (!pressed_ || locked) return;
  canDrag = true;
  const float scale = ScreenWidth() / std::max(1, Input::screenWidth());
  transform().SetLocalPosition(panelLocation - Vector3((pressX_ - x) * scale, 0, 0));
}

void SwipeMenu::OnEndDrag(float x) {
  if (!pressed_) return;
  pressed_ = false;
  canDrag = false;
  if (locked) {
    if (std::fabs(transform().localPosition().x - panelLocation.x) > 0.01f) SnapTo(panelLocation);
    return;
  }
  const float d = (pressX_ - x) / std::max(1, Input::screenWidth());
  if (std::fabs(d) < percentThreshold) return;
  newLocation = panelLocation;
  const float w = ScreenWidth();
  const int before = currentPage;
  if (d > 0 && currentPage < totalPages) {
    ++currentPage;
    newLocation -= Vector3(w, 0, 0);
  } else if (d < 0 && currentPage >= 2) {
    --currentPage;
    newLocation += Vector3(w, 0, 0);
  }
  SnapTo(newLocation);
  if (currentPage != before) Turned();
}

void SwipeMenu::NextPage() {
  // Bounded: two presses within one frame come before the button is hidden at the end.
  if (locked || currentPage >= totalPages) return;
  ++currentPage;
  newLocation -= Vector3(ScreenWidth(), 0, 0);
  SnapTo(newLocation);
  Turned();
}

void SwipeMenu::PrePage() {
  if (locked || currentPage <= 1) return;
  --currentPage;
  newLocation += Vector3(ScreenWidth(), 0, 0);
  SnapTo(newLocation);
  Turned();
}

void SwipeMenu::GoToPage(int page, bool snap) {
  const Vector3 first = FirstPage();
  const int before = currentPage;
  currentPage = std::clamp(page, 1, std::max(1, totalPages));
  newLocation = first - Vector3((currentPage - 1) * width_, 0, 0);
  if (snap) {
    SnapTo(newLocation);
  } else {
    if (moving_) StopCoroutine(move_);
    moving_ = false;
    transform().SetLocalPosition(newLocation);
    panelLocation = newLocation;
  }
  if (currentPage != before) Turned();
}

void SwipeMenu::SnapTo(Vector3 end) {
  if (moving_) StopCoroutine(move_);
  moving_ = true;
  move_ = StartCoroutine(SmoothMove(transform().localPosition(), end, easing));
  panelLocation = end;
}

void SwipeMenu::Turned() {
  onPageChanged(currentPage);
}

void SwipeMenu::Update() {
  // The finger is followed here rather than through the strip's own handlers: a swipe that
  // starts on one of its pages' buttons must still move it.
  const float x = Input::mousePosition().x;
  if (Input::GetMouseButtonDown(0) && UnderPointer()) OnPress(x);
  if (pressed_ && x != lastX_) {
    lastX_ = x;
    OnDrag(x);
  }
  if (pressed_ && (Input::GetMouseButtonUp(0) || !Input::GetMouseButton(0))) OnEndDrag(x);

  // A new screen width moves the pages' resting places with it.
  if (const float w = ScreenWidth(); begun_ && std::fabs(w - width_) > 0.5f && !pressed_) {
    const Vector3 first = FirstPage();
    width_ = w;
    const int page = std::clamp(currentPage, 1, std::max(1, totalPages));
    currentPage = 1;
    panelLocation = newLocation = first;
    GoToPage(page, false);
  }

  if (currentPage == totalPages) {
    SetShown(rightButton, false);
    SetShown(leftButton, true);
  } else if (currentPage >= 1) {
    SetShown(leftButton, currentPage >= 2);
    SetShown(rightButton, true);
  }
}

Routine SwipeMenu::SmoothMove(Vector3 start, Vector3 end, float seconds) {
  float t = 0;
  while (t <= 1.f) {
    t += Time::deltaTime() / std::max(seconds, 1e-6f);
    transform().SetLocalPosition(Lerp(start, end, SmoothStep01(t)));
    co_await NextFrame();
  }
  moving_ = false;
}

}  // namespace ml
