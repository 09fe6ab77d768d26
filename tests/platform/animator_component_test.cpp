/*
 * Runs the Animator component inside a stepped world, using a small controller written as JSON in
 * this file. Clip events reach Listener components and state changes reach TestHook; both append
 * text to one shared list, which the tests compare line by line. The fixture also captures the log
 * and builds a two-level character whose parts are configured before they are spawned. The tests
 * cover events, hooks, settings from scene data, freezing, restarting after deactivation, pooling
 * and the console operations.
 */
#include "platform/scene/animator_component.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/scene/state_behaviour.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using Lines = std::vector<std::string>;

// Base: Idle (loops 1 s, "Hit" at 0.5 s) <-> Aim on "Aiming"; Aim carries the hooks.
// Upper: an empty state at weight 0.5.
const char* kController = R"({
  "name": "component_test",
  "parameters": [
    { "name": "Aiming", "type": "bool" },
    { "name": "Velocity", "type": "float", "default": 0.5 },
    { "name": "Tier", "type": "int" },
    { "name": "Fire", "type": "trigger" }
  ],
  "layers": [
    { "name": "Base", "states": [
        { "name": "Idle", "clip": "idle", "length": 1, "loop": true,
          "events": [ { "time": 0.5, "name": "Hit", "argument": "left" },
                      { "time": 0.75, "name": "Count", "argument": 3 } ],
          "transitions": [ { "to": "Aim", "conditions": [ { "parameter": "Aiming", "mode": "if" } ] } ] },
        { "name": "Aim", "clip": "aim", "length": 2, "loop": true,
          "behaviours": [ "TestHook", "NoSuchHook" ],
          "transitions": [ { "to": "Idle", "conditions": [ { "parameter": "Aiming", "mode": "ifNot" } ] } ] }
    ] },
    { "name": "Upper", "weight": 0.5, "states": [ { "name": "Empty" } ] }
  ]
})";

// Parses a new controller on each call, for tests that depend on one no other test has bound. The
// streamed errors.front() is evaluated only if the expectation fails, so an empty list is never
// read.
std::shared_ptr<const AnimatorController> FreshController() {
  AnimatorLoadResult loaded = ParseAnimatorController(kController, "component_test.json");
  EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front();
  return loaded.controller;
}

// One parsed controller shared by the tests that don't care whether it was bound before.
std::shared_ptr<const AnimatorController> Controller() {
  static std::shared_ptr<const AnimatorController> shared = FreshController();
  return shared;
}

// Global because the message handlers are registered once for the whole program and the animator
// creates the hooks, so neither has a fixture to write to. SetUp empties it before each test.
Lines g_heard;

// Answers the model's messages, as a relay or an ancestor's controller would.
struct Listener : Component {
  std::string tag;
};

// Records its calls and reaches an ancestor's component from the animator's object.
struct TestHook : StateBehaviour {
  // The default stays unless scene data overrides it, so the first word of a line tells whether
  // settings reached this instance.
  std::string label = "hook";
  // The search for a Listener starts at the animator's own object, which is why a character
  // reports "under model" and not "under player". The result is used directly, so an object that
  // enters Aim in these tests needs a Listener on itself or above it.
  void OnStateEnter(Animator& a, const AnimStateInfo& s, int layer) override {
    g_heard.push_back(label + " enter " + std::string(s.name) + "@" + std::to_string(layer) + " under " +
                      a.gameObject()->GetComponentInParent<Listener>()->tag);
  }
  void OnStateExit(Animator&, const AnimStateInfo& s, int) override {
    g_heard.push_back(label + " exit " + std::string(s.name));
  }
};

}  // namespace

// A specialisation cannot be declared inside the unnamed namespace, so that namespace is closed
// here and reopened below. It has to come before the registration of TestHook, which may already
// need the field table.
template <>
struct bf::StructFields<TestHook> {
  static void Describe(StructTable<TestHook>& t) { t.Field("label", &TestHook::label); }
};

