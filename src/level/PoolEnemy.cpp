/*
 * Lends out enemy bodies and takes them back, making a new one from the template only when no free
 * one is left. The lists of free and used bodies belong to ObjectPool; the code here places, shows
 * and parents the bodies.
 */
#include "level/PoolEnemy.h"

namespace ml {

PoolEnemy* PoolEnemy::Instance = nullptr;

namespace {
Quaternion FacingPlayer() {
  return Euler({0, 180, 0});
}
}  // namespace

void PoolEnemy::Preload() {
  if (isPreload) return;
  GameObject* tmpl = enemyPrefab.get();
  // Returns before Fill, so a later spawn tries the preload again.
  if (!tmpl) return;
  Fill(kPreload, [&]() -> GameObject& {
    GameObject& body =
        scene().Instantiate(*tmpl, transform().position(), FacingPlayer(), &transform());
    body.transform().SetPosition(Vec3::zero);
    return body;
  });
}

GameObject* PoolEnemy::spawnEnemy(const Vector3& position, Transform* parent) {
  Preload();
  GameObject* body = Take();
  if (body) {
    // A body back from a death: its model and shadow were hidden by it.
    for (const char* part : {"Mesh", "Shadow"})
      if (Transform* t = body->transform().Find(part)) t->gameObject().SetActive(true);
  } else {
    GameObject* tmpl = enemyPrefab.get();
    if (!tmpl) return nullptr;
    body = &scene().Instantiate(*tmpl, position, FacingPlayer(), parent);
  }
  Use(*body);
  body->transform().SetParent(parent);
  // Set after the parent, so that reparenting cannot shift the world position.
  body->transform().SetPosition(position);
  body->SetActive(true);
  return body;
}

void PoolEnemy::deSpawnEnemy(GameObject& body) {
  Give(body, transform());
}

void PoolEnemy::desSpawnAllUse() {
  // Goes through deSpawnEnemy so that each body is also handed this pool's transform.
  GiveAll([this](GameObject& b) { deSpawnEnemy(b); });
}

}  // namespace ml
