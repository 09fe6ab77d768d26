/*
 * Registers the text commands that inspect and change a running World and the key-value store.
 * Object commands resolve a path to a GameObject, then a Type.member pair to a component and its
 * class entry; field values cross between text and component as Json, through the field's own
 * write and read functions. Failures come back as ConsoleResult::Error with a message that says
 * what was expected or what exists. The handlers keep references to the world and console and the
 * raw loader pointer, so these must outlive the registrations; the loader may be null.
 */
#include "platform/scene/scene_console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "platform/base/kv_store.h"
#include "platform/console/console.h"
#include "platform/scene/registry.h"
#include "platform/scene/render_data.h"
#include "platform/scene/render_lists.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace bf {

namespace {

// One compact line. The replace handler substitutes invalid UTF-8, where the default one would
// throw in the middle of a command.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Floats inside JSON printed with the console's 4 decimals, so lists read like single numbers.
Json Rounded(const Json& j) {
  if (j.is_number_float()) {
    float f = static_cast<float>(j.get<double>());
    if (!std::isfinite(f)) return j;
    // Printing and parsing back does the rounding: 0.123456 becomes 0.1235. The 1e15 bound below
    // keeps the cast well inside the range of int64_t.
    double d = std::strtod(FormatConsoleFloat(f).c_str(), nullptr);
    // 0 rather than 0.0, as single numbers print.
    if (d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<int64_t>(d);
    return d;
  }
  if (j.is_array()) {
    Json out = Json::array();
    for (const Json& e : j) out.push_back(Rounded(e));
    return out;
  }
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = Rounded(it.value());
    return out;
  }
  return j;
}

// Compares the codec's description text, the only type information used here. A new vector type
// has to be added to this list to print as 1,2,3 instead of [1,2,3].
bool IsVectorField(const FieldInfo<Component>& field) {
  const std::string& e = field.expected;
  return e == Codec<Vector2>::Expected() || e == Codec<Vector2Int>::Expected() || e == Codec<Vector3>::Expected() ||
         e == Codec<Quaternion>::Expected() || e == Codec<Color>::Expected();
}

// "1,2,3" as a list of numbers, for vectors typed without brackets.
bool ParseNumberList(const std::string& text, Json& out) {
  // A single value is not a list; the caller then takes the text as a plain string.
  if (text.find(',') == std::string::npos) return false;
  Json list = Json::array();
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int i = 0;
    float f = 0;
    if (ParseConsoleInt(part, i))
      list.push_back(i);  // integer vectors take these as they are
    else if (ParseConsoleFloat(part, f))
      list.push_back(f);
    else
      return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Assigned only after all parts have parsed, so a failure such as "1,two,3" leaves the caller's
  // value untouched.
  out = std::move(list);
  return true;
}

// Looks the whole path up first and does the slower walk only to explain a miss. For
// /Level/Player/Gun without a Gun, the error says that /Level/Player has no child named 'Gun'. A
// null return comes with error filled in.
GameObject* FindObject(World& world, const std::string& path, std::string& error) {
  if (GameObject* go = world.FindByPath(path)) return go;
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets start equal the size, which happens for an empty path or after a trailing slash;
  // substr then yields an empty name, and that is dropped.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.empty()) {
    error = "'" + path + "' is not a path (expected names from the root, like /Level/Player)";
    return nullptr;
  }
  std::string prefix;
  for (const std::string& part : parts) {
    // Rebuilds the path one name at a time, so the first prefix that fails to resolve is the
    // missing link to report.
    std::string next = prefix + "/" + part;
    if (!world.FindByPath(next)) {
      error = prefix.empty() ? "no object at " + path + " (no root object named '" + part + "')"
                             : "no object at " + path + " (" + prefix + " has no child named '" + part + "')";
      return nullptr;
    }
    prefix = next;
  }
  // The prefixes are rebuilt without empty names and may differ from the text typed, so they can
  // all resolve although the first lookup failed.
  error = "no object at " + path;
  return nullptr;
}

