// Temporary: replaced by the Bullet world.
#include "platform/physics.h"
namespace ml {
struct PhysicsWorld::Impl {};
PhysicsWorld::PhysicsWorld(Scene& s) : scene_(s), impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::Step(float) {}
void Collider::OnEnable() {}
void Collider::OnDisable() {}
void Collider::OnDestroy() {}
void Rigidbody::OnEnable() {}
void Rigidbody::OnDisable() {}
void Rigidbody::OnDestroy() {}
std::unique_ptr<Component> BoxCollider::Clone() const { return std::make_unique<BoxCollider>(*this); }
std::unique_ptr<Component> SphereCollider::Clone() const { return std::make_unique<SphereCollider>(*this); }
std::unique_ptr<Component> CapsuleCollider::Clone() const { return std::make_unique<CapsuleCollider>(*this); }
}  // namespace ml
