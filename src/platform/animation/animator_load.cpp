// Reads animator controllers from JSON. Every problem is collected as "source: path: found X,
// expected Y" so a designer can fix a file in one go; nothing here throws.
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/animation/animator_controller.h"
#include "platform/base/json_text.h"

namespace bf {

namespace {

using json = nlohmann::json;

// Words a JSON value for the "found" half of a message. A string over 40 bytes keeps its first 40
// and gains three dots; arrays and objects are named by kind alone, without their contents.
std::string Describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "number " + v.dump();
    case json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      return s.size() > 40 ? "string \"" + s.substr(0, 40) + "...\"" : "string \"" + s + "\"";
    }
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "nothing";
  }
}

// An empty path adds no dot: the root with key "name" gives "name", while "layers[0]" with "name"
// gives "layers[0].name".
std::string Join(const std::string& path, std::string_view key) {
  std::string p = path;
  if (!p.empty()) p += '.';
  p += key;
  return p;
}

std::string At(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

std::string Quoted(std::string_view s) {
  std::string q = "\"";
  q += s;
  q += '"';
  return q;
}

// A short list of the valid names, for "expected one of ..." messages.
template <class T, class NameOf>
std::string NameList(const std::vector<T>& items, NameOf nameOf) {
  if (items.empty()) return "none defined";
  std::string out;
  size_t shown = 0;
  for (const T& item : items) {
    // Tested before the append, so 12 items print in full and a 13th turns into the dots.
    if (shown == 12) {
      out += ", ...";
      break;
    }
    if (shown++) out += ", ";
    out += nameOf(item);
  }
  return out;
}

bool IsInt(const json& v) {
  // is_number_integer is also true for unsigned values, so those are left to the last line; a huge
  // one read as int64_t would come out wrong. 2147483647 passes, 2147483648 does not, and 3.0
  // fails because JSON keeps it as a float.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    int64_t i = v.get<int64_t>();
    return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
  }
  return v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max());
}

// A number that converts to a float without overflowing (1e300 would be undefined behaviour).
bool IsFloat(const json& v) {
  return v.is_number() && std::fabs(v.get<double>()) <= static_cast<double>(std::numeric_limits<float>::max());
}

// Walks one document and fills one controller. A problem is recorded and the walk goes on, with a
// default or without that entry, so the controller may be half filled and is fit for use only when
// errors is empty. Order matters: parameters come before layers, and in a layer the state names
// come before whatever refers to them, because references are stored as indices.
class Loader {
 public:
  explicit Loader(std::string_view source) : source_(source) {}

  std::vector<std::string> errors;

  void Controller(const json& root, AnimatorController& c) {
    if (!root.is_object()) {
      Error("", Describe(root), "an object with \"layers\"");
      return;
    }
    Keys(root, "", {"name", "parameters", "layers"});
    // An absent name just falls back to the one made from the source; a bad one falls back too,
    // but String has also recorded an error for it.
    if (!String(root, "", "name", c.name, false)) c.name = DefaultName();

    if (const json* params = Array(root, "", "parameters", false)) {
      for (size_t i = 0; i < params->size(); ++i) Parameter((*params)[i], At("parameters", i), c);
    }
    c.Finish();  // parameter lookup for the conditions below

    const json* layers = Array(root, "", "layers", true);
    if (!layers) return;
    if (layers->empty()) {
      Error("layers", "an empty array", "at least one layer");
      return;
    }
    // Sized once, so layer i sits at the index its path in messages names, and references into the
    // vector hold during the walk.
    c.layers.resize(layers->size());
    for (size_t i = 0; i < layers->size(); ++i) {
      Layer((*layers)[i], At("layers", i), c, c.layers[i]);
      // Compares with earlier layers only, so the later of two equal names is the one reported. An
      // empty name is passed over because its own error is already recorded.
      for (size_t k = 0; k < i; ++k)
        if (!c.layers[i].name.empty() && c.layers[k].name == c.layers[i].name)
          Error(At("layers", i) + ".name", "duplicate " + Quoted(c.layers[i].name), "a name no other layer has");
    }
  }

 private:
  std::string source_;

  // Takes the file name without folder or last extension: "animators/guard.json" gives "guard" and
  // "a.b.json" gives "a.b". The folder goes first, so a dot in a folder name cannot cut the result
  // short. An empty source gives an empty name.
  std::string DefaultName() const {
    std::string_view s = source_;
    if (size_t slash = s.find_last_of("/\\"); slash != std::string_view::npos) s.remove_prefix(slash + 1);
    if (size_t dot = s.rfind('.'); dot != std::string_view::npos) s = s.substr(0, dot);
    return std::string(s);
  }

