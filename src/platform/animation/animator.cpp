/*
 * Plays a layered animation state machine: it advances each layer's state time, blends between
 * states, and reports clip events and state hooks to sinks. Update steps the layers in order, and
 * what they cross or enter is queued in pending_ rather than reported on the spot. Flush then
 * delivers the queue, so a sink sees all layers already stepped and may call back into the
 * playback. Parameter values are shared by the layers, and the controller itself is only read,
 * apart from its warnings.
 */
#include "platform/animation/animator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace bf {

namespace {

constexpr double kMaxEventPassesPerStep = 64;

const char* TypeName(AnimParamType t) {
  switch (t) {
    case AnimParamType::Bool:
      return "bool";
    case AnimParamType::Float:
      return "float";
    case AnimParamType::Int:
      return "int";
    case AnimParamType::Trigger:
      return "trigger";
  }
  return "?";
}

}  // namespace

AnimatorPlayback::AnimatorPlayback(std::shared_ptr<const AnimatorController> controller)
    : controller_(std::move(controller)) {
  // An empty controller stands in for null, so the other methods can use controller_ without
  // checking it.
  if (!controller_) controller_ = std::make_shared<AnimatorController>();
  // values_ runs parallel to the controller's parameters and layers_ to its layers; the same index
  // is used on both sides throughout.
  values_.resize(controller_->parameters.size());
  layers_.resize(controller_->layers.size());
  // Room for a busy step, so the queue does not grow in play.
  size_t room = 32;
  // A state with 3 events adds 4 * 3 + 2 = 14 entries. This is an estimate, not a limit: the queue
  // can still grow beyond it.
  for (const AnimLayerDef& l : controller_->layers)
    for (const AnimStateDef& s : l.states) room += 4 * s.events.size() + 2;
  pending_.reserve(room);
  Reset();
}

void AnimatorPlayback::Reset() {
  for (size_t i = 0; i < values_.size(); ++i) {
    const AnimParameterDef& p = controller_->parameters[i];
    // The default of a bool is taken only for Bool parameters, so a trigger starts unset whatever
    // its defaultBool says.
    values_[i] = Value{p.defaultFloat, p.defaultInt, p.type == AnimParamType::Bool && p.defaultBool};
  }
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimLayerDef& def = controller_->layers[i];
    LayerState l;
    l.weight = def.weight;
    // -1 marks a layer without states; StepLayer, Info and IsPlaying test for it before indexing.
    l.current = def.states.empty() ? -1 : def.defaultState;
    layers_[i] = l;
  }
}

// Parameters ------------------------------------------------------------------------------------

AnimParamId AnimatorPlayback::ParameterId(std::string_view name) const { return {controller_->FindParameter(name)}; }

// Finds a parameter by name and insists on its type, warning about either mismatch. The id-based
// calls go through ValueOf instead, which fails silently.
AnimParamId AnimatorPlayback::Lookup(std::string_view name, AnimParamType type) const {
  int index = controller_->FindParameter(name);
  if (index < 0) {
    controller_->WarnOnce("no parameter \"" + std::string(name) + "\"");
    return {};
  }
  AnimParamType actual = controller_->parameters[static_cast<size_t>(index)].type;
  if (actual != type) {
    controller_->WarnOnce("parameter \"" + std::string(name) + "\" is a " + TypeName(actual) + ", not a " +
                          TypeName(type));
    return {};
  }
  return {index};
}

// Gives null for an id that is out of range or of another type. Setters then do nothing and
// getters return false or 0, so a Float id passed to SetBool changes nothing.
const AnimatorPlayback::Value* AnimatorPlayback::ValueOf(AnimParamId id, AnimParamType type) const {
  if (id.index < 0 || id.index >= static_cast<int>(values_.size())) return nullptr;
  if (controller_->parameters[static_cast<size_t>(id.index)].type != type) return nullptr;
  return &values_[static_cast<size_t>(id.index)];
}

AnimatorPlayback::Value* AnimatorPlayback::ValueOf(AnimParamId id, AnimParamType type) {
  return const_cast<Value*>(static_cast<const AnimatorPlayback*>(this)->ValueOf(id, type));
}