namespace {

// The initialiser runs before main starts the tests, so the hook and both messages are known by
// the time a controller is bound. "NoSuchHook" is left unregistered, because one test counts the
// report about it.
[[maybe_unused]] const bool kRegistered = [] {
  RegisterStateBehaviour<TestHook>("TestHook");
  RegisterMessage<Listener>("Hit", [](Listener& l, const MessageArg& a) {
    // The frame number lets tests check when an event arrived as well as that it did. Hit carries
    // text and Count an integer, so both kinds of argument are covered.
    g_heard.push_back(l.tag + " Hit(" + a.s + ") frame " + std::to_string(Time::frameCount()));
  });
  RegisterMessage<Listener>("Count", [](Listener& l, const MessageArg& a) {
    g_heard.push_back(l.tag + " Count(" + std::to_string(a.i) + ")");
  });
  return true;
}();

// Collects what the loader would be told about one field.
struct TestFieldContext : FieldContext {
  std::vector<std::string> path, errors;
  void Error(const std::string& found, const std::string& expected) override {
    // Joins the current path with dots, so a bad key inside the hook's settings is reported as
    // "TestHook.lable".
    std::string p;
    for (const auto& k : path) p += (p.empty() ? "" : ".") + k;
    errors.push_back(p + ": found " + found + ", expected " + expected);
  }
  void PushPath(const std::string& key) override { path.push_back(key); }
  void PushIndex(size_t i) override { path.push_back(std::to_string(i)); }
  void PopPath() override { path.pop_back(); }
  // Hook settings hold plain values only, so references, templates and animators are not resolved
  // in this context.
  void DeferReference(const Json&, std::function<bool(Object*)>, const std::string&) override {}
  GameObject* LoadTemplate(const std::string&) override { return nullptr; }
  std::shared_ptr<const AnimatorController> LoadAnimator(const std::string&) override { return nullptr; }
};

class AnimatorComponentTest : public test::WorldFixture {
 protected:
  void SetUp() override {
    g_heard.clear();
    previousSink = SetLogSink([this](std::string_view line) { logged.emplace_back(line); });
  }
  // The sink captures this fixture and must not stay installed after it is gone.
  void TearDown() override { SetLogSink(previousSink); }

  // Player (Listener "player") / Model (Listener "model", Animator): the shape of a character.
  Animator* SpawnCharacter(GameObject** rootOut = nullptr,
                           std::shared_ptr<const AnimatorController> controller = Controller()) {
    // The character is built detached and spawned last, so the animator already has its controller
    // when it enters the world.
    GameObject* root = world.CreateDetached("Player");
    root->AddComponent<Listener>()->tag = "player";
    GameObject* model = world.CreateDetached("Model", root);
    model->AddComponent<Listener>()->tag = "model";
    auto* a = model->AddComponent<Animator>();
    a->controller = AnimatorRef{"component_test", std::move(controller)};
    world.Spawn(root);
    if (rootOut) *rootOut = root;
    return a;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }

  LogSink previousSink;
  Lines logged;
  // An eighth of a second is exact in binary, so sums of steps carry no rounding error: four steps
  // make exactly 0.5 s and land on the Hit event.
  const float dt = 0.125f;
};

}  // namespace

TEST_F(AnimatorComponentTest, ClipEventsTravelUpwardOnTheFrameTheirTimeIsReached) {
  Animator* a = SpawnCharacter();
  // Three steps stop at 0.375 s, before Hit; the fourth reaches 0.5 s. Two more reach 0.75 s,
  // where Count is due.
  Steps(3);  // 0.375 s
  EXPECT_EQ(g_heard, Lines{});
  Steps(1);  // 0.5 s: the model's own relay first, then its ancestor
  EXPECT_EQ(g_heard, (Lines{"model Hit(left) frame 4", "player Hit(left) frame 4"}));
  g_heard.clear();
  Steps(2);
  EXPECT_EQ(g_heard, (Lines{"model Count(3)", "player Count(3)"}));
  EXPECT_NEAR(a->GetCurrentStateInfo(0).normalizedTime, 0.75f, 1e-5f);

  // A model with nobody listening is no error.
  GameObject* lone = world.CreateObject("Lone");
  // Here the controller is given to an object already in the world, through SetController and not
  // through the field. Four steps take it over the Hit event with no Listener to answer.
  lone->AddComponent<Animator>()->SetController(AnimatorRef{"component_test", Controller()});
  Steps(4);
  EXPECT_EQ(lone->GetComponent<Animator>()->GetCurrentStateName(0), "Idle");
}

