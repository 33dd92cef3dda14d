/*
 * Bullets move between two lists: spawnEnemy takes one from listFree, places it and starts its
 * motion, and deSpawnEnemy hides it and puts it back. When listFree runs dry a new bullet is made,
 * so the pool grows to the largest number in flight at once. Awake also installs the hook through
 * which crowd code gives bullets back.
 */
#include "battle/PoolingBullet.h"

#include <algorithm>

#include "battle/BulletController.h"
#include "crowd/CrowdHooks.h"
#include "platform/log.h"

namespace ml {

PoolingBullet* PoolingBullet::Instance = nullptr;

namespace {
Quaternion Turned() {
  return Euler({0, 180, 0});
}

void SetLayerDeep(GameObject& o, int layer) {
  o.SetLayer(layer);
  for (GameObject* c : o.transform().children()) SetLayerDeep(*c, layer);
}
}  // namespace

void PoolingBullet::Awake() {
  Instance = this;
  // Looks the pool up at each call instead of capturing it, so the hook still works after the pool
  // is destroyed: the bullet is then just hidden.
  CrowdBullets::despawn = [](GameObject& bullet) {
    if (PoolingBullet* pool = PoolingBullet::Instance)
      pool->deSpawnEnemy(bullet);
    else
      bullet.SetActive(false);
  };
}

void PoolingBullet::Start() {
  Preload();
}

void PoolingBullet::OnDestroy() {
  // A newer pool may have taken over Instance, and it must stay registered.
  if (Instance == this) Instance = nullptr;
}

void PoolingBullet::Preload() {
  if (isPreload) return;
  GameObject* tmpl = bulletPrefab.get();
  if (!tmpl) {
    Debug::LogError("PoolingBullet: no bullet template; no bullets will fly");
    return;
  }
  // Set after the template check, so a spawn made once a template is assigned still fills the
  // pool.
  isPreload = true;
  for (int i = 0; i < kPreload; ++i) {
    GameObject& b = scene().Instantiate(*tmpl, Vec3::zero, Turned(), &transform());
    b.SetActive(false);
    listFree.emplace_back(b);
  }
}

GameObject* PoolingBullet::spawnEnemy(const Vector3& pos, Transform* /*par*/, int layer,
                                      const Vector3& dir, int gunType) {
  Preload();
  GameObject* b = nullptr;
  // Handles of bullets destroyed meanwhile come back null and are dropped here.
  while (!listFree.empty() && !b) {
    b = listFree.front().get();
    listFree.erase(listFree.begin());
  }
  if (!b) {
    GameObject* tmpl = bulletPrefab.get();
    if (!tmpl) return nullptr;
    b = &scene().Instantiate(*tmpl, pos, Turned(), &transform());
  }
  listUse.emplace_back(*b);
  b->transform().SetPosition(pos);
  b->SetActive(true);
  SetLayerDeep(*b, layer);
  if (auto* bc = b->GetComponent<BulletController>()) {
    switch (gunType) {
      case 1:
        bc->Move(dir);
        break;
      case 2:
        bc->ShotGunMove(dir);
        break;
      case 3:
        bc->RifleGunMove(dir);
        break;
      case 4:
        bc->DualPistolMove(dir);
        break;
      default:
        break;
    }
  }
  return b;
}

void PoolingBullet::deSpawnEnemy(GameObject& bullet) {
  const Ref<GameObject> ref(bullet);
  const auto inUse = std::find(listUse.rbegin(), listUse.rend(), ref);
  // Two hits in one step hand the same bullet back twice: it must sit in listFree once only.
  if (inUse == listUse.rend() && std::find(listFree.begin(), listFree.end(), ref) != listFree.end())
    return;
  bullet.transform().SetParent(&transform());
  // base() of a reverse iterator points one element further on, so it is advanced first: for the
  // last of five bullets this erases index 4.
  if (inUse != listUse.rend()) listUse.erase(std::next(inUse).base());
  bullet.SetActive(false);
  listFree.push_back(ref);
}

void PoolingBullet::desSpawnAllUse() {
  // deSpawnEnemy searches from the back and so removes this very entry, which makes the list
  // shrink on each pass.
  while (!listUse.empty()) {
    GameObject* b = listUse.back().get();
    if (b)
      deSpawnEnemy(*b);
    else
      listUse.pop_back();
  }
}

}  // namespace ml