void AnimatorPlayback::SetBool(AnimParamId id, bool value) {
  if (Value* v = ValueOf(id, AnimParamType::Bool)) v->b = value;
}
void AnimatorPlayback::SetFloat(AnimParamId id, float value) {
  if (Value* v = ValueOf(id, AnimParamType::Float)) v->f = value;
}
void AnimatorPlayback::SetInteger(AnimParamId id, int value) {
  if (Value* v = ValueOf(id, AnimParamType::Int)) v->i = value;
}
void AnimatorPlayback::SetTrigger(AnimParamId id) {
  // Triggers share the b slot with bools. One stays set until a transition that tests it starts,
  // or until ResetTrigger or Reset clears it.
  if (Value* v = ValueOf(id, AnimParamType::Trigger)) v->b = true;
}
void AnimatorPlayback::ResetTrigger(AnimParamId id) {
  if (Value* v = ValueOf(id, AnimParamType::Trigger)) v->b = false;
}
bool AnimatorPlayback::GetBool(AnimParamId id) const {
  const Value* v = ValueOf(id, AnimParamType::Bool);
  return v && v->b;
}
float AnimatorPlayback::GetFloat(AnimParamId id) const {
  const Value* v = ValueOf(id, AnimParamType::Float);
  return v ? v->f : 0.0f;
}
int AnimatorPlayback::GetInteger(AnimParamId id) const {
  const Value* v = ValueOf(id, AnimParamType::Int);
  return v ? v->i : 0;
}
bool AnimatorPlayback::IsTriggerSet(AnimParamId id) const {
  const Value* v = ValueOf(id, AnimParamType::Trigger);
  return v && v->b;
}

// Layers ----------------------------------------------------------------------------------------

void AnimatorPlayback::SetLayerWeight(int layer, float weight) {
  if (!ValidLayer(layer)) return;
  layers_[static_cast<size_t>(layer)].weight = weight < 0 ? 0 : (weight > 1 ? 1 : weight);
}

float AnimatorPlayback::GetLayerWeight(int layer) const {
  return ValidLayer(layer) ? layers_[static_cast<size_t>(layer)].weight : 0.0f;
}

// Stepping --------------------------------------------------------------------------------------

double AnimatorPlayback::StateSpeed(const AnimStateDef& s) const {
  // A state speed of 1.5 with a parameter value of 2 runs at 3. A negative product becomes 0,
  // which holds the state where it is.
  double speed = s.speed;
  if (s.speedParameter >= 0) speed *= values_[static_cast<size_t>(s.speedParameter)].f;
  return speed > 0 ? speed : 0;  // clips never run backwards
}

void AnimatorPlayback::Update(float dt) {
  // Sinks run after updating_ is cleared, so one may call Update itself; what that step queues is
  // delivered by the Flush loop already running.
  if (updating_) return;
  const double step = static_cast<double>(dt) * speed_;
  if (!(step > 0)) return;  // frozen (also rejects NaN and negative steps)
  updating_ = true;
  for (int i = 0; i < static_cast<int>(layers_.size()); ++i) StepLayer(i, step);
  updating_ = false;
  Flush();
}

void AnimatorPlayback::StepLayer(int layerIndex, double step) {
  LayerState& l = layers_[static_cast<size_t>(layerIndex)];
  const AnimLayerDef& def = controller_->layers[static_cast<size_t>(layerIndex)];
  if (l.current < 0) return;
  // The default state's Enter hook waits for the first step, so a sink attached after construction
  // still receives it.
  if (!l.entered) {
    l.entered = true;
    QueueHook(layerIndex, l.current, AnimHookPhase::Enter);
  }
  // A layer at weight 0 keeps advancing, changing state and queuing hooks; only its clip events
  // are muted.
  const bool audible = l.weight > 0;

  const AnimStateDef* cur = &def.states[static_cast<size_t>(l.current)];
  double prev = l.time;
  l.time += step * StateSpeed(*cur);
  if (l.next < 0) {
    if (audible) QueueEvents(layerIndex, l.current, prev, l.time, l.fresh);
    // The start time counts as crossed only on a state's first step. Without this reset, an event
    // lying exactly where one step ends and the next begins would fire twice.
    l.fresh = false;
  } else {
    const AnimStateDef& nxt = def.states[static_cast<size_t>(l.next)];
    const double nextPrev = l.nextTime;
    l.nextTime += step * StateSpeed(nxt);
    // During a fade only the state being faded in fires clip events; the outgoing one advances
    // silently.
    if (audible) QueueEvents(layerIndex, l.next, nextPrev, l.nextTime, l.nextFresh);
    l.nextFresh = false;
    l.fresh = false;
    // The fade follows the playback speed but not the speed of either state. With a duration of
    // 0.25 and steps of 0.1 it ends on the third step.
    l.fadeElapsed += step;
    if (l.fadeElapsed >= l.fadeDuration) {
      QueueHook(layerIndex, l.current, AnimHookPhase::Exit);
      l.current = l.next;
      l.time = l.nextTime;
      l.fresh = false;
      l.next = -1;
      // The transition checks below must look at the state that has just taken over and at the
      // stretch of time it covered in this step.
      cur = &nxt;
      prev = nextPrev;
    }
  }

  const double len = cur->length;
  const double prevNorm = prev / len;
  const double curNorm = l.time / len;
  // While fading, the target counts as self. Otherwise an any-state transition whose condition
  // stays true would restart its own fade on each step.
  const int selfState = l.next >= 0 ? l.next : l.current;
  // These are tried before the state's own transitions and can also interrupt a fade. The first
  // that passes wins, so list order is priority, and a layer starts at most one transition per
  // step.
  for (const AnimTransitionDef& t : def.anyState) {
    if (!t.canTransitionToSelf && t.to == selfState) continue;
    if (Passes(t, prevNorm, curNorm, cur->loop)) {
      StartTransition(layerIndex, t);
      return;
    }
  }
  // The current state's own transitions have to wait until a running fade is over.
  if (l.next >= 0) return;
  for (const AnimTransitionDef& t : cur->transitions)
    if (Passes(t, prevNorm, curNorm, cur->loop)) {
      StartTransition(layerIndex, t);
      return;
    }
}

