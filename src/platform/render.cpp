/*
 * Holds the shared render settings and turns camera poses into view and projection matrices and
 * screen positions. VirtualCamera moves itself towards its target in LateUpdate, then writes its
 * pose and field of view to the output camera, so changes made to that camera earlier in the frame
 * are overwritten.
 */
#include "platform/render.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/input.h"

namespace ml {

bool RenderSettings::fog = true;
float RenderSettings::fogStartDistance = 50.f;
float RenderSettings::fogEndDistance = 90.f;
Color RenderSettings::fogColor{0.45f, 0.7f, 0.95f, 1};  // the default sky, so far things fade into it
Color RenderSettings::ambientLight{0.55f, 0.55f, 0.6f, 1};
Vector3 RenderSettings::sunDirection{0.35f, -0.85f, 0.4f};
Color RenderSettings::sunColor{1, 0.97f, 0.9f, 1};
Vector3 RenderSettings::viewShake{0, 0, 0};

void RenderSettings::Reset() {
  // These values repeat the initialisers above; change both together, or a reset scene will look
  // different from a fresh one.
  fog = true;
  fogStartDistance = 50.f;
  fogEndDistance = 90.f;
  fogColor = {0.45f, 0.7f, 0.95f, 1};
  ambientLight = {0.55f, 0.55f, 0.6f, 1};
  sunDirection = {0.35f, -0.85f, 0.4f};
  sunColor = {1, 0.97f, 0.9f, 1};
  viewShake = {0, 0, 0};
}

Camera* Camera::main() {
  Scene* s = Scene::Current();
  if (!s) return nullptr;
  for (GameObject* o : s->FindGameObjectsWithTag("MainCamera"))
    if (Camera* c = o->GetComponent<Camera>()) return c;
  return nullptr;
}

Matrix4 Camera::ViewMatrix() const {
  // Camera-local space is left-handed with +z forward; GL eye space looks down -z, so flip z.
  // The flip mirrors triangle winding: the renderer culls with that in mind.
  const Transform& t = transform();
  // The transform's scale is left out on purpose of a rigid view: a scaled parent moves the camera
  // but does not stretch the picture.
  const Matrix4 world = glm::translate(Matrix4(1.f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::scale(Matrix4(1.f), Vector3(1, 1, -1)) * glm::inverse(world);
}

Matrix4 Camera::ProjectionMatrix(float aspect) const {
  return glm::perspective(fieldOfView * Mathf::Deg2Rad, aspect, nearClip, farClip);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const {
  const float w = static_cast<float>(Input::screenWidth());
  const float h = static_cast<float>(Input::screenHeight());
  const Vector4 clip = ProjectionMatrix(w / h) * ViewMatrix() * Vector4(p, 1.f);
  const Vector3 local = glm::inverse(transform().rotation()) * (p - transform().position());
  // A point in the camera's own plane has no projection, so x and y are 0 here. Behind the camera
  // z is negative, which callers must check before using x and y.
  if (clip.w == 0.f) return {0, 0, local.z};
  // Maps -1..1 to pixels: clip.x / clip.w = 0.5 on an 800 pixel wide screen gives 0.75 * 800 =
  // 600.
  return {(clip.x / clip.w * 0.5f + 0.5f) * w, (clip.y / clip.w * 0.5f + 0.5f) * h, local.z};
}

Vector3 VirtualCamera::DesiredPosition() const {
  const GameObject* target = follow.get();
  const Vector3 base = target ? target->transform().position() : Vector3(0, 0, 0);
  return base + followOffset;
}

void VirtualCamera::LateUpdate() {
  const Vector3 want = DesiredPosition();
  Transform& t = transform();
  if (damping > 0.f && Time::deltaTime() > 0.f) {
    // The exponential makes the motion independent of frame rate: two half steps close the same
    // share of a fixed gap as one whole step. With damping 1, one second closes 1 - e^-4, about 98
    // percent.
    const float k = 1.f - std::exp(-Time::deltaTime() * 4.f / damping);
    t.SetPosition(t.position() + (want - t.position()) * k);
  } else {
    t.SetPosition(want);
  }
  if (Camera* cam = output.get()) {
    cam->transform().SetPosition(t.position());
    cam->transform().SetRotation(t.rotation());
    cam->fieldOfView = fieldOfView;
  }
}

}  // namespace ml
