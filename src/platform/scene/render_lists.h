// What the front ends draw and play each frame: per world, one list per kind of renderer, effect
// and sound component, holding exactly the components that are enabled and active in the
// hierarchy. Components join their list when enabled and leave when disabled or freed, so a
// front end walks a flat array with no search and no allocation:
//
//   const RenderLists& lists = RenderListsOf(world);
//   for (MeshRenderer* m : lists.meshes) ...            // parts, materials, transform
//   for (ParticleSystem* ps : lists.particles) ...      // ps->particles()
//   for (AudioSource* s : lists.audioSources) ...       // s->voiceCount(), s->GetVoice(i)
//
// Order inside a list is not meaningful (removal swaps the last entry into the gap).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace bf {

class World;
class MeshRenderer;
class TrailRenderer;
class LineRenderer;
class ParticleSystem;
class AudioSource;
class AudioListener;

// Run-time state that a copy of a component starts without (a copy is a new thing in play).
template <class T>
struct Fresh {
  T value{};
  Fresh() = default;
  Fresh(const Fresh&) {}
  Fresh& operator=(const Fresh&) { return *this; }
  T* operator->() { return &value; }
  const T* operator->() const { return &value; }
  T& operator*() { return value; }
  const T& operator*() const { return value; }
};

template <class T>
class LiveList;

// A component's place in its live list; copies are never in one.
template <class T>
struct LiveSlot {
  LiveList<T>* list = nullptr;
  size_t index = 0;
  LiveSlot() = default;
  LiveSlot(const LiveSlot&) {}
  LiveSlot& operator=(const LiveSlot&) { return *this; }
};

template <class T>
class LiveList {
 public:
  std::span<T* const> items() const { return {items_.data(), items_.size()}; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* operator[](size_t i) const { return items_[i]; }
  typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T*>::const_iterator end() const { return items_.end(); }

  void Add(T* item, LiveSlot<T>& slot) {
    if (slot.list) return;
    slot.list = this;
    slot.index = items_.size();
    items_.push_back(item);
    slots_.push_back(&slot);
  }
  // Leaves whichever list the slot is in.
  static void Remove(LiveSlot<T>& slot) {
    LiveList* l = slot.list;
    if (!l) return;
    const size_t last = l->items_.size() - 1;
    if (slot.index != last) {
      l->items_[slot.index] = l->items_[last];
      l->slots_[slot.index] = l->slots_[last];
      l->slots_[slot.index]->index = slot.index;
    }
    l->items_.pop_back();
    l->slots_.pop_back();
    slot.list = nullptr;
  }

 private:
  std::vector<T*> items_;
  std::vector<LiveSlot<T>*> slots_;
};

struct RenderLists {
  LiveList<MeshRenderer> meshes;
  LiveList<TrailRenderer> trails;
  LiveList<LineRenderer> lines;
  LiveList<ParticleSystem> particles;
  LiveList<AudioSource> audioSources;
  LiveList<AudioListener> audioListeners;
};

// The lists of one world, made on first use. They outlive the world harmlessly: its components
// leave them as they are freed.
RenderLists& RenderListsOf(const World& world);

}  // namespace bf
