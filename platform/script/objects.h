// ObjectTable: the objects scripts can see, addressed by handles (slot +
// generation) so a freed object is recognised instead of being used. Program
// objects are only borrowed; objects a script creates are owned here and
// freed when the script frees them or at the next compile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "script/value.h"

namespace script {

class ClassDef;

enum class ObjectOwner : std::uint8_t { Program, Script };

struct ObjectEntry {
  void* ptr = nullptr;
  std::shared_ptr<void> holder;          // keeps a script-owned object alive
  const std::type_info* type = nullptr;  // C++ type ptr points to
  std::shared_ptr<const ClassDef> cls;
  ObjectOwner owner = ObjectOwner::Script;
  std::uint32_t generation = 1;
  bool alive = false;
};

class ObjectTable {
 public:
  ObjectTable();
  ObjectRef Add(void* ptr, std::shared_ptr<void> holder, const std::type_info& type,
                std::shared_ptr<const ClassDef> cls, ObjectOwner owner);
  // The live entry; "Object has been freed" for a stale handle, nullptr for nil.
  const ObjectEntry* Get(ObjectRef ref) const;
  // Frees a script-owned object; a program object cannot be freed.
  void Free(ObjectRef ref);
  // A program object leaves: its handles become stale.
  void Forget(const void* ptr);
  // The handle of a live object at ptr (nil when none).
  ObjectRef Find(const void* ptr) const;
  void FreeScriptObjects();
  std::size_t LiveCount() const;

 private:
  void Release(std::uint32_t slot);
  std::vector<ObjectEntry> entries_;
  std::vector<std::uint32_t> freeSlots_;
};

}  // namespace script
