/*
 * Tracks live objects in a slot table so that an id can be checked before its pointer is used.
 * Construction takes a slot; destruction returns it to a free list with a raised generation, which
 * makes older ids fail in Resolve. Destroy defers to the current player when there is one and
 * otherwise acts at once.
 */
#include "engine/core/object.h"

#include <vector>

#include "engine/core/player.h"

namespace engine {
namespace {

struct Slot {
  Object* object = nullptr;
  std::uint32_t generation = 1;
  // Index of the next free slot, meaningful only while this slot is free; 0 ends the list.
  std::uint32_t nextFree = 0;
};

struct Registry {
  std::vector<Slot> slots{Slot{}};  // slot 0 stays empty
  std::uint32_t freeHead = 0;
  std::size_t live = 0;
};

Registry& R() {
  static Registry registry;
  return registry;
}

ObjectId Register(Object* object) {
  Registry& r = R();
  std::uint32_t index;
  if (r.freeHead != 0) {
    index = r.freeHead;
    r.freeHead = r.slots[index].nextFree;
  } else {
    index = static_cast<std::uint32_t>(r.slots.size());
    r.slots.emplace_back();
  }
  r.slots[index].object = object;
  ++r.live;
  return ObjectId{index, r.slots[index].generation};
}

void Unregister(ObjectId id) {
  Registry& r = R();
  Slot& slot = r.slots[id.slot];
  slot.object = nullptr;
  // An id {5, 1} stops matching here as slot 5 moves to generation 2, even after a new object
  // takes the slot.
  ++slot.generation;
  slot.nextFree = r.freeHead;
  r.freeHead = id.slot;
  --r.live;
}

}  // namespace

Object::Object() : id_(Register(this)) {}
Object::~Object() { Unregister(id_); }

Object* Object::Resolve(ObjectId id) {
  Registry& r = R();
  if (id.slot == 0 || id.slot >= r.slots.size()) return nullptr;
  const Slot& slot = r.slots[id.slot];
  return slot.generation == id.generation ? slot.object : nullptr;
}

std::size_t Object::LiveCount() { return R().live; }

void Object::Destroy(Object* object) {
  if (!object || object->destroyPending_) return;
  object->destroyPending_ = true;
  if (Player* player = Player::Current()) {
    player->QueueDestroy(object);
  } else {
    object->DestroyNow();
  }
}

void Object::DestroyImmediate(Object* object) {
  if (!object) return;
  // An object already pending is not turned away: it goes now, and the id left in the player's
  // queue no longer resolves once it is freed.
  object->destroyPending_ = true;
  object->DestroyNow();
}

}  // namespace engine
