// Fuzzes the scene loader: any text must load or be refused with errors, never crash.
//
// The input is split at lines "----": the first part is the scene, the others are the templates
// t1, t2, ... it may name (so templates naming templates, themselves and broken ones are reached).
// A fixed animator "a" exists. After a load that worked, the scene is read back through the
// console, every template is copied twice, and the scene is loaded again from the cache.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/console/console.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_console.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"

namespace bf::fuzz {

enum class Mood { Calm, Angry };

struct Entry {
  int count = 0;
  Ref<GameObject> who;
  std::vector<float> weights;
};

class FuzzTarget : public Component {
 public:
  int hp = 10;
};

class FuzzDerived : public FuzzTarget {
 public:
  float extra = 0;
};

class FuzzAll : public Component {
 public:
  bool b = false;
  int i = 0;
  float f = 0;
  std::string s;
  Vector2 v2;
  Vector2Int v2i;
  Vector3 v3;
  Quaternion q;
  Color c;
  Mood mood = Mood::Calm;
  std::vector<int> ints;
  std::vector<Ref<GameObject>> objects;
  Ref<GameObject> object;
  Ref<FuzzTarget> target;
  TemplateRef templ;
  AnimatorRef animator;
  Entry entry;
  std::vector<Entry> entries;
  // Copies made at run time, the way spawners use templates (a template may copy itself: capped).
  static inline int spawnsLeft = 0;
  void Start() override {
    if (templ && i == 7 && spawnsLeft-- > 0) world()->Instantiate(*templ.get());
  }
};

class FuzzValidated : public Component {
 public:
  int lo = 0;
  int hi = 1;
};

class FuzzNoCopy : public Component {
 public:
  FuzzNoCopy() = default;
  FuzzNoCopy(const FuzzNoCopy&) = delete;
};

}  // namespace bf::fuzz

BF_ENUM_NAMES(bf::fuzz::Mood, {{"Calm", 0}, {"Angry", 1}});

template <>
struct bf::StructFields<bf::fuzz::Entry> {
  static void Describe(StructTable<bf::fuzz::Entry>& t) {
    t.Field("count", &bf::fuzz::Entry::count);
    t.Field("who", &bf::fuzz::Entry::who);
    t.Field("weights", &bf::fuzz::Entry::weights);
  }
};

namespace bf::fuzz {

BF_REGISTER_COMPONENT(FuzzTarget) { r.Field("hp", &FuzzTarget::hp); }
BF_REGISTER_COMPONENT(FuzzDerived) {
  r.Base<FuzzTarget>();
  r.Field("extra", &FuzzDerived::extra);
}
BF_REGISTER_COMPONENT(FuzzAll) {
  r.Field("b", &FuzzAll::b);
  r.Field("i", &FuzzAll::i);
  r.Field("f", &FuzzAll::f);
  r.Field("s", &FuzzAll::s);
  r.Field("v2", &FuzzAll::v2);
  r.Field("v2i", &FuzzAll::v2i);
  r.Field("v3", &FuzzAll::v3);
  r.Field("q", &FuzzAll::q);
  r.Field("c", &FuzzAll::c);
  r.Field("mood", &FuzzAll::mood);
  r.Field("ints", &FuzzAll::ints);
  r.Field("objects", &FuzzAll::objects);
  r.Field("object", &FuzzAll::object);
  r.Field("target", &FuzzAll::target);
  r.Field("templ", &FuzzAll::templ);
  r.Field("animator", &FuzzAll::animator);
  r.Field("entry", &FuzzAll::entry);
  r.Field("entries", &FuzzAll::entries);
}
BF_REGISTER_COMPONENT(FuzzValidated) {
  r.Field("lo", &FuzzValidated::lo);
  r.Field("hi", &FuzzValidated::hi);
  r.Validate([](const FuzzValidated& v, std::vector<std::string>& errors) {
    if (v.lo > v.hi) errors.push_back("found lo above hi, expected lo <= hi");
  });
}
BF_REGISTER_COMPONENT(FuzzNoCopy) {}

const char* const kAnimator = R"({"name": "a", "parameters": [{"name": "Speed", "type": "float"}],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "idle", "length": 1, "loop": true}]}]})";

void ReadBack(Console& console, const GameObject& go) {
  std::string path = go.Path();
  console.Execute("get " + path);
  for (const auto& c : go.components()) {
    const ComponentClass* cls = ClassOf(*c);
    if (!cls) continue;
    std::vector<const FieldInfo<Component>*> fields;
    cls->AllFields(fields);
    for (const auto* f : fields) {
      std::string typeField = cls->type->name + "." + f->name;
      ConsoleResult got = console.Execute("get " + path + " " + typeField);
      // Writing back what was read must never crash (it may be refused: texts are free-form).
      if (got.ok && got.text.find('\n') == std::string::npos)
        console.Execute("set " + path + " " + typeField + " " + got.text);
    }
  }
  for (const Transform* child : go.transform()->children()) ReadBack(console, *child->gameObject());
}

}  // namespace bf::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bf;
  static const bool quiet = [] {
    SetLogSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;

  std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> files;
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t sep = text.find("\n----\n", start);
    parts.push_back(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos || parts.size() == 8) break;
    start = sep + 6;
  }
  files["scenes/fuzz.json"] = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) files["templates/t" + std::to_string(i) + ".json"] = parts[i];
  files["animators/a.json"] = fuzz::kAnimator;

  fuzz::FuzzAll::spawnsLeft = 8;
  World world;
  World::SetCurrent(&world);
  SceneLoader loader(world, "fuzz");
  loader.SetReader([&files](const std::string& rel) -> std::optional<std::string> {
    auto it = files.find(rel);
    if (it == files.end()) return std::nullopt;
    return it->second;
  });
  loader.SetBuildScenes({"fuzz"});
  loader.SetMaxObjects(4000);
  loader.Install();
  world.LoadSceneNow(0);
  // Every refusal names the file it is about: the scene, a template or the animator.
  for (const std::string& e : loader.lastErrors()) {
    const bool named =
        e.rfind("scenes/fuzz.json: ", 0) == 0 || e.rfind("templates/", 0) == 0 || e.rfind("animators/", 0) == 0;
    if (!named) std::abort();
  }
  if (loader.lastErrors().empty()) {
    world.Step(1.0f / 60.0f);
    Console console;
    RegisterSceneCommands(console, world, &loader);
    console.Execute("tree");
    std::vector<GameObject*> roots = world.roots();
    for (GameObject* root : roots) fuzz::ReadBack(console, *root);
    for (size_t i = 1; i < parts.size(); ++i) {
      if (GameObject* t = loader.Template("t" + std::to_string(i))) {
        world.Instantiate(*t);
        world.Instantiate(*t, Vector3{1, 2, 3}, Quaternion::Euler(0, 90, 0));
      }
    }
    world.Step(1.0f / 60.0f);
    world.LoadSceneNow(0);
    world.Step(1.0f / 60.0f);
  }
  World::SetCurrent(nullptr);
  return 0;
}
