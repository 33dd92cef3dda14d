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

void SwipeMenu::Start() {
  UIController::SetPressAction(rightButton.get(), *this, [this] { NextPage(); });
  UIController::SetPressAction(leftButton.get(), *this, [this] { PrePage(); });
  panelLocation = newLocation = transform().localPosition();
  auto* events = GetComponent<UIEvents>();
  if (!events) events = &gameObject().AddComponent<UIEvents>();
  events->onPress = UIAction<>(*this, [this] { OnPress(Input::mousePosition().x); });
  events->onDrag = UIAction<Vector2>(*this, [this](Vector2) { OnDrag(Input::mousePosition().x); });
  events->onRelease = UIAction<>(*this, [this] { OnEndDrag(Input::mousePosition().x); });
}

void SwipeMenu::OnPress(float x) {
  pressX_ = x;
  pressed_ = true;
}

void SwipeMenu::OnDrag(float x) {
  if (!pressed_) return;
  canDrag = true;
  const float scale = ScreenWidth() / std::max(1, Input::screenWidth());
  transform().SetLocalPosition(panelLocation - Vector3((pressX_ - x) * scale, 0, 0));
}

void SwipeMenu::OnEndDrag(float x) {
  if (!pressed_) return;
  pressed_ = false;
  canDrag = false;
  const float d = (pressX_ - x) / std::max(1, Input::screenWidth());
  if (std::fabs(d) < percentThreshold) return;
  newLocation = panelLocation;
  const float w = ScreenWidth();
  if (d > 0 && currentPage < totalPages) {
    ++currentPage;
    newLocation -= Vector3(w, 0, 0);
  } else if (d < 0 && currentPage >= 2) {
    --currentPage;
    newLocation += Vector3(w, 0, 0);
  }
  if (moving_) StopCoroutine(move_);
  moving_ = true;
  move_ = StartCoroutine(SmoothMove(transform().localPosition(), newLocation, easing));
  panelLocation = newLocation;
}

void SwipeMenu::NextPage() {
  ++currentPage;
  newLocation -= Vector3(ScreenWidth(), 0, 0);
  if (moving_) StopCoroutine(move_);
  moving_ = true;
  move_ = StartCoroutine(SmoothMove(transform().localPosition(), newLocation, easing));
  panelLocation = newLocation;
}

void SwipeMenu::PrePage() {
  --currentPage;
  newLocation += Vector3(ScreenWidth(), 0, 0);
  if (moving_) StopCoroutine(move_);
  moving_ = true;
  move_ = StartCoroutine(SmoothMove(transform().localPosition(), newLocation, easing));
  panelLocation = newLocation;
}

void SwipeMenu::Update() {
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
