#include "platform/scene/animator_component.h"

#include <string>

#include "platform/console/console.h"
#include "platform/scene/world.h"

namespace bf {

namespace {

// Console helpers: the parameter named by the first word, of the wanted type.
ConsoleResult FindParam(const Animator& a, const ConsoleArgs& args, size_t wantWords, const char* usage,
                        AnimParamType* type = nullptr) {
  if (args.count() != wantWords) return ConsoleResult::Error(std::string("expected ") + usage);
  if (!a.playback()) return ConsoleResult::Error("no animator controller");
  const AnimatorController& c = a.playback()->controller();
  int index = c.FindParameter(args[0]);
  if (index < 0) return ConsoleResult::Error("no parameter '" + args[0] + "' in " + c.name);
  if (type) *type = c.parameters[static_cast<size_t>(index)].type;
  return ConsoleResult::Ok("");
}

ConsoleResult ExpectType(AnimParamType actual, AnimParamType wanted, const std::string& name) {
  static const char* const kNames[] = {"bool", "float", "int", "trigger"};
  if (actual == wanted) return ConsoleResult::Ok("");
  return ConsoleResult::Error("'" + name + "' is a " + kNames[static_cast<int>(actual)] + ", not a " +
                              kNames[static_cast<int>(wanted)]);
}

bool ParseConsoleBool(const std::string& s, bool& out) {
  if (s == "1" || s == "true")
    out = true;
  else if (s == "0" || s == "false")
    out = false;
  else
    return false;
  return true;
}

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
    if (!(a.speed >= 0)) errors.push_back("speed: found " + FormatConsoleFloat(a.speed) + ", expected 0 or more");
  });

  r.Callable("SetBool", [](Animator& a, const ConsoleArgs& args) {
    AnimParamType t{};
    ConsoleResult r = FindParam(a, args, 2, "a parameter and 0 or 1", &t);
    if (r.ok) r = ExpectType(t, AnimParamType::Bool, args[0]);
    if (!r.ok) return r;
    bool v = false;
    if (!ParseConsoleBool(args[1], v)) return ConsoleResult::Error("'" + args[1] + "' is not 0, 1, true or false");
    a.SetBool(args[0], v);
    return ConsoleResult::Ok(args[0] + "=" + (v ? "true" : "false"));
  });
  r.Callable("SetFloat", [](Animator& a, const ConsoleArgs& args) {
    AnimParamType t{};
    ConsoleResult r = FindParam(a, args, 2, "a parameter and a number", &t);
    if (r.ok) r = ExpectType(t, AnimParamType::Float, args[0]);
    if (!r.ok) return r;
    float v = 0;
    if (!ParseConsoleFloat(args[1], v)) return ConsoleResult::Error("'" + args[1] + "' is not a number");
    a.SetFloat(args[0], v);
    return ConsoleResult::Ok(args[0] + "=" + FormatConsoleFloat(v));
  });
  r.Callable("SetInteger", [](Animator& a, const ConsoleArgs& args) {
    AnimParamType t{};
    ConsoleResult r = FindParam(a, args, 2, "a parameter and an integer", &t);
    if (r.ok) r = ExpectType(t, AnimParamType::Int, args[0]);
    if (!r.ok) return r;
    int v = 0;
    if (!ParseConsoleInt(args[1], v)) return ConsoleResult::Error("'" + args[1] + "' is not an integer");
    a.SetInteger(args[0], v);
    return ConsoleResult::Ok(args[0] + "=" + std::to_string(v));
  });
  r.Callable("SetTrigger", [](Animator& a, const ConsoleArgs& args) {
    AnimParamType t{};
    ConsoleResult r = FindParam(a, args, 1, "a trigger parameter", &t);
    if (r.ok) r = ExpectType(t, AnimParamType::Trigger, args[0]);
    if (!r.ok) return r;
    a.SetTrigger(args[0]);
    return ConsoleResult::Ok(args[0] + " set");
  });
  r.Callable("Get", [](Animator& a, const ConsoleArgs& args) {
    AnimParamType t{};
    ConsoleResult r = FindParam(a, args, 1, "a parameter", &t);
    if (!r.ok) return r;
    switch (t) {
      case AnimParamType::Bool:
        return ConsoleResult::Ok(a.GetBool(args[0]) ? "true" : "false");
      case AnimParamType::Float:
        return ConsoleResult::Ok(FormatConsoleFloat(a.GetFloat(args[0])));
      case AnimParamType::Int:
        return ConsoleResult::Ok(std::to_string(a.GetInteger(args[0])));
      case AnimParamType::Trigger:
        return ConsoleResult::Ok(a.IsTriggerSet(args[0]) ? "set" : "unset");
    }
    return ConsoleResult::Error("?");
  });
  r.Callable("Play", [](Animator& a, const ConsoleArgs& args) {
    int layer = -1;
    if (args.count() < 1 || args.count() > 2 || (args.count() == 2 && !ParseConsoleInt(args[1], layer)))
      return ConsoleResult::Error("expected a state and optionally a layer index");
    if (!a.bound()) return ConsoleResult::Error("no animator controller");
    if (!a.Play(args[0], layer)) return ConsoleResult::Error("no state '" + args[0] + "' on that layer");
    for (int i = 0; i < a.layerCount(); ++i)
      if (a.GetCurrentStateName(i) == args[0] && (layer < 0 || layer == i))
        return ConsoleResult::Ok(DescribeLayer(a, i));
    return ConsoleResult::Ok(args[0]);
  });
  // "State [layer]": "Swing 1.25" (state and normalised time), with "-> Next" while crossfading.
  r.Callable("State", [](Animator& a, const ConsoleArgs& args) {
    int layer = 0;
    if (args.count() > 1 || (args.count() == 1 && !ParseConsoleInt(args[0], layer)))
      return ConsoleResult::Error("expected an optional layer index");
    if (!a.bound()) return ConsoleResult::Error("no animator controller");
    if (layer < 0 || layer >= a.layerCount())
      return ConsoleResult::Error("no layer " + std::to_string(layer) + " (there are " +
                                  std::to_string(a.layerCount()) + ")");
    return ConsoleResult::Ok(DescribeLayer(a, layer));
  });
}

