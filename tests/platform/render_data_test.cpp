/*
 * Exercises the data a renderer reads: materials, mesh parts, trails, lines and the per-world
 * lists of live components. Scene-data tests push JSON through the component registry into real
 * components, while the others set fields directly and step a world to see the effect. The
 * material library is one instance shared by the whole process, so definitions outlive the test
 * that made them and tests use names of their own. The list tests hold one reference to a world's
 * lists and watch it change as components come and go.
 */
#include "platform/scene/render_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/scene/audio_source.h"
#include "platform/scene/particles.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

// Collects log lines for as long as it lives, then puts the earlier sink back. The sink holds a
// pointer to this object, so it must stay where it was built. Each line is copied into a string
// because a view does not own its text.
struct LogCapture {
  std::vector<std::string> lines;
  LogSink previous;
  LogCapture() {
    previous = SetLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~LogCapture() { SetLogSink(previous); }
  int Count(const std::string& part) const {
    int n = 0;
    // Adds one for each line that contains the text, however often it occurs in that line.
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
};

// Reads scene-data fields through the registry, as the scene loader does.
class TestContext : public FieldContext {
 public:
  std::vector<std::string> errors;
  // Joins both halves into one string, so a test can compare the whole message.
  void Error(const std::string& found, const std::string& expected) override {
    errors.push_back("found " + found + ", expected " + expected);
  }
  // Paths are ignored here, which is why the expected messages carry no field name or index in
  // front.
  void PushPath(const std::string&) override {}
  void PushIndex(size_t) override {}
  void PopPath() override {}
  // The callback is dropped without being run, so a reference field read through this context is
  // not resolved.
  void DeferReference(const Json&, std::function<bool(Object*)>, const std::string&) override {}
  GameObject* LoadTemplate(const std::string&) override { return nullptr; }
  std::shared_ptr<const AnimatorController> LoadAnimator(const std::string&) override { return nullptr; }
};

// Looks up each JSON key as a field of the named class and lets that field write into the
// component. The name must match the component's real type, as nothing here compares them. A
// failed assert leaves only this helper, and the calling test carries on.
void ReadFields(Component& c, const char* className, const Json& fields, TestContext& ctx) {
  ComponentClass* cls = FindComponentClass(className);
  ASSERT_NE(cls, nullptr) << className;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const FieldInfo<Component>* f = cls->FindField(it.key());
    ASSERT_NE(f, nullptr) << className << "." << it.key();
    f->read(c, it.value(), ctx);
  }
}

class RenderDataTest : public test::WorldFixture {
 protected:
  const float dt = 1.0f / 60.0f;
};

}  // namespace

