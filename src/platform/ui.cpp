/*
 * Works out where UI elements lie on the screen and sends them pointer presses, drags, releases
 * and clicks. Rects are computed on demand, from the parent's rect down, in reference units; the
 * canvas scale then turns them into pixels for the hit test. Canvases join a shared list when they
 * wake and leave it when destroyed, and hit tests start from that list. One static pointer track
 * remembers the pressed handler between frames, so a drag or click needs an earlier press seen by
 * ProcessInput.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"

namespace ml {

namespace {
const Canvas* CanvasOf(const GameObject& o) {
  for (const GameObject* p = &o; p;
       p = p->transform().parent() ? &p->transform().parent()->gameObject() : nullptr)
    if (auto* c = p->GetComponent<Canvas>()) return c;
  return nullptr;
}

// The area an element's anchors are measured against. Under a parent with neither a RectTransform
// nor a Canvas it is the whole screen, in units of the nearest canvas upward.
Rect ParentRect(const GameObject& o) {
  const Transform* parent = o.transform().parent();
  if (parent) {
    if (const auto* rt = parent->gameObject().GetComponent<RectTransform>()) return rt->rect();
    if (const auto* c = parent->gameObject().GetComponent<Canvas>()) {
      const float s = c->scaleFactor();
      return {0, 0, Input::screenWidth() / s, Input::screenHeight() / s};
    }
  }
  const Canvas* c = CanvasOf(o);
  const float s = c ? c->scaleFactor() : 1.f;
  return {0, 0, Input::screenWidth() / s, Input::screenHeight() / s};
}
}  // namespace

namespace {
// Canvases that woke and are not destroyed, in waking order (of every scene).
std::vector<Canvas*>& Canvases() {
  static std::vector<Canvas*> all;
  return all;
}
}  // namespace

void Canvas::Awake() {
  Canvases().push_back(this);
}

void Canvas::OnDestroy() {
  auto& all = Canvases();
  // CanvasRoots dereferences the listed pointers, so a destroyed canvas must not stay in the list.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

float Canvas::scaleFactor() const {
  const float w = static_cast<float>(Input::screenWidth()) / referenceResolution.x;
  const float h = static_cast<float>(Input::screenHeight()) / referenceResolution.y;
  // Blending logarithms lets opposite factors cancel: 2 and 0.5 at a match of 0.5 give 2^0 = 1,
  // where a plain average gives 1.25. The floor keeps log2 finite for a screen of size 0.
  const float logW = std::log2(std::max(w, 1e-6f)), logH = std::log2(std::max(h, 1e-6f));
  return std::exp2(logW + (logH - logW) * matchWidthOrHeight);
}

RectTransform& RectTransform::Add(GameObject& o, Vector2 anchorMin, Vector2 anchorMax, Vector2 size,
                                  Vector2 anchoredPosition) {
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.sizeDelta = size;
  rt.anchoredPosition = anchoredPosition;
  return rt;
}

void RectTransform::StretchFull() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

Rect RectTransform::rect() const {
  if (gameObject().GetComponent<Canvas>()) {
    const float s = gameObject().GetComponent<Canvas>()->scaleFactor();
    return {0, 0, Input::screenWidth() / s, Input::screenHeight() / s};
  }
  const Rect p = ParentRect(gameObject());
  const Vector2 aMin{p.x + p.width * anchorMin.x, p.y + p.height * anchorMin.y};
  const Vector2 aMax{p.x + p.width * anchorMax.x, p.y + p.height * anchorMax.y};
  const Transform& t = transform();
  const Vector3 scale = t.localScale();
  const Vector3 offset = t.localPosition();
  // sizeDelta adds to the span between the anchors. With a parent 1080 wide, anchors at 0 and 1, a
  // centred pivot and scale 1, a sizeDelta of -40 gives a width of 1040, from 20 to 1060.
  const Vector2 size = (aMax - aMin + sizeDelta) * Vector2(scale.x, scale.y);
  const Vector2 pivotPos =
      aMin + (aMax - aMin) * pivot + anchoredPosition + Vector2(offset.x, offset.y);
  return {pivotPos.x - size.x * pivot.x, pivotPos.y - size.y * pivot.y, size.x, size.y};
}

Rect RectTransform::screenRect() const {
  const Canvas* c = CanvasOf(gameObject());
  const float s = c ? c->scaleFactor() : 1.f;
  const Rect r = rect();
  return {r.x * s, r.y * s, r.width * s, r.height * s};
}

void GridLayoutGroup::Layout() {
  const auto* rt = gameObject().GetComponent<RectTransform>();
  const float width = rt ? rt->rect().width : 0.f;
  // A row has one gap fewer than cells, hence the extra spacing before dividing: width 400, cells
  // of 100 and spacing 10 give 410 / 110, so 3 columns. They use 320, leaving 40 on the left when
  // centred.
  int cols = constraintCount > 0
                 ? constraintCount
                 : std::max(1, static_cast<int>((width + spacing.x) / (cellSize.x + spacing.x)));
  const float used = static_cast<float>(cols) * (cellSize.x + spacing.x) - spacing.x;
  const float left = centerColumns ? std::max(0.f, (width - used) / 2) : 0.f;
  int i = 0;
  for (GameObject* child : transform().children()) {
    // Skipped children do not advance the index, so they leave no hole in the grid.
    if (!child->activeSelf()) continue;
    auto* crt = child->GetComponent<RectTransform>();
    if (!crt) continue;
    const int col = i % cols, row = i / cols;
    // Cells hang from the parent's top-left corner and y grows upward, so lower rows get negative
    // positions. The child's own anchors, pivot and size are overwritten.
    crt->anchorMin = crt->anchorMax = {0, 1};
    crt->pivot = {0, 1};
    crt->sizeDelta = cellSize;
    crt->anchoredPosition = {left + col * (cellSize.x + spacing.x),
                             -row * (cellSize.y + spacing.y)};
    ++i;
  }
}

float UISystem::Alpha(const GameObject& element) {
  float a = 1.f;
  for (const GameObject* p = &element; p;
       p = p->transform().parent() ? &p->transform().parent()->gameObject() : nullptr)
    if (auto* g = p->GetComponent<CanvasGroup>(); g && g->enabled()) a *= g->alpha;
  return a;
}

namespace {
// One enabled group that does not block switches off its whole subtree; a group further down
// cannot switch it on again.
bool BlocksRaycasts(const GameObject& element) {
  for (const GameObject* p = &element; p;
       p = p->transform().parent() ? &p->transform().parent()->gameObject() : nullptr)
    if (auto* g = p->GetComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts)
      return false;
  return true;
}

// Depth first in drawing order: later elements are drawn over earlier ones.
void HitWalk(GameObject& o, const Vector2& p, GameObject*& top) {
  if (!o.activeInHierarchy()) return;
  if (auto* g = o.GetComponent<Graphic>(); g && g->enabled() && g->raycastTarget) {
    if (auto* rt = o.GetComponent<RectTransform>();
        rt && rt->screenRect().Contains(p) && BlocksRaycasts(o))
      top = &o;
  }
  // Children are walked even when the point misses this object, since they may extend beyond its
  // rect. A hit among them replaces the parent as the topmost.
  for (GameObject* c : o.transform().children()) HitWalk(*c, p, top);
}

// Climbs from the graphic that was hit, so a picture or label inside a button reaches the button's
// handlers. Disabled handlers are passed over.
UIEvents* HandlerFor(GameObject* o) {
  for (; o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr)
    if (auto* e = o->GetComponent<UIEvents>(); e && e->enabled()) return e;
  return nullptr;
}

struct PointerTrack {
  // Held as a Ref because the element may be destroyed between press and release.
  Ref<UIEvents> pressed;
  Vector2 last{0, 0};
  bool overUI = false;
};
PointerTrack& Track() {
  static PointerTrack t;
  return t;
}
}  // namespace

std::vector<GameObject*> UISystem::CanvasRoots(const Scene& scene) {
  std::vector<GameObject*> found;
  for (Canvas* c : Canvases()) {
    GameObject* o = &c->gameObject();
    if (&o->scene() != &scene || !o->activeInHierarchy()) continue;
    while (Transform* p = o->transform().parent()) o = &p->gameObject();
    // Several canvases in one tree share a root, which must be walked only once.
    if (std::find(found.begin(), found.end(), o) == found.end()) found.push_back(o);
  }
  std::vector<GameObject*> canvases;
  if (found.size() == 1) {
    canvases = found;
  } else if (!found.empty()) {
    // The live list is in waking order; going through the scene's roots restores root order.
    for (GameObject* r : scene.roots())
      if (std::find(found.begin(), found.end(), r) != found.end()) canvases.push_back(r);
  }
  // Stability keeps root order among equal sorting orders. A root whose canvas sits deeper in its
  // tree counts as 0.
  std::stable_sort(canvases.begin(), canvases.end(), [](GameObject* a, GameObject* b) {
    auto* ca = a->GetComponent<Canvas>();
    auto* cb = b->GetComponent<Canvas>();
    return (ca ? ca->sortingOrder : 0) < (cb ? cb->sortingOrder : 0);
  });
  return canvases;
}

GameObject* UISystem::Raycast(Scene& scene, const Vector2& screenPoint) {
  const std::vector<GameObject*> canvases = CanvasRoots(scene);
  GameObject* top = nullptr;
  for (GameObject* r : canvases) HitWalk(*r, screenPoint, top);
  return top;
}

bool UISystem::IsPointerOverGameObject() {
  Scene* s = Scene::Current();
  if (!s) return false;
  const Vector3 p = Input::mousePosition();
  return Raycast(*s, {p.x, p.y}) != nullptr;
}

void UISystem::ProcessInput(Scene& scene) {
  auto& t = Track();
  const Vector3 p3 = Input::mousePosition();
  const Vector2 p{p3.x, p3.y};
  if (Input::GetMouseButtonDown(0)) {
    UIEvents* h = HandlerFor(Raycast(scene, p));
    t.pressed = Ref<UIEvents>(h);
    t.last = p;
    if (h) h->onPress();
  } else if (Input::GetMouseButton(0) || Input::GetMouseButtonUp(0)) {
    // The finger may move and lift in one frame: that movement is still a drag.
    if (UIEvents* h = t.pressed.get(); h && p != t.last) h->onDrag(p - t.last);
    t.last = p;
  }
  // Tested apart from the branches above, so a press and release within one frame are both
  // delivered.
  if (Input::GetMouseButtonUp(0)) {
    UIEvents* h = t.pressed.get();
    if (h) h->onRelease();
    // A click needs the release to land on the same handler as the press. This is checked after
    // onRelease, which may have hidden the element or put another over it.
    if (h && h->gameObject().activeInHierarchy() && h->onClick &&
        HandlerFor(Raycast(scene, p)) == h)
      h->onClick();
    t.pressed.reset();
  }
}

// Looks for handlers on the element itself, without climbing to its parents or hit-testing, and
// leaves the pointer track alone. The first handler that runs ends the chain.
bool UISystem::Press(GameObject& element) {
  if (!element.activeInHierarchy()) return false;
  auto* e = element.GetComponent<UIEvents>();
  if (!e || !e->enabled()) return false;
  // A handler whose owner is gone runs nothing and lets the next one answer.
  return e->onPress() || e->onClick() || e->onRelease();
}

}  // namespace ml