Animator::Animator(const Animator& o)
    : Component(o),
      controller(o.controller),
      speed(o.speed),
      updateInRealTime(o.updateInRealTime),
      behaviours(o.behaviours) {}

Animator::~Animator() = default;

// Binding -----------------------------------------------------------------------------------------

void Animator::Bind() {
  hooks_.clear();
  playback_.reset();
  resetOnEnable_ = false;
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
        bool seen = false;
        for (const Hook& h : hooks_)
          seen |= h.layer == static_cast<int>(l) && h.state == static_cast<int>(s) && h.name == name;
        if (seen) continue;
        std::unique_ptr<StateBehaviour> instance = MakeStateBehaviour(name, behaviours);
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

AnimatorPlayback* Animator::Live() {
  // Never rebinds from inside an event or hook: the step that called it is still running.
  if (delivering_ == 0 && controller.controller.get() != boundTo_) Bind();
  return playback_.get();
}

void Animator::SetController(AnimatorRef ref) {
  controller = std::move(ref);
  Live();
}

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

void Animator::OnDisable() { resetOnEnable_ = true; }

void Animator::Update() {
  AnimatorPlayback* p = Live();
  if (!p) return;
  const TimeState& t = world()->time();
  p->SetSpeed(speed);
  p->Update(updateInRealTime ? t.unscaledDeltaTime : t.deltaTime);
}

// Delivery ----------------------------------------------------------------------------------------

void Animator::DeliverEvent(std::string_view name, const AnimEventArg& arg) {
  // A handler that switched this animator or its object off also silences the rest of the step.
  if (!isActiveAndEnabled()) return;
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
  ++delivering_;
  gameObject()->SendMessageUpwards(name, eventArg_);
  --delivering_;
}

void Animator::DeliverHook(std::string_view behaviour, std::string_view state, int layer, AnimHookPhase phase) {
  if (!isActiveAndEnabled()) return;
  const int stateIndex = boundTo_->layers[static_cast<size_t>(layer)].FindState(state);
  for (Hook& h : hooks_) {
    if (h.layer != layer || h.state != stateIndex || h.name != behaviour) continue;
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

AnimStateInfo Animator::HookedStateInfo(int layer, int state) const {
  AnimStateInfo cur = playback_->GetCurrentStateInfo(layer);
  if (cur.state == state) return cur;
  AnimStateInfo next = playback_->GetNextStateInfo(layer);
  if (next.state == state) return next;
  // A state that has already stopped: what it is, at time 0.
  const AnimStateDef& s = boundTo_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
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

bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
  AnimatorPlayback* p = Live();
  if (!p) return false;
  if (layer >= 0) return p->Play(state, layer, normalizedTime);
  for (int i = 0; i < p->layerCount(); ++i)
    if (boundTo_->layers[static_cast<size_t>(i)].FindState(state) >= 0) return p->Play(state, i, normalizedTime);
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
