/*
 * Keeps one program-wide table of state behaviour classes by name and turns scene data into
 * settings and instances. Registration fills the table; reading an animator's settings looks each
 * key up there, so a class must be registered before data that names it is read. A class with
 * settings gets one filled prototype per entry, and instances are later copied from that prototype
 * instead of parsing the data again.
 */
#include "platform/scene/state_behaviour.h"

#include <map>

#include "platform/base/log.h"

namespace bf {

namespace {

std::map<std::string, StateBehaviourClass, std::less<>>& Classes() {
  // Built on first use, because registrations run from static initialisers in other source files,
  // whose order is not fixed. The transparent std::less<> lets find take a string_view without
  // building a string.
  static std::map<std::string, StateBehaviourClass, std::less<>> classes;
  return classes;
}

}  // namespace

void RegisterStateBehaviour(StateBehaviourClass cls) {
  auto& classes = Classes();
  auto it = classes.find(cls.name);
  if (it != classes.end()) {
    Log("state behaviour \"" + cls.name + "\" registered twice; the later one is used");
    it->second = std::move(cls);
    return;
  }
  // The key is a copy, since cls keeps its own name when it moves into the table.
  std::string name = cls.name;
  classes.emplace(std::move(name), std::move(cls));
}

void RegisterStateBehaviour(std::string name, StateBehaviourFactory factory) {
  StateBehaviourClass cls;
  cls.name = std::move(name);
  cls.create = std::move(factory);
  RegisterStateBehaviour(std::move(cls));
}

const StateBehaviourClass* FindStateBehaviour(std::string_view name) {
  auto it = Classes().find(name);
  return it == Classes().end() ? nullptr : &it->second;
}

std::string RegisteredStateBehaviourNames() {
  std::string s;
  for (const auto& [name, cls] : Classes()) s += (s.empty() ? "" : ", ") + name;
  return s.empty() ? "(none)" : s;
}

const StateBehaviourSettings::Entry* StateBehaviourSettings::Find(std::string_view name) const {
  for (const Entry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

void Codec<StateBehaviourSettings>::Read(const Json& j, StateBehaviourSettings& v, FieldContext& c) {
  v.entries.clear();
  // Null counts as no settings: the entries are already cleared and no error is reported.
  if (j.is_null()) return;
  if (!j.is_object()) {
    c.Error(DescribeJson(j), Expected());
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    c.PushPath(it.key());
    const StateBehaviourClass* cls = FindStateBehaviour(it.key());
    if (!cls) {
      c.Error("an unknown state behaviour", "one of " + RegisteredStateBehaviourNames());
    } else if (!cls->readSettings) {
      // {} passes here but leaves no entry, so Write does not give it back.
      if (!it.value().is_object() || !it.value().empty()) c.Error(DescribeJson(it.value()), "{} (it has no settings)");
    } else {
      std::unique_ptr<StateBehaviour> proto = cls->create();
      cls->readSettings(*proto, it.value(), c);
      // The raw JSON stays beside the prototype because Write returns that data and has no way to
      // read a prototype back.
      v.entries.push_back({it.key(), it.value(), std::shared_ptr<const StateBehaviour>(std::move(proto))});
    }
    c.PopPath();
  }
}

Json Codec<StateBehaviourSettings>::Write(const StateBehaviourSettings& v) {
  Json o = Json::object();
  for (const auto& e : v.entries) o[e.name] = e.data;
  return o;
}

std::unique_ptr<StateBehaviour> MakeStateBehaviour(std::string_view name, const StateBehaviourSettings& settings) {
  const StateBehaviourClass* cls = FindStateBehaviour(name);
  if (!cls || !cls->create) return nullptr;
  // Without an entry for this name the instance comes fresh from create, with the class's own
  // defaults.
  if (const auto* e = settings.Find(name); e && e->prototype && cls->clone) return cls->clone(*e->prototype);
  return cls->create();
}

}  // namespace bf
