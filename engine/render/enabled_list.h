#pragma once
// The enabled components of one kind in a world, kept up to date by their own
// onEnable and onDisable, so a backend walks them each frame without searching
// the world or allocating.
#include <algorithm>
#include <vector>

#include "engine/core/ref.h"

namespace qv {

template <class T>
class EnabledList {
 public:
  void add(T* item) { items_.push_back(item); }
  void remove(T* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);  // keeps creation order
  }
  // Visits the live, active and enabled items in the order they were enabled.
  template <class F>
  void forEach(F&& visit) const {
    for (const Ref<T>& ref : items_)
      if (T* item = ref.get(); item && item->isActiveAndEnabled()) visit(*item);
  }
  size_t size() const { return items_.size(); }

 private:
  std::vector<Ref<T>> items_;
};

}  // namespace qv
