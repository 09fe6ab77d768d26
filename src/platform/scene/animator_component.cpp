/*
 * Binds an animator controller to a scene object, drives it once per frame and carries its clip
 * events and state hooks back out to the scene. Live() is the gate for everything that changes
 * playback: it compares the controller field with the bound controller and calls Bind() when they
 * differ, so code may simply assign the field. Const queries read the current playback without
 * binding. During Update the playback calls back through two sinks into DeliverEvent and
 * DeliverHook, which raise delivering_ so that no rebind can destroy the playback in mid-step. The
 * registration block exposes the fields and a set of console commands that check their arguments
 * before forwarding.
 */
#include "platform/scene/animator_component.h"

#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/scene/world.h"

namespace bf {

namespace {

// Console helpers: the parameter of that name, of the wanted type.
ConsoleResult FindParam(const Animator& a, const std::string& name, AnimParamType* type) {
  // Reads playback() and so does not bind: an animator that has not bound yet reports the same
  // error as one with no controller.
  if (!a.playback()) return ConsoleResult::Error("no animator controller");
  const AnimatorController& c = a.playback()->controller();
  int index = c.FindParameter(name);
  // Returning here leaves *type untouched, so callers must test ok before they use it.
  if (index < 0) return ConsoleResult::Error("no parameter '" + name + "' in " + c.name);
  *type = c.parameters[static_cast<size_t>(index)].type;
  return ConsoleResult::Ok("");
}

// Setters return nothing and ignore a bad name or type, so console commands check here first to be
// able to say what was wrong. A matching parameter returns FindParam's empty Ok, which the caller
// replaces with its own text.
ConsoleResult ExpectParam(const Animator& a, const std::string& name, AnimParamType wanted) {
  // Indexed by the numeric value of AnimParamType, so the order must follow the enum; a new type
  // needs its name added here.
  static const char* const kNames[] = {"bool", "float", "int", "trigger"};
  AnimParamType actual{};
  ConsoleResult r = FindParam(a, name, &actual);
  if (!r.ok || actual == wanted) return r;
  return ConsoleResult::Error("'" + name + "' is a " + kNames[static_cast<int>(actual)] + ", not a " +
                              kNames[static_cast<int>(wanted)]);
}

// The caller checks that layer exists. The part after the arrow is the crossfade's target, so it
// appears only while IsInTransition holds.
std::string DescribeLayer(const Animator& a, int layer) {
  AnimStateInfo cur = a.GetCurrentStateInfo(layer);
  std::string s = std::string(cur.name) + " " + FormatConsoleFloat(cur.normalizedTime);
  if (a.IsInTransition(layer)) s += " -> " + std::string(a.GetNextStateInfo(layer).name);
  return s;
}

}  // namespace

BF_REGISTER_COMPONENT(Animator) {
  r.Field("controller", &Animator::controller);
  r.Field("speed", &Animator::speed);
  r.Field("updateInRealTime", &Animator::updateInRealTime);
  r.Field("behaviours", &Animator::behaviours);
  r.Validate([](const Animator& a, std::vector<std::string>& errors) {
    // Written as a negated >= so that NaN is rejected along with negative speeds; 0 passes and
    // holds the animation still.
    if (!(a.speed >= 0)) errors.push_back("speed: found " + FormatConsoleFloat(a.speed) + ", expected 0 or more");
  });

  r.Callable("SetBool", [](Animator& a, const std::string& name, bool value) {
    ConsoleResult r = ExpectParam(a, name, AnimParamType::Bool);
    if (!r.ok) return r;
    a.SetBool(name, value);
    return ConsoleResult::Ok(name + "=" + (value ? "true" : "false"));
  });
  r.Callable("SetFloat", [](Animator& a, const std::string& name, float value) {
    ConsoleResult r = ExpectParam(a, name, AnimParamType::Float);
    if (!r.ok) return r;
    a.SetFloat(name, value);
    return ConsoleResult::Ok(name + "=" + FormatConsoleFloat(value));
  });
  r.Callable("SetInteger", [](Animator& a, const std::string& name, int value) {
    ConsoleResult r = ExpectParam(a, name, AnimParamType::Int);
    if (!r.ok) return r;
    a.SetInteger(name, value);
    return ConsoleResult::Ok(name + "=" + std::to_string(value));
  });
  r.Callable("SetTrigger", [](Animator& a, const std::string& name) {
    ConsoleResult r = ExpectParam(a, name, AnimParamType::Trigger);
    if (!r.ok) return r;
    a.SetTrigger(name);
    return ConsoleResult::Ok(name + " set");
  });
  r.Callable("Get", [](Animator& a, const std::string& name) {
    AnimParamType t{};
    ConsoleResult r = FindParam(a, name, &t);
    if (!r.ok) return r;
    // There is no default case: each known type returns its own text, and the line after the
    // switch answers only for a value outside the enum.
    switch (t) {
      case AnimParamType::Bool:
        return ConsoleResult::Ok(a.GetBool(name) ? "true" : "false");
      case AnimParamType::Float:
        return ConsoleResult::Ok(FormatConsoleFloat(a.GetFloat(name)));
      case AnimParamType::Int:
        return ConsoleResult::Ok(std::to_string(a.GetInteger(name)));
      case AnimParamType::Trigger:
        return ConsoleResult::Ok(a.IsTriggerSet(name) ? "set" : "unset");
    }
    return ConsoleResult::Error("?");
  });
  // "Play STATE [LAYER]": every layer that has the state when no layer is given.
  r.Callable("Play", [](Animator& a, const std::string& state, std::optional<int> layerIndex) {
    // -1 hands the choice of layer to Animator::Play, which takes the first layer that has the
    // state.
    int layer = layerIndex.value_or(-1);
    // Checked separately because Play also returns false without a controller, which would then be
    // reported as an unknown state.
    if (!a.bound()) return ConsoleResult::Error("no animator controller");
    if (!a.Play(state, layer)) return ConsoleResult::Error("no state '" + state + "' on that layer");
    // Finds the layer that now shows the state so the reply can include its time. With layer 2
    // given only i == 2 can match; with -1 the lowest matching layer is described. If none reports
    // the state as current, the reply is just its name.
    for (int i = 0; i < a.layerCount(); ++i)
      if (a.GetCurrentStateName(i) == state && (layer < 0 || layer == i)) return ConsoleResult::Ok(DescribeLayer(a, i));
    return ConsoleResult::Ok(state);
  });
  // "State [LAYER]": "Swing 1.25" (state and normalised time), with "-> Next" while crossfading.
  r.Callable("State", [](Animator& a, std::optional<int> layerIndex) {
    int layer = layerIndex.value_or(0);
    if (!a.bound()) return ConsoleResult::Error("no animator controller");
    // DescribeLayer does no range check, so it happens here. With 2 layers, 0 and 1 pass, and 2
    // answers "no layer 2 (there are 2)".
    if (layer < 0 || layer >= a.layerCount())
      return ConsoleResult::Error("no layer " + std::to_string(layer) + " (there are " +
                                  std::to_string(a.layerCount()) + ")");
    return ConsoleResult::Ok(DescribeLayer(a, layer));
  });
}

// Playback, hooks and the reset flag are left at their defaults. The playback's sinks capture the
// this pointer of the animator that made them, so sharing it would send the copy's events to the
// original.
Animator::Animator(const Animator& o)
    : Component(o),
      controller(o.controller),
      speed(o.speed),
      updateInRealTime(o.updateInRealTime),
      behaviours(o.behaviours) {}

Animator::~Animator() = default;

// Binding -----------------------------------------------------------------------------------------

void Animator::Bind() {
  // Everything from the previous controller goes first: hook names are views into that
  // controller's text, and hook indices refer to its layers and states.
  hooks_.clear();
  playback_.reset();
  // A new playback already stands at the controller's defaults. Clearing the flag also means that
  // parameters set after a swap on a disabled animator survive the next enable.
  resetOnEnable_ = false;
  // Recorded before the null test, so with no controller both sides of the comparison in Live()
  // are null and it does not call Bind() again on each use.
  boundTo_ = controller.controller.get();
  if (!boundTo_) return;
  playback_ = std::make_unique<AnimatorPlayback>(controller.controller);
  playback_->SetEventSink([this](std::string_view name, const AnimEventArg& arg) { DeliverEvent(name, arg); });
  playback_->SetHookSink([this](std::string_view behaviour, std::string_view state, int layer, AnimHookPhase phase) {
    DeliverHook(behaviour, state, layer, phase);
  });
  const AnimatorController& c = *boundTo_;
  for (size_t l = 0; l < c.layers.size(); ++l) {
    const AnimLayerDef& layer = c.layers[l];
    for (size_t s = 0; s < layer.states.size(); ++s) {
      for (const std::string& name : layer.states[s].behaviours) {
        // A name listed twice on one state gets a single instance, while the same name on another
        // state or layer gets its own. A state listing A, A, B ends up with two hooks. DeliverHook
        // relies on this when it stops at the first match.
        bool seen = false;
        for (const Hook& h : hooks_)
          seen |= h.layer == static_cast<int>(l) && h.state == static_cast<int>(s) && h.name == name;
        if (seen) continue;
        std::unique_ptr<StateBehaviour> instance = MakeStateBehaviour(name, behaviours);
        // An unregistered behaviour costs only that hook: the state still plays, and DeliverHook
        // finds no entry for it and does nothing.
        if (!instance) {
          c.WarnOnce("no state behaviour \"" + name + "\" is registered; state \"" + layer.states[s].name +
                     "\" runs without it");
          continue;
        }
        hooks_.push_back({static_cast<int>(l), static_cast<int>(s), name, std::move(instance)});
      }
    }
  }
}

// Returns the playback to act on, or null when there is no controller. While delivering_ is above
// 0 it returns the old playback even if the field has changed; the new controller is bound by the
// first call made after the delivery ends.
AnimatorPlayback* Animator::Live() {
  // Never rebinds from inside an event or hook: the step that called it is still running.
  if (delivering_ == 0 && controller.controller.get() != boundTo_) Bind();
  return playback_.get();
}

// Called from an event handler or hook, this changes only the field; the binding follows at the
// next Live() outside the delivery, at the latest in the next Update. Setting the controller that
// is already bound does not restart it.
void Animator::SetController(AnimatorRef ref) {
  controller = std::move(ref);
  Live();
}

// Resets the playback but leaves hooks_ alone, so behaviour instances keep their own state across
// a reset. Clearing the flag stops the next enable from resetting again and losing values set in
// between.
void Animator::Rebind() {
  if (AnimatorPlayback* p = Live()) p->Reset();
  resetOnEnable_ = false;
}

// Lifecycle ---------------------------------------------------------------------------------------

void Animator::Awake() { Live(); }

void Animator::OnEnable() {
  // The first enable keeps what other components set during creation; later ones start afresh.
  if (resetOnEnable_)
    Rebind();
  else
    Live();
}

// Only marks the reset. Until the next enable, queries still answer with the values the animator
// had when it was switched off.
void Animator::OnDisable() { resetOnEnable_ = true; }

void Animator::Update() {
  AnimatorPlayback* p = Live();
  if (!p) return;
  const TimeState& t = world()->time();
  // Passed on every frame because speed is a plain field that game code or the console can change
  // without a setter.
  p->SetSpeed(speed);
  p->Update(updateInRealTime ? t.unscaledDeltaTime : t.deltaTime);
}

// Delivery ----------------------------------------------------------------------------------------

void Animator::DeliverEvent(std::string_view name, const AnimEventArg& arg) {
  // A handler that switched this animator or its object off also silences the rest of the step.
  if (!isActiveAndEnabled()) return;
  // The message object is reused, so each payload is cleared first; otherwise an Int event could
  // still carry the text of an earlier String event. Clearing the string normally keeps its buffer
  // for the next one.
  eventArg_.i = 0;
  eventArg_.f = 0;
  eventArg_.s.clear();
  switch (arg.kind) {
    case AnimEventArg::Kind::None:
      eventArg_.kind = MessageArg::Kind::None;
      break;
    case AnimEventArg::Kind::Int:
      eventArg_.kind = MessageArg::Kind::Int;
      eventArg_.i = arg.i;
      break;
    case AnimEventArg::Kind::Float:
      eventArg_.kind = MessageArg::Kind::Float;
      eventArg_.f = arg.f;
      break;
    case AnimEventArg::Kind::String:
      eventArg_.kind = MessageArg::Kind::String;
      eventArg_.s.assign(arg.s);
      break;
  }
  // A counter rather than a flag: if a handler causes another delivery, the inner one ending
  // brings it from 2 to 1, and rebinding stays blocked until the outer one ends too.
  ++delivering_;
  gameObject()->SendMessageUpwards(name, eventArg_);
  --delivering_;
}

void Animator::DeliverHook(std::string_view behaviour, std::string_view state, int layer, AnimHookPhase phase) {
  if (!isActiveAndEnabled()) return;
  // The playback names the state by text while hooks are keyed by index, so the name is looked up
  // in the bound controller, the one hooks_ was built from.
  const int stateIndex = boundTo_->layers[static_cast<size_t>(layer)].FindState(state);
  for (Hook& h : hooks_) {
    if (h.layer != layer || h.state != stateIndex || h.name != behaviour) continue;
    // Taken before the hook runs, so the hook sees the layer as it was at the call, even if it
    // then plays another state.
    const AnimStateInfo info = HookedStateInfo(layer, stateIndex);
    ++delivering_;
    if (phase == AnimHookPhase::Enter)
      h.instance->OnStateEnter(*this, info, layer);
    else
      h.instance->OnStateExit(*this, info, layer);
    --delivering_;
    return;
  }
}

// Finds what to tell a hook about its state. The current state is tried first, then the crossfade
// target, since a state can be entered while it is still only the next one.
AnimStateInfo Animator::HookedStateInfo(int layer, int state) const {
  AnimStateInfo cur = playback_->GetCurrentStateInfo(layer);
  if (cur.state == state) return cur;
  AnimStateInfo next = playback_->GetNextStateInfo(layer);
  if (next.state == state) return next;
  // A state that has already stopped: what it is, at time 0.
  const AnimStateDef& s = boundTo_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  // Only the fixed facts of the state are copied from its definition; fields not set here keep the
  // defaults of AnimStateInfo.
  AnimStateInfo info;
  info.state = state;
  info.name = s.name;
  info.nameHash = s.nameHash;
  info.clip = s.clip;
  info.length = s.length;
  info.loop = s.loop;
  return info;
}

// Forwarding --------------------------------------------------------------------------------------

void Animator::SetBool(std::string_view name, bool value) {
  // Setters go through Live(), so a value set right after the controller field was assigned
  // reaches the new controller. The getters below are const and read the playback as it stands,
  // which may still be the earlier one.
  if (AnimatorPlayback* p = Live()) p->SetBool(name, value);
}
void Animator::SetFloat(std::string_view name, float value) {
  if (AnimatorPlayback* p = Live()) p->SetFloat(name, value);
}
void Animator::SetInteger(std::string_view name, int value) {
  if (AnimatorPlayback* p = Live()) p->SetInteger(name, value);
}
void Animator::SetTrigger(std::string_view name) {
  if (AnimatorPlayback* p = Live()) p->SetTrigger(name);
}
void Animator::ResetTrigger(std::string_view name) {
  if (AnimatorPlayback* p = Live()) p->ResetTrigger(name);
}
bool Animator::GetBool(std::string_view name) const { return playback_ && playback_->GetBool(name); }
float Animator::GetFloat(std::string_view name) const { return playback_ ? playback_->GetFloat(name) : 0.0f; }
int Animator::GetInteger(std::string_view name) const { return playback_ ? playback_->GetInteger(name) : 0; }
bool Animator::IsTriggerSet(std::string_view name) const { return playback_ && playback_->IsTriggerSet(name); }

// Does not bind. After a controller change, fetch the id once the new controller is bound, because
// an id belongs to the controller it came from.
AnimParamId Animator::ParameterId(std::string_view name) const {
  return playback_ ? playback_->ParameterId(name) : AnimParamId{};
}
void Animator::SetFloat(AnimParamId id, float value) {
  if (AnimatorPlayback* p = Live()) p->SetFloat(id, value);
}
void Animator::SetBool(AnimParamId id, bool value) {
  if (AnimatorPlayback* p = Live()) p->SetBool(id, value);
}

int Animator::layerCount() const { return playback_ ? playback_->layerCount() : 0; }
int Animator::GetLayerIndex(std::string_view name) const { return playback_ ? playback_->GetLayerIndex(name) : -1; }
void Animator::SetLayerWeight(int layer, float weight) {
  if (AnimatorPlayback* p = Live()) p->SetLayerWeight(layer, weight);
}
float Animator::GetLayerWeight(int layer) const { return playback_ ? playback_->GetLayerWeight(layer) : 0.0f; }

// An explicit layer goes straight to the playback, which decides whether the state exists there.
// Otherwise layers are searched from 0 up and only the first match plays: a state on layers 1 and
// 2 starts on 1 alone, and 2 is left as it was.
bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
  AnimatorPlayback* p = Live();
  if (!p) return false;
  if (layer >= 0) return p->Play(state, layer, normalizedTime);
  for (int i = 0; i < p->layerCount(); ++i)
    if (boundTo_->layers[static_cast<size_t>(i)].FindState(state) >= 0) return p->Play(state, i, normalizedTime);
  // The search never reached the playback, so the unknown name is reported here.
  boundTo_->WarnOnce("no state \"" + std::string(state) + "\" on any layer");
  return false;
}

bool Animator::IsPlaying(int layer) const { return playback_ && playback_->IsPlaying(layer); }
AnimStateInfo Animator::GetCurrentStateInfo(int layer) const {
  return playback_ ? playback_->GetCurrentStateInfo(layer) : AnimStateInfo{};
}
AnimStateInfo Animator::GetNextStateInfo(int layer) const {
  return playback_ ? playback_->GetNextStateInfo(layer) : AnimStateInfo{};
}
bool Animator::IsInTransition(int layer) const { return playback_ && playback_->IsInTransition(layer); }
float Animator::GetTransitionBlend(int layer) const { return playback_ ? playback_->GetTransitionBlend(layer) : 0.0f; }
std::string_view Animator::GetCurrentStateName(int layer) const {
  return playback_ ? playback_->GetCurrentStateName(layer) : std::string_view{};
}

}  // namespace bf