TEST_F(AnimatorComponentTest, StateHooksHearEnterAndExitOnABoolTransition) {
  // The report about the unknown hook comes once per controller, and an earlier test may have used
  // it up on the shared one. A fresh controller makes the count independent of test order.
  auto controller = FreshController();
  Animator* a = SpawnCharacter(nullptr, controller);
  Steps(1);
  a->SetBool("Aiming", true);
  Steps(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "Aim");
  EXPECT_EQ(g_heard, Lines{"hook enter Aim@0 under model"});
  a->SetBool("Aiming", false);
  Steps(1);
  EXPECT_EQ(g_heard, (Lines{"hook enter Aim@0 under model", "hook exit Aim"}));

  // The unregistered hook is reported once per controller, however many models bind it.
  SpawnCharacter(nullptr, controller);
  int reports = 0;
  for (const auto& line : logged) reports += line.find("NoSuchHook") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(AnimatorComponentTest, BehaviourSettingsFromSceneDataReachEveryInstance) {
  TestFieldContext ctx;
  Animator* a = nullptr;
  {
    GameObject* root = world.CreateDetached("Player");
    root->AddComponent<Listener>()->tag = "player";
    a = root->AddComponent<Animator>();
    a->controller = AnimatorRef{"component_test", Controller()};
    // The settings are read before Spawn, so they are in place when the animator creates its
    // hooks.
    Codec<StateBehaviourSettings>::Read(Json::parse(R"({"TestHook": {"label": "aim"}})"), a->behaviours, ctx);
    world.Spawn(root);
  }
  EXPECT_EQ(ctx.errors, Lines{});
  a->SetBool("Aiming", true);
  Steps(1);
  EXPECT_EQ(g_heard, Lines{"aim enter Aim@0 under player"});

  // The misspelt field and the unknown hook each give one error, and reading goes on after the
  // first. "Nope" is expected first although the text names it second, so the order of errors does
  // not follow the order of writing.
  StateBehaviourSettings bad;
  Codec<StateBehaviourSettings>::Read(Json::parse(R"({"TestHook": {"lable": 1}, "Nope": {}})"), bad, ctx);
  ASSERT_EQ(ctx.errors.size(), 2u);
  EXPECT_NE(ctx.errors[0].find("Nope: found an unknown state behaviour"), std::string::npos) << ctx.errors[0];
  EXPECT_NE(ctx.errors[1].find("TestHook.lable: found an unknown field"), std::string::npos) << ctx.errors[1];
}

TEST_F(AnimatorComponentTest, TimeScaleZeroAndDisabledComponentsFreeze) {
  Animator* a = SpawnCharacter();
  Steps(2);  // 0.25 s
  world.SetTimeScale(0);
  // The parameter is stored while time is stopped, but the transition is not evaluated. The single
  // step in real time further down then makes the switch without setting it again.
  a->SetBool("Aiming", true);
  Steps(20);
  EXPECT_EQ(g_heard, Lines{}) << "no event and no switch while time stands still";
  EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
  EXPECT_NEAR(a->GetCurrentStateInfo(0).normalizedTime, 0.25f, 1e-5f);

  a->updateInRealTime = true;  // a pause-menu model still moves
  Steps(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "Aim");
  a->updateInRealTime = false;

  world.SetTimeScale(1);
  a->SetEnabled(false);
  // The time is taken after disabling, so the exact comparison shows that ten steps add nothing at
  // all.
  const float before = a->GetCurrentStateInfo(0).normalizedTime;
  Steps(10);
  EXPECT_EQ(a->GetCurrentStateInfo(0).normalizedTime, before);

  // Enabling resets the parameters along with the state: if Aiming were still true, the next step
  // would go to Aim. One step at double speed gives 0.125 * 2 = 0.25 of the 1 s clip.
  a->SetEnabled(true);
  a->speed = 2;
  Steps(1);  // re-enabled: back in Idle from 0, at twice the speed
  EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
  EXPECT_NEAR(a->GetCurrentStateInfo(0).normalizedTime, 0.25f, 1e-5f);
}

TEST_F(AnimatorComponentTest, ReactivatedObjectsRestartFromTheDefaults) {
  GameObject* root = nullptr;
  Animator* a = SpawnCharacter(&root);
  // Each value is moved away from its default, including the upper layer's weight from 0.5 to 1,
  // so a reset that misses one of them shows up below.
  a->SetBool("Aiming", true);
  a->SetFloat("Velocity", 3);
  a->SetInteger("Tier", 2);
  a->SetLayerWeight(1, 1);
  Steps(3);
  ASSERT_EQ(a->GetCurrentStateName(0), "Aim");
  g_heard.clear();

  root->SetActive(false);
  Steps(2);
  root->SetActive(true);
  // These checks run before any step, so the reset must happen during activation. The hook hears
  // no exit from Aim, so a hook cannot rely on OnStateExit for cleanup when its object is switched
  // off.
  EXPECT_EQ(g_heard, Lines{}) << "switching off tells no hook";
  EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
  EXPECT_FALSE(a->GetBool("Aiming"));
  EXPECT_EQ(a->GetFloat("Velocity"), 0.5f);
  EXPECT_EQ(a->GetInteger("Tier"), 0);
  EXPECT_EQ(a->GetLayerWeight(1), 0.5f);
  // Frames keep counting while the object is inactive: 3 + 2 + 4 = 9. The clip starts over at 0,
  // so Hit comes on the fourth step after activation.
  Steps(4);
  EXPECT_EQ(g_heard, (Lines{"model Hit(left) frame 9", "player Hit(left) frame 9"})) << "time starts again at 0";
}

TEST_F(AnimatorComponentTest, PooledCopiesBindForThemselvesAndStartAfreshEachTime) {
  // The template stays detached and only serves as the source of copies. Its speed of 0.5 shows
  // that field values are copied, while the unbound check further down shows that its own animator
  // stays idle.
  GameObject* templ = world.CreateDetached("Soldier");
  templ->AddComponent<Listener>()->tag = "soldier";
  auto* ta = templ->AddComponent<Animator>();
  ta->controller = AnimatorRef{"component_test", Controller()};
  ta->speed = 0.5f;

  GameObject* first = world.pool().Spawn(*templ, {}, Quaternion::identity());
  auto* a = first->GetComponent<Animator>();
  ASSERT_NE(a, ta);
  EXPECT_EQ(a->speed, 0.5f);
  a->SetBool("Aiming", true);
  Steps(1);
  EXPECT_EQ(a->GetCurrentStateName(0), "Aim");
  EXPECT_FALSE(ta->bound()) << "the template never runs";

  world.pool().Return(first);
  GameObject* again = world.pool().Spawn(*templ, {}, Quaternion::identity());
  // The pool must hand back the very same object, otherwise the checks below would prove nothing
  // about reuse. It also means that the pointer a still refers to the live animator.
  ASSERT_EQ(again, first);
  EXPECT_EQ(a->GetCurrentStateName(0), "Idle");
  EXPECT_FALSE(a->GetBool("Aiming"));
}

TEST_F(AnimatorComponentTest, ConsoleOperationsSetParametersAndPlayStates) {
  Animator* a = SpawnCharacter();
  const ComponentClass* cls = FindComponentClass("Animator");
  ASSERT_NE(cls, nullptr);
  ASSERT_NE(cls->FindField("controller"), nullptr);
  // The write function turns the field's current value into JSON, here the default speed of 1.
  EXPECT_EQ(cls->FindField("speed")->write(*a), Json(1.0f));

  struct Case {
    const char* op;
    Lines words;
    bool ok;
    const char* text;
  };
  // The cases run in order on one animator and build on each other: Get reads what SetBool stored
  // two words earlier, and "Fire" still reads as set because no step runs to consume it. The last
  // five must be refused with a message that names the problem.
  const Case cases[] = {
      {"SetBool", {"Aiming", "1"}, true, "Aiming=true"},
      {"Get", {"Aiming"}, true, "true"},
      {"SetFloat", {"Velocity", "0.25"}, true, "Velocity=0.25"},
      {"SetInteger", {"Tier", "4"}, true, "Tier=4"},
      {"SetTrigger", {"Fire"}, true, "Fire set"},
      {"Get", {"Fire"}, true, "set"},
      {"Play", {"Aim"}, true, "Aim 0"},
      {"State", {"1"}, true, "Empty 0"},
      {"SetBool", {"Velocity", "1"}, false, "'Velocity' is a float, not a bool"},
      {"SetFloat", {"Speed", "1"}, false, "no parameter 'Speed' in component_test"},
      {"SetInteger", {"Tier", "x"}, false, "'x' is not an integer"},
      {"Play", {"Swing"}, false, "no state 'Swing' on that layer"},
      {"State", {"5"}, false, "no layer 5 (there are 2)"},
  };
  for (const Case& c : cases) {
    ConsoleArgs args;
    args.words = c.words;
    ConsoleResult r = (*cls->FindCallable(c.op))(*a, args);
    EXPECT_EQ(r.ok, c.ok) << c.op << " " << c.words[0];
    EXPECT_EQ(r.text, c.text) << c.op << " " << c.words[0];
  }
  // The refused cases must leave the earlier values alone: Velocity stays 0.25 after the
  // wrong-type SetBool, and Tier stays 4 after "x". Aim is current without a step, so Play acts at
  // once.
  EXPECT_EQ(a->GetFloat("Velocity"), 0.25f);
  EXPECT_EQ(a->GetInteger("Tier"), 4);
  EXPECT_EQ(a->GetCurrentStateName(0), "Aim");
}
