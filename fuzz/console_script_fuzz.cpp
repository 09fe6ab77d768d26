// Fuzzes the console's script reader: any script runs line by line against a small scene, every
// line answering or failing with "error: line N: ...", never a crash.
//
// The scene has objects with fields of each kind and operations taking each kind of word, so
// "get", "set", "call", "kv", "tree", "find", "active" and the rest reach real values. Stepping is
// capped at a few frames a command, so that a script asking for a long run is not taken for a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/kv_store.h"
#include "platform/base/log.h"
#include "platform/console/console.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_console.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/ui/input.h"

namespace bf::fuzz {

enum class Side { Left, Right };

class ScriptTarget : public Component {
 public:
  bool b = false;
  int i = 0;
  float f = 0;
  std::string s;
  Vector3 v;
  Side side = Side::Left;
  std::vector<int> ints;
  Ref<GameObject> object;

  // Held in range: the harness's own sums must not overflow.
  int Add(int n) {
    return i = static_cast<int>(std::clamp<long long>(static_cast<long long>(i) + n, INT32_MIN, INT32_MAX));
  }
  float Scale(float by, std::optional<float> more) { return f *= by * more.value_or(1.0f); }
  std::string Name(std::string text, bool upper) {
    s = upper ? text + "!" : text;
    return s;
  }
  std::string Move(Vector3 to) {
    v = to;
    return FormatConsoleVector(v);
  }
  std::string Pick(Side which, GameObject* other) {
    side = which;
    object = other;
    return other ? other->Path() : "none";
  }
  void Toggle() { b = !b; }
};

}  // namespace bf::fuzz

BF_ENUM_NAMES(bf::fuzz::Side, {{"Left", 0}, {"Right", 1}});

namespace bf::fuzz {

BF_REGISTER_COMPONENT(ScriptTarget) {
  r.Field("b", &ScriptTarget::b);
  r.Field("i", &ScriptTarget::i);
  r.Field("f", &ScriptTarget::f);
  r.Field("s", &ScriptTarget::s);
  r.Field("v", &ScriptTarget::v);
  r.Field("side", &ScriptTarget::side);
  r.Field("ints", &ScriptTarget::ints);
  r.Field("object", &ScriptTarget::object);
  r.Callable("Add", &ScriptTarget::Add);
  r.Callable("Scale", &ScriptTarget::Scale);
  r.Callable("Name", &ScriptTarget::Name);
  r.Callable("Move", &ScriptTarget::Move);
  r.Callable("Pick", &ScriptTarget::Pick);
  r.Callable("Toggle", &ScriptTarget::Toggle);
  r.Callable("Words", [](ScriptTarget& t, const ConsoleArgs& a) {
    std::vector<std::string> words;
    std::string error;
    if (!SplitQuotedWords(a.Rest(0), words, error)) return ConsoleResult::Error(error);
    t.ints.assign(1, static_cast<int>(words.size()));
    return ConsoleResult::Ok(std::to_string(words.size()));
  });
}

const char* const kScene = R"({"objects": [
  {"name": "Root", "children": [
    {"name": "A", "components": [{"type": "ScriptTarget", "fields": {"i": 3, "s": "x", "object": {"ref": "#B"}}}]},
    {"name": "B", "id": "B", "tag": "Enemy", "layer": 3, "components": [{"type": "ScriptTarget"}]},
    {"name": "A", "active": false}
  ]},
  {"name": "Other"}
]})";

constexpr int kMaxFramesPerCommand = 8;

}  // namespace bf::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bf;
  static const bool quiet = [] {
    SetLogSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;

  MemoryKeyValueStore store;
  SetStore(&store);
  World world;
  World::SetCurrent(&world);
  {
    std::map<std::string, std::string> files{{"scenes/fuzz.json", fuzz::kScene}};
    SceneLoader loader(world, "fuzz");
    loader.SetReader([&files](const std::string& rel) -> std::optional<std::string> {
      auto it = files.find(rel);
      if (it == files.end()) return std::nullopt;
      return it->second;
    });
    loader.SetBuildScenes({"fuzz"});
    loader.Install();
    world.LoadSceneNow(0);
    if (!loader.lastErrors().empty()) {  // the fixed scene must load
      for (const std::string& e : loader.lastErrors()) std::fprintf(stderr, "%s\n", e.c_str());
      std::abort();
    }

    Console console;
    RegisterCoreCommands(console, world);
    RegisterSceneCommands(console, world, &loader);
    RegisterInputCommands(console, world);
    auto capped = [&world](const char* what) {
      return [&world, what](const ConsoleArgs& a) {
        float amount = 0;
        if (a.count() != 1 || !ParseConsoleFloat(a[0], amount) || amount < 0)
          return ConsoleResult::Error(std::string("expected ") + what);
        for (int k = 0; k < fuzz::kMaxFramesPerCommand; ++k) world.Step(1.0f / 60.0f);
        return ConsoleResult::Ok("stepped");
      };
    };
    console.Register("step", "step SECONDS", capped("a number of seconds"));
    console.Register("frames", "frames N", capped("a number of frames"));

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    const int failures = console.RunScript(in, out);

    // Every failure is reported once, with its line number.
    int reported = 0;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("error: line ", 0) == 0) ++reported;
    if (reported < failures) std::abort();
    world.Step(1.0f / 60.0f);
  }
  World::SetCurrent(nullptr);
  SetStore(nullptr);
  return 0;
}
