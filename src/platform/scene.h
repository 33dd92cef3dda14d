#pragma once
// The scene: game objects, their transforms and components, and the frame they live in.
//   Transform    local and world pose, parent, ordered children (y up, +z forward, left-handed)
//   Component    lifecycle: Awake, OnEnable, Start, Update, FixedUpdate, LateUpdate, OnDisable,
//   OnDestroy;
//                trigger events; timed routines (StartCoroutine)
//   Behaviour<T> base for game components: gives Clone() for Instantiate
//   GameObject   name, tag, layer, active flag, components, children by index and by name
//   Scene        owns every object; Instantiate, Destroy (end of frame or after a delay), Find,
//   Frame()
// Objects are destroyed only at the end of a frame, so raw pointers stay valid within one frame;
// hold Ref<T> across frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace ml {

class Component;
class GameObject;
class Scene;
class Collider;
class PhysicsWorld;
class TweenManager;
namespace physics_detail {
struct Access;
}
class UISystem;

namespace detail {
/// A cast that remembers the dynamic types that are not a T: the answer is the same for every
/// object of a type, and a failed dynamic_cast compares type names all the way up. Main thread.
template <class T>
struct CastCache {
  static constexpr int kSlots = 8;
  static inline const std::type_info* notA[kSlots] = {};
  static inline int next = 0;
  static T* Cast(Object* o) {
    const std::type_info& t = typeid(*o);
    if (&t == &typeid(T)) return static_cast<T*>(o);  // the common case: exactly a T
    for (const std::type_info* n : notA)
      if (n == &t) return nullptr;
    T* r = dynamic_cast<T*>(o);
    if (!r) {
      notA[next] = &t;
      next = (next + 1) % kSlots;
    }
    return r;
  }
};
}  // namespace detail

/// Maps the objects of a template tree to their copies while Instantiate runs.
class CloneMap {
 public:
  void Add(ObjectId from, Object* to) {
    entries_.push_back({from, to});
    sorted_ = false;
  }
  /// The copy of `obj` when it belongs to the copied tree, else nullptr.
  Object* Find(ObjectId from) const;
  /// Points `ref` at the copy of its target when that target was part of the copied tree.
  template <class T>
  void Remap(Ref<T>& ref) const {
    if (Object* o = Find(ref.id())) ref = Ref<T>(static_cast<T*>(o));
  }

 private:
  friend class Scene;
  struct Entry {
    ObjectId from;
    Object* to;
  };
  /// Sorts the entries once the copy is complete, so each remap is a binary search.
  void Seal();
  // A flat list: a copied tree is small, and a hash map cost an allocation per object.
  std::vector<Entry> entries_;
  bool sorted_ = false;
};

