/*
 * Steers the view by moving a follow target and turning the virtual camera. During a run
 * OnAlliesMoving places the target directly; the scene methods tween it instead, mostly to a point
 * offset from its current z. Camera turns go through TurnCamera, except in RecordBattleScene,
 * which animates the rotation field and lets FixedUpdate apply it.
 */
#include "game/CameraController.h"

#include "crowd/AlliesController.h"

namespace ml {

void CameraController::OnAlliesMoving() {
  AlliesController* allies = alliesController.get();
  GameObject* target = followingTarget.get();
  if (!allies || !target) return;
  // With no commander the target stays at its last position.
  GameObject* commander = allies->CenterChar();
  if (!commander) return;
  const Vector3 p = commander->transform().position();
  target->transform().SetPosition({p.x, 0.f, p.z});
}

void CameraController::Reset() {
  if (GameObject* target = followingTarget.get()) target->transform().SetPosition({0, 0, 0});
}

void CameraController::FixedUpdate() {
  if (!rotating) return;
  if (VirtualCamera* cam = virtualCamera.get()) cam->transform().SetEulerAngles(rotation);
}

void CameraController::TurnCamera(const Vector3& euler, float seconds) {
  if (VirtualCamera* cam = virtualCamera.get()) Tweens::Rotate(cam->gameObject(), euler, seconds);
}

void CameraController::RecordBattleScene() {
  GameObject* target = followingTarget.get();
  VirtualCamera* cam = virtualCamera.get();
  if (!target || !cam) return;
  const float z0 = target->transform().position().z;
  Tweens::Move(*target, {0, 10, z0 + 15}, 1.5f);
  // The tween reads its start from rotation, and FixedUpdate writes that field to the camera once
  // rotating is set. Loading the current angles first keeps the view from jumping to an old value.
  rotation = cam->transform().eulerAngles();
  rotating = true;
  // The turn also dies with this controller, so its callbacks never outlive what they write.
  Tweens::Value(
      gameObject(), [this] { return rotation; }, [this](Vector3 v) { rotation = v; },
      Vector3(23, 0, 0), 1.5f)
      .SetLink(*this)
      .OnComplete([this] { rotating = false; });
}

void CameraController::ShottingGateScene() {
  GameObject* target = followingTarget.get();
  if (!target) return;
  const float z0 = target->transform().position().z;
  // The move lives on the follow target, which may outlast this controller.
  Ref<CameraController> self(this);
  Tweens::Move(*target, {0, 0, z0 + 25}, 3.f).OnStart([self] {
    if (CameraController* c = self.get()) c->TurnCamera({20, 0, 0}, 3.f);
  });
}

void CameraController::RecordWinningScene() {
  GameObject* target = followingTarget.get();
  if (!target) return;
  const float z0 = target->transform().position().z;
  Ref<CameraController> self(this);
  // From z 100 the target moves to z 92. The turn begins with the move but lasts 4 s against 3.5
  // s, so the camera is still tilting briefly after the target stops.
  Tweens::Move(*target, {0, -10, z0 - 8}, 3.5f).OnStart([self] {
    if (CameraController* c = self.get()) c->TurnCamera({-10, 0, 0}, 4.f);
  });
}

void CameraController::RecordLoseScene() {
  GameObject* target = followingTarget.get();
  if (!target) return;
  const float z0 = target->transform().position().z;
  Tweens::Move(*target, {0, -5, z0 + 12}, 2.f);
  TurnCamera({10, 0, 0}, 2.f);
}

void CameraController::BonusWinningScene() {
  GameObject* target = followingTarget.get();
  if (!target) return;
  Ref<CameraController> self(this);
  // The end point is fixed at z 7 rather than offset from the target's current z, unlike the track
  // scenes above.
  Tweens::Move(*target, {0, -5, 7}, 3.f).OnStart([self] {
    if (CameraController* c = self.get()) {
      c->StartCoroutine(c->Zoom());
      c->TurnCamera({5, 0, 0}, 3.f);
    }
  });
}

void CameraController::BonusLosingScene() {
  GameObject* target = followingTarget.get();
  if (!target) return;
  Ref<CameraController> self(this);
  Tweens::Move(*target, {0, 12, 0}, 3.f).OnStart([self] {
    if (CameraController* c = self.get()) c->StartCoroutine(c->Zoom());
  });
}

// Widens the field of view from 75 to 90 over the first second, then holds 90 until t reaches 2.
// At t 0.5 it is 82.5. Time is added before the first write, so the first value is already
// slightly above 75, whatever the camera had before.
Routine CameraController::Zoom() {
  float t = 0;
  while (true) {
    if (t >= 2.f) co_return;
    t += Time::deltaTime();
    if (VirtualCamera* cam = virtualCamera.get()) cam->fieldOfView = 75.f + 15.f * std::min(t, 1.f);
    co_await NextFrame();
  }
}

}  // namespace ml
