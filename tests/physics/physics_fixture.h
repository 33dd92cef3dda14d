#pragma once
// A scene stepped one physics step per frame, and a component that logs the contacts it hears.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/scene.h"

namespace ml::testing {

using Log = std::vector<std::string>;

/// Logs "<id> enter <other>", "<id> stay <other>", "<id> exit <other>", "<id> hit <other>";
/// `other` is the name of the other collider's object. Hooks run after logging.
class ContactLog : public Behaviour<ContactLog> {
 public:
  ContactLog(Log* log, std::string id) : log(log), id(std::move(id)) {}
  Log* log;
  std::string id;
  std::function<void(Collider&)> onEnter, onStay;

  void OnTriggerEnter(Collider& other) override {
    Add("enter", other);
    if (onEnter) onEnter(other);
  }
  void OnTriggerStay(Collider& other) override {
    Add("stay", other);
    if (onStay) onStay(other);
  }
  void OnTriggerExit(Collider& other) override { Add("exit", other); }
  void OnCollisionEnter(Collider& other) override { Add("hit", other); }

 private:
  void Add(const char* what, Collider& other) {
    log->push_back(id + " " + what + " " + other.gameObject().name());
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() { Physics::SetGravity({0.f, -9.81f, 0.f}); }
  ~PhysicsTest() override {
    // The matrix and gravity are engine-wide: leave them as every other test expects.
    for (int a = 0; a < 32; ++a)
      for (int b = 0; b < 32; ++b) Physics::IgnoreLayerCollision(a, b, false);
    Physics::SetGravity({0.f, -9.81f, 0.f});
  }

  /// One frame holding exactly one physics step; returns what was logged during it.
  Log Step() {
    log.clear();
    scene.Frame(0.02f);
    return log;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) scene.Frame(0.02f);
  }

  GameObject& Object(const std::string& name, const Vector3& at = {0, 0, 0},
                     Transform* parent = nullptr) {
    GameObject& o = scene.CreateObject(name, parent);
    o.transform().SetPosition(at);
    return o;
  }
  SphereCollider& Sphere(GameObject& o, float radius, bool trigger = false) {
    auto& c = o.AddComponent<SphereCollider>();
    c.radius = radius;
    c.isTrigger = trigger;
    return c;
  }
  BoxCollider& Box(GameObject& o, const Vector3& size, bool trigger = false) {
    auto& c = o.AddComponent<BoxCollider>();
    c.size = size;
    c.isTrigger = trigger;
    return c;
  }
  CapsuleCollider& Capsule(GameObject& o, float radius, float height, int direction = 1,
                           bool trigger = false) {
    auto& c = o.AddComponent<CapsuleCollider>();
    c.radius = radius;
    c.height = height;
    c.direction = direction;
    c.isTrigger = trigger;
    return c;
  }
  ContactLog& Listen(GameObject& o, const std::string& id) {
    return o.AddComponent<ContactLog>(&log, id);
  }

  Log log;  // outlives the scene: teardown may still log exits
  Scene scene;
};

}  // namespace ml::testing
