#include "platform/ui_layout.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/ui_text.h"

namespace ml {

namespace {

struct Widget {
  std::vector<const GameObject*> chain;  // from the canvas root to the element itself
  std::string name;
  Rect rect;  // screen pixels: the picture, or the ink of the text
  bool text = false;
};

// How much two rects share: overlapping by less than a pixel is touching at most.
bool Overlaps(const Rect& a, const Rect& b) {
  const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 1.f && h > 1.f;
}

bool Within(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x - 1.f && inner.y >= outer.y - 1.f &&
         inner.x + inner.width <= outer.x + outer.width + 1.f &&
         inner.y + inner.height <= outer.y + outer.height + 1.f;
}

// Where the renderer puts a block of `w` x `h` in `box` with `a`.
Rect Aligned(const Rect& box, float w, float h, TextAnchor a) {
  const int col = static_cast<int>(a) % 3, row = static_cast<int>(a) / 3;
  const float x = col == 0 ? box.x : col == 1 ? box.x + (box.width - w) / 2 : box.x + box.width - w;
  const float y = row == 0   ? box.y + box.height - h
                  : row == 1 ? box.y + (box.height - h) / 2
                             : box.y;
  return {x, y, w, h};
}

const UIOverlap* Declared(const GameObject& o) {
  const auto* d = o.GetComponent<UIOverlap>();
  return d && d->enabled() ? d : nullptr;
}

struct Walker {
  Rect screen;
  LayoutReport& out;
  std::vector<Widget> widgets;
  std::vector<const GameObject*> chain;
  std::string path;

  void Walk(const GameObject& o, float alpha, bool root) {
    if (!o.activeSelf()) return;
    if (const auto* g = o.GetComponent<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
    chain.push_back(&o);
    const size_t pathSize = path.size();
    if (!root) path += (path.empty() ? "" : "/") + o.name();
    const auto* rt = o.GetComponent<RectTransform>();
    if (rt && alpha > 0.01f) {
      const Rect r = rt->screenRect();
      const float scale = r.width > 0 && rt->rect().width > 0 ? r.width / rt->rect().width : 1.f;
      for (const auto& c : o.components()) {
        if (!c->enabled()) continue;
        if (const auto* img = dynamic_cast<const Image*>(c.get())) {
          if (img->color.a * alpha <= 0.01f || r.width <= 0 || r.height <= 0) continue;
          if (img->filled && img->fillAmount <= 0.f) continue;
          widgets.push_back({chain, path, r, false});
        } else if (const auto* t = dynamic_cast<const Text*>(c.get())) {
          if (t->text.empty() || t->color.a * alpha <= 0.01f) continue;
          out.texts.emplace_back(path, t->text);
          const Rect ref = rt->rect();
          const FittedText f = FitText(*t, {ref.width, ref.height});
          const Vector2 needs{f.block.width * scale, f.block.height * scale};
          const Rect ink = Aligned(r, needs.x, needs.y, t->alignment);
          if (!f.fits || !Within(ink, screen)) out.overflow.push_back({path, t->text, r, needs});
          widgets.push_back({chain, path, ink, true});
        }
      }
    }
    for (const GameObject* ch : o.transform().children()) Walk(*ch, alpha, false);
    path.resize(pathSize);
    chain.pop_back();
  }

  // Whether `upper`, drawn after `lower`, may lie on it.
  static bool Allowed(const Widget& lower, const Widget& upper) {
    size_t k = 0;
    while (k < lower.chain.size() && k < upper.chain.size() && lower.chain[k] == upper.chain[k])
      ++k;
    if (k == lower.chain.size() || k == upper.chain.size()) return true;  // one holds the other
    const UIOverlap* a = Declared(*lower.chain[k]);
    const UIOverlap* b = Declared(*upper.chain[k]);
    if (b && b->kind == UIOverlap::Kind::Backdrop)
      return upper.chain.size() != k + 1;  // the backdrop itself reports what shows through
    // On the backdrop itself; what lies on its contents is judged as on anything else.
    if (a && a->kind == UIOverlap::Kind::Backdrop) {
      if (lower.chain.size() == k + 1) return true;
      a = nullptr;
      for (size_t i = k + 1; i < lower.chain.size() && !a; ++i) a = Declared(*lower.chain[i]);
      if (a && a->kind == UIOverlap::Kind::Backdrop) return true;
    }
    if (lower.text) return false;                         // nothing may cover a text
    if (upper.text) return a != nullptr || b != nullptr;  // on a surface, or a badge's own
    return a != nullptr || b != nullptr;
  }
};

}  // namespace

LayoutReport CheckLayout(const Scene& scene) {
  LayoutReport out;
  Walker w{
      {0, 0, static_cast<float>(Input::screenWidth()), static_cast<float>(Input::screenHeight())},
      out,
      {},
      {},
      {}};
  for (const GameObject* root : UISystem::CanvasRoots(scene)) w.Walk(*root, 1.f, true);
  for (size_t i = 0; i < w.widgets.size(); ++i)
    for (size_t j = i + 1; j < w.widgets.size(); ++j) {
      const Widget &a = w.widgets[i], &b = w.widgets[j];
      if (a.name == b.name || !Overlaps(a.rect, b.rect) || Walker::Allowed(a, b)) continue;
      out.overlap.emplace_back(a.name, b.name);
    }
  return out;
}

}  // namespace ml