void AnimatorPlayback::QueueEvents(int layer, int state, double from, double to, bool includeFrom) {
  const AnimStateDef& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  if (s.events.empty() || to < from) return;
  // The range is open at the start and closed at the end, so consecutive steps share no event
  // time; includeFrom closes the start as well for a state just begun.
  auto crossed = [&](double t) { return (includeFrom ? t >= from : t > from) && t <= to; };
  const int count = static_cast<int>(s.events.size());
  // Without looping, time runs on past the clip's length, so each event time is crossed once at
  // most.
  if (!s.loop) {
    for (int e = 0; e < count; ++e)
      if (crossed(s.events[static_cast<size_t>(e)].time))
        pending_.push_back({Pending::Kind::Event, {}, layer, state, e});
    return;
  }
  // Every pass the step touches, in time order. A clip far shorter than a step (or run very fast)
  // would queue events without bound, and past 2^53 seconds a pass count no longer moves by one:
  // only the last kMaxEventPassesPerStep passes of a step fire.
  const double len = s.length;
  if (!(len > 0)) return;
  const double lastPass = std::floor(to / len);
  // Starting one pass early finds an event at the very end of the clip, whose time is also the
  // start of the next pass. With length 1 and a fresh start at 1.0, an event at 1 belongs to pass
  // 0, while from / len already gives pass 1.
  const double firstPass = std::max(std::floor(from / len) - 1, lastPass - kMaxEventPassesPerStep);
  // Converting a non-finite double to int is undefined, so such a step queues no events.
  if (!std::isfinite(firstPass) || !std::isfinite(lastPass)) return;
  const int passes = static_cast<int>(lastPass - firstPass);
  for (int k = 0; k <= passes; ++k) {
    const double pass = firstPass + k;
    for (int e = 0; e < count; ++e) {
      // Example: length 1, event at 0.1, step from 0.9 to 1.3. Passes -1, 0 and 1 give -0.9, 0.1
      // and 1.1, and only 1.1 lies in the range.
      double t = pass * len + s.events[static_cast<size_t>(e)].time;
      if (crossed(t)) pending_.push_back({Pending::Kind::Event, {}, layer, state, e});
    }
  }
}

void AnimatorPlayback::QueueHook(int layer, int state, AnimHookPhase phase) {
  const AnimStateDef& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  if (s.behaviours.empty()) return;
  pending_.push_back({Pending::Kind::Hook, phase, layer, state, -1});
}

bool AnimatorPlayback::ConditionHolds(const AnimCondition& c) const {
  const Value& v = values_[static_cast<size_t>(c.parameter)];
  // Greater and Less compare an int parameter as a float, so 3 is greater than a threshold of 2.5;
  // Equals and NotEqual read only the int value.
  const bool isFloat = controller_->parameters[static_cast<size_t>(c.parameter)].type == AnimParamType::Float;
  switch (c.mode) {
    case AnimConditionMode::If:
      return v.b;
    case AnimConditionMode::IfNot:
      return !v.b;
    case AnimConditionMode::Greater:
      return isFloat ? v.f > c.threshold : static_cast<float>(v.i) > c.threshold;
    case AnimConditionMode::Less:
      return isFloat ? v.f < c.threshold : static_cast<float>(v.i) < c.threshold;
    case AnimConditionMode::Equals:
      return v.i == c.intThreshold;
    case AnimConditionMode::NotEqual:
      return v.i != c.intThreshold;
  }
  return false;
}