class AnimatorRest;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}

  GameObject& gameObject() const { return *owner_; }

  // Local pose, relative to the parent.
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  /// Local Euler angles in degrees, read back in [0, 360).
  Vector3 localEulerAngles() const { return EulerAngles(localRotation_); }
  void SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    Touch();
  }
  void SetLocalRotation(const Quaternion& q) {
    localRotation_ = glm::normalize(q);
    Touch();
  }
  void SetLocalEulerAngles(const Vector3& e) {
    localRotation_ = Euler(e);
    Touch();
  }
  void SetLocalScale(const Vector3& s) {
    localScale_ = s;
    Touch();
  }

  /// When this transform's local pose or parent was last written, on a count shared by every
  /// transform: a pose cached at writeCount() is stale if the stamp of the transform or of any
  /// ancestor is higher.
  uint64_t writeStamp() const { return stamp_; }
  static uint64_t writeCount() { return writes_; }
  /// The highest stamp on the chain from this transform up to its root.
  uint64_t chainStamp() const;

  // World pose.
  Vector3 position() const;
  Quaternion rotation() const;
  /// World Euler angles in degrees, each in [0, 360).
  Vector3 eulerAngles() const { return EulerAngles(rotation()); }
  Vector3 lossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetEulerAngles(const Vector3& e) { SetRotation(Euler(e)); }

  Vector3 forward() const { return rotation() * Vec3::forward; }
  Vector3 right() const { return rotation() * Vec3::right; }
  Vector3 up() const { return rotation() * Vec3::up; }
  Matrix4 localToWorldMatrix() const;
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }

  /// Moves in world space (or local axes with `selfSpace`).
  void Translate(const Vector3& d, bool selfSpace = false);
  /// Turns by Euler degrees around local axes (or world axes with `worldSpace`).
  void Rotate(const Vector3& euler, bool worldSpace = false);
  /// Turns so that +z points at `target` (world position).
  void LookAt(const Vector3& target, const Vector3& worldUp = Vec3::up);

  // Hierarchy.
  Transform* parent() const;
  /// Re-parents; with keepWorld the world pose is kept, else the local pose is.
  void SetParent(Transform* parent, bool keepWorld = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  /// Child by index; asserts on a bad index.
  Transform& GetChild(int index) const;
  /// First direct child of that name, or nullptr. A "a/b" path descends.
  Transform* Find(std::string_view name) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  bool IsChildOf(const Transform& other) const;
  const std::vector<GameObject*>& children() const { return children_; }

 private:
  friend class GameObject;
  friend class Scene;
  friend class Animator;
  friend struct physics_detail::Access;
  void Touch() {
    stamp_ = ++writes_;
    if (colliders_ != 0 && !reported_) ReportWrite();
    if (resting_ != 0) ReportRestingWrite();
  }
  // Tells the physics world that colliders at or below moved (physics_sync.cpp).
  void ReportWrite();
  // Keeps `colliders_` on the ancestors when the subtree moves to another parent.
  void CarryColliders(int sign);
  // Tells the resting animators that one at or below may have moved (animation.cpp).
  void ReportRestingWrite();
  // Adds (sign +1) or takes `count` resting animators on this transform and its ancestors.
  void CountResting(int64_t count);
  static inline uint64_t writes_ = 0;
  GameObject* owner_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  Vector3 localPosition_{0, 0, 0};
  Quaternion localRotation_{1, 0, 0, 0};
  Vector3 localScale_{1, 1, 1};
  uint64_t stamp_ = 0;
  // Kept by the physics world: enabled colliders on this object and below, the first of this
  // object's own, whether a write is waiting in the world's list, and the children with
  // colliders below (a list through those children).
  uint32_t colliders_ = 0;
  uint32_t resting_ = 0;  // animators at rest on this object and below (animation.cpp)
  bool reported_ = false;
  void* physicsEntries_ = nullptr;
  Transform* colliderChildren_ = nullptr;
  Transform* colliderNext_ = nullptr;
  Transform* colliderPrev_ = nullptr;
  // localToWorldMatrix() as last made, and writeCount() then (0: never): valid while no
  // transform on the chain was written since.
  mutable Matrix4 world_{1.f};
  mutable uint64_t worldAt_ = 0;
  // rotation() the same way.
  mutable Quaternion worldRotation_{1.f, 0.f, 0.f, 0.f};
  mutable uint64_t worldRotationAt_ = 0;
};

/// Base of every component. Override the lifecycle calls you need.
class Component : public Object {
 public:
  Component() = default;
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Scene& scene() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const;

  bool enabled() const { return enabled_; }
  /// Switches the component; OnEnable / OnDisable follow when its object is active.
  void SetEnabled(bool e);
  /// Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  /// Starts a timed routine owned by this component; it runs to its first co_await now.
  /// It stops when this component is destroyed or its object deactivated.
  RoutineId StartCoroutine(Routine routine);
  void StopCoroutine(RoutineId id);
  void StopAllCoroutines();

  // Lifecycle, called by the scene. A component that does not override Update, FixedUpdate or
  // LateUpdate is dropped from that phase after its first call, so it costs nothing per frame.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() { skipPhases_ |= kUpdatePhase; }
  virtual void FixedUpdate() { skipPhases_ |= kFixedPhase; }
  virtual void LateUpdate() { skipPhases_ |= kLatePhase; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  // Trigger events, delivered after each physics step to the components of both objects.
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(Collider& /*other*/) {}

  /// Deep copy for Instantiate. Use Behaviour<T> to get it for free.
  virtual std::unique_ptr<Component> Clone() const = 0;
  /// After Instantiate: point references into the template tree at the copies.
  virtual void OnCloned(const CloneMap& /*map*/) {}

 protected:
  /// Whether the engine should call Update / FixedUpdate / LateUpdate at all; asked once, when
  /// the component joins the scene.
  virtual bool WantsFrameCalls() const { return true; }
  /// Leaves the Update phase until ResumeUpdate: a component with nothing to do for a while
  /// (an idle effect) costs nothing per frame. Back, it is called in creation order again.
  void PauseUpdate();
  void ResumeUpdate();

 private:
  friend class GameObject;
  friend class Scene;
  // Frame phases; bits of listed_ and skipPhases_.
  static constexpr uint8_t kStartPhase = 1, kFixedPhase = 2, kUpdatePhase = 4, kLatePhase = 8;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and OnDisable not yet
  bool destroyed_ = false;
  bool registered_ = false;
  uint64_t order_ = 0;      // creation order, the order of calls within a phase
  uint8_t listed_ = 0;      // the phase lists of the scene that hold this component
  uint8_t skipPhases_ = 0;  // frame phases it has no code for
  uint8_t paused_ = 0;      // frame phases it left for now (not copied by Instantiate)
  bool hearsStay_ = true;   // has an OnTriggerStay of its own (AddComponent knows)
};

/// CRTP base for game components: Clone() copies the component with its copy constructor.
template <class T>
class Behaviour : public Component {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
};

class GameObject : public Object {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  Scene& scene() const { return *scene_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l) {
    if (l == layer_) return;
    layer_ = l;
    transform_.Touch();  // the physics world reads layers only of written objects
  }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Shows or hides the object and its subtree; OnEnable / OnDisable run at once.
  void SetActive(bool active);
  /// True for objects of a template tree: never updated, never found.
  bool isTemplate() const { return isTemplate_; }
  bool isDestroyed() const { return destroyed_; }

