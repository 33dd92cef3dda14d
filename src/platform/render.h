#pragma once
// What the renderer draws, as plain engine data (no graphics API here).
//   Mesh          CPU triangles (positions, normals, optional colours); shared between objects
//   Material      shared: setting its colour recolours every object drawn with it
//   MeshRenderer  mesh + material on an object; drawn while the object is active
//   Camera        the scene's camera: field of view, clip planes, background colour
//   VirtualCamera the rig: follows a target at an offset, with its own rotation and field of view;
//                 the main Camera takes its pose every LateUpdate
//   RenderSettings fog (linear start, end, colour), ambient light, sun direction
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace ml {

struct MeshRecipe;  // platform/mesh.h

struct Mesh {
  std::string name;
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;
  std::vector<Color> colors;  // empty: white
  std::vector<uint32_t> indices;
  uint64_t version = 0;  // bump after editing so renderers re-upload
  // How the generators made it (platform/mesh.h), so a renderer can make it again with fewer
  // segments for when it is drawn small; null for meshes made otherwise.
  std::shared_ptr<const MeshRecipe> recipe;
};

struct Material {
  std::string name;
  Color color{1, 1, 1, 1};
  std::string texture;  // resource path ("Images/..."), empty for none
  bool unlit = false;
  float metallic = 0;  // 0 matte to 1 metal: how strongly it catches the sun as a highlight
};

using MeshPtr = std::shared_ptr<Mesh>;
using MaterialPtr = std::shared_ptr<Material>;

class MeshRenderer : public Behaviour<MeshRenderer> {
 public:
  MeshPtr mesh;
  MaterialPtr material;  // shared by reference on copies, as scene materials are
  bool castShadows = false;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

class Camera : public Behaviour<Camera> {
 public:
  float fieldOfView = 60.f;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.f;
  Color backgroundColor{0.45f, 0.7f, 0.95f, 1};
  /// The camera tagged "MainCamera", or nullptr.
  static Camera* main();
  /// World point to screen pixels (origin lower left); z is the distance along the view.
  Vector3 WorldToScreenPoint(const Vector3& p) const;
  Matrix4 ViewMatrix() const;
  Matrix4 ProjectionMatrix(float aspect) const;

 protected:
  bool WantsFrameCalls() const override { return false; }
};

/// Follow camera: position = target + followOffset (world axes); its own transform's rotation
/// is the view rotation. The brain (on the main camera) copies the live virtual camera.
class VirtualCamera : public Behaviour<VirtualCamera> {
 public:
  Ref<GameObject> follow;
  Vector3 followOffset{0, 5, -16};
  float fieldOfView = 60.f;
  /// Seconds to close most of the gap to the wanted position; 0 follows rigidly.
  float damping = 0.f;
  Ref<Camera> output;

  void LateUpdate() override;
  /// Position the camera would take now, ignoring damping.
  Vector3 DesiredPosition() const;
};

struct RenderSettings {
  static bool fog;
  static float fogStartDistance;
  static float fogEndDistance;
  static Color fogColor;
  static Color ambientLight;
  static Vector3 sunDirection;  // direction the light travels
  static Color sunColor;
  /// Render-only: added to the camera's position when the scene is drawn (a screen shake); the
  /// camera, its rig and everything that reads them never see it.
  static Vector3 viewShake;
  static void Reset();
};

}  // namespace ml