// Borrowed pointers for the length of one command. FindTarget fills them in order, so after a
// failure go and cls may be set while component is still null.
struct Target {
  GameObject* go = nullptr;
  ComponentClass* cls = nullptr;
  Component* component = nullptr;
  std::string member;
};

// PATH and Type.member: the object, the first component of that type (or derived from it) and the name.
bool FindTarget(World& world, const std::string& path, const std::string& typeField, Target& t, std::string& error) {
  t.go = FindObject(world, path, error);
  if (!t.go) return false;
  size_t dot = typeField.find('.');
  // Refuses "Light", ".color" and "Light." alike. The split is at the first dot, so further dots
  // stay in the member name.
  if (dot == std::string::npos || dot == 0 || dot + 1 == typeField.size()) {
    error = "expected Type.name, got '" + typeField + "'";
    return false;
  }
  std::string typeName = typeField.substr(0, dot);
  t.member = typeField.substr(dot + 1);
  t.cls = FindComponentClass(typeName);
  if (!t.cls) {
    error = "no component type named '" + typeName + "'";
    return false;
  }
  std::string present;
  for (const auto& c : t.go->components()) {
    // A component about to be destroyed neither matches nor appears in the list of what the object
    // has.
    if (c->destroyRequested()) continue;
    if (c->type()) present += (present.empty() ? "" : ", ") + c->type()->name;
    // Climbs from the component's own type through its bases, so naming a base type finds a
    // derived component. In that case cls stays the class that was typed, not the derived one.
    for (const ComponentType* k = c->type(); k && !t.component; k = k->base)
      if (k == t.cls->type) t.component = c.get();
    if (t.component) return true;
  }
  // The present list is complete here, because the loop returns early only on a match.
  error = t.go->Path() + " has no " + typeName + " (it has " + (present.empty() ? "no components" : present) + ")";
  return false;
}

// Searches the class named in the command. When that is a base of the actual component, fields
// declared only by the derived type are not offered under this name.
const FieldInfo<Component>* FindField(const Target& t, std::string& error) {
  if (const FieldInfo<Component>* f = t.cls->FindField(t.member)) return f;
  std::vector<const FieldInfo<Component>*> all;
  // Gathered only on a miss, to list the valid names in the error.
  t.cls->AllFields(all);
  std::string names;
  for (const auto* f : all) names += (names.empty() ? "" : ", ") + f->name;
  error = t.cls->type->name + " has no field '" + t.member + "' (" +
          (names.empty() ? "it has no fields" : "fields: " + names) + ")";
  return nullptr;
}

// Reads a value typed at the console into a live component: references name objects in play.
class LiveContext final : public FieldContext {
 public:
  LiveContext(World& world, SceneLoader* loader) : world_(world), loader_(loader) {}
  // Filled while a field is read. A read does not report failure in any other way here, so the
  // caller has to check this list afterwards.
  std::vector<std::string> errors;