  /// Adds a component; Awake and OnEnable run at once when the object is active.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    // A class that declares no OnTriggerStay below Component names the empty one; the physics
    // world makes no stay events for objects where nothing would hear them.
    c->hearsStay_ = !std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider&)>;
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = detail::CastCache<T>::Cast(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = detail::CastCache<T>::Cast(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  /// Depth first, this object first; inactive objects are skipped unless asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  /// Whether a component here, enabled or not, has an OnTriggerStay of its own.
  bool hearsTriggerStay() const { return stayListeners_ != 0; }

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;
  void Attach(std::unique_ptr<Component> c);
  void UpdateActiveInHierarchy(bool parentActive);
  void CollectActivationChanges(bool parentActive, std::vector<GameObject*>& flipped);
  void SetTemplateFlag(bool t);

  Scene* scene_;
  Transform transform_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool isTemplate_ = false;
  bool destroyed_ = false;
  uint64_t serial_ = 0;  // creation order in the scene's object list, to find it there at once
  uint32_t stayListeners_ = 0;  // components with hearsStay_ (components are never taken out)
  std::vector<std::unique_ptr<Component>> components_;
};

/// Named physics layers, 32 at most; layer 0 is "Default".
class LayerMask {
 public:
  /// Index of a named layer, creating it on first use; -1 when all 32 are taken.
  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);
  static int GetMask(std::initializer_list<std::string_view> names);
};

/// Frame time. Seconds; deltaTime is scaled by timeScale and is the fixed step inside FixedUpdate.
class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static float time();
  static float unscaledTime();
  static float timeScale();
  static void SetTimeScale(float s);
  static int frameCount();
  static bool inFixedTimeStep();
};