  // Only records; the caller decides whether to go on. With source "guard.json" and a layer
  // lacking its name, the line reads: guard.json: layers[0].name: found nothing, expected a
  // non-empty string.
  void Error(const std::string& path, const std::string& found, std::string_view expected) {
    std::string m;
    if (!source_.empty()) m += source_ + ": ";
    m += path.empty() ? "top level" : path;
    m += ": found ";
    m += found;
    m += ", expected ";
    m += expected;
    errors.push_back(std::move(m));
  }

  bool Object(const json& v, const std::string& path, std::string_view what) {
    if (v.is_object()) return true;
    Error(path, Describe(v), what);
    return false;
  }

  // Makes a misspelt optional key an error instead of a silent fall back to the default. obj must
  // already be known to be an object, because key() throws on the iterator of an array.
  void Keys(const json& obj, const std::string& path, std::initializer_list<std::string_view> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool known = false;
      for (std::string_view a : allowed) known = known || it.key() == a;
      if (known) continue;
      std::string list;
      for (std::string_view a : allowed) {
        if (!list.empty()) list += ", ";
        list += a;
      }
      Error(Join(path, it.key()), "an unknown key", "one of " + list);
    }
  }

  const json* Find(const json& obj, std::string_view key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  // True means there is no value to read, and out is then null; an error is added only for a
  // required key. A key whose value is null counts as present, so it goes on to fail the reader's
  // type check.
  bool Missing(const json& obj, const std::string& path, std::string_view key, bool required, std::string_view what,
               const json*& out) {
    out = Find(obj, key);
    if (out) return false;
    if (required) Error(Join(path, key), "nothing", what);
    return true;
  }

  // Each reader returns true when the key held a good value; absent or bad leaves out untouched.
  bool String(const json& obj, const std::string& path, std::string_view key, std::string& out, bool required) {
    const json* v;
    if (Missing(obj, path, key, required, "a non-empty string", v)) return false;
    // An empty string is refused even for an optional key, so elsewhere in the loader an empty
    // name or clip can stand for "not given or not good".
    if (!v->is_string() || v->get_ref<const std::string&>().empty()) {
      Error(Join(path, key), Describe(*v), "a non-empty string");
      return false;
    }
    out = v->get<std::string>();
    return true;
  }

  bool Bool(const json& obj, const std::string& path, std::string_view key, bool& out) {
    const json* v;
    if (Missing(obj, path, key, false, "", v)) return false;
    if (!v->is_boolean()) {
      Error(Join(path, key), Describe(*v), "true or false");
      return false;
    }
    out = v->get<bool>();
    return true;
  }

  // A number in [lo, hi] (or above lo when loOpen).
  bool Number(const json& obj, const std::string& path, std::string_view key, float& out, bool required, double lo,
              double hi, bool loOpen, std::string_view what) {
    const json* v;
    if (Missing(obj, path, key, required, what, v)) return false;
    if (!v->is_number()) {
      Error(Join(path, key), Describe(*v), what);
      return false;
    }
    double d = v->get<double>();
    // Checked as the float it is kept in: 1e-50 is above 0, its float is not.
    const float f = static_cast<float>(d);
    // loOpen refuses the lower bound itself: a state's length asks for it, so 0 fails there, while
    // a speed of 0 passes. The upper bound is always included.
    if (!std::isfinite(d) || (loOpen ? !(f > lo) : d < lo) || d > hi) {
      Error(Join(path, key), Describe(*v), what);
      return false;
    }
    out = f;
    return true;
  }

  // Null means there is nothing to loop over, either because an optional key is absent or because
  // the error is already recorded. An empty array is returned as it is; callers that need an
  // element test for that themselves.
  const json* Array(const json& obj, const std::string& path, std::string_view key, bool required) {
    const json* v;
    if (Missing(obj, path, key, required, "an array", v)) return nullptr;
    if (!v->is_array()) {
      Error(Join(path, key), Describe(*v), "an array");
      return nullptr;
    }
    return v;
  }

  void Parameter(const json& j, const std::string& path, AnimatorController& c) {
    if (!Object(j, path, "a parameter object with \"name\" and \"type\"")) return;
    Keys(j, path, {"name", "type", "default"});
    AnimParameterDef p;
    bool named = String(j, path, "name", p.name, true);
    std::string type;
    bool typed = false;
    if (String(j, path, "type", type, true)) {
      typed = true;
      if (type == "bool")
        p.type = AnimParamType::Bool;
      else if (type == "float")
        p.type = AnimParamType::Float;
      else if (type == "int")
        p.type = AnimParamType::Int;
      else if (type == "trigger")
        p.type = AnimParamType::Trigger;
      else {
        Error(path + ".type", Describe(j["type"]), "one of bool, float, int, trigger");
        typed = false;
      }
    }
    // Without a known type there is no rule to hold the default against, so it is left unchecked;
    // the type's own error is already in the list.
    if (const json* d = Find(j, "default"); d && typed) {
      const std::string dp = path + ".default";
      switch (p.type) {
        case AnimParamType::Bool:
          if (d->is_boolean())
            p.defaultBool = d->get<bool>();
          else
            Error(dp, Describe(*d), "true or false");
          break;
        case AnimParamType::Float:
          if (IsFloat(*d))
            p.defaultFloat = d->get<float>();
          else
            Error(dp, Describe(*d), "a number a float holds");
          break;
        case AnimParamType::Int:
          if (IsInt(*d))
            p.defaultInt = d->get<int>();
          else
            Error(dp, Describe(*d), "a whole number");
          break;
        case AnimParamType::Trigger:
          Error(dp, Describe(*d), "no default (a trigger starts unset)");
          break;
      }
    }
    // A bad default does not keep the parameter out: it is recorded, yet the name is still added,
    // so conditions that use it raise no further errors. A missing name, an unknown type or a
    // duplicate does keep it out.
    if (!named || !typed) return;
    for (const AnimParameterDef& other : c.parameters)
      if (other.name == p.name) {
        Error(path + ".name", "duplicate " + Quoted(p.name), "a name no other parameter has");
        return;
      }
    c.parameters.push_back(std::move(p));
  }

  void Layer(const json& j, const std::string& path, const AnimatorController& c, AnimLayerDef& layer) {
    if (!Object(j, path, "a layer object with \"name\" and \"states\"")) return;
    Keys(j, path, {"name", "weight", "defaultState", "states", "anyState"});
    String(j, path, "name", layer.name, true);
    Number(j, path, "weight", layer.weight, false, 0, 1, false, "a weight from 0 to 1");

    const json* states = Array(j, path, "states", true);
    if (!states) return;
    const std::string sp = path + ".states";
    if (states->empty()) {
      Error(sp, "an empty array", "at least one state");
      return;
    }
    // Names first, so a transition may lead to a state listed after it.
    layer.states.resize(states->size());
    for (size_t i = 0; i < states->size(); ++i) {
      const json& s = (*states)[i];
      // Passed over without a message here, because State reports the same entry in the second
      // pass.
      if (!s.is_object()) continue;
      std::string name;
      if (!String(s, At(sp, i), "name", name, true)) continue;
      // Later slots still have empty names, so this finds earlier states only and the second of
      // two equal names is reported. Its slot stays in place without a name, which keeps states[i]
      // in step with entry i of the JSON.
      if (layer.FindState(name) >= 0) {
        Error(At(sp, i) + ".name", "duplicate " + Quoted(name), "a name no other state of this layer has");
        continue;
      }
      layer.states[i].name = std::move(name);
    }
    // State reads the whole layer to resolve targets but writes only to its own slot. The vector
    // must not grow from here on, or that reference would dangle.
    for (size_t i = 0; i < states->size(); ++i) State((*states)[i], At(sp, i), c, layer, layer.states[i]);

    std::string def;
    if (String(j, path, "defaultState", def, false)) {
      // FindState gives -1 for an unknown name, so the index is put back to 0 after the report.
      // Without the key the first state is the default.
      layer.defaultState = layer.FindState(def);
      if (layer.defaultState < 0) {
        Error(path + ".defaultState", Describe(j["defaultState"]), StateExpectation(layer));
        layer.defaultState = 0;
      }
    }
    if (const json* any = Array(j, path, "anyState", false))
      for (size_t i = 0; i < any->size(); ++i) {
        AnimTransitionDef t;
        // A failed transition is left out, but its error is already recorded, so the controller as
        // a whole will be refused.
        if (Transition((*any)[i], At(path + ".anyState", i), c, layer, true, t)) layer.anyState.push_back(std::move(t));
      }
  }

  std::string StateExpectation(const AnimLayerDef& layer) {
    return "a state of layer " + Quoted(layer.name) + " (" +
           NameList(layer.states, [](const AnimStateDef& s) { return s.name; }) + ")";
  }

  void State(const json& j, const std::string& path, const AnimatorController& c, const AnimLayerDef& layer,
             AnimStateDef& state) {
    if (!Object(j, path, "a state object with \"name\"")) return;
    Keys(j, path, {"name", "clip", "length", "loop", "speed", "speedParameter", "events", "behaviours", "transitions"});
    // A clip makes "length" required, as the loader has no other source for it; without one the
    // length stays 1 unless given. It must be read before the events, whose times are checked
    // against it.
    bool hasClip = String(j, path, "clip", state.clip, false);
    Number(j, path, "length", state.length, hasClip, 0, 1e6, true, "a clip length in seconds above 0");
    Bool(j, path, "loop", state.loop);
    Number(j, path, "speed", state.speed, false, 0, 1e6, false, "a speed of 0 or more");

    std::string speedParam;
    if (String(j, path, "speedParameter", speedParam, false)) {
      // An unknown name and a parameter of another type get the same message, and speedParameter
      // then stays at -1.
      int p = c.FindParameter(speedParam);
      if (p < 0 || c.parameters[static_cast<size_t>(p)].type != AnimParamType::Float)
        Error(path + ".speedParameter", Describe(j["speedParameter"]), "the name of a float parameter");
      else
        state.speedParameter = p;
    }

    if (const json* events = Array(j, path, "events", false))
      for (size_t i = 0; i < events->size(); ++i) {
        AnimEventDef e;
        if (Event((*events)[i], At(path + ".events", i), state.length, e)) state.events.push_back(std::move(e));
      }

    if (const json* hooks = Array(j, path, "behaviours", false))
      for (size_t i = 0; i < hooks->size(); ++i) {
        const json& h = (*hooks)[i];
        // Array elements have no key, so String cannot read them and its test for a non-empty
        // string is made here.
        if (h.is_string() && !h.get_ref<const std::string&>().empty())
          state.behaviours.push_back(h.get<std::string>());
        else
          Error(At(path + ".behaviours", i), Describe(h), "a behaviour name");
      }

    if (const json* ts = Array(j, path, "transitions", false))
      for (size_t i = 0; i < ts->size(); ++i) {
        AnimTransitionDef t;
        if (Transition((*ts)[i], At(path + ".transitions", i), c, layer, false, t))
          state.transitions.push_back(std::move(t));
      }
  }

  bool Event(const json& j, const std::string& path, float length, AnimEventDef& e) {
    if (!Object(j, path, "an event object with \"name\" and \"time\" or \"normalizedTime\"")) return false;
    Keys(j, path, {"time", "normalizedTime", "name", "argument"});
    bool ok = String(j, path, "name", e.name, true);
    const json* seconds = Find(j, "time");
    const json* normalised = Find(j, "normalizedTime");
    float t = 0;
    if (seconds && normalised) {
      Error(path + ".normalizedTime", Describe(*normalised), "either \"time\" or \"normalizedTime\", not both");
      ok = false;
    } else if (seconds) {
      std::ostringstream what;
      what << "a time in seconds from 0 to the clip length " << length;
      // The call stands before "&& ok" on purpose: the other way round, a bad event name would
      // skip the range check and its error would go unlisted. Both ends are allowed, so an event
      // may sit at 0 or exactly at the clip length.
      ok = Number(j, path, "time", t, true, 0, length, false, what.str()) && ok;
      e.time = t;
    } else if (normalised) {
      ok = Number(j, path, "normalizedTime", t, true, 0, 1, false, "a normalised time from 0 to 1") && ok;
      // Stored in seconds, whichever key was used: 0.25 in a clip of 2 seconds becomes 0.5.
      e.time = static_cast<double>(t) * length;
    } else {
      Error(path + ".time", "nothing", "a time in seconds (or \"normalizedTime\")");
      ok = false;
    }
    if (const json* a = Find(j, "argument")) {
      if (a->is_string()) {
        e.argKind = AnimEventArg::Kind::String;
        // Whole numbers are tried before floats, and the way the number is written decides: 3
        // arrives as an Int argument, 3.0 as a Float.
        e.argString = a->get<std::string>();
      } else if (IsInt(*a)) {
        e.argKind = AnimEventArg::Kind::Int;
        e.argInt = a->get<int>();
      } else if (a->is_number_float() && IsFloat(*a)) {
        e.argKind = AnimEventArg::Kind::Float;
        e.argFloat = a->get<float>();
      } else {
        Error(path + ".argument", Describe(*a), "a string or a number within the range of a float");
        ok = false;
      }
    }
    return ok;
  }

  bool Transition(const json& j, const std::string& path, const AnimatorController& c, const AnimLayerDef& layer,
                  bool any, AnimTransitionDef& t) {
    if (!Object(j, path, "a transition object with \"to\"")) return false;
    // Outside the any-state list "canTransitionToSelf" is reported as an unknown key instead of
    // being ignored.
    if (any)
      Keys(j, path, {"to", "conditions", "hasExitTime", "exitTime", "duration", "canTransitionToSelf"});
    else
      Keys(j, path, {"to", "conditions", "hasExitTime", "exitTime", "duration"});
    bool ok = true;
    std::string to;
    if (String(j, path, "to", to, true)) {
      t.to = layer.FindState(to);
      if (t.to < 0) {
        Error(path + ".to", Describe(j["to"]), StateExpectation(layer));
        ok = false;
      }
    } else {
      ok = false;
    }
    if (const json* conds = Array(j, path, "conditions", false))
      for (size_t i = 0; i < conds->size(); ++i) {
        // One bad condition fails the whole transition. Dropping just that condition would leave a
        // transition that asks for less than the file says.
        AnimCondition cond;
        if (Condition((*conds)[i], At(path + ".conditions", i), c, cond))
          t.conditions.push_back(cond);
        else
          ok = false;
      }
    // Giving "exitTime" turns the exit time on, and an explicit "hasExitTime" then has the last
    // word. 0.8 alone gives true with 0.8; 0.8 with false gives false; true alone uses the default
    // of 1, the end of the first pass.
    bool exitGiven =
        Number(j, path, "exitTime", t.exitTime, false, 0, 1e6, false, "a normalised exit time of 0 or more");
    t.hasExitTime = exitGiven;
    Bool(j, path, "hasExitTime", t.hasExitTime);
    Number(j, path, "duration", t.duration, false, 0, 1e6, false, "a crossfade in seconds of 0 or more");
    if (any) Bool(j, path, "canTransitionToSelf", t.canTransitionToSelf);
    // With neither conditions nor an exit time, nothing would say when to leave the state. ok is
    // tested first so that a transition whose conditions were refused is not also told that it has
    // none.
    if (ok && t.conditions.empty() && !t.hasExitTime && !Find(j, "conditions")) {
      Error(path, "no conditions and no exit time", "\"conditions\" or \"exitTime\"");
      ok = false;
    } else if (ok && t.conditions.empty() && !t.hasExitTime) {
      Error(path + ".conditions", "an empty array and no exit time", "at least one condition or an \"exitTime\"");
      ok = false;
    }
    return ok;
  }

  bool Condition(const json& j, const std::string& path, const AnimatorController& c, AnimCondition& cond) {
    if (!Object(j, path, "a condition object with \"parameter\" and \"mode\"")) return false;
    Keys(j, path, {"parameter", "mode", "threshold"});
    std::string name, mode;
    bool ok = true;
    // Stays null when the name is missing or unknown. The mode is still read after that, so
    // mistakes in both keys are listed in one go.
    const AnimParameterDef* param = nullptr;
    if (String(j, path, "parameter", name, true)) {
      cond.parameter = c.FindParameter(name);
      if (cond.parameter < 0) {
        Error(path + ".parameter", Describe(j["parameter"]),
              "a parameter name (" + NameList(c.parameters, [](const AnimParameterDef& p) { return p.name; }) + ")");
        ok = false;
      } else {
        param = &c.parameters[static_cast<size_t>(cond.parameter)];
      }
    } else {
      ok = false;
    }
    if (!String(j, path, "mode", mode, true)) return false;
    if (mode == "if")
      cond.mode = AnimConditionMode::If;
    else if (mode == "ifNot")
      cond.mode = AnimConditionMode::IfNot;
    else if (mode == "greater")
      cond.mode = AnimConditionMode::Greater;
    else if (mode == "less")
      cond.mode = AnimConditionMode::Less;
    else if (mode == "equals")
      cond.mode = AnimConditionMode::Equals;
    else if (mode == "notEqual")
      cond.mode = AnimConditionMode::NotEqual;
    else {
      Error(path + ".mode", Describe(j["mode"]), "one of if, ifNot, greater, less, equals, notEqual");
      return false;
    }
    // Whether a mode fits depends on the parameter's type, so the check ends here without one; the
    // reason is already recorded.
    if (!param) return false;

    const AnimParamType type = param->type;
    // Null while the mode suits the type, otherwise the modes to suggest. "if" takes bools and
    // triggers, "ifNot" bools only, "greater" and "less" floats and ints, "equals" and "notEqual"
    // ints only. So "greater" on a bool suggests "if or ifNot".
    const char* fits = nullptr;
    switch (cond.mode) {
      case AnimConditionMode::If:
        if (type != AnimParamType::Bool && type != AnimParamType::Trigger) fits = "greater, less, equals or notEqual";
        break;
      case AnimConditionMode::IfNot:
        if (type != AnimParamType::Bool)
          fits =
              type == AnimParamType::Trigger ? "if (a trigger is only ever set)" : "greater, less, equals or notEqual";
        break;
      case AnimConditionMode::Greater:
      case AnimConditionMode::Less:
        if (type != AnimParamType::Float && type != AnimParamType::Int) fits = "if or ifNot";
        break;
      case AnimConditionMode::Equals:
      case AnimConditionMode::NotEqual:
        if (type != AnimParamType::Int)
          fits =
              type == AnimParamType::Float ? "greater or less (a float is never compared for equality)" : "if or ifNot";
        break;
    }
    if (fits) {
      Error(path + ".mode", Describe(j["mode"]) + " on " + Quoted(param->name),
            std::string("a mode that fits it: ") + fits);
      return false;
    }

    // "if" and "ifNot" compare with nothing, so a threshold given with them is left unread.
    const bool needsThreshold = cond.mode != AnimConditionMode::If && cond.mode != AnimConditionMode::IfNot;
    const json* th = Find(j, "threshold");
    if (!needsThreshold) return ok;
    if (!th) {
      Error(path + ".threshold", "nothing", "a number to compare with");
      return false;
    }
    if (cond.mode == AnimConditionMode::Equals || cond.mode == AnimConditionMode::NotEqual) {
      if (!IsInt(*th)) {
        Error(path + ".threshold", Describe(*th), "a whole number");
        return false;
      }
      cond.intThreshold = th->get<int>();
      // Equality modes fill both fields, so 3 is held as an int and as 3.0. "greater" and "less"
      // fill only the float one, even on an int parameter, and leave intThreshold at 0.
      cond.threshold = static_cast<float>(cond.intThreshold);
      return ok;
    }
    return Number(j, path, "threshold", cond.threshold, true, -1e30, 1e30, false, "a number to compare with") && ok;
  }
};

}  // namespace