  void Error(const std::string& found, const std::string& expected) override {
    // Steps are joined as a path: "parts", index 0 and "scale" give "/parts/0/scale: found ...".
    // An error on the value itself has no prefix.
    std::string p;
    for (const std::string& part : path_) p += "/" + part;
    errors.push_back((p.empty() ? "" : p + ": ") + "found " + found + ", expected " + expected);
  }
  void PushPath(const std::string& key) override { path_.push_back(key); }
  void PushIndex(size_t index) override { path_.push_back(std::to_string(index)); }
  void PopPath() override {
    // pop_back on an empty vector is undefined behaviour, so an unmatched pop is ignored.
    if (!path_.empty()) path_.pop_back();
  }
  // Resolves at once instead of deferring, since the objects a console value can name are already
  // in the world. The accepted form is {"ref": "/Level/Player"}.
  void DeferReference(const Json& ref, std::function<bool(Object*)> assign, const std::string& wanted) override {
    // For anything but an object, the iterator is just the end; the check below tests is_object
    // first and never dereferences it.
    auto it = ref.is_object() ? ref.find("ref") : ref.end();
    if (!ref.is_object() || it == ref.end() || !it->is_string()) {
      Error(DescribeJson(ref), wanted);
      return;
    }
    const std::string& path = it->get_ref<const std::string&>();
    // Ids have meaning only while their scene file is being read, so they are refused before the
    // path lookup.
    if (!path.empty() && path[0] == '#') {
      Error("the id " + Dump(Json(path)), "a path from the root (ids are known only inside their file)");
      return;
    }
    // The lookup yields a game object; assign decides whether it suits the field and returns false
    // if not, which gives the second of the two errors below.
    Object* o = world_.FindByPath(path);
    if (!o)
      Error("the reference " + Dump(Json(path)) + ", which names no object in play", wanted);
    else if (!assign(o))
      Error("the reference " + Dump(Json(path)) + ", which does not fit", wanted);
  }
  GameObject* LoadTemplate(const std::string& name) override {
    if (!loader_) {
      Error("the template " + Dump(Json(name)), "a scene loader to read it (none is set up)");
      return nullptr;
    }
    // The loader's messages are appended as they are, without the path prefix that Error adds.
    // They fail the command even if a template was returned.
    std::vector<std::string> e;
    GameObject* root = loader_->Template(name, &e);
    for (std::string& line : e) errors.push_back(std::move(line));
    return root;
  }
  std::shared_ptr<const AnimatorController> LoadAnimator(const std::string& name) override {
    if (!loader_) {
      Error("the animator " + Dump(Json(name)), "a scene loader to read it (none is set up)");
      return nullptr;
    }
    // Handled like a template: a message from the loader counts as an error even when a controller
    // comes back.
    std::vector<std::string> e;
    auto controller = loader_->Animator(name, &e);
    for (std::string& line : e) errors.push_back(std::move(line));
    return controller;
  }

 private:
  World& world_;
  SceneLoader* loader_;
  std::vector<std::string> path_;
};

// A float as the shortest decimal that reads back as the same float: 0.1f is 0.1, not the
// 0.10000000149011612 of its exact double.
double Shortest(float f) {
  // Infinities and NaN have no decimal form to search for and go back as they are.
  if (!std::isfinite(f)) return f;
  if (f == 0) return 0.0;  // -0 too, as the text prints it
  char text[32];
  int digits = 1;
  // Tries one digit, then two, and stops at the first text that reads back as f. 0.1f needs one
  // digit, while the float nearest one third needs eight: 0.33333334.
  for (; digits < 9; ++digits) {  // nine always read back
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(text, nullptr) == f) break;
  }
  // When the loop runs out, text still holds the failed eight-digit attempt, so it has to be
  // printed again with nine.
  if (digits == 9) std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
  return std::strtod(text, nullptr);
}

// Field values as JSON with each float made Shortest; doubles that are no float stay as they are.
Json ShortestFloats(const Json& j) {
  if (j.is_number_float()) {
    double d = j.get<double>();
    // Surviving a trip through float marks a value as a widened float. 0.10000000149011612 does
    // and becomes 0.1; a true double 0.1 does not and is kept exactly.
    return static_cast<double>(static_cast<float>(d)) == d ? Json(Shortest(static_cast<float>(d))) : j;
  }
  if (j.is_array()) {
    Json out = Json::array();
    for (const Json& e : j) out.push_back(ShortestFloats(e));
    return out;
  }
  if (j.is_object()) {
    Json out = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = ShortestFloats(it.value());
    return out;
  }
  return j;
}

nlohmann::ordered_json VectorJson(const Vector3& v) {
  return nlohmann::ordered_json::array({Shortest(v.x), Shortest(v.y), Shortest(v.z)});
}

// What `get` prints as text, as one JSON object: path, active, layer, tag, pos, rot, scale, in that order.
nlohmann::ordered_json ObjectJson(const GameObject* go) {
  const Transform* t = go->transform();
  // ordered_json prints keys in the order they are added, so the order of these statements is the
  // order of the output.
  nlohmann::ordered_json j;
  j["path"] = go->Path();
  j["active"] = go->activeSelf();
  j["layer"] = go->layer();
  j["tag"] = go->tag;
  j["pos"] = VectorJson(t->position());
  j["rot"] = VectorJson(t->eulerAngles());
  j["scale"] = VectorJson(t->lossyScale());
  return j;
}

