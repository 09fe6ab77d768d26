// The animation state machine that runs one AnimatorController for one model. Game objects hold it
// through the Animator component (animator_component.h).
//
// Each layer plays one state at a time, or two while it crossfades. Update(dt) advances the states,
// fires the clip events whose times were crossed, finishes crossfades and takes at most one
// transition per layer. Events and state hooks reach the owner through two sinks, called after
// the whole step so a sink may set parameters, weights or Play() without disturbing it.
//
// Rules worth knowing (docs/animators.md has the designer's view):
// - dt is scaled time; a step of 0 (time scale 0, or speed 0) changes nothing at all.
// - An event fires when its time is reached: the first step of a state includes its start time,
//   later steps the interval (previous, now]. A looping state fires each event once per pass, and
//   a long step that spans several passes fires them all, in order (up to the last 64 passes of
//   one step, so a clip far shorter than a frame cannot flood the game). A non-looping state fires
//   its events once; its time keeps running past the end while the last pose holds.
// - During a crossfade only the destination state fires events; the source is on its way out.
// - A layer of weight 0 still runs its states, transitions and hooks, but fires no events.
// - Transitions: any-state ones first, then the current state's, in order; the first that passes
//   wins and consumes the triggers its conditions read. During a crossfade only any-state
//   transitions are checked; one that fires ends the running fade at once.
// - Hooks: a state's behaviours hear "enter" when it starts playing and "exit" when it stops. In
//   a crossfade the destination enters at its start and the source exits at its end; a switch of
//   duration 0 exits the old state before entering the new one. Default states enter on the
//   first step, or on Play().
// - IsPlaying(layer): the layer's weight is above 0 and its current state has a clip, or it is
//   crossfading into a state with a clip. A finished non-looping clip still counts: it holds its
//   last pose. A state without a clip is the "playing nothing" state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/animation/animator_controller.h"

namespace bf {

enum class AnimHookPhase : uint8_t { Enter, Exit };

// A parameter looked up once by name, for setters on hot paths.
struct AnimParamId {
  int index = -1;
  bool valid() const { return index >= 0; }
};

// What a layer plays, for the renderer and the game.
struct AnimStateInfo {
  int state = -1;  // index in the layer; -1 when nothing (no next state outside a crossfade)
  std::string_view name;
  uint32_t nameHash = 0;
  std::string_view clip;  // empty for a state without a clip
  float length = 0;       // seconds
  bool loop = false;
  float normalizedTime = 0;  // keeps growing: the whole part counts finished passes
  float clipTime = 0;        // seconds into the clip to pose: wrapped when looping, held at the end otherwise

  bool valid() const { return state >= 0; }
};

class AnimatorPlayback {
 public:
  using EventSink = std::function<void(std::string_view name, const AnimEventArg& arg)>;
  using HookSink =
      std::function<void(std::string_view behaviour, std::string_view state, int layer, AnimHookPhase phase)>;

  explicit AnimatorPlayback(std::shared_ptr<const AnimatorController> controller);

  const AnimatorController& controller() const { return *controller_; }
  void SetEventSink(EventSink sink) { eventSink_ = std::move(sink); }
  void SetHookSink(HookSink sink) { hookSink_ = std::move(sink); }

  // Parameters. A name the controller lacks, or a call of the wrong type, is ignored (and logged
  // once per controller); getters then answer false or 0.
  AnimParamId ParameterId(std::string_view name) const;
  void SetBool(std::string_view name, bool value) { SetBool(Lookup(name, AnimParamType::Bool), value); }
  void SetFloat(std::string_view name, float value) { SetFloat(Lookup(name, AnimParamType::Float), value); }
  void SetInteger(std::string_view name, int value) { SetInteger(Lookup(name, AnimParamType::Int), value); }
  void SetTrigger(std::string_view name) { SetTrigger(Lookup(name, AnimParamType::Trigger)); }
  void ResetTrigger(std::string_view name) { ResetTrigger(Lookup(name, AnimParamType::Trigger)); }
  bool GetBool(std::string_view name) const { return GetBool(Lookup(name, AnimParamType::Bool)); }
  float GetFloat(std::string_view name) const { return GetFloat(Lookup(name, AnimParamType::Float)); }
  int GetInteger(std::string_view name) const { return GetInteger(Lookup(name, AnimParamType::Int)); }
  bool IsTriggerSet(std::string_view name) const { return IsTriggerSet(Lookup(name, AnimParamType::Trigger)); }