/// One scene: owns every object; the front ends call Frame() once per displayed frame.
class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  /// The scene whose frame is running (the last one created and not yet destroyed when none
  /// runs), or nullptr when no scene exists.
  static Scene* Current();
  static Scene& Active();

  /// New empty object at the root, active.
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  /// New root of a template tree: inactive copies source, never updated or found.
  GameObject& CreateTemplate(std::string name);
  /// Deep copy of `original` (a template or a live object) under `parent`, at a world pose.
  GameObject& Instantiate(const GameObject& original, const Vector3& position,
                          const Quaternion& rotation, Transform* parent = nullptr);
  /// Deep copy keeping the original's local pose, under `parent`.
  GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr);
  /// Destroys an object with its subtree at the end of this frame, or `delay` seconds later.
  void Destroy(GameObject& obj, float delay = 0.f);
  /// Destroys a component at the end of this frame.
  void Destroy(Component& c);
  /// Destroys every object and template. Between frames (scene teardown) at once; inside a
  /// frame (from an Update, a routine, a callback) at the end of the frame, as Destroy does, so
  /// the caller lives to the end of it and what is made after the call stays.
  void Clear();

  /// First active object of that name, or nullptr. Templates are never found.
  GameObject* Find(std::string_view name) const;
  /// Every active object with that tag.
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  const std::vector<GameObject*>& roots() const { return roots_; }
  size_t objectCount() const { return objects_.size(); }

  /// Runs one frame of `dt` seconds (unscaled): fixed steps with trigger events, Update,
  /// routines, tweens, LateUpdate, late destruction.
  void Frame(float dt);
  /// Pauses or resumes the app: OnApplicationPause on every component; a paused scene keeps time
  /// still.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }

  PhysicsWorld& physics() { return *physics_; }
  TweenManager& tweens() { return *tweens_; }
  RoutineRunner& routines() { return routines_; }
  /// Unique among every scene of the process (an address may be reused by a later scene).
  uint64_t serial() const { return serial_; }
  /// The animators resting out of view (made on first use).
  AnimatorRest& animatorRest();
  /// While Update runs: whether the turn of `c` in this pass is over.
  bool UpdateTurnOver(const Component& c) const { return c.order_ < runningOrder_; }

  // Time state (read through Time::).
  struct Clock {
    float deltaTime = 0, unscaledDeltaTime = 0;
    double time = 0, unscaledTime = 0, fixedTime = 0;  // sums of many frames: float drifts
    float timeScale = 1, fixedDeltaTime = 0.02f, maximumDeltaTime = 1.f / 3.f;
    int frameCount = 0;
    bool inFixed = false;
  };
  Clock& clock() { return clock_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  void Register(Component& c);
  // Per-phase lists: components that may run in a phase, in creation order. A list holds at
  // least every active and enabled component that has the phase; calls still check the state.
  enum Phase { kStart, kFixed, kUpdate, kLate, kPhaseCount };
  struct PhaseList {
    std::vector<Component*> items;
    size_t cursor = 0;   // next to call while the phase runs
    bool stale = false;  // holds entries that may have left (compacted before the next run)
  };
  /// Called whenever `c` may have become active and enabled: lists it where it belongs.
  void Enlist(Component& c);
  /// The phase lists named by `phaseBits` (Component::k*Phase) may hold entries that left.
  void MarkStale(uint8_t phaseBits);
  void Compact(Phase p);
  template <class F>
  void RunPhase(Phase p, F&& call);
  void RunStartAndUpdate();
  void DestroyNow(GameObject& obj);
  void RunDestruction();
  // Clear between frames: everything, at once.
  void TearDown();
  void ReleaseDead();
  void StartPending();
  GameObject& CloneTree(const GameObject& src, Transform* parent, CloneMap& map,
                        std::vector<GameObject*>& created);
  GameObject& InstantiateTree(const GameObject& original, Transform* parent,
                              const Vector3* position, const Quaternion* rotation);
  void Activate(GameObject& root);
  void RemoveRoot(GameObject* o);
  void AddRoot(GameObject* o);

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
  std::vector<Component*> behaviours_;  // every component, in creation order
  PhaseList phases_[kPhaseCount];
  uint64_t nextOrder_ = 1;
  uint64_t runningOrder_ = 0;  // order of the component being called while a phase runs
  uint64_t nextSerial_ = 1;
  std::vector<GameObject*> pendingDestroy_;
  std::vector<Component*> pendingDestroyComponents_;
  // Destroyed in this pass, still allocated: their list entries are removed, then they are freed.
  std::vector<Component*> deadComponents_;
  std::vector<GameObject*> deadObjects_;
  struct Delayed {
    Ref<GameObject> obj;
    double at;
  };
  std::vector<Delayed> delayed_;
  Clock clock_;
  bool paused_ = false;
  bool inFrame_ = false;
  bool destroying_ = false;  // RunDestruction is calling handlers
  RoutineRunner routines_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<TweenManager> tweens_;
  std::unique_ptr<AnimatorRest> animatorRest_;
  uint64_t serial_;
};

// ---- inline and template definitions ----

// Walks up a chain (the physics world's, the transform caches') call this many times a frame.
inline Transform* Transform::parent() const {
  return parent_ ? &parent_->transform_ : nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (GameObject* c : transform_.children_)
    if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (auto& c : components_)
    if (auto* t = detail::CastCache<T>::Cast(c.get()); t && !c->destroyed_) out.push_back(t);
  for (GameObject* c : transform_.children_) c->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* o = this; o; o = o->transform_.parent_)
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return gameObject_->GetComponentInParent<T>();
}

template <class T>
T* Scene::FindObjectOfType(bool includeInactive) const {
  for (auto& o : objects_) {
    if (o->isTemplate_ || o->destroyed_ || (!includeInactive && !o->activeInHierarchy_)) continue;
    if (T* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  for (auto& o : objects_) {
    if (o->isTemplate_ || o->destroyed_ || (!includeInactive && !o->activeInHierarchy_)) continue;
    for (T* t : o->GetComponents<T>()) out.push_back(t);
  }
  return out;
}

}  // namespace ml
