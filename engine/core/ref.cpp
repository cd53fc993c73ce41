#include "engine/core/ref.h"

namespace qv {

ObjectTable::Id ObjectTable::add(Object* object) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = uint32_t(slots_.size());
    slots_.push_back({});
  }
  slots_[index].object = object;
  ++live_;
  return {index, slots_[index].generation};
}

void ObjectTable::release(Id id) {
  if (id.generation == 0 || id.index >= slots_.size()) return;
  Slot& s = slots_[id.index];
  if (s.generation != id.generation) return;
  s.object = nullptr;
  // Skip 0 on wrap so that it never names a live object.
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(id.index);
  --live_;
}

}  // namespace qv
