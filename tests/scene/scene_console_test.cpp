/*
 * Types scene commands into a console line by line and compares the replies with exact strings.
 * Before a test body runs, the fixture registers the commands, gives the loader the scenes
 * "battery" and "fields" and loads the first; tests that need /Kinds switch to build index 1.
 * Several tests also read the component behind the path, so the reply and the world have to agree.
 * Errors are compared whole, usage text included, so rewording a command's message means changing
 * the strings here.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/scene/scene_console.h"
#include "platform/scene/scene_loader.h"
#include "test_components.h"
#include "world_fixture.h"

using namespace bf;
using namespace bf::scenetest;

namespace {

class SceneConsoleTest : public test::WorldFixture {
 protected:
  // The scene list has to be in place before the load, because LoadSceneNow takes an index into
  // it: 0 is "battery", 1 is "fields". Load problems are read from lastErrors(), and a fatal
  // failure here keeps the test body from running on a world without its scene.
  void SetUp() override {
    RegisterCoreCommands(console, world);
    RegisterSceneCommands(console, world, &loader);
    loader.SetBuildScenes({"battery", "fields"});
    loader.Install();
    world.LoadSceneNow(0);
    ASSERT_TRUE(loader.lastErrors().empty());
  }

  // Runs a line that has to succeed. A refused line fails the test but still returns its text, so
  // the caller's comparison shows the error message as well.
  std::string Ok(const std::string& line) {
    ConsoleResult r = console.Execute(line);
    EXPECT_TRUE(r.ok) << line << " -> " << r.text;
    return r.text;
  }

  // Declared before the console and so destroyed after it: the commands registered in SetUp were
  // given this loader's address.
  SceneLoader loader{world, FixtureRoot()};
  Console console;
};

TEST_F(SceneConsoleTest, TreeGetAndFindPrintTheirFixedFormats) {
  // Indentation counts from the object named in the command, two spaces a level, and components=
  // is left out for an object that has none.
  EXPECT_EQ(Ok("tree /Battery/Left"),
            "Left active=1 layer=8 tag=Untagged components=Aimer,Medkit\n"
            "  Base active=1 layer=0 tag=Untagged\n"
            "    Barrel active=1 layer=0 tag=Untagged components=Medkit\n"
            "  Scope active=1 layer=0 tag=Untagged components=Aimer");
  // Without a path the tree covers the whole scene. Only the first and last lines are pinned;
  // taking the text after the last newline also shows that the reply does not end in one.
  std::string all = Ok("tree");
  EXPECT_EQ(all.substr(0, all.find('\n')), "Battery active=1 layer=0 tag=Untagged");
  EXPECT_EQ(all.substr(all.rfind('\n') + 1), "Spotter active=1 layer=0 tag=Untagged components=Aimer");

  // World values: the copy is turned a quarter about y and moved, its barrel follows.
  EXPECT_EQ(Ok("get /Battery/Right"), "/Battery/Right active=0 layer=8 tag=Untagged pos=3,0,0 rot=0,90,0 scale=1,1,1");
  // The leading slash may be left out of a typed path, but the reply prints it.
  EXPECT_EQ(Ok("get Battery/Left/Base/Barrel"),
            "/Battery/Left/Base/Barrel active=1 layer=0 tag=Untagged pos=-3,1,0.5 rot=0,0,0 scale=1,1,1");

  // The search reaches under /Battery/Right although that object is inactive. Finding nothing is a
  // successful reply, "(none)", not an error.
  EXPECT_EQ(Ok("find Barrel"), "/Battery/Left/Base/Barrel\n/Battery/Right/Base/Barrel");
  EXPECT_EQ(Ok("find Nobody"), "(none)");
}

// `get --json` answers with the values `get` prints, as one line a script can parse; floats keep their
// exact value in the fewest digits.
TEST_F(SceneConsoleTest, GetJsonIsOneLineOfTheValuesGetPrints) {
  // An inactive object that is turned, a deeply nested child and a root object.
  for (const char* path : {"/Battery/Right", "/Battery/Left/Base/Barrel", "/Spotter"}) {
    SCOPED_TRACE(path);
    const std::string line = Ok(std::string("get --json ") + path);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // With exceptions switched off, text that does not parse gives a discarded value, which the
    // is_object() check turns away.
    const Json j = Json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    const GameObject* go = world.FindByPath(path);
    const Transform* t = go->transform();
    // The seven keys are path, active, layer, tag, pos, rot and scale; the count catches an extra
    // key that the lookups below would miss.
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(j.value("path", ""), go->Path());
    // A missing key falls back to a null value, which equals neither true nor false, so it cannot
    // pass as an inactive object.
    EXPECT_EQ(j.value("active", Json()), go->activeSelf());
    EXPECT_EQ(j.value("layer", -1), go->layer());
    EXPECT_EQ(j.value("tag", ""), go->tag);
    // Floats are compared exactly on purpose, since the text must carry enough digits to give back
    // the same value. A missing key yields null, fails is_array() and makes the result false
    // before an element is touched.
    auto same = [&j](const char* key, const Vector3& v) {
      const Json a = j.value(key, Json());
      return a.is_array() && a.size() == 3 && a[0].get<float>() == v.x && a[1].get<float>() == v.y &&
             a[2].get<float>() == v.z;
    };
    EXPECT_TRUE(same("pos", t->position())) << line;
    EXPECT_TRUE(same("rot", t->eulerAngles())) << line;
    EXPECT_TRUE(same("scale", t->lossyScale())) << line;
  }
  // Compares the raw text, because a parsed object no longer shows the key order. Whole numbers
  // keep their ".0" here, where plain get prints -3.
  EXPECT_EQ(Ok("get --json /Battery/Left/Base/Barrel"),
            R"({"path":"/Battery/Left/Base/Barrel","active":true,"layer":0,"tag":"Untagged","pos":[-3.0,1.0,0.5],)"
            R"("rot":[0.0,0.0,0.0],"scale":[1.0,1.0,1.0]})")
      << "the text's order: path, active, layer, tag, pos, rot, scale";

  world.LoadSceneNow(1);
  // Fetches one AllKinds field as JSON and checks that the reply names the object and field asked
  // for before handing back its value.
  auto value = [this](const std::string& field) {
    const Json j = Json::parse(Ok("get --json /Kinds AllKinds." + field), nullptr, false);
    EXPECT_EQ(j.value("path", ""), "/Kinds");
    EXPECT_EQ(j.value("field", ""), "AllKinds." + field);
    return j.value("value", Json());
  };
  EXPECT_EQ(value("wave"), Json::parse(R"({"count":5,"delay":0.5,"spawnPoint":{"ref":"/Kinds/Stop"}})"));
  EXPECT_EQ(value("team"), "Red");
  EXPECT_EQ(value("buddy"), Json::parse(R"({"ref":"/Kinds"})"));
  auto* kinds = world.FindByPath("/Kinds")->GetComponent<AllKinds>();
  // 0.1 and 1/3 have no exact binary form, and the other two are very small and large. Since
  // -2.5e6 is a whole number, is_number_float() also requires it to be written as a float rather
  // than an integer.
  for (float speed : {0.1f, 1.0f / 3.0f, 1e-7f, -2.5e6f}) {
    SCOPED_TRACE(speed);
    kinds->speed = speed;
    const Json v = value("speed");
    ASSERT_TRUE(v.is_number_float());
    EXPECT_EQ(v.get<float>(), speed) << "reads back as the very float";
  }
  // Widened to double, this float would print as 0.10000000149011612. The closing brace in the
  // search text makes sure the digits stop after 0.1.
  kinds->speed = 0.1f;
  const std::string line = Ok("get --json /Kinds AllKinds.speed");
  EXPECT_NE(line.find(R"("value":0.1})"), std::string::npos) << line;

  ConsoleResult r = console.Execute("get --json /Nope");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text,
            "get --json: no object at /Nope (no root object named 'Nope') (usage: get --json PATH [Type.field])");
  r = console.Execute("get --json /Kinds/Medic Medkit.hpp");
  EXPECT_EQ(r.text, "get --json: Medkit has no field 'hpp' (fields: hp) (usage: get --json PATH [Type.field])");
}

TEST_F(SceneConsoleTest, SetTakesJsonBareWordsAndLiveReferences) {
  EXPECT_EQ(Ok("set /Battery/Left/Base/Barrel Medkit.hp 20"), "20");
  EXPECT_EQ(world.FindByPath("/Battery/Left/Base/Barrel")->GetComponent<Medkit>()->hp, 20.0f);

  // A reference names an object in play; the field then holds that very object.
  EXPECT_EQ(Ok(R"(set /Spotter Aimer.barrel {"ref": "/Battery/Left/Base/Barrel"})"),
            R"({"ref":"/Battery/Left/Base/Barrel"})");
  // Compares pointers, so an equal-looking copy of the barrel would fail.
  EXPECT_EQ(world.FindByPath("/Spotter")->GetComponent<Aimer>()->barrel.get(),
            world.FindByPath("/Battery/Left/Base/Barrel"));
  // null is a value like the others: it clears the reference and is echoed back.
  EXPECT_EQ(Ok("set /Spotter Aimer.barrel null"), "null");
  EXPECT_EQ(Ok("set /Spotter Aimer.shot {\"template\": \"bullet\"}"), R"({"template":"bullet"})");
  EXPECT_EQ(world.FindByPath("/Spotter")->GetComponent<Aimer>()->shot.get(), loader.Template("bullet"));

  // Heal adds to the 20 set at the start of this test, giving 25, and the heals counter shows that
  // the operation ran exactly once.
  EXPECT_EQ(Ok("call /Battery/Left/Base/Barrel Medkit.Heal 5"), "25");
  EXPECT_EQ(world.FindByPath("/Battery/Left/Base/Barrel")->GetComponent<Medkit>()->heals, 1);
}

TEST_F(SceneConsoleTest, ADerivedComponentAnswersToItsBaseName) {
  GameObject* spotter = world.FindByPath("/Spotter");
  // Spotter carries only an Aimer until now, so Medkit.hp can be answered by nothing but this
  // component. Only hp is set, so the 3 read for charges is what a new BigMedkit starts with.
  spotter->AddComponent<BigMedkit>()->hp = 4;
  EXPECT_EQ(Ok("get /Spotter Medkit.hp"), "4");
  EXPECT_EQ(Ok("get /Spotter BigMedkit.hp"), "4") << "inherited fields";
  EXPECT_EQ(Ok("get /Spotter BigMedkit.charges"), "3");
  EXPECT_EQ(Ok("call /Spotter BigMedkit.Heal 1"), "5") << "inherited operations";
}

TEST_F(SceneConsoleTest, SetReadsConsoleShapesForEachKind) {
  world.LoadSceneNow(1);
  // What is typed and what is echoed may differ: "[4, 5]" comes back as "[4,5]", and "true" as
  // "1".
  struct Case {
    const char* field;
    const char* typed;
    const char* printed;
  } cases[] = {
      {"target", "4,5.5,-6", "4,5.5,-6"},  // vectors without brackets
      {"cell", "7,8", "7,8"},
      {"team", "Blue", "Blue"},             // enumerations by bare name
      {"label", "Main Gate", "Main Gate"},  // texts, spaces and all
      {"label", "12", "12"},                // a text field keeps a number as text
      {"flag", "0", "0"},                   // booleans as they print
      {"flag", "true", "1"},
      {"levels", "[4, 5]", "[4,5]"},
      {"facing", "[0, 45, 0]", "0,45,0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ok(std::string("set /Kinds AllKinds.") + c.field + " " + c.typed), c.printed)
        << c.field << " " << c.typed;
}

TEST_F(SceneConsoleTest, BadPathsFieldsAndValuesAreOneClearLine) {
  world.LoadSceneNow(1);
  struct Case {
    // Strings rather than character pointers, because one expected error is put together at run
    // time with FixtureRoot().
    std::string line;
    std::string error;
  } cases[] = {
      {"get /Nope", "get: no object at /Nope (no root object named 'Nope') (usage: get PATH [Type.field])"},
      {"tree /Kinds/Stop/Deeper",
       "tree: no object at /Kinds/Stop/Deeper (/Kinds/Stop has no child named 'Deeper') (usage: tree [PATH])"},
      {"get /Kinds Bogus.x", "get: no component type named 'Bogus' (usage: get PATH [Type.field])"},
      {"get /Kinds/Stop Medkit.hp",
       "get: /Kinds/Stop has no Medkit (it has no components) (usage: get PATH [Type.field])"},
      {"get /Kinds/Medic Aimer.barrel",
       "get: /Kinds/Medic has no Aimer (it has Medkit) (usage: get PATH [Type.field])"},
      {"get /Kinds/Medic Medkit.hpp", "get: Medkit has no field 'hpp' (fields: hp) (usage: get PATH [Type.field])"},
      {"get /Kinds AllKinds", "get: expected Type.name, got 'AllKinds' (usage: get PATH [Type.field])"},
      {"set /Kinds AllKinds.count many",
       "set: AllKinds.count: found the text \"many\", expected an integer (usage: set PATH Type.field VALUE)"},
      {"set /Kinds AllKinds.team Green",
       "set: AllKinds.team: found the text \"Green\", expected one of Blue, Red (usage: set PATH Type.field VALUE)"},
      {"set /Kinds AllKinds.buddy {\"ref\": \"/Gone\"}",
       "set: AllKinds.buddy: found the reference \"/Gone\", which names no object in play, expected a reference to an "
       "object (usage: set PATH Type.field VALUE)"},
      {"set /Kinds AllKinds.health {\"ref\": \"#medic\"}",
       "set: AllKinds.health: found the id \"#medic\", expected a path from the root (ids are known only inside their "
       "file) (usage: set PATH Type.field VALUE)"},
      {"set /Kinds AllKinds.levels [9, \"x\"]",
       "set: AllKinds.levels: /1: found the text \"x\", expected an integer (usage: set PATH Type.field VALUE)"},
      {"set /Kinds AllKinds.bullet {\"template\": \"rocket\"}",
       "set: AllKinds.bullet: templates/rocket.json: found no file templates/rocket.json in " + FixtureRoot() +
           ", expected a template file (usage: set PATH Type.field VALUE)"},
      {"call /Kinds/Medic Medkit.Explode",
       "call: Medkit has no operation 'Explode' (operations: Heal) (usage: call PATH Type.Operation [ARGS...])"},
      {"call /Kinds/Medic Medkit.Heal lots", "call: expected an amount (usage: call PATH Type.Operation [ARGS...])"},
      {"scene 2", "scene: no scene number 2 (scenes: 0 battery, 1 fields) (usage: scene N)"},
  };
  // The rows share one world. Expectations that do not stop the test let a single run report every
  // row that differs.
  for (const Case& c : cases) {
    ConsoleResult r = console.Execute(c.line);
    EXPECT_FALSE(r.ok) << c.line;
    EXPECT_EQ(r.text, c.error);
  }
  // In the refused list the 9 was valid and only element 1, "x", was not. Reading [1,2,3] shows
  // that no part of the new list was stored.
  EXPECT_EQ(Ok("get /Kinds AllKinds.levels"), "[1,2,3]") << "a refused list keeps its old value";
}

TEST_F(SceneConsoleTest, SceneCommandLoadsAtTheEndOfTheNextFrame) {
  // The first find runs before a frame has passed and still sees the old scene, hence "(none)".
  // After "frames 1" the same command finds /Kinds, and 2.5 is the speed that scene gives it.
  std::istringstream script(
      "scene 1\n"
      "find Kinds\n"
      "frames 1\n"
      "find Kinds\n"
      "get /Kinds AllKinds.speed\n"
      "set /Kinds AllKinds.speed 7.25\n"
      "get /Kinds AllKinds.speed\n");
  std::ostringstream out;
  EXPECT_EQ(console.RunScript(script, out), 0);
  EXPECT_EQ(out.str(),
            "loading scene 1\n"
            "(none)\n"
            "stepped 1 frames\n"
            "/Kinds\n"
            "2.5\n"
            "7.25\n"
            "7.25\n");
  EXPECT_EQ(world.activeSceneIndex(), 1);
}

}  // namespace
