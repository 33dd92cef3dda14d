/*
 * Hands out registry slots to objects and takes them back; a released slot goes onto a free list
 * with its generation raised, so ids kept from its earlier owner no longer match.
 */
#include "platform/object.h"

#include <cassert>

namespace ml {

std::vector<uint32_t>& ObjectRegistry::FreeList() {
  static std::vector<uint32_t> free;
  return free;
}

ObjectId ObjectRegistry::Register(Object* o) {
  auto& slots = Slots();
  auto& free = FreeList();
  uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<uint32_t>(slots.size());
    slots.emplace_back();
  }
  slots[index].ptr = o;
  return {index, slots[index].generation};
}

void ObjectRegistry::Unregister(ObjectId id) {
  auto& slots = Slots();
  assert(id.index < slots.size() && slots[id.index].generation == id.generation &&
         "object unregistered twice");
  Slot& s = slots[id.index];
  s.ptr = nullptr;
  ++s.generation;
  ++frees_;
  FreeList().push_back(id.index);
}

size_t ObjectRegistry::LiveCount() {
  // Slot 0 is never handed out or freed, hence the one subtracted.
  return Slots().size() - 1 - FreeList().size();
}

}  // namespace ml
