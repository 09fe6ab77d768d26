/*
 * Checks how the words of a console line become typed C++ arguments and how the function's result
 * becomes reply text. The first test binds small lambdas as commands and compares the whole reply
 * for fitting and misfitting words. The second registers operations on a component and reaches
 * them through the call command, by object path and type name. Both make their World current at
 * the start and clear that at the end, because the world is a local that dies with the test.
 */
#include "platform/console/bind.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/scene/registry.h"
#include "platform/scene/scene_console.h"
#include "platform/scene/world.h"

using namespace bf;

namespace {

enum class Side { Blue, Red };

}  // namespace

// The numbers must match the enumerators: the console takes either form, so "side 0" replies Blue,
// and a misfit such as Green is answered with this list of names.
BF_ENUM_NAMES(Side, {{"Blue", 0}, {"Red", 1}});

namespace {

// Registers a command whose words fill fn's parameters A..., as component operations and raises do.
template <class... A, class F>
void Bind(Console& console, const char* name, World& world, F fn) {
  // fn is copied into the command, so a temporary lambda can be passed in. The world is held by
  // reference and must outlive every Execute on this console.
  console.Register(name, "", [&world, fn](const ConsoleArgs& a) {
    World* context = &world;
    return CallWithConsoleWords<A...>(a.words, context, fn);
  });
}

TEST(ConsoleBind, WordsFillTheParametersOrSayWhichWordDoesNotFit) {
  World world;
  World::SetCurrent(&world);
  world.CreateObject("Hero");
  Console console;
  Bind<int>(console, "int", world, [](int n) { return n; });
  Bind<float>(console, "float", world, [](float x) { return x; });
  Bind<bool>(console, "bool", world, [](bool b) { return b; });
  Bind<std::string_view>(console, "text", world, [](std::string_view t) { return std::string(t); });
  Bind<Vector3>(console, "pos", world, [](Vector3 p) { return p; });
  Bind<int, float>(console, "pair", world,
                   [](int n, float x) { return std::to_string(n) + " " + FormatConsoleFloat(x); });
  // A trailing optional turns the argument count into a range: "opt a" leaves n empty and prints
  // "-", "opt a 5" fills it, and the error then reads "expected 1 to 2 arguments".
  Bind<std::string, std::optional<int>>(console, "opt", world, [](const std::string& s, std::optional<int> n) {
    return s + " " + (n ? std::to_string(*n) : "-");
  });
  Bind<Side>(console, "side", world, [](Side s) { return EnumName(s); });
  // The word is an object path that is looked up in the world. The word "none" passes a null
  // pointer, so the function has to handle null, whereas an unknown path fails before the call.
  Bind<Transform*>(console, "obj", world, [](Transform* t) { return t ? t->gameObject()->Path() : "none"; });
  // A function that returns nothing replies "ok".
  Bind<>(console, "nothing", world, [] {});
  // A returned ConsoleResult keeps its own success or failure, and the command name is put in
  // front of the error: "refuse: not now".
  Bind<>(console, "refuse", world, [] { return ConsoleResult::Error("not now"); });
  // Quoted texts keep their spaces, as the raise command reads them.
  console.Register("quoted", "", [&world](const ConsoleArgs& a) {
    std::vector<std::string> words;
    std::string error;
    // Splitting starts from the raw text, since a.words would already be cut at the spaces inside
    // the quotes. An unclosed quote returns here, before any argument is converted.
    if (!SplitQuotedWords(a.Rest(0), words, error)) return ConsoleResult::Error(error);
    World* context = &world;
    return CallWithConsoleWords<std::string, int>(
        words, context, [](std::string s, int n) { return "[" + s + "] " + std::to_string(n); });
  });

  // Replies are compared in full, so a change of wording breaks a row. A number too large for int,
  // such as 99999999999, is refused like a malformed one instead of wrapping, and "nan" does not
  // count as a number.
  struct Case {
    const char* line;
    bool ok;
    const char* text;
  } cases[] = {
      {"int 42", true, "42"},
      {"int -7", true, "-7"},
      {"int 4.5", false, "int: '4.5' is not an integer"},
      {"int 99999999999", false, "int: '99999999999' is not an integer"},
      {"int", false, "int: expected 1 argument, got 0"},
      {"int 1 2", false, "int: expected 1 argument, got 2"},
      {"float 0.25", true, "0.25"},
      {"float -3", true, "-3"},
      {"float nan", false, "float: 'nan' is not a number"},
      {"float 1.5x", false, "float: '1.5x' is not a number"},
      {"bool true", true, "1"},
      {"bool 0", true, "0"},
      {"bool yes", false, "bool: 'yes' is not a boolean (0, 1, true, false)"},
      {"text hello", true, "hello"},
      {"pos 1,2.5,-3", true, "1,2.5,-3"},
      {"pos 1,2", false, "pos: '1,2' is not a position X,Y,Z"},
      {"pos 1,2,3,4", false, "pos: '1,2,3,4' is not a position X,Y,Z"},
      {"pos 1,,3", false, "pos: '1,,3' is not a position X,Y,Z"},
      {"pair 3 0.5", true, "3 0.5"},
      {"pair 3", false, "pair: expected 2 arguments, got 1"},
      {"pair x y", false, "pair: 'x' is not an integer"},  // the first word that does not fit
      {"opt a", true, "a -"},
      {"opt a 5", true, "a 5"},
      {"opt", false, "opt: expected 1 to 2 arguments, got 0"},
      {"opt a 5 6", false, "opt: expected 1 to 2 arguments, got 3"},
      {"opt a x", false, "opt: 'x' is not an integer"},
      {"side Red", true, "Red"},
      {"side 0", true, "Blue"},
      {"side Green", false, "side: 'Green' is not one of Blue, Red"},
      {"obj /Hero", true, "/Hero"},
      {"obj none", true, "none"},
      {"obj /Nobody", false, "obj: no object at '/Nobody'"},
      {"nothing", true, "ok"},
      {"nothing 1", false, "nothing: expected 0 arguments, got 1"},
      {"refuse", false, "refuse: not now"},
      {"quoted \"Wave Started! Attack\" 0", true, "[Wave Started! Attack] 0"},
      {"quoted \"tab\\there\" -1", true, "[tab\there] -1"},
      {"quoted \"open 1", false, "quoted: a quoted text is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ConsoleResult r = console.Execute(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.text, c.text);
  }
  World::SetCurrent(nullptr);
}

// A component with one value that changes, so that the order of the calls shows in the replies.
// Its hp may go below zero, which the Check operation needs for its failing case.
class Crate : public Component {
 public:
  float hp = 10;
  int level = 2;
  void Hit(float damage) { hp -= damage; }
  int Level() const { return level; }
  void Refill() { hp = 10; }
};

class BigCrate : public Crate {};

BF_REGISTER_COMPONENT(Crate) {
  r.Field("hp", &Crate::hp);
  r.Callable("Hit", &Crate::Hit);
  r.Callable("Level", &Crate::Level);
  // The component comes first and the console words fill the rest. Leaving out times means once:
  // "Mend 1.5" adds 1.5, "Mend 1 2" adds 2.
  r.Callable("Mend", [](Crate& c, float amount, std::optional<int> times) {
    c.hp += amount * static_cast<float>(times.value_or(1));
    return c.hp;
  });
  r.Callable("Check", [](Crate& c, bool strict) {
    if (strict && c.hp < 0) return ConsoleResult::Error("below zero");
    return ConsoleResult::Ok("fine");
  });
  // Taking ConsoleArgs skips the conversion of words, so the text arrives with its spaces and
  // commas.
  r.Callable("Echo", [](Crate&, const ConsoleArgs& a) { return ConsoleResult::Ok(a.Rest(0)); });
}

BF_REGISTER_COMPONENT(BigCrate) {
  // Makes Crate's operations callable under the derived name too, as BigCrate.Mend is below.
  r.Base<Crate>();
  r.Callable("Refill", &Crate::Refill);  // a base's member function, on the derived class
}

TEST(ConsoleBind, OperationsAreMemberFunctionsOrTypedFunctionObjects) {
  World world;
  World::SetCurrent(&world);
  // Only a BigCrate is attached, yet the rows below that name Crate find it through its base.
  world.CreateObject("Crate")->AddComponent<BigCrate>();
  Console console;
  RegisterSceneCommands(console, world);
  const std::string usage = " (usage: call PATH Type.Operation [ARGS...])";
  // The rows share one crate and must run in this order. hp goes 10, 6 after Hit 4, 7.5 and 9.5
  // after the two Mends, then -10.5 after Hit 20, so the strict Check fails until Refill brings
  // back 10.
  struct Case {
    std::string line;
    bool ok;
    std::string text;
  } cases[] = {
      {"call /Crate Crate.Hit 4", true, "ok"},
      {"call /Crate Crate.Level", true, "2"},
      {"call /Crate Crate.Mend 1.5", true, "7.5"},
      {"call /Crate Crate.Mend 1 2", true, "9.5"},
      {"call /Crate Crate.Hit 20", true, "ok"},
      {"call /Crate Crate.Check 0", true, "fine"},
      {"call /Crate Crate.Check 1", false, "call: below zero" + usage},
      {"call /Crate BigCrate.Refill", true, "ok"},
      {"call /Crate Crate.Check true", true, "fine"},
      {"call /Crate Crate.Echo as typed, commas and all", true, "as typed, commas and all"},
      {"call /Crate Crate.Hit", false, "call: expected 1 argument, got 0" + usage},
      {"call /Crate Crate.Hit lots", false, "call: 'lots' is not a number" + usage},
      {"call /Crate Crate.Level 3", false, "call: expected 0 arguments, got 1" + usage},
      {"call /Crate BigCrate.Mend 1 x", false, "call: 'x' is not an integer" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ConsoleResult r = console.Execute(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.text, c.text);
  }
  // Still the 10 that Refill set: the refused Hit and Mend calls after it must not have run.
  EXPECT_EQ(world.FindByPath("/Crate")->GetComponent<Crate>()->hp, 10.0f);
  World::SetCurrent(nullptr);
}

}  // namespace
