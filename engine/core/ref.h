#pragma once
// Weak, generational references to scene objects and components. A reference
// to something destroyed (at the end of the frame of its Destroy) reads as none.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class Object;

// The world's table of live objects: a slot per object, bumped on release.
class ObjectTable {
 public:
  struct Id {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 never names a live object
    bool operator==(const Id&) const = default;
  };
  Id add(Object* object);
  void release(Id id);
  Object* get(Id id) const {
    if (id.generation == 0 || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.object : nullptr;
  }
  size_t live() const { return live_; }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

// Base of scene objects and components: what a reference can point at.
class Object {
 public:
  virtual ~Object() = default;
  ObjectTable::Id objectId() const { return id_; }
  ObjectTable* objectTable() const { return table_; }
  // Marked by Destroy; the object stays usable until the end of the frame.
  bool destroyPending() const { return destroyPending_; }

 protected:
  friend class World;
  ObjectTable* table_ = nullptr;
  ObjectTable::Id id_{};
  bool destroyPending_ = false;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {
    if (object && object->objectTable()) {
      table_ = object->objectTable();
      id_ = object->objectId();
    }
  }
  template <class U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return table_ ? static_cast<T*>(table_->get(id_)) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }
  void reset() { table_ = nullptr; id_ = {}; }

 private:
  ObjectTable* table_ = nullptr;
  ObjectTable::Id id_{};
};

}  // namespace qv