bool AnimatorPlayback::Passes(const AnimTransitionDef& t, double prevNorm, double curNorm, bool loop) const {
  if (t.hasExitTime) {
    const double e = t.exitTime;
    bool reached;
    // Example with exit time 0.75: a step from 0.7 to 0.8 passes the first test. A step from 0.7
    // to 1.1 fails it, but floor(0.35) = 0 is above floor(-0.05) = -1, so the jump is noticed.
    if (loop && e < 1) {
      // Each pass offers the exit point again: from it to the end of the pass, or when a long step
      // jumped over it.
      reached = curNorm - std::floor(curNorm) >= e || std::floor(curNorm - e) > std::floor(prevNorm - e);
    } else {
      // Here the exit time is measured over the whole run, not per pass: 2.5 on a looping state
      // means two and a half passes.
      reached = curNorm >= e;
    }
    if (!reached) return false;
  }
  // All conditions must hold; with none listed, the exit time alone decides.
  for (const AnimCondition& c : t.conditions)
    if (!ConditionHolds(c)) return false;
  return true;
}

void AnimatorPlayback::StartTransition(int layerIndex, const AnimTransitionDef& t) {
  // Starting a transition uses up its triggers, so one SetTrigger drives one transition. As layers
  // share the values and step in order, a lower layer can consume a trigger before a higher one
  // tests it.
  for (const AnimCondition& c : t.conditions)
    if (controller_->parameters[static_cast<size_t>(c.parameter)].type == AnimParamType::Trigger)
      values_[static_cast<size_t>(c.parameter)].b = false;

  LayerState& l = layers_[static_cast<size_t>(layerIndex)];
  // An immediate cut: the fade, if one was running, is dropped and both its states get their Exit
  // hook. Returning here also keeps a zero out of fadeDuration, by which GetTransitionBlend
  // divides.
  if (t.duration <= 0) {
    QueueHook(layerIndex, l.current, AnimHookPhase::Exit);
    if (l.next >= 0) QueueHook(layerIndex, l.next, AnimHookPhase::Exit);
    l.current = t.to;
    l.time = 0;
    l.fresh = true;
    l.next = -1;
    QueueHook(layerIndex, l.current, AnimHookPhase::Enter);
    return;
  }
  if (l.next >= 0) {
    // Interrupted: the fade ends here and the state it was heading for becomes the source.
    QueueHook(layerIndex, l.current, AnimHookPhase::Exit);
    l.current = l.next;
    l.time = l.nextTime;
    l.fresh = l.nextFresh;
  }
  l.next = t.to;
  l.nextTime = 0;
  l.nextFresh = true;
  l.fadeElapsed = 0;
  l.fadeDuration = t.duration;
  // Enter is queued when the fade begins, while the source's Exit waits for its end, so both
  // states count as entered in between.
  QueueHook(layerIndex, l.next, AnimHookPhase::Enter);
}

bool AnimatorPlayback::Play(std::string_view state, int layer, float normalizedTime) {
  if (!ValidLayer(layer)) {
    controller_->WarnOnce("no layer " + std::to_string(layer));
    return false;
  }
  int index = controller_->layers[static_cast<size_t>(layer)].FindState(state);
  if (index < 0) {
    controller_->WarnOnce("no state \"" + std::string(state) + "\" on layer " + std::to_string(layer));
    return false;
  }
  return Play(index, layer, normalizedTime);
}

bool AnimatorPlayback::Play(int stateIndex, int layer, float normalizedTime) {
  if (!ValidLayer(layer)) return false;
  const AnimLayerDef& def = controller_->layers[static_cast<size_t>(layer)];
  if (stateIndex < 0 || stateIndex >= static_cast<int>(def.states.size())) return false;
  LayerState& l = layers_[static_cast<size_t>(layer)];
  // Before the first step the default state has had no Enter hook, so it gets no Exit either.
  if (l.entered) {
    QueueHook(layer, l.current, AnimHookPhase::Exit);
    if (l.next >= 0) QueueHook(layer, l.next, AnimHookPhase::Exit);
  }
  l.entered = true;
  l.current = stateIndex;
  // A normalizedTime of 0.5 on a 2 second clip starts at 1 second; negative values start at 0.
  l.time = (normalizedTime > 0 ? normalizedTime : 0) *
           static_cast<double>(def.states[static_cast<size_t>(stateIndex)].length);
  l.fresh = true;
  l.next = -1;
  QueueHook(layer, stateIndex, AnimHookPhase::Enter);
  // Outside a delivery the hooks go out before Play returns. Called from a sink, Flush returns at
  // once and the outer loop delivers them.
  Flush();
  return true;
}

