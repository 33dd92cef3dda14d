/*
 * Flies a pooled bullet by casting rays instead of waiting for physics contacts. The move methods
 * adjust the direction and go through Launch, which restarts the lifetime timer; Update then
 * searches each frame's segment, passes hits to Deliver and moves the bullet to the segment's end.
 * A hit handler can end the flight by returning the bullet to its pool, which Update notices
 * through moving_ and the object's active state.
 */
#include "battle/BulletController.h"

#include <vector>

#include "battle/PoolingBullet.h"
#include "platform/random.h"

namespace ml {

namespace {
// A ray that stops on something that ignores bullets tries again just past it.
constexpr int kMaxHitsPerFrame = 4;
constexpr float kPastHit = 1e-3f;
}  // namespace

// Bullets are reused, so the last flight's timer and last hit must go first: an old timer would
// cut the new flight short, and an old hit would make the same target be skipped.
void BulletController::Launch(const Vector3& d) {
  dir = d;
  moving_ = true;
  lastHit_.reset();
  StopAllCoroutines();
  StartCoroutine(Lifetime());
}

void BulletController::Move(const Vector3& d) {
  Launch(d);
}

// The result is not normalised, so the offsets change the distance per frame as well as the aim.
void BulletController::ShotGunMove(const Vector3& d) {
  Launch({Random::Range(d.x - 0.1f, d.x + 0.1f), d.y - 0.3f, d.z});
}

void BulletController::RifleGunMove(const Vector3& d) {
  Launch({d.x, d.y - 0.2f, d.z});
}

void BulletController::DualPistolMove(const Vector3& d) {
  Launch({d.x, d.y - 0.2f, d.z});
}

Routine BulletController::Lifetime() {
  co_await Wait(kLifetime);
  ReturnToPool();
}

// Clearing the flag here ends the flight whoever switches the bullet off, and Update stays idle
// until the next Launch.
void BulletController::OnDisable() {
  moving_ = false;
}

void BulletController::ReturnToPool() {
  if (PoolingBullet* pool = PoolingBullet::Instance)
    pool->deSpawnEnemy(gameObject());
  else
    gameObject().SetActive(false);
}

// Both the parent's address and its stamp must match, so a change of parent also refreshes the
// matrices. The two are always computed together and stay inverse to each other.
void BulletController::FollowParent(const Transform& parent) {
  const uint64_t stamp = parent.chainStamp();
  if (&parent == parentSeen_ && stamp == parentStamp_) return;
  parentSeen_ = &parent;
  parentStamp_ = stamp;
  toWorld_ = parent.localToWorldMatrix();
  toLocal_ = glm::inverse(toWorld_);
}

// The same sums as Transform::position and SetPosition, over the kept matrices.
Vector3 BulletController::WorldPosition() {
  const Transform& t = transform();
  const Transform* parent = t.parent();
  if (!parent) return t.localPosition();
  FollowParent(*parent);
  return Vector3(toWorld_ * Vector4(t.localPosition(), 1.f));
}

void BulletController::SetWorldPosition(const Vector3& p) {
  Transform& t = transform();
  const Transform* parent = t.parent();
  if (!parent) {
    t.SetLocalPosition(p);
    return;
  }
  FollowParent(*parent);
  t.SetLocalPosition(Vector3(toLocal_ * Vector4(p, 1.f)));
}

void BulletController::Update() {
  if (!moving_) return;
  const Vector3 from = WorldPosition();
  const Vector3 step = dir * 2.f;
  const float len = glm::length(step);
  // A zero direction would divide by zero below; such a bullet stays in place until its timer
  // ends.
  if (len <= 0.f) return;
  const int layer = gameObject().layer();
  // The mask is built once per layer, and the initial -1 forces the first build. Collision
  // settings changed later are picked up only when the bullet's layer changes.
  if (layer != maskLayer_) {
    maskLayer_ = layer;
    mask_ = 0;
    for (int other = 0; other < 32; ++other)
      if (!Physics::GetIgnoreLayerCollision(layer, other)) mask_ |= 1 << other;
  }
  const Vector3 way = step / len;
  float travelled = 0.f;
  // With a length of 2 and a hit at 0.5, travelled becomes 0.501 and the next ray covers the
  // remaining 1.499.
  for (int i = 0; i < kMaxHitsPerFrame && mask_ != 0 && travelled < len; ++i) {
    Physics::RaycastHit hit;
    const Vector3 origin = from + way * travelled;
    if (!Physics::Raycast(origin, way, hit, len - travelled, mask_, true)) break;
    travelled += hit.distance + kPastHit;
    // The same collider can be met again on the next ray or in the next frame; it gets the bullet
    // only once in a row.
    if (hit.collider == lastHit_.get()) continue;
    lastHit_ = hit.collider;
    Deliver(*hit.collider);
    if (!moving_ || !gameObject().activeInHierarchy()) return;  // the target took the bullet
  }
  SetWorldPosition(from + step);
}

// Handlers are gathered before any is called, and each is checked again at its turn because an
// earlier one may have switched it off.
void BulletController::Deliver(Collider& target) {
  Collider* self = GetComponent<Collider>();
  if (!self) return;
  std::vector<Component*> handlers;
  const auto collect = [&handlers](const GameObject& o) {
    for (const auto& c : o.components())
      if (c->isActiveAndEnabled()) handlers.push_back(c.get());
  };
  collect(target.gameObject());
  // A body on the same object is skipped, otherwise its handlers would be called twice.
  if (Rigidbody* body = target.attachedRigidbody();
      body && &body->gameObject() != &target.gameObject())
    collect(body->gameObject());
  for (Component* c : handlers)
    if (c->isActiveAndEnabled()) c->OnTriggerEnter(*self);
}

}  // namespace ml
