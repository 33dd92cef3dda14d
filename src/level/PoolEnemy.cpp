/*
 * Recycles enemy bodies by moving them between listFree and listUse. Spawning takes the front of
 * the free list and returning appends to its back, so the body that has rested longest is used
 * first. Both lists hold references that can go dead, and the loops drop those as they meet them.
 */
#include "level/PoolEnemy.h"

#include <algorithm>

namespace ml {

PoolEnemy* PoolEnemy::Instance = nullptr;

namespace {
Quaternion FacingPlayer() {
  return Euler({0, 180, 0});
}
}  // namespace

void PoolEnemy::Preload() {
  // The flag is set only once a template is found, so a call made too early does nothing and a
  // later one can still preload.
  if (isPreload) return;
  GameObject* tmpl = enemyPrefab.get();
  if (!tmpl) return;
  isPreload = true;
  for (int i = 0; i < kPreload; ++i) {
    GameObject& body =
        scene().Instantiate(*tmpl, transform().position(), FacingPlayer(), &transform());
    body.transform().SetPosition(Vec3::zero);
    body.SetActive(false);
    listFree.emplace_back(body);
  }
}

GameObject* PoolEnemy::spawnEnemy(const Vector3& position, Transform* parent) {
  Preload();
  GameObject* body = nullptr;
  while (!listFree.empty() && !body) {
    body = listFree.front().get();
    listFree.erase(listFree.begin());
  }
  if (body) {
    // A body back from a death: its model and shadow were hidden by it.
    for (const char* part : {"Mesh", "Shadow"})
      if (Transform* t = body->transform().Find(part)) t->gameObject().SetActive(true);
  } else {
    GameObject* tmpl = enemyPrefab.get();
    if (!tmpl) return nullptr;
    body = &scene().Instantiate(*tmpl, position, FacingPlayer(), parent);
  }
  listUse.emplace_back(*body);
  // The parent comes first, so the world position set next holds whatever re-parenting does to the
  // transform.
  body->transform().SetParent(parent);
  body->transform().SetPosition(position);
  body->SetActive(true);
  return body;
}

void PoolEnemy::deSpawnEnemy(GameObject& body) {
  body.transform().SetParent(&transform());
  listUse.erase(std::remove(listUse.begin(), listUse.end(), Ref<GameObject>(body)), listUse.end());
  body.SetActive(false);
  listFree.emplace_back(body);
}

void PoolEnemy::desSpawnAllUse() {
  // Each round shortens listUse, either through deSpawnEnemy's erase or by popping a dead
  // reference, so the loop ends.
  while (!listUse.empty()) {
    GameObject* body = listUse.back().get();
    if (body)
      deSpawnEnemy(*body);
    else
      listUse.pop_back();
  }
}

}  // namespace ml