  // By id; an invalid id or one of another type is ignored silently.
  void SetBool(AnimParamId id, bool value);
  void SetFloat(AnimParamId id, float value);
  void SetInteger(AnimParamId id, int value);
  void SetTrigger(AnimParamId id);
  void ResetTrigger(AnimParamId id);
  bool GetBool(AnimParamId id) const;
  float GetFloat(AnimParamId id) const;
  int GetInteger(AnimParamId id) const;
  bool IsTriggerSet(AnimParamId id) const;

  // Layers. Weights are held in 0..1; an unknown layer index is ignored.
  int layerCount() const { return static_cast<int>(layers_.size()); }
  int GetLayerIndex(std::string_view name) const { return controller_->FindLayer(name); }
  void SetLayerWeight(int layer, float weight);
  float GetLayerWeight(int layer) const;

  // Playback. speed multiplies every step (1 by default; 0 freezes like time scale 0).
  float speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed < 0 ? 0 : speed; }
  void Update(float dt);
  // Jumps to a state at once, ending any crossfade: what played exits and the state enters, even
  // when it is the state already playing. False (and nothing changes) for an unknown state or layer.
  bool Play(std::string_view state, int layer = 0, float normalizedTime = 0);
  bool Play(int stateIndex, int layer, float normalizedTime = 0);
  // Back to the controller's defaults, as newly made (no hooks: the default states enter again
  // on the next step). For objects taken from a pool.
  void Reset();

  // Queries.
  AnimStateInfo GetCurrentStateInfo(int layer) const;
  AnimStateInfo GetNextStateInfo(int layer) const;  // invalid outside a crossfade
  bool IsInTransition(int layer) const;
  float GetTransitionBlend(int layer) const;  // weight of the next state, 0..1; 0 outside a crossfade
  std::string_view GetCurrentStateName(int layer) const;
  uint32_t GetCurrentStateNameHash(int layer) const;
  bool IsPlaying(int layer) const;

 private:
  struct Value {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct LayerState {
    float weight = 1;
    bool entered = false;  // the current state's enter hooks have been queued
    int current = 0;
    double time = 0;    // seconds
    bool fresh = true;  // the next step includes the start time (events at it fire)
    int next = -1;
    double nextTime = 0;
    bool nextFresh = true;
    double fadeElapsed = 0;
    double fadeDuration = 0;
  };
  // Events and hooks wait here until the step is done.
  struct Pending {
    enum class Kind : uint8_t { Event, Hook } kind;
    AnimHookPhase phase;
    int layer;
    int state;
    int event;
  };

  AnimParamId Lookup(std::string_view name, AnimParamType type) const;
  const Value* ValueOf(AnimParamId id, AnimParamType type) const;
  Value* ValueOf(AnimParamId id, AnimParamType type);
  double StateSpeed(const AnimStateDef& s) const;
  void StepLayer(int layer, double step);
  void QueueEvents(int layer, int state, double from, double to, bool includeFrom);
  void QueueHook(int layer, int state, AnimHookPhase phase);
  bool Passes(const AnimTransitionDef& t, double prevNorm, double curNorm, bool loop) const;
  bool ConditionHolds(const AnimCondition& c) const;
  void StartTransition(int layer, const AnimTransitionDef& t);
  bool ValidLayer(int layer) const { return layer >= 0 && layer < static_cast<int>(layers_.size()); }
  AnimStateInfo Info(int layer, int state, double time) const;
  void Flush();

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<Value> values_;
  std::vector<LayerState> layers_;
  std::vector<Pending> pending_;
  EventSink eventSink_;
  HookSink hookSink_;
  float speed_ = 1;
  bool updating_ = false;
  bool flushing_ = false;
};

}  // namespace bf