TEST(MaterialLibraryTest, ShippedMaterialsLoadCleanAndUnknownNamesFallBackOnce) {
  LogCapture log;
  MaterialLibrary& lib = MaterialLibrary::Instance();
  EXPECT_EQ(lib.LoadDirectory(BF_SOURCE_DIR "/assets/materials"), 0) << (log.lines.empty() ? "" : log.lines[0]);
  // TryFind gives null for a missing name, whereas Find would hide the gap behind the default
  // material.
  for (const char* name : {"default", "team_player", "team_enemy", "rock", "rock_broken", "ground", "water", "wood",
                           "stone", "metal", "roof", "grass"})
    EXPECT_NE(lib.TryFind(name), nullptr) << name;
  EXPECT_TRUE(lib.Find("water").transparent);
  EXPECT_NE(lib.Find("team_player").baseColor, lib.Find("team_enemy").baseColor);

  // Addresses are compared, so the fallback must be the default object itself and not an equal
  // copy.
  EXPECT_EQ(&lib.Find("no_such_look"), &lib.Default());
  EXPECT_EQ(&lib.Find("no_such_look"), &lib.Default());
  EXPECT_EQ(log.Count("unknown material \"no_such_look\""), 1) << "reported once, not every frame";
  EXPECT_EQ(&lib.Find(""), &lib.Default());
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(MaterialLibraryTest, BadValuesAreNamedAndKeepTheirDefaults) {
  std::vector<std::string> errors;
  MaterialLibrary& lib = MaterialLibrary::Instance();
  // Define returns false when there are errors but still registers the material, so it can be
  // looked up below.
  EXPECT_FALSE(
      lib.Define("test_bad", R"({"baseColor": "red", "shading": "glossy", "transparent": true})", errors, "bad.json"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "bad.json: baseColor: found the text \"red\", expected a colour ([r, g, b, a] or \"#rrggbb\")");
  EXPECT_EQ(errors[1], "bad.json: shading: found the text \"glossy\", expected one of flat, unlit");
  const Material& m = lib.Find("test_bad");
  // Comparing with a fresh Material keeps the test right if the default colour changes.
  EXPECT_EQ(m.baseColor, Material{}.baseColor);
  EXPECT_TRUE(m.transparent) << "the good values of a bad file still count";

  errors.clear();
  EXPECT_FALSE(lib.Define("test_named", R"({"name": "other"})", errors, "n.json"));
  EXPECT_EQ(errors.size(), 1u);
  // The name passed to Define wins over the one in the JSON.
  EXPECT_EQ(lib.Find("test_named").name, "test_named");
}

TEST_F(RenderDataTest, MaterialSwapReachesEveryPartByAnyRoute) {
  MaterialLibrary& lib = MaterialLibrary::Instance();
  auto define = [&](const char* name, Color base) {
    Material m;
    m.name = name;
    m.baseColor = base;
    lib.Define(m);
  };
  define("t_rock", {0.5f, 0.5f, 0.5f, 1});
  define("t_broken", {0.8f, 0.4f, 0.2f, 1});
  define("t_moss", {0.2f, 0.6f, 0.2f, 1});

  GameObject* go = world.CreateObject("Piece");
  auto* mr = go->AddComponent<MeshRenderer>();
  // Part 0 names no material and takes this one; part 1 names its own, which wins.
  mr->material = "t_rock";
  mr->parts.resize(2);
  // Tinting multiplies channel by channel: 0.5 grey times (1, 0.5, 1) gives (0.5, 0.25, 0.5).
  mr->parts[0].color = {1, 0.5f, 1, 1};
  mr->parts[1].kind = PrimitiveKind::Sphere;
  mr->parts[1].material = "t_moss";
  EXPECT_EQ(mr->PartMaterial(0).name, "t_rock");
  EXPECT_EQ(mr->PartMaterial(1).name, "t_moss");
  EXPECT_EQ(mr->PartColor(0), (Color{0.5f, 0.25f, 0.5f, 1})) << "part colour tints the material";

  // This also replaces the material part 1 had set for itself.
  mr->SetMaterial("t_broken");
  EXPECT_EQ(mr->PartMaterial(0).name, "t_broken");
  EXPECT_EQ(mr->PartMaterial(1).name, "t_broken") << "the whole piece looks broken";

  // The console and scene data write the field directly; the cached lookup must follow.
  mr->material = "t_rock";
  EXPECT_EQ(mr->PartMaterial(0).name, "t_rock");
  mr->SetPartMaterial(1, "t_moss");
  EXPECT_EQ(mr->PartMaterial(1).name, "t_moss");
  // A part added after earlier lookups must resolve too, and with no material of its own it
  // follows the renderer.
  mr->parts.push_back(MeshPart{});
  EXPECT_EQ(mr->PartMaterial(2).name, "t_rock");
}

TEST_F(RenderDataTest, SceneDataFieldsUsePlainNames) {
  GameObject* go = world.CreateDetached("Model");
  TestContext ctx;
  auto* mr = go->AddComponent<MeshRenderer>();
  ReadFields(*mr, "MeshRenderer", Json::parse(R"({"material": "rock", "shadowCaster": false,
                 "parts": [{"kind": "cone", "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [2, 1, 2],
                            "color": "#ff0000", "material": "roof"},
                           {"kind": "hexagon"}]})"),
             ctx);
  // The part with the unknown kind still counts; it costs one error, not its place in the list.
  ASSERT_EQ(mr->parts.size(), 2u);
  EXPECT_EQ(mr->parts[0].kind, PrimitiveKind::Cone);
  EXPECT_EQ(mr->parts[0].scale, (Vector3{2, 1, 2}));
  EXPECT_EQ(mr->parts[0].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(mr->parts[0].material, "roof");
  EXPECT_FALSE(mr->shadowCaster);
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(ctx.errors[0], "found the text \"hexagon\", expected one of box, sphere, cylinder, capsule, cone, plane");

  ctx.errors.clear();
  auto* ps = go->AddComponent<ParticleSystem>();
  ReadFields(*ps, "ParticleSystem", Json::parse(R"({"startLifetime": [0.5, 1.5], "startSpeed": 3, "shape": "sphere",
                             "simulationSpace": "world", "burstCount": 12, "loop": false})"),
             ctx);
  EXPECT_TRUE(ctx.errors.empty());
  // A pair sets min and max separately, while a single number, as in startSpeed, sets both.
  EXPECT_EQ(ps->startLifetime.min, 0.5f);
  EXPECT_EQ(ps->startLifetime.max, 1.5f);
  EXPECT_EQ(ps->startSpeed.min, 3.0f);
  EXPECT_EQ(ps->startSpeed.max, 3.0f);
  EXPECT_EQ(ps->shape, ParticleShape::Sphere);
  EXPECT_EQ(ps->simulationSpace, ParticleSpace::World);

  for (const char* name : {"TrailRenderer", "LineRenderer", "AudioSource", "AudioListener"})
    EXPECT_NE(FindComponentClass(name), nullptr) << name;
}

TEST_F(RenderDataTest, TrailSamplesOnlyWhileEmittingAndRunsOut) {
  GameObject* go = world.CreateObject("Sword");
  auto* trail = go->AddComponent<TrailRenderer>();
  trail->emitting = false;
  trail->time = 0.25f;
  // Each move below covers 0.1, well over this distance, so every emitting frame adds a point.
  trail->minVertexDistance = 0.01f;
  trail->maxPoints = 8;
  auto move = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      // The move comes before the step, so the step samples the new position.
      go->transform()->Translate({0.1f, 0, 0});
      world.Step(dt);
    }
  };

  move(10);
  EXPECT_EQ(trail->pointCount(), 0) << "no sampling while not emitting";

  trail->emitting = true;
  move(5);
  ASSERT_EQ(trail->pointCount(), 5);
  EXPECT_EQ(trail->GetPoint(4).position, go->transform()->position()) << "newest last, where the sword is";
  EXPECT_LT(trail->GetPoint(0).position.x, trail->GetPoint(4).position.x);
  EXPECT_FLOAT_EQ(trail->PointAge01(4), 0);

  world.Step(dt);
  EXPECT_EQ(trail->pointCount(), 5) << "a sword at rest adds no point";

  // Points live 0.25 s, about 15 steps, so the cap of 8 is what limits the count here, not age.
  move(20);
  EXPECT_EQ(trail->pointCount(), 8) << "the ring holds maxPoints, dropping the oldest";
  EXPECT_EQ(trail->GetPoint(7).position, go->transform()->position());

  trail->emitting = false;
  // Three frames at 0.1 each put the object 0.3 ahead of the last point, which is still young
  // enough to remain.
  move(3);
  EXPECT_NEAR(trail->GetPoint(trail->pointCount() - 1).position.x, go->transform()->position().x - 0.3f, 1e-4f)
      << "switched off: the object moves on, the ribbon does not follow";
  move(20);  // a third of a second: past the points' 0.25 s life
  EXPECT_EQ(trail->pointCount(), 0);

  trail->emitting = true;
  move(3);
  EXPECT_EQ(trail->pointCount(), 3);
  // No step runs between the two calls, so the points cannot have gone by ageing.
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(trail->pointCount(), 0) << "disabling clears, so a pooled copy never streaks from its old place";
}

