#pragma once
// Identity of everything that can be destroyed, and handles that notice when it is gone.
//   Object        base of GameObject and Component: a registry slot with a generation
//   Ref<T>        generation-checked handle; get() answers nullptr once the object is destroyed
// Hold a Ref<T> across frames and across co_await; raw pointers only within one call.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ml {

struct ObjectId {
  uint32_t index = 0;  // 0 is never used: a default id is "none"
  uint32_t generation = 0;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
  explicit operator bool() const { return index != 0; }
};

class Object;

/// Process-wide table of live objects. Main thread only.
class ObjectRegistry {
 public:
  static ObjectId Register(Object* o);
  static void Unregister(ObjectId id);
  /// The live object of that id, or nullptr when it was destroyed. Inline: every Ref::get
  /// comes here, many times a frame.
  static Object* Resolve(ObjectId id) {
    const std::vector<Slot>& slots = Slots();
    if (id.index == 0 || id.index >= slots.size()) return nullptr;
    const Slot& s = slots[id.index];
    return s.generation == id.generation ? s.ptr : nullptr;
  }
  static size_t LiveCount();
  /// How many objects were destroyed so far: raw pointers resolved while it read n are all still
  /// good while it reads n, so a cache of many can skip resolving them again.
  static uint64_t FreeCount() { return frees_; }

 private:
  struct Slot {
    Object* ptr = nullptr;
    uint32_t generation = 1;
  };
  static std::vector<Slot>& Slots() {
    static std::vector<Slot> slots(1);  // slot 0 stays empty so a zero id means "none"
    return slots;
  }
  static std::vector<uint32_t>& FreeList();
  static inline uint64_t frees_ = 0;
};

/// Base of every scene object. Copying an Object gives the copy an identity of its own.
class Object {
 public:
  Object() : id_(ObjectRegistry::Register(this)) {}
  Object(const Object&) : id_(ObjectRegistry::Register(this)) {}
  Object& operator=(const Object&) { return *this; }  // identity never changes
  virtual ~Object() { ObjectRegistry::Unregister(id_); }

  ObjectId GetInstanceID() const { return id_; }

 private:
  ObjectId id_;
};

/// Handle to an Object that may be destroyed. Compares equal by identity.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* obj) : id_(obj ? obj->GetInstanceID() : ObjectId{}) {}
  Ref(const T& obj) : id_(obj.GetInstanceID()) {}
  template <class U>
  Ref(const Ref<U>& other) requires std::is_convertible_v<U*, T*> : id_(other.id()) {}

  /// The object, or nullptr when it never was set or has been destroyed.
  T* get() const {
    Object* o = ObjectRegistry::Resolve(id_);
    return o ? static_cast<T*>(o) : nullptr;
  }
  /// The object; asserts when it is gone (test the handle first: `if (T* p = ref.get())`).
  T* operator->() const {
    T* p = get();
    assert(p && "Ref: the object is gone or was never set; test the handle before using it");
    return p;
  }
  T& operator*() const {
    T* p = get();
    assert(p && "Ref: the object is gone or was never set; test the handle before using it");
    return *p;
  }
  explicit operator bool() const { return get() != nullptr; }
  /// True when the handle was set to an object that no longer exists.
  bool IsGone() const { return id_ && !get(); }
  ObjectId id() const { return id_; }
  void reset() { id_ = {}; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.id_ == b.id_; }

 private:
  ObjectId id_;
};

}  // namespace ml
