// ObjectTable. Slot 0 stays empty so the zero handle is nil; a freed slot
// gets a new generation before it is reused, which makes old handles stale.
#include "script/objects.h"

#include "rtl/exceptions.h"

namespace script {

namespace {
constexpr const char* kFreed = "Object has been freed";
constexpr const char* kProgramOwned = "Object is owned by the program and cannot be freed";
}  // namespace

ObjectTable::ObjectTable() { entries_.emplace_back(); }

ObjectRef ObjectTable::Add(void* ptr, std::shared_ptr<void> holder, const std::type_info& type,
                           std::shared_ptr<const ClassDef> cls, ObjectOwner owner) {
  std::uint32_t slot;
  if (!freeSlots_.empty()) {
    // The most recently freed slot is taken first. Release has already raised its generation, so
    // Add keeps that number and old handles to the slot fail in Get.
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  ObjectEntry& e = entries_[slot];
  e.ptr = ptr;
  e.holder = std::move(holder);
  e.type = &type;
  e.cls = std::move(cls);
  e.owner = owner;
  e.alive = true;
  return ObjectRef{slot, e.generation};
}

const ObjectEntry* ObjectTable::Get(ObjectRef ref) const {
  if (ref.IsNil()) return nullptr;
  if (ref.slot >= entries_.size()) throw rtl::Exception(kFreed);
  const ObjectEntry& e = entries_[ref.slot];
  // Both tests are needed: alive catches a freed slot that is still empty, the generation one that
  // is in use again. If slot 3 was freed at generation 1 and refilled at generation 2, the handle
  // {3, 1} still raises.
  if (!e.alive || e.generation != ref.generation) throw rtl::Exception(kFreed);
  return &e;
}

void ObjectTable::Free(ObjectRef ref) {
  const ObjectEntry* e = Get(ref);
  if (e == nullptr) return;  // Free on nil does nothing
  if (e->owner == ObjectOwner::Program) throw rtl::Exception(kProgramOwned);
  Release(ref.slot);
}

void ObjectTable::Release(std::uint32_t slot) {
  ObjectEntry& e = entries_[slot];
  // Take the holder out first: the object's destructor may reach the table.
  std::shared_ptr<void> holder = std::move(e.holder);
  // The entry is cleared and its slot queued before the holder lets go, so a destructor that calls
  // back meets a finished release. It may add an object and make entries_ reallocate, so e must
  // not be used after holder.reset().
  e = ObjectEntry{nullptr, nullptr, nullptr, nullptr, ObjectOwner::Script, e.generation + 1, false};
  // The counter wraps from 4294967295 to 0 and is then moved on to 1, the value a new entry starts
  // with.
  if (e.generation == 0) e.generation = 1;
  freeSlots_.push_back(slot);
  holder.reset();
}

void ObjectTable::Forget(const void* ptr) {
  // There is no early exit: if the same address was added twice, both entries are released.
  for (std::uint32_t s = 1; s < entries_.size(); ++s) {
    if (entries_[s].alive && entries_[s].ptr == ptr) Release(s);
  }
}

ObjectRef ObjectTable::Find(const void* ptr) const {
  for (std::uint32_t s = 1; s < entries_.size(); ++s) {
    if (entries_[s].alive && entries_[s].ptr == ptr) return ObjectRef{s, entries_[s].generation};
  }
  return {};
}

void ObjectTable::FreeScriptObjects() {
  for (std::uint32_t s = 1; s < entries_.size(); ++s) {
    if (entries_[s].alive && entries_[s].owner == ObjectOwner::Script) Release(s);
  }
}

std::size_t ObjectTable::LiveCount() const {
  std::size_t n = 0;
  for (const ObjectEntry& e : entries_) n += e.alive ? 1 : 0;
  return n;
}

}  // namespace script