// All or nothing: one recorded error leaves the controller null, and the half-filled object is
// dropped on return.
AnimatorLoadResult AnimatorControllerFromJson(const nlohmann::json& root, std::string_view source) {
  AnimatorLoadResult result;
  Loader loader(source);
  auto controller = std::make_shared<AnimatorController>();
  loader.Controller(root, *controller);
  result.errors = std::move(loader.errors);
  // Tests the list in result, because the loader's own has just been moved from.
  if (result.errors.empty()) {
    // The call inside Controller ran before there were layers, so only this one sets the state
    // hashes and sorts the events. It leaves the parameters vector in place, so indices already
    // stored in conditions stay right.
    controller->Finish();
    result.controller = std::move(controller);
  }
  return result;
}

AnimatorLoadResult ParseAnimatorController(std::string_view jsonText, std::string_view source) {
  json root;
  JsonSyntaxError syntax;
  // Text that does not parse ends here with a single error. No Loader exists yet to add the
  // source, so it is put in front by hand.
  if (!ParseJsonText(jsonText, root, syntax)) {
    AnimatorLoadResult result;
    std::string m;
    if (!source.empty()) m += std::string(source) + ": ";
    m += syntax.message.empty() ? std::string("found text that is not JSON, expected a JSON object") : syntax.message;
    result.errors.push_back(std::move(m));
    return result;
  }
  return AnimatorControllerFromJson(root, source);
}

AnimatorLoadResult LoadAnimatorController(const std::string& path) {
  // Binary mode hands the bytes to the parser unchanged, with no translation of line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    AnimatorLoadResult result;
    result.errors.push_back(path + ": found no readable file, expected an animator controller");
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The path doubles as the source: it starts each message and supplies the controller's name when
  // the JSON gives none. An empty file arrives as empty text and is left for the parser to judge.
  return ParseAnimatorController(text.str(), path);
}

}  // namespace bf