TEST_F(RenderDataTest, LinePositionsInLocalOrWorldSpace) {
  GameObject* go = world.CreateObject("Cable");
  go->transform()->SetPosition({0, 12, 0});
  auto* line = go->AddComponent<LineRenderer>();
  line->SetPositionCount(2);
  // Only point 1 is set; point 0 stays at zero. In local space the object's height of 12 is added,
  // so -12 becomes 0.
  line->SetPosition(1, {0, -12, 0});
  line->useWorldSpace = false;
  EXPECT_EQ(line->WorldPosition(0), (Vector3{0, 12, 0}));
  EXPECT_EQ(line->WorldPosition(1), (Vector3{0, 0, 0}));
  // The stored points are unchanged; the flag alone decides how they are read.
  line->useWorldSpace = true;
  EXPECT_EQ(line->WorldPosition(1), (Vector3{0, -12, 0}));
}

TEST_F(RenderDataTest, ListsHoldExactlyTheEnabledActiveComponents) {
  // Taken before any component exists, this reference must show every later change.
  const RenderLists& lists = RenderListsOf(world);
  GameObject* parent = world.CreateObject("Parent");
  std::vector<GameObject*> objs;
  std::vector<MeshRenderer*> meshes;
  for (int i = 0; i < 3; ++i) {
    objs.push_back(world.CreateObject("M" + std::to_string(i), parent->transform()));
    meshes.push_back(objs.back()->AddComponent<MeshRenderer>());
  }
  GameObject* fx = world.CreateObject("Fx", parent->transform());
  fx->AddComponent<TrailRenderer>();
  fx->AddComponent<LineRenderer>();
  auto* ps = fx->AddComponent<ParticleSystem>();
  auto* src = fx->AddComponent<AudioSource>();
  fx->AddComponent<AudioListener>();
  auto sizes = [&] {
    return std::vector<size_t>{lists.meshes.size(),    lists.trails.size(),       lists.lines.size(),
                               lists.particles.size(), lists.audioSources.size(), lists.audioListeners.size()};
  };
  EXPECT_EQ(sizes(), (std::vector<size_t>{3, 1, 1, 1, 1, 1}));

  // Leaving from the middle moves the last entry into the gap; its place must follow it.
  meshes[0]->SetEnabled(false);
  EXPECT_EQ(lists.meshes.size(), 2u);
  // With the list at [m0, m1, m2], removing m0 leaves [m2, m1]. Removing m2 must now use slot 0,
  // not its old slot 2, to leave m1.
  meshes[2]->SetEnabled(false);
  ASSERT_EQ(lists.meshes.size(), 1u);
  EXPECT_EQ(lists.meshes[0], meshes[1]);
  meshes[0]->SetEnabled(true);
  meshes[2]->SetEnabled(true);
  EXPECT_EQ(lists.meshes.size(), 3u);

  ps->SetEnabled(false);
  src->SetEnabled(false);
  EXPECT_EQ(lists.particles.size(), 0u);
  EXPECT_EQ(lists.audioSources.size(), 0u);
  ps->SetEnabled(true);
  src->SetEnabled(true);

  parent->SetActive(false);
  EXPECT_EQ(sizes(), (std::vector<size_t>{0, 0, 0, 0, 0, 0})) << "an inactive branch draws nothing";
  // The components kept their own enabled flags, so the full counts return without touching each
  // one.
  parent->SetActive(true);
  EXPECT_EQ(sizes(), (std::vector<size_t>{3, 1, 1, 1, 1, 1}));

  // Fx has no mesh, so the mesh count stays at 3 while the other five go up by one.
  GameObject* copy = world.Instantiate(*fx);
  EXPECT_EQ(sizes(), (std::vector<size_t>{3, 2, 2, 2, 2, 2})) << "a copy joins on its own";
  world.Destroy(fx);
  world.Destroy(objs[1]);
  // The counts are read after a step has followed the two Destroy calls.
  world.Step(dt);
  EXPECT_EQ(sizes(), (std::vector<size_t>{2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(lists.particles[0], copy->GetComponent<ParticleSystem>());
  // The component at meshes[1] went with its object, so only the address is compared and nothing
  // is read through it.
  for (MeshRenderer* m : lists.meshes) EXPECT_NE(m, meshes[1]);
}

TEST(RenderListsTest, ComponentsFreedWithTheirWorldLeaveTheLists) {
  const RenderLists* lists = nullptr;
  {
    // Nothing is disabled or destroyed by hand; the component goes when the world ends at the
    // closing brace.
    World w;
    w.CreateObject("A")->AddComponent<MeshRenderer>();
    // Asked for after the component was added, the lists must already hold it.
    lists = &RenderListsOf(w);
    EXPECT_EQ(lists->meshes.size(), 1u);
  }
  EXPECT_EQ(lists->meshes.size(), 0u);
}