// Writes the object before its children, indenting two spaces a level, so depth 2 starts with four
// spaces. All calls append to the same out, and the newline goes in front of a line only when
// something is already there.
void TreeLines(const GameObject* go, int depth, std::string& out) {
  if (!out.empty()) out += "\n";
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + go->name + " active=" + (go->activeSelf() ? "1" : "0") +
         " layer=" + std::to_string(go->layer()) + " tag=" + go->tag;
  // Joined by commas without spaces, which keeps the list a single word. Components without a type
  // name, or already marked for destruction, are left out.
  std::string comps;
  for (const auto& c : go->components())
    if (!c->destroyRequested() && c->type() && !c->type()->name.empty())
      comps += (comps.empty() ? "" : ",") + c->type()->name;
  if (!comps.empty()) out += " components=" + comps;
  for (const Transform* child : go->transform()->children()) TreeLines(child->gameObject(), depth + 1, out);
}

}  // namespace

// Scalars print bare, vector fields as 1,2,3 and everything else, null included, as compact JSON.
// The vector form can be typed back into `set`, where ParseNumberList reads it.
std::string FormatFieldValue(const Json& value, const FieldInfo<Component>& field) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? "1" : "0";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return value.dump();
    case Json::value_t::number_float:
      return FormatConsoleFloat(static_cast<float>(value.get<double>()));
    case Json::value_t::string:
      return value.get<std::string>();
    default:
      break;
  }
  if (value.is_array() && IsVectorField(field)) {
    std::string out;
    for (const Json& e : value)
      out += (out.empty() ? "" : ",") +
             (e.is_number_float() ? FormatConsoleFloat(static_cast<float>(e.get<double>())) : e.dump());
    return out;
  }
  return Dump(Rounded(value));
}

