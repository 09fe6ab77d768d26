// The Animator component: runs an animator controller for the model it sits on.
//
// It advances every frame, during the update pass, by the scaled frame time times speed (real
// time when updateInRealTime is set), so time scale 0 freezes it; a disabled component or an
// inactive object does not advance. Clip events go out as messages by name from its object
// upward (GameObject::SendMessageUpwards), so a relay on the model or a controller on an ancestor
// answers them. State hooks named by the controller are StateBehaviour instances it makes when it
// binds (state_behaviour.h).
//
// Enabling it again (a pooled copy taken back, or SetActive(true)) rebinds: parameters, layer
// weights and states go back to the controller's defaults and the default states enter again on
// the next frame. Hook instances are kept, so what they looked up stays found.
//
// Without a controller every call is ignored and queries answer false, 0 or an invalid state.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/animation/animator.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/scene/state_behaviour.h"

namespace bf {

class Animator : public Component {
 public:
  // Scene data.
  AnimatorRef controller;
  float speed = 1;
  bool updateInRealTime = false;  // for models that move while the game is paused
  StateBehaviourSettings behaviours;

  Animator() = default;
  // Copies take the designer's values only; the copy binds for itself.
  Animator(const Animator& o);
  ~Animator() override;

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  // Swaps the controller at run time and binds at once.
  void SetController(AnimatorRef ref);
  // Back to the controller's defaults now, as on enable.
  void Rebind();
  bool bound() const { return playback_ != nullptr; }

  // Parameters by name. An unknown name or a call of the wrong type is ignored (and logged once
  // per controller); getters then answer false or 0.
  void SetBool(std::string_view name, bool value);
  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool IsTriggerSet(std::string_view name) const;
  // For setters on hot paths; an id holds while the same controller stays bound.
  AnimParamId ParameterId(std::string_view name) const;
  void SetFloat(AnimParamId id, float value);
  void SetBool(AnimParamId id, bool value);

  // Layers (0 is the base). Weights are held in 0..1.
  int layerCount() const;
  int GetLayerIndex(std::string_view name) const;  // -1 when absent
  void SetLayerWeight(int layer, float weight);
  float GetLayerWeight(int layer) const;

  // Jumps to a state at once; layer -1 plays the first layer that has a state of that name.
  // False for an unknown state or layer.
  bool Play(std::string_view state, int layer = -1, float normalizedTime = 0);

  // What the layers play: for game code and for the renderer, which poses the model from the
  // current state (and the next one, by GetTransitionBlend, while crossfading).
  bool IsPlaying(int layer) const;  // the layer shows a clip now (weight above 0)
  AnimStateInfo GetCurrentStateInfo(int layer) const;
  AnimStateInfo GetNextStateInfo(int layer) const;  // invalid outside a crossfade
  bool IsInTransition(int layer) const;
  float GetTransitionBlend(int layer) const;
  std::string_view GetCurrentStateName(int layer) const;
  // The running state machine itself (parameter values and the rest); null when unbound.
  const AnimatorPlayback* playback() const { return playback_.get(); }

 private:
  struct Hook {
    int layer;
    int state;
    std::string_view name;  // the controller's text
    std::unique_ptr<StateBehaviour> instance;
  };

  void Bind();
  AnimatorPlayback* Live();  // binds when the controller field was changed by hand
  void DeliverEvent(std::string_view name, const AnimEventArg& arg);
  void DeliverHook(std::string_view behaviour, std::string_view state, int layer, AnimHookPhase phase);
  AnimStateInfo HookedStateInfo(int layer, int state) const;

  std::unique_ptr<AnimatorPlayback> playback_;
  const AnimatorController* boundTo_ = nullptr;
  std::vector<Hook> hooks_;
  MessageArg eventArg_;  // reused, so string arguments do not allocate each time
  int delivering_ = 0;   // inside an event handler or hook
  bool resetOnEnable_ = false;
};

}  // namespace bf
