// A list of the enabled components of one kind (cameras, canvases, joysticks), in enable order.
// Entries are checked references: a world torn down without disable calls leaves dead entries,
// which are skipped and dropped at the next change.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/scene/object.h"

namespace bf {

template <class T>
class EnabledList {
 public:
  void Add(T* item) {
    Compact();
    for (const Ref<T>& r : items_)
      if (r.get() == item) return;
    items_.emplace_back(item);
  }
  void Remove(T* item) {
    items_.erase(
        std::remove_if(items_.begin(), items_.end(), [item](const Ref<T>& r) { return r.get() == item || !r; }),
        items_.end());
  }
  // Calls fn for every live entry of world (every world when null); stops when fn returns false.
  template <class F>
  void ForEach(const World* world, F&& fn) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      T* t = items_[i].get();
      if (!t || (world && t->world() != world)) continue;
      if (!fn(t)) return;
    }
  }

 private:
  void Compact() {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const Ref<T>& r) { return !r; }), items_.end());
  }
  std::vector<Ref<T>> items_;
};

}  // namespace bf
