// State hooks: small classes that controller data attaches to animator states by name
// ("behaviours": ["RotatePlayer"]). Game code registers each class once under that name; every
// Animator makes its own instance per state that names it and tells it when the state starts and
// stops playing.
//
//   struct RotatePlayer : StateBehaviour {
//     void OnStateExit(Animator& a, const AnimStateInfo&, int) override { ... }
//   };
//   BF_REGISTER_STATE_BEHAVIOUR(RotatePlayer);
//
// A class whose instances need designer values describes them with StructFields<T> (registry.h);
// an Animator's scene data then sets them per animator:
//   "behaviours": { "JackHammerSMV": { "delay": 0.1, "endLocalPos": [0, 0.2, 0] } }
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/scene/registry.h"

namespace bf {

class Animator;

class StateBehaviour {
 public:
  virtual ~StateBehaviour() = default;
  // The state started playing: on the first frame of a default state, at the start of a crossfade
  // into it, on an instant switch or on Play(). The animator's gameObject() is the model.
  virtual void OnStateEnter(Animator& /*animator*/, const AnimStateInfo& /*state*/, int /*layer*/) {}
  // The state stopped playing: at the end of a crossfade out of it, on an instant switch or Play().
  // Its time is gone by then, so state.normalizedTime reads 0 unless it is still the layer's state.
  virtual void OnStateExit(Animator& /*animator*/, const AnimStateInfo& /*state*/, int /*layer*/) {}
};

using StateBehaviourFactory = std::function<std::unique_ptr<StateBehaviour>()>;

struct StateBehaviourClass {
  std::string name;
  StateBehaviourFactory create;
  // Only for classes with settings: fills an instance from scene data, and copies a filled one.
  std::function<void(StateBehaviour&, const Json&, FieldContext&)> readSettings;
  std::function<std::unique_ptr<StateBehaviour>(const StateBehaviour&)> clone;
};

// A later registration under the same name replaces the earlier one (and says so in the log).
void RegisterStateBehaviour(std::string name, StateBehaviourFactory factory);
void RegisterStateBehaviour(StateBehaviourClass cls);
const StateBehaviourClass* FindStateBehaviour(std::string_view name);
// "A, B, C" for messages; "(none)" when nothing is registered.
std::string RegisteredStateBehaviourNames();

template <class T>
void RegisterStateBehaviour(std::string name) {
  static_assert(std::is_base_of_v<StateBehaviour, T>);
  StateBehaviourClass cls;
  cls.name = std::move(name);
  cls.create = [] { return std::make_unique<T>(); };
  if constexpr (DescribedStruct<T>) {
    static_assert(std::is_copy_constructible_v<T>, "instances are copied from the one the settings filled");
    cls.readSettings = [](StateBehaviour& b, const Json& j, FieldContext& c) {
      Codec<T>::Read(j, static_cast<T&>(b), c);
    };
    cls.clone = [](const StateBehaviour& b) { return std::make_unique<T>(static_cast<const T&>(b)); };
  }
  RegisterStateBehaviour(std::move(cls));
}

#define BF_REGISTER_STATE_BEHAVIOUR(T) \
  [[maybe_unused]] static const bool bf_state_behaviour_##T = (::bf::RegisterStateBehaviour<T>(#T), true)

// One Animator's settings for its behaviours, by behaviour name.
struct StateBehaviourSettings {
  struct Entry {
    std::string name;
    Json data;
    // Filled from data when loaded; the animator's instances are copies of it.
    std::shared_ptr<const StateBehaviour> prototype;
  };
  std::vector<Entry> entries;

  const Entry* Find(std::string_view name) const;
};

// {"Name": {...settings...}, ...}; every name must be a registered behaviour.
template <>
struct Codec<StateBehaviourSettings> {
  static const char* Expected() { return "an object of state behaviour settings by name"; }
  static void Read(const Json& j, StateBehaviourSettings& v, FieldContext& c);
  static Json Write(const StateBehaviourSettings& v);
};

// A new instance of the named class for a state, from the settings when they name it. Null when
// the class is unknown.
std::unique_ptr<StateBehaviour> MakeStateBehaviour(std::string_view name, const StateBehaviourSettings& settings);

}  // namespace bf