void RegisterSceneCommands(Console& console, World& world, SceneLoader* loader) {
  console.Register("scene", "scene N", [&world, loader](const ConsoleArgs& a) {
    int n = 0;
    if (a.count() != 1 || !ParseConsoleInt(a[0], n)) return ConsoleResult::Error("expected a scene number");
    // Without a loader there is no list to check against, so only negative numbers are refused and
    // the rest go to the world.
    size_t count = loader ? loader->buildScenes().size() : 0;
    if (n < 0 || (loader && static_cast<size_t>(n) >= count)) {
      std::string known;
      // A nonzero count implies a loader, so the pointer is valid inside this loop. The result
      // reads like "0 Menu, 1 Level".
      for (size_t i = 0; i < count; ++i) known += (i ? ", " : "") + std::to_string(i) + " " + loader->buildScenes()[i];
      return ConsoleResult::Error("no scene number " + a[0] + (known.empty() ? "" : " (scenes: " + known + ")"));
    }
    world.LoadScene(n);
    return ConsoleResult::Ok("loading scene " + std::to_string(n));
  });

  console.Register("tree", "tree [PATH]", [&world](const ConsoleArgs& a) {
    if (a.count() > 1) return ConsoleResult::Error("expected at most one path");
    std::string out;
    if (a.count() == 1) {
      std::string error;
      GameObject* go = FindObject(world, a[0], error);
      if (!go) return ConsoleResult::Error(error);
      TreeLines(go, 0, out);
    } else {
      // One shared string over all roots lets TreeLines put the line breaks between them.
      for (const GameObject* root : world.roots()) TreeLines(root, 0, out);
    }
    return ConsoleResult::Ok(out.empty() ? "(empty)" : out);
  });

  console.Register("get", "get PATH [Type.field]", [&world](const ConsoleArgs& a) {
    if (a.count() < 1 || a.count() > 2) return ConsoleResult::Error("expected a path and maybe Type.field");
    std::string error;
    if (a.count() == 1) {
      GameObject* go = FindObject(world, a[0], error);
      if (!go) return ConsoleResult::Error(error);
      const Transform* t = go->transform();
      return ConsoleResult::Ok(
          go->Path() + " active=" + (go->activeSelf() ? "1" : "0") + " layer=" + std::to_string(go->layer()) +
          " tag=" + go->tag + " pos=" + FormatConsoleVector(t->position()) +
          " rot=" + FormatConsoleVector(t->eulerAngles()) + " scale=" + FormatConsoleVector(t->lossyScale()));
    }
    Target target;
    if (!FindTarget(world, a[0], a[1], target, error)) return ConsoleResult::Error(error);
    const FieldInfo<Component>* field = FindField(target, error);
    if (!field) return ConsoleResult::Error(error);
    // The value is read from the component at the moment of the command, then shortened to the
    // console's four decimals.
    return ConsoleResult::Ok(FormatFieldValue(field->write(*target.component), *field));
  });

  // The same as one line of JSON, for scripts and tests to read: the object's values, and with Type.field
  // also "field" and its "value" as the scene files write it.
  console.Register("get --json", "get --json PATH [Type.field]", [&world](const ConsoleArgs& a) {
    // The "--json" belongs to the command's name, so a[0] is the path here just as in plain `get`.
    if (a.count() < 1 || a.count() > 2) return ConsoleResult::Error("expected a path and maybe Type.field");
    std::string error;
    if (a.count() == 1) {
      GameObject* go = FindObject(world, a[0], error);
      if (!go) return ConsoleResult::Error(error);
      return ConsoleResult::Ok(ObjectJson(go).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    Target target;
    if (!FindTarget(world, a[0], a[1], target, error)) return ConsoleResult::Error(error);
    const FieldInfo<Component>* field = FindField(target, error);
    if (!field) return ConsoleResult::Error(error);
    nlohmann::ordered_json j = ObjectJson(target.go);
    j["field"] = a[1];
    // Uses ShortestFloats and not the rounding of plain `get`, so a script reads back exactly the
    // float the component holds.
    j["value"] = ShortestFloats(field->write(*target.component));
    return ConsoleResult::Ok(j.dump(-1, ' ', false, Json::error_handler_t::replace));
  });

  console.Register("set", "set PATH Type.field VALUE", [&world, loader](const ConsoleArgs& a) {
    if (a.count() < 3) return ConsoleResult::Error("expected a path, Type.field and a value");
    std::string error;
    Target target;
    if (!FindTarget(world, a[0], a[1], target, error)) return ConsoleResult::Error(error);
    const FieldInfo<Component>* field = FindField(target, error);
    if (!field) return ConsoleResult::Error(error);
    // A value may contain spaces, as {"ref": "/Level/Player"} does, so the rest of the line is
    // taken and not just the third word.
    std::string text = a.Rest(2);
    // JSON is tried first, then a comma list, then plain text: 3 becomes a number, 1,2,3 fails as
    // JSON and becomes an array, and rock ends up as a string. The field's expected type then
    // corrects the cases where that guess is wrong.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() && !ParseNumberList(text, value)) value = text;  // a bare word is a text
    // A text field takes the words as typed ("12" stays a text); "quoted" JSON texts work too.
    if (field->expected == Codec<std::string>::Expected() && !value.is_string()) value = text;
    // Booleans print as 0 and 1, so they are read back that way too.
    if (field->expected == Codec<bool>::Expected() && value.is_number_integer() &&
        (value.get<int64_t>() == 0 || value.get<int64_t>() == 1))
      value = value.get<int64_t>() == 1;
    // Must be taken before the read, which may change part of the field before it meets an error.
    Json before = field->write(*target.component);
    LiveContext context(world, loader);
    field->read(*target.component, value, context);
    if (!context.errors.empty()) {
      // Lists and structs may be half written: put the old value back.
      LiveContext restore(world, loader);
      // Uses a second context so that problems while restoring do not mix with the errors shown to
      // the user.
      field->read(*target.component, before, restore);
      std::string joined;
      for (const std::string& e : context.errors) joined += (joined.empty() ? "" : "; ") + e;
      return ConsoleResult::Error(a[1] + ": " + joined);
    }
    // Runs only after a read without errors, so the component never validates a half-written
    // value.
    target.component->OnValidate();
    // Written out again from the component, so the reply shows what it holds after OnValidate,
    // which may differ from what was typed.
    return ConsoleResult::Ok(FormatFieldValue(field->write(*target.component), *field));
  });

  console.Register("active", "active PATH [0|1]", [&world](const ConsoleArgs& a) {
    if (a.count() < 1 || a.count() > 2) return ConsoleResult::Error("expected a path and optionally 0 or 1");
    GameObject* go = world.FindByPath(a[0]);
    if (!go) return ConsoleResult::Error("no object at " + a[0]);
    if (a.count() == 2) {
      // Compares the text itself, so "true" and "01" are refused. Without a second argument the
      // command only reports the state.
      if (a[1] != "0" && a[1] != "1") return ConsoleResult::Error("'" + a[1] + "' is not 0 or 1");
      go->SetActive(a[1] == "1");
    }
    return ConsoleResult::Ok(go->Path() + " active=" + (go->activeSelf() ? "1" : "0"));
  });

  console.Register("find", "find NAME", [&world](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("expected one name");
    std::vector<GameObject*> found;
    // Objects can share a name, so the matches are printed as paths, one a line.
    world.FindAllByName(a[0], found);
    std::string out;
    for (const GameObject* go : found) out += (out.empty() ? "" : "\n") + go->Path();
    return ConsoleResult::Ok(out.empty() ? "(none)" : out);
  });

  // Every trail being drawn, one JSON line each: its object (the id tells pooled copies apart), where the
  // object stands and the ribbon's points, oldest first. Shows a streak that does not follow its object.
  console.Register("trails", "trails", [&world](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    std::string out;
    // Only enabled trails are in this list, and a removal moves the last entry into the gap. Match
    // lines between two calls by id, not by position.
    for (const TrailRenderer* tr : RenderListsOf(world).trails) {
      nlohmann::ordered_json j = ObjectJson(tr->gameObject());
      j["id"] = tr->gameObject()->instanceId();
      j["emitting"] = tr->emitting;
      nlohmann::ordered_json points = nlohmann::ordered_json::array();
      // The last point is the newest, so that is the one to compare with the object's "pos".
      for (int i = 0; i < tr->pointCount(); ++i) points.push_back(VectorJson(tr->GetPoint(i).position));
      j["points"] = std::move(points);
      out += (out.empty() ? "" : "\n") + j.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return ConsoleResult::Ok(out.empty() ? "(none)" : out);
  });

  console.Register("call", "call PATH Type.Operation [ARGS...]", [&world](const ConsoleArgs& a) {
    if (a.count() < 2) return ConsoleResult::Error("expected a path and Type.Operation");
    std::string error;
    Target target;
    if (!FindTarget(world, a[0], a[1], target, error)) return ConsoleResult::Error(error);
    const CallableFn* fn = target.cls->FindCallable(target.member);
    if (!fn) {
      std::string names;
      // Follows the base classes so that inherited operations are listed too. A name registered at
      // two levels appears twice.
      for (const ComponentClass* k = target.cls; k; k = k->base)
        for (const auto& [n, f] : k->callables) names += (names.empty() ? "" : ", ") + n;
      return ConsoleResult::Error(target.cls->type->name + " has no operation '" + target.member + "' (" +
                                  (names.empty() ? "it has none" : "operations: " + names) + ")");
    }
    ConsoleArgs rest;
    rest.line = a.line;
    // The count check above guarantees the two words skipped here. words and starts are cut
    // together to stay in step, while line is kept whole because the starts are copied without
    // being shifted.
    rest.words.assign(a.words.begin() + 2, a.words.end());
    rest.starts.assign(a.starts.begin() + 2, a.starts.end());
    return (*fn)(*target.component, rest);
  });
}

// Tries int, then float, and takes the rest as text. std::get throws for any other alternative, so
// a new kind of value needs its own branch before the last line.
static std::string DescribeValue(const KvValue& v) {
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&v)) return FormatConsoleFloat(*f);
  return std::get<std::string>(v);
}

// The kv handlers capture nothing and call Store() each time they run; the stepping and time
// commands work on the given world.
void RegisterCoreCommands(Console& console, World& world) {
  console.Register("kv get-int", "kv get-int KEY", [](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("expected one key");
    return ConsoleResult::Ok(std::to_string(Store().GetInt(a[0])));
  });
  console.Register("kv get-float", "kv get-float KEY", [](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("expected one key");
    return ConsoleResult::Ok(FormatConsoleFloat(Store().GetFloat(a[0])));
  });
  console.Register("kv get-string", "kv get-string KEY", [](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("expected one key");
    return ConsoleResult::Ok(Store().GetString(a[0]));
  });
  console.Register("kv set-int", "kv set-int KEY N", [](const ConsoleArgs& a) {
    int v = 0;
    if (a.count() != 2) return ConsoleResult::Error("expected a key and an integer");
    if (!ParseConsoleInt(a[1], v)) return ConsoleResult::Error("'" + a[1] + "' is not an integer");
    Store().SetInt(a[0], v);
    return ConsoleResult::Ok(a[0] + "=" + std::to_string(v));
  });
  console.Register("kv set-float", "kv set-float KEY X", [](const ConsoleArgs& a) {
    float v = 0;
    if (a.count() != 2) return ConsoleResult::Error("expected a key and a number");
    if (!ParseConsoleFloat(a[1], v)) return ConsoleResult::Error("'" + a[1] + "' is not a number");
    Store().SetFloat(a[0], v);
    return ConsoleResult::Ok(a[0] + "=" + FormatConsoleFloat(v));
  });
  console.Register("kv set-string", "kv set-string KEY TEXT", [](const ConsoleArgs& a) {
    if (a.count() < 1) return ConsoleResult::Error("expected a key and a text");
    // A key alone passes the check above, so the text may be left out; otherwise it may contain
    // spaces.
    std::string text = a.Rest(1);
    Store().SetString(a[0], text);
    return ConsoleResult::Ok(a[0] + "=" + text);
  });
  console.Register("kv dump", "kv dump", [](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    std::string out;
    for (const std::string& key : Store().Keys()) {
      if (!out.empty()) out += "\n";
      auto v = Store().Get(key);
      // A key whose lookup gives nothing still gets its line, with nothing after the equals sign.
      out += key + "=" + (v ? DescribeValue(*v) : "");
    }
    return ConsoleResult::Ok(out.empty() ? "(empty)" : out);
  });
  console.Register("step", "step SECONDS", [&world](const ConsoleArgs& a) {
    float seconds = 0;
    if (a.count() != 1 || !ParseConsoleFloat(a[0], seconds) || seconds < 0)
      return ConsoleResult::Error("expected a number of seconds, 0 or more");
    // Rounds to the nearest whole frame at 60 a second: 0.5 gives 30 frames, 0.01 gives 1 and
    // 0.008 gives none.
    long frames = std::lround(seconds * 60.0f);
    // Steps one after another inside the command, so the reply comes only after all frames have
    // run. The fixed step length makes the result independent of real time.
    for (long i = 0; i < frames; ++i) world.Step(1.0f / 60.0f);
    return ConsoleResult::Ok("stepped " + std::to_string(frames) + " frames");
  });
  console.Register("frames", "frames N", [&world](const ConsoleArgs& a) {
    int n = 0;
    if (a.count() != 1 || !ParseConsoleInt(a[0], n) || n < 0)
      return ConsoleResult::Error("expected a number of frames, 0 or more");
    // Same step length as `step`, but the count is exact, with no rounding from seconds.
    for (int i = 0; i < n; ++i) world.Step(1.0f / 60.0f);
    return ConsoleResult::Ok("stepped " + std::to_string(n) + " frames");
  });
  console.Register("time", "time", [&world](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    const TimeState& t = world.time();
    return ConsoleResult::Ok(FormatConsoleFloat(t.time) + " (real " + FormatConsoleFloat(t.unscaledTime) + ", frame " +
                             std::to_string(t.frameCount) + ")");
  });
  console.Register("help", "help", [&console](const ConsoleArgs&) {
    // Asks the console when the command runs, not at registration, so commands added later can
    // show up as well.
    std::string out;
    for (const std::string& u : console.Usage()) out += (out.empty() ? "" : "; ") + u;
    return ConsoleResult::Ok(out);
  });
}

}  // namespace bf
