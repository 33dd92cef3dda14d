/*
 * Start records where each child stands on the canvas, and LateUpdate then lays the children
 * around the projected point, after the frame's movement is done.
 */
#include "battle/FloatingBar.h"

#include "platform/render.h"

namespace ml {

void FloatingBar::Start() {
  offsets_.clear();
  for (GameObject* c : transform().children())
    if (auto* rt = c->GetComponent<RectTransform>()) offsets_.push_back(rt->anchoredPosition);
  LateUpdate();
}

void FloatingBar::LateUpdate() {
  Camera* cam = Camera::main();
  auto* canvas = GetComponent<Canvas>();
  if (!cam || !canvas) return;
  const Vector3 p = cam->WorldToScreenPoint(transform().position());
  const float s = canvas->scaleFactor();
  // Behind the camera there is nothing to show: park the elements off screen.
  const Vector2 at = p.z > 0.f && s > 0.f ? Vector2{p.x / s, p.y / s} : Vector2{-1e4f, -1e4f};
  // Counts the children that have a RectTransform, as Start did, so each meets its own offset; one
  // appended later gets zero.
  size_t i = 0;
  for (GameObject* c : transform().children())
    if (auto* rt = c->GetComponent<RectTransform>()) {
      rt->anchorMin = rt->anchorMax = {0, 0};
      rt->anchoredPosition = at + (i < offsets_.size() ? offsets_[i] : Vector2{0, 0});
      ++i;
    }
}

}  // namespace ml