// Delivery --------------------------------------------------------------------------------------

void AnimatorPlayback::Flush() {
  if (updating_ || flushing_) return;
  flushing_ = true;
  // By index: a sink may queue more (Play from a hook) and those are delivered in this same loop.
  for (size_t i = 0; i < pending_.size(); ++i) {
    // Copied, because a sink that queues more can make the vector reallocate and leave a reference
    // dangling.
    const Pending p = pending_[i];
    const AnimLayerDef& layer = controller_->layers[static_cast<size_t>(p.layer)];
    const AnimStateDef& s = layer.states[static_cast<size_t>(p.state)];
    if (p.kind == Pending::Kind::Event) {
      if (eventSink_) {
        const AnimEventDef& e = s.events[static_cast<size_t>(p.event)];
        eventSink_(e.name, e.Arg());
      }
    } else if (hookSink_) {
      for (const std::string& b : s.behaviours) hookSink_(b, s.name, p.layer, p.phase);
    }
  }
  // Clearing keeps the vector's capacity, so the room reserved in the constructor stays available.
  pending_.clear();
  flushing_ = false;
}

// Queries ---------------------------------------------------------------------------------------

AnimStateInfo AnimatorPlayback::Info(int layer, int state, double time) const {
  AnimStateInfo info;
  // GetNextStateInfo passes -1 when no fade is running and so gets a default info.
  if (state < 0) return info;
  const AnimStateDef& s = controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  info.state = state;
  info.name = s.name;
  info.nameHash = s.nameHash;
  info.clip = s.clip;
  info.length = s.length;
  info.loop = s.loop;
  const double len = s.length;
  // Held to what a float holds: a state run for ages at a huge speed would overflow it.
  info.normalizedTime = static_cast<float>(std::min(time / len, static_cast<double>(FLT_MAX)));
  // At time 2.5 on a clip of length 1, a looping state reports clip time 0.5 and a non-looping one
  // holds at 1; normalizedTime is 2.5 in both cases.
  double clipTime = s.loop ? time - std::floor(time / len) * len : (time < len ? time : len);
  info.clipTime = static_cast<float>(clipTime);
  return info;
}

AnimStateInfo AnimatorPlayback::GetCurrentStateInfo(int layer) const {
  if (!ValidLayer(layer)) return {};
  const LayerState& l = layers_[static_cast<size_t>(layer)];
  return Info(layer, l.current, l.time);
}

AnimStateInfo AnimatorPlayback::GetNextStateInfo(int layer) const {
  if (!ValidLayer(layer)) return {};
  const LayerState& l = layers_[static_cast<size_t>(layer)];
  return Info(layer, l.next, l.nextTime);
}

bool AnimatorPlayback::IsInTransition(int layer) const {
  return ValidLayer(layer) && layers_[static_cast<size_t>(layer)].next >= 0;
}

float AnimatorPlayback::GetTransitionBlend(int layer) const {
  if (!IsInTransition(layer)) return 0;
  const LayerState& l = layers_[static_cast<size_t>(layer)];
  double b = l.fadeElapsed / l.fadeDuration;
  return static_cast<float>(b < 1 ? b : 1);
}

std::string_view AnimatorPlayback::GetCurrentStateName(int layer) const { return GetCurrentStateInfo(layer).name; }

uint32_t AnimatorPlayback::GetCurrentStateNameHash(int layer) const { return GetCurrentStateInfo(layer).nameHash; }

bool AnimatorPlayback::IsPlaying(int layer) const {
  if (!ValidLayer(layer)) return false;
  const LayerState& l = layers_[static_cast<size_t>(layer)];
  // A layer with no weight or no state does not count as playing. During a fade, a clip on either
  // side is enough.
  if (l.weight <= 0 || l.current < 0) return false;
  const AnimLayerDef& def = controller_->layers[static_cast<size_t>(layer)];
  if (def.states[static_cast<size_t>(l.current)].hasClip()) return true;
  return l.next >= 0 && def.states[static_cast<size_t>(l.next)].hasClip();
}

}  // namespace bf
