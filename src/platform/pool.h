#pragma once
// Object pools: bodies made from a template ahead of need, hidden, and reused.
//   ObjectPool   listUse / listFree / isPreload, and the moves between them:
//                Fill (once), Take (the oldest free body), Use, Give (back, hidden), GiveAll
// A pooled behaviour derives from it beside its Behaviour and keeps its own spawn and despawn
// calls: where a body is made, where it stands and what it shows are the owner's. The pool
// only keeps the two lists straight: a body is in one of them at a time, once.
#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/scene.h"

namespace ml {

class ObjectPool {
 public:
  std::vector<Ref<GameObject>> listUse;   // shown, handed out
  std::vector<Ref<GameObject>> listFree;  // hidden, ready for reuse
  bool isPreload = false;

 protected:
  /// Makes `count` bodies with `make()` (returning GameObject&), hides them and lists them free;
  /// only the first call does anything.
  template <class Make>
  void Fill(int count, Make&& make) {
    if (isPreload) return;
    isPreload = true;
    for (int i = 0; i < count; ++i) {
      GameObject& body = make();
      body.SetActive(false);
      listFree.emplace_back(body);
    }
  }

  /// The free body that waited longest, taken off the free list; nullptr when none is left.
  /// A free body destroyed meanwhile is dropped.
  GameObject* Take() {
    while (!listFree.empty()) {
      GameObject* body = listFree.front().get();
      listFree.erase(listFree.begin());
      if (body) return body;
    }
    return nullptr;
  }

  /// Lists `body` as handed out.
  void Use(GameObject& body) { listUse.emplace_back(body); }

  /// Puts `body` back under `home`, hidden, at the end of the free list. A body handed back
  /// twice (two hits in one step) is listed free once only.
  void Give(GameObject& body, Transform& home) {
    const Ref<GameObject> ref(body);
    const auto inUse = std::find(listUse.rbegin(), listUse.rend(), ref);
    if (inUse == listUse.rend() &&
        std::find(listFree.begin(), listFree.end(), ref) != listFree.end())
      return;
    body.transform().SetParent(&home);
    if (inUse != listUse.rend()) listUse.erase(std::next(inUse).base());
    body.SetActive(false);
    listFree.push_back(ref);
  }

  /// Hands back every body in use, the last handed out first, through `give(GameObject&)`.
  template <class GiveBack>
  void GiveAll(GiveBack&& give) {
    while (!listUse.empty()) {
      if (GameObject* body = listUse.back().get())
        give(*body);
      else
        listUse.pop_back();
    }
  }
};

}  // namespace ml
