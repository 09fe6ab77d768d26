// Object pool: copies of templates taken at a pose and given back at once or after a delay.
// A delayed return belongs to the spawn that scheduled it: if the copy was returned and taken
// again in between, the old return does nothing.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/scene/object.h"

namespace bf {

class World;

class ObjectPool {
 public:
  explicit ObjectPool(World& world);

  // A copy of templ, active, at the given world pose (parented if parent is set).
  GameObject* Spawn(const GameObject& templ, const Vector3& position, const Quaternion& rotation,
                    Transform* parent = nullptr);
  // Gives the copy back at once: it is hidden until taken again.
  void Return(GameObject* go);
  // Gives this spawn of the copy back after delay scaled seconds.
  void Return(GameObject* go, float delay);
  // Called by the world every frame.
  void Update(float time);

  // Holds `count` more copies of templ made while the hold lasts, given back and waiting: a user
  // that will spawn them in play (an archer's arrows) has them made as it comes into the world, not
  // in the fight. The copies stay when the hold ends; a later hold counts them in.
  void Reserve(const GameObject& templ, int count);
  void Unreserve(const GameObject& templ, int count);

  bool IsPooled(const GameObject* go) const;
  size_t FreeCount(const GameObject& templ) const;
  // Lets go of what it knew about copies that were destroyed (a scene unload takes them all): the
  // world calls it after an unload, and a spawn does when the copies known have doubled.
  void Forget();
  // Copies it knows of, live or given back.
  size_t Known() const { return info_.size(); }

 private:
  struct Info {
    Ref<GameObject> go;  // goes null once the copy is destroyed
    const GameObject* templ = nullptr;
    uint32_t serial = 0;
    bool free = false;
  };
  struct PendingReturn {
    Ref<GameObject> go;
    uint32_t serial;
    float at;
  };
  GameObject* MakeCopy(const GameObject& templ, const Vector3& position, const Quaternion& rotation, Transform* parent);
  World& world_;
  std::unordered_map<const GameObject*, std::vector<Ref<GameObject>>> free_;
  std::unordered_map<uint64_t, Info> info_;
  std::vector<PendingReturn> pending_;
  std::unordered_map<const GameObject*, int> reserved_;  // copies held per template
  size_t forgetAt_ = 256;                                // copies known at which a spawn sweeps out the destroyed ones
  float now_ = 0;
};

}  // namespace bf
