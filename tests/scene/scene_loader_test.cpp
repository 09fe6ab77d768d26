/*
 * Checks how scene, template and animator files become objects, and what is reported when they
 * cannot. The fixture tests load files from the fixture folder and inspect the result through
 * console text and direct pointers. The table of broken files feeds texts through a replaced
 * reader, with a new world for each row, and the last tests turn to the game's own asset folder.
 * Medkit::awakes is a static counter and World::SetCurrent sets a shared pointer, so both have to
 * be reset between uses.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/animation/animator_controller.h"
#include "platform/base/log.h"
#include "platform/console/console.h"
#include "platform/scene/scene_console.h"
#include "platform/scene/scene_loader.h"
#include "test_components.h"
#include "world_fixture.h"

using namespace bf;
using namespace bf::scenetest;

namespace {

using test::kFrame;

// Joins messages one to a line, so that a failed comparison shows readable text. An empty list
// becomes an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class SceneLoaderTest : public test::WorldFixture {
 protected:
  // No scene list is set and the loader is not installed here. Tests call LoadScene by name, or do
  // both steps themselves before loading through the world.
  void SetUp() override {
    RegisterSceneCommands(console, world, &loader);
    // The counter is static and would otherwise carry over from an earlier test in the same
    // process.
    Medkit::awakes = 0;
  }

  // Runs a line that has to succeed; if it is refused, its error text is still returned for the
  // caller to compare.
  std::string Run(const std::string& line) {
    ConsoleResult r = console.Execute(line);
    EXPECT_TRUE(r.ok) << line << " -> " << r.text;
    return r.text;
  }

  // The loader comes before the console so that it is destroyed last, after the commands that were
  // given its address.
  SceneLoader loader{world, FixtureRoot()};
  Console console;
};

TEST_F(SceneLoaderTest, EveryFieldKindReadsBackAndWritesBackThroughTheConsole) {
  SceneLoadResult r = loader.LoadScene("fields");
  ASSERT_TRUE(r.ok()) << Lines(r.errors);
  // The printed text serves twice: as what get must answer, and as the value typed back into set.
  // It therefore has to be valid input too, nested references included.
  struct Case {
    const char* field;
    const char* printed;
  } cases[] = {
      {"flag", "1"},
      {"count", "-7"},
      {"speed", "2.5"},
      {"label", "Town Hall"},
      {"offset", "0.5,-1"},
      {"cell", "3,4"},
      {"target", "1,2.25,-3"},
      {"facing", "10,20,30"},
      {"tint", "1,0.502,0,0.502"},
      {"team", "Red"},
      {"levels", "[1,2,3]"},
      {"stops", R"([{"ref":"/Kinds/Stop"},{"ref":"/Kinds/Medic"}])"},
      {"buddy", R"({"ref":"/Kinds"})"},
      {"health", R"({"component":"Medkit","ref":"/Kinds/Medic"})"},
      {"bullet", R"({"template":"bullet"})"},
      {"animator", R"({"animator":"door"})"},
      {"wave", R"({"count":5,"delay":0.5,"spawnPoint":{"ref":"/Kinds/Stop"}})"},
      {"waves", R"([{"count":1,"delay":0,"spawnPoint":null},{"count":2,"delay":1.5,"spawnPoint":null}])"},
  };
  for (const Case& c : cases) {
    // The path and field are written the same way for get and set, so one string serves both.
    std::string typeField = std::string("/Kinds AllKinds.") + c.field;
    EXPECT_EQ(Run("get " + typeField), c.printed) << c.field;
    // What get prints, set takes back without a change.
    EXPECT_EQ(Run("set " + typeField + " " + c.printed), c.printed) << c.field;
    EXPECT_EQ(Run("get " + typeField), c.printed) << c.field;
  }

  // The references are the objects themselves, not look-alikes.
  GameObject* kinds = world.FindByPath("/Kinds");
  // By now the loop has set each listed field again from its printed text, so these pointers are
  // the ones the console stored, not just the ones the file load left.
  auto* k = kinds->GetComponent<AllKinds>();
  GameObject* medic = world.FindByPath("/Kinds/Medic");
  EXPECT_EQ(k->health.get(), medic->GetComponent<Medkit>());
  EXPECT_EQ(k->stops[1].get(), medic);
  EXPECT_EQ(k->wave.spawnPoint.get(), world.FindByPath("/Kinds/Stop"));
  EXPECT_EQ(k->bullet.get(), loader.Template("bullet"));
  // Stops the test on null, because the next line goes through the pointer.
  ASSERT_NE(k->animator.controller, nullptr);
  EXPECT_EQ(k->animator.controller->FindParameter("Open"), 0);
  EXPECT_EQ(loader.Animator("door"), k->animator.controller) << "an animator file is read once";
}

TEST_F(SceneLoaderTest, TemplateCopiesKeepTheirReferencesInsideThemselves) {
  GameObject* turret = loader.Template("turret");
  ASSERT_NE(turret, nullptr);
  // A second request must return the same pointer. References to a template compare by identity
  // further down, so reading the file again would break them.
  EXPECT_EQ(loader.Template("turret"), turret) << "loaded once";
  EXPECT_TRUE(world.roots().empty()) << "templates stay out of play";

  // Two copies are needed: with one, a reference that wrongly led to another copy would go unseen.
  GameObject* a = world.Instantiate(*turret, {1, 0, 0}, Quaternion());
  GameObject* b = world.Instantiate(*turret, {5, 0, 0}, Quaternion());
  GameObject* bullet = loader.Template("bullet");
  for (GameObject* copy : {a, b}) {
    GameObject* barrel = copy->transform()->Find("Base/Barrel")->gameObject();
    auto* aim = copy->GetComponent<Aimer>();
    // A reference to a part inside the template is moved to the matching part of the copy, while
    // one to a different template, such as shot, is left alone.
    EXPECT_EQ(aim->barrel.get(), barrel);
    EXPECT_EQ(aim->health.get(), barrel->GetComponent<Medkit>());
    EXPECT_EQ(aim->shot.get(), bullet) << "template references still name the template";
    EXPECT_EQ(copy->layer(), 8);
  }
  EXPECT_NE(a->GetComponent<Aimer>()->barrel.get(), b->GetComponent<Aimer>()->barrel.get());
  // Copying must not rewrite the original, whose reference still leads to its own barrel.
  EXPECT_EQ(turret->GetComponent<Aimer>()->barrel.get(), turret->transform()->Find("Base/Barrel")->gameObject());
  // Each copy brings one Medkit, on its barrel, so two copies give 2; a template waking up would
  // push the count higher.
  EXPECT_EQ(Medkit::awakes, 2) << "the copies come to life, the templates never do";

  // Templates outlive scene loads: pools keep copying them all game long.
  loader.SetBuildScenes({"next"});
  // From here the world asks this loader for scenes by index, so the list is set before the load
  // below.
  loader.Install();
  world.LoadSceneNow(0);
  // Steps a frame after the load, so that cleanup put off until a frame runs has had its chance to
  // touch the template.
  world.Step(kFrame);
  ASSERT_EQ(loader.Template("turret"), turret);
  // Copying again shows that the kept template is still whole, not merely that its pointer is
  // unchanged.
  GameObject* c = world.Instantiate(*turret);
  EXPECT_EQ(c->GetComponent<Aimer>()->barrel.get(), c->transform()->Find("Base/Barrel")->gameObject());
}

TEST_F(SceneLoaderTest, SceneObjectsMadeFromTemplatesTakeTheirOverrides) {
  SceneLoadResult r = loader.LoadScene("battery");
  ASSERT_TRUE(r.ok()) << Lines(r.errors);
  // Left and Right share the Base and Barrel parts, while Left has an added Medkit and Scope. The
  // active flag printed is the object's own: Right is off, yet Base and Barrel below it still
  // print 1.
  EXPECT_EQ(Run("tree /Battery"),
            "Battery active=1 layer=0 tag=Untagged\n"
            "  Left active=1 layer=8 tag=Untagged components=Aimer,Medkit\n"
            "    Base active=1 layer=0 tag=Untagged\n"
            "      Barrel active=1 layer=0 tag=Untagged components=Medkit\n"
            "    Scope active=1 layer=0 tag=Untagged components=Aimer\n"
            "  Right active=0 layer=8 tag=Untagged components=Aimer\n"
            "    Base active=1 layer=0 tag=Untagged\n"
            "      Barrel active=1 layer=0 tag=Untagged components=Medkit");
  // World position by hand: the barrel sits 0,1,0.5 from Right. Turned 90 degrees about y that
  // offset becomes 0.5,1,0, and adding Right's 3,0,0 gives 3.5,1,0.
  EXPECT_EQ(Run("get /Battery/Right/Base/Barrel"),
            "/Battery/Right/Base/Barrel active=1 layer=0 tag=Untagged pos=3.5,1,0 rot=0,90,0 scale=1,1,1");
  GameObject* rightBarrel = world.FindByPath("/Battery/Right/Base/Barrel");
  EXPECT_EQ(world.FindByPath("/Spotter")->GetComponent<Aimer>()->barrel.get(), rightBarrel)
      << "a scene can name the parts of a copy by path";
  EXPECT_EQ(world.FindByPath("/Battery/Left")->GetComponent<Aimer>()->barrel.get(),
            world.FindByPath("/Battery/Left/Base/Barrel"));
  EXPECT_EQ(world.FindByPath("/Battery/Left/Scope")->GetComponent<Aimer>()->barrel.get(),
            world.FindByPath("/Battery/Left/Base/Barrel"))
      << "a child added to a copy names the copy's own parts";
  // The tree holds three Medkits. The one under Right has its own active flag on, so a count of 2
  // shows that an inactive parent keeps it from waking.
  EXPECT_EQ(Medkit::awakes, 2)
      << "the active copy's barrel and the medkit added to it came to life, not the inactive copy";
}

TEST_F(SceneLoaderTest, StartUpSceneLoadsTheNextAndSurvivorsStay) {
  // Index 0 is "boot" and index 1 is "next"; the error expected at the end of this test lists them
  // in this form.
  loader.SetBuildScenes({"boot", "next"});
  loader.Install();
  world.LoadSceneNow(0);
  // The pointer is kept to compare after the scene change: /Services must be the same object, not
  // a new one of the same name.
  GameObject* services = world.FindByPath("/Services");
  ASSERT_NE(services, nullptr);
  ASSERT_NE(world.FindByPath("/Splash"), nullptr);
  world.Step(kFrame);  // LoadsNext asks in Start; the load happens at the end of this frame
  EXPECT_EQ(world.activeSceneIndex(), 1);
  EXPECT_EQ(world.FindByPath("/Splash"), nullptr);
  EXPECT_NE(world.FindByPath("/Level/Player"), nullptr);
  EXPECT_EQ(world.FindByPath("/Services"), services);

  std::vector<std::string> logged;
  // The sink writes into the local vector by reference, so the previous sink has to go back before
  // this function ends.
  LogSink previous = SetLogSink([&](std::string_view l) { logged.emplace_back(l); });
  // Only 0 and 1 exist. The caller gets no result from this call, so the failure has to show in
  // lastErrors() and in the log.
  world.LoadSceneNow(5);
  SetLogSink(previous);
  const std::vector<std::string> expected{"build index 5: found no scene, expected one of 0 (boot), 1 (next)"};
  EXPECT_EQ(loader.lastErrors(), expected);
  EXPECT_EQ(logged, expected) << "a failed load through the world is never silent";
}

// Every broken file stops the load with its exact lines, and leaves nothing behind.
TEST(SceneLoaderErrors, BrokenFilesListEveryProblemAndLeaveNothingBehind) {
  // Positions count from one: in the first row the second line is two spaces, then {"name": "A",}
  // and its stray brace stands at column 16. The integer row uses 3000000000 because it is above
  // 2147483647, the largest 32-bit signed value. The long text mixes a one-byte letter with
  // two-byte characters, so that shortening it by bytes alone could split one.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // scenes/t.json and any template it needs
    // Order counts. A broken template's own lines come first, once, followed by a line for each
    // place that uses it: "crate" is used twice and gives three lines. Fields need not follow the
    // file's order: "animator" is reported before "bullet" although the file writes bullet first.
    std::vector<std::string> errors;
  } cases[] = {
      {"bad JSON",
       {{"scenes/t.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}"}},
       {"scenes/t.json: line 2, column 16: found '}', expected string literal"}},
      {"cut short",
       {{"scenes/t.json", "{\"objects\": ["}},
       {"scenes/t.json: line 1, column 14: found the end of the file, expected '[', '{', or a literal"}},
      {"number too large",
       {{"scenes/t.json", "{\"objects\": [\n {\"layer\": 1e999}]}"}},
       {"scenes/t.json: line 2, column 12: found the number '1e999', which is too large, expected a number that fits"}},
      {"not a scene",
       {{"scenes/t.json", "[1, 2]"}},
       {"scenes/t.json: found a list of 2, expected an object with \"objects\": [...]"}},
      {"unknown component type",
       {{"scenes/t.json", R"({"objects": [{"name": "A", "components": [{"type": "Medkti"}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/type: found the text \"Medkti\", expected a registered component "
        "type"}},
      {"unknown field",
       {{"scenes/t.json", R"({"objects": [{"components": [{"type": "Aimer", "fields": {"barel": null}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/fields/barel: found an unknown field, expected one of the fields "
        "barrel, health, shot"}},
      {"value of the wrong type (beside a template that loads)",
       {{"scenes/t.json",
         R"({"objects": [{"components": [{"type": "AllKinds", "fields": {"speed": "fast", "target": [1, 2], "bullet": {"template": "bullet"}}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/fields/speed: found the text \"fast\", expected a number",
        "scenes/t.json: /objects/0/components/0/fields/target: found a list of 2, expected a list of 3 numbers"}},
      {"long text cut inside a character",
       {{"scenes/t.json",
         "{\"objects\": [{\"components\": [{\"type\": \"AllKinds\", \"fields\": {\"count\": \"a"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\"}}]}]}"}},
       {"scenes/t.json: /objects/0/components/0/fields/count: found the text "
        "\"a\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9...\", expected an integer"}},
      {"integer out of range",
       {{"scenes/t.json", R"({"objects": [{"components": [{"type": "AllKinds", "fields": {"count": 3000000000}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/fields/count: found the integer 3000000000, expected an integer"}},
      {"enumeration name that does not exist",
       {{"scenes/t.json", R"({"objects": [{"components": [{"type": "AllKinds", "fields": {"team": "Green"}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/fields/team: found the text \"Green\", expected one of Blue, Red"}},
      {"dangling references, by path and by id",
       {{"scenes/t.json",
         R"({"objects": [{"name": "A", "components": [{"type": "Aimer", "fields": {"barrel": {"ref": "/A/Gun"}, "health": {"ref": "#kit"}}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/fields/barrel: found the reference \"/A/Gun\", which names nothing in "
        "this file, expected a reference to an object",
        "scenes/t.json: /objects/0/components/0/fields/health: found the reference \"#kit\", which names nothing in "
        "this file, expected a reference to a Medkit"}},
      {"reference to an object without the component",
       {{"scenes/t.json",
         R"({"objects": [{"name": "A", "components": [{"type": "Aimer", "fields": {"health": {"ref": "/A"}}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/fields/health: found the reference \"/A\", which does not fit, "
        "expected a reference to a Medkit"}},
      {"missing template and animator files",
       {{"scenes/t.json",
         R"({"objects": [{"components": [{"type": "AllKinds", "fields": {"bullet": {"template": "rocket"}, "animator": {"animator": "gate"}}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0/fields/animator: found the animator \"gate\", expected an animator "
        "file (no file animators/gate.json in " +
            FixtureRoot() + ")",
        "scenes/t.json: /objects/0/components/0/fields/bullet: found the template \"rocket\", expected a template "
        "file (no file templates/rocket.json in " +
            FixtureRoot() + ")"}},
      {"broken template: its own lines, then where it is used",
       {{"scenes/t.json", R"({"objects": [{"template": "crate"}, {"template": "crate", "name": "Second"}]})"},
        {"templates/crate.json", R"({"name": "Crate", "components": [{"type": "Medkit", "fields": {"hp": true}}]})"}},
       {"templates/crate.json: /components/0/fields/hp: found true, expected a number",
        "scenes/t.json: /objects/0/template: found the template \"crate\", whose file templates/crate.json does not "
        "load, expected a template that loads",
        "scenes/t.json: /objects/1/template: found the template \"crate\", whose file templates/crate.json does not "
        "load, expected a template that loads"}},
      {"template holding a copy of itself",
       {{"scenes/t.json", R"({"objects": [{"template": "nest"}]})"},
        {"templates/nest.json", R"({"name": "Nest", "children": [{"template": "nest"}]})"}},
       {"templates/nest.json: /children/0/template: found a copy of the template \"nest\" inside itself, expected a "
        "template that does not hold itself",
        "scenes/t.json: /objects/0/template: found the template \"nest\", whose file templates/nest.json does not "
        "load, expected a template that loads"}},
      {"object keys: layer, unknown key, duplicate id, bad name",
       {{"scenes/t.json",
         R"({"objects": [{"name": "A/B", "layer": 32, "colour": "red", "id": "x"}, {"name": "C", "id": "x"}]})"}},
       {"scenes/t.json: /objects/0/name: found the name \"A/B\", expected a name that is not empty and holds no '/'",
        "scenes/t.json: /objects/0/colour: found an unknown key, expected one of name, tag, layer, active, id, "
        "transform, components, children, template",
        "scenes/t.json: /objects/0/layer: found the integer 32, expected a layer from 0 to 31",
        "scenes/t.json: /objects/1/id: found the id \"x\" a second time, expected ids that differ in one file"}},
      {"whole-component check",
       {{"scenes/t.json", R"({"objects": [{"components": [{"type": "Medkit", "fields": {"hp": -1}}]}]})"}},
       {"scenes/t.json: /objects/0/components/0: found hp below 0, expected a medkit that heals"}},
      {"missing scene file",
       {},
       {"scenes/t.json: found no file scenes/t.json in " + FixtureRoot() + ", expected a scene file"}},
  };
  for (const Case& c : cases) {
    // Adds the row's description to a failure, since the rows share the same checks.
    SCOPED_TRACE(c.what);
    // A new world per row keeps one broken file's leftovers from counting against the next. The
    // loader is declared after it and so is destroyed first.
    World world;
    World::SetCurrent(&world);
    Medkit::awakes = 0;
    SceneLoader loader(world, FixtureRoot());
    // Has to come before LoadScene, so that the row's texts are read as files. FixtureRoot() still
    // matters, because the messages about missing files name it.
    loader.SetReader(MemoryReader(c.files));
    SceneLoadResult r = loader.LoadScene("t");
    EXPECT_EQ(Lines(r.errors), Lines(c.errors));
    // The same lines must be available from the returned result and from the loader afterwards.
    EXPECT_EQ(loader.lastErrors(), r.errors);
    EXPECT_TRUE(r.roots.empty());
    EXPECT_TRUE(world.roots().empty());
    EXPECT_EQ(Medkit::awakes, 0) << "nothing of a broken file comes to life";
    // The object count is checked only after a frame, so objects may wait until then to be freed.
    world.Step(kFrame);
    // Stronger than the empty roots() above, because templates never appear among the roots. In
    // the row where "bullet" loads properly, that template has to go as well.
    EXPECT_EQ(world.objectCount(), 0u) << "the half-built tree and the templates it loaded are freed";
    // Cleared while the world still exists, so the shared pointer is never left on a destroyed
    // object.
    World::SetCurrent(nullptr);
  }
}

TEST(SceneAssets, AssetRootComesFromTheEnvironmentOrIsFoundFromTheProgram) {
  // The last argument lets this replace a value that is already set. The path is given with a
  // trailing slash to show that the answer comes without one.
  ASSERT_EQ(setenv("BRICKFRONT_ASSETS", "/somewhere/assets/", 1), 0);
  EXPECT_EQ(FindAssetRoot(), "/somewhere/assets");
  // The variable has to be gone before the next lookup, which is meant to find the folder from the
  // program's path.
  ASSERT_EQ(unsetenv("BRICKFRONT_ASSETS"), 0);
  std::string root = FindAssetRoot(BF_BINARY_DIR "/brickfront-sim");
  // Opening files inside the folder proves it is the right one without fixing its exact path,
  // which the failure message prints.
  EXPECT_TRUE(std::ifstream(root + "/scenes/startup.json").good()) << root;
  EXPECT_TRUE(std::ifstream(root + "/scenes/main.json").good()) << root;
}

// The scenes the game ships with load.
TEST(SceneAssets, ShippedScenesLoad) {
  World world;
  World::SetCurrent(&world);
  // The scene list is not set here, so the loop runs over the list the loader starts with, and a
  // scene added to that list is tested without a change here.
  SceneLoader loader(world, std::string(BF_SOURCE_DIR) + "/assets");
  for (int i = 0; i < static_cast<int>(loader.buildScenes().size()); ++i) {
    // The scenes are loaded one after another into the same world, and a failure does not stop the
    // loop, so one run reports each broken scene with its errors.
    SceneLoadResult r = loader.LoadBuildIndex(i);
    EXPECT_TRUE(r.ok()) << "scene " << i << ":\n" << Lines(r.errors);
  }
  // The current world is cleared before the local one is destroyed at the end of the function.
  World::SetCurrent(nullptr);
}

}  // namespace
