// One instance of T for the whole run: the first one created wins and survives scene loads;
// later ones destroy their own object. Instance finds or makes one on demand.
#pragma once

#include <string>

#include "platform/scene/world.h"

namespace bf {

template <class T>
class Singleton : public Component {
 public:
  static T* Instance() {
    if (!instance_) {
      World& world = World::Current();
      instance_ = world.FindObjectOfType<T>();
      if (!instance_) instance_ = world.CreateObject(TypeName())->AddComponent<T>();
    }
    return instance_.get();
  }
  static bool HasInstance() { return static_cast<bool>(instance_); }

  void Awake() override {
    World::Current().DontDestroyOnLoad(gameObject());
    if (!instance_) {
      instance_ = static_cast<T*>(this);
    } else if (instance_->gameObject() != gameObject()) {
      World::Current().Destroy(gameObject());
    }
  }

 protected:
  static std::string TypeName() {
    const std::string& n = ComponentTypeOf<T>().name;
    return n.empty() ? "Singleton" : n;
  }

 private:
  static inline Ref<T> instance_;
};

}  // namespace bf
