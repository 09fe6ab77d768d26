/*
 * Drives an animator playback with hand-picked time steps and compares the states, clock values,
 * events and hooks it reports with values worked out from the clip lengths. Most tests share one
 * controller loaded from a JSON fixture, while others parse a small inline controller whose timing
 * is easier to reason about. Parameters are set first and take effect in the next Update with a
 * nonzero step; the sinks append text to a recorder, and taking its lines empties it, so each
 * check covers just the steps since the last one. Further tests cover loader messages, once-only
 * logging and allocation-free stepping.
 */
#include "platform/animation/animator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "platform/base/log.h"

using namespace bf;

namespace {

const std::string kFixture = BF_SOURCE_DIR "/assets/animators/test_fixture.json";

// The load result is static, so the file is read once per process and callers share one immutable
// controller; each test builds its own playback on it. The message after << is evaluated only when
// the check fails, so front() is not reached on an empty error list.
std::shared_ptr<const AnimatorController> Fixture() {
  static AnimatorLoadResult loaded = LoadAnimatorController(kFixture);
  EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front();
  return loaded.controller;
}

std::shared_ptr<const AnimatorController> Parse(const char* json) {
  AnimatorLoadResult r = ParseAnimatorController(json, "inline.json");
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
  return r.controller;
}

// Writes what the sinks hear as "Name(arg)" and "enter Hook@State".
struct Recorder {
  // Each line is an owned string, so it stays valid after the string_view arguments of the sink
  // call are gone.
  std::vector<std::string> lines;
  void Attach(AnimatorPlayback& a) {
    // Both sinks capture this, so the recorder must stay at the same address and outlive the last
    // call the playback makes to them. An event whose argument is neither a string nor an integer
    // is recorded by its bare name.
    a.SetEventSink([this](std::string_view name, const AnimEventArg& arg) {
      std::string s(name);
      if (arg.kind == AnimEventArg::Kind::String) s += "(" + std::string(arg.s) + ")";
      if (arg.kind == AnimEventArg::Kind::Int) s += "(" + std::to_string(arg.i) + ")";
      lines.push_back(s);
    });
    a.SetHookSink([this](std::string_view hook, std::string_view state, int, AnimHookPhase phase) {
      lines.push_back((phase == AnimHookPhase::Enter ? "enter " : "exit ") + std::string(hook) + "@" +
                      std::string(state));
    });
  }
  // Leaves the list empty, so the next Take returns only what was heard in between; a test also
  // calls it just to throw away lines it does not care about.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;
// Layer indexes follow the order of the layers in the fixture, so reordering that file breaks the
// tests that use them.
constexpr int kBase = 0, kMining = 1, kCombat = 2;

// Many small updates are not the same as one long one: transitions get a chance in each update,
// while a single long step can jump over several event times at once.
void Steps(AnimatorPlayback& a, int count, float dt) {
  for (int i = 0; i < count; ++i) a.Update(dt);
}

}  // namespace

TEST(AnimatorPlayback, FixtureStartsInItsDefaultStates) {
  // No Update has run in this test, so the values below are what construction alone sets up.
  AnimatorPlayback a(Fixture());
  ASSERT_EQ(a.layerCount(), 3);
  EXPECT_EQ(a.GetLayerIndex("Combat"), kCombat);
  EXPECT_EQ(a.GetCurrentStateName(kBase), "Idle");
  EXPECT_EQ(a.GetCurrentStateNameHash(kBase), AnimNameHash("Idle"));
  EXPECT_EQ(a.GetCurrentStateName(kMining), "Empty");
  EXPECT_EQ(a.GetLayerWeight(kCombat), 0.0f);
  EXPECT_EQ(a.GetFloat("AttackSpeed"), 1.0f);
  EXPECT_TRUE(a.IsPlaying(kBase));
  EXPECT_FALSE(a.IsPlaying(kMining));  // a state without a clip
  EXPECT_FALSE(a.IsPlaying(kCombat));
}

TEST(AnimatorEvents, FireAtTheirClipTimeOncePerPass) {
  AnimatorPlayback a(Fixture());
  Recorder r;
  r.Attach(a);
  a.SetBool("AxeAttack", true);
  // 0.125 is a power of two, so the sums are exact in binary: four steps make exactly 0.5 and the
  // hit cannot slip a step through rounding.
  a.Update(0.125f);  // Empty -> Swing, which starts at 0
  EXPECT_EQ(r.Take(), Lines{"enter JackHammerSMV@Swing"});

  Steps(a, 3, 0.125f);  // 0.375 s: not yet
  EXPECT_EQ(r.Take(), Lines{});
  a.Update(0.125f);  // exactly 0.5 s
  EXPECT_EQ(r.Take(), Lines{"AxeAttackCallback"});
  Steps(a, 7, 0.125f);  // to 1.375 s: the first pass is done, the second not yet at its hit
  EXPECT_EQ(r.Take(), Lines{});
  a.Update(0.125f);
  EXPECT_EQ(r.Take(), Lines{"AxeAttackCallback"});

  // The start of a step is excluded and its end included: the hit at 1.5 s was already heard, and
  // those at 2.5, 3.5 and 4.5 s make three.
  a.Update(3.0f);  // 1.5 -> 4.5 s spans three more hits
  EXPECT_EQ(r.Take(), Lines(3, "AxeAttackCallback"));
  AnimStateInfo info = a.GetCurrentStateInfo(kMining);
  // normalizedTime keeps counting passes of the 1 s loop, while clipTime is the place within the
  // current pass, so 4.5 and 0.5 describe the same moment.
  EXPECT_NEAR(info.normalizedTime, 4.5f, 1e-5f);
  EXPECT_NEAR(info.clipTime, 0.5f, 1e-5f);
}

// A clip far shorter than a step once queued every pass's events (and past 2^53 seconds never
// stopped counting passes); a step fires the events of its last 64 passes.
TEST(AnimatorEvents, AClipFarShorterThanAStepFiresItsLastPassesOnly) {
  auto c = Parse(R"({"parameters": [{"name": "Rate", "type": "float", "default": 1}],
      "layers": [{"name": "Base", "states": [{"name": "Buzz", "clip": "buzz", "length": 0.001, "loop": true,
                  "speedParameter": "Rate", "events": [{"time": 0, "name": "A"}, {"time": 0.0005, "name": "B"}]}]}]})");
  ASSERT_TRUE(c);
  AnimatorPlayback a(c);
  Recorder r;
  r.Attach(a);
  // 0.0101 s over a 0.001 s clip is 10.1 passes. The eleventh pass has started, so its A at 0 is
  // heard, but its B lies at half a pass: 11 pairs less one line, 21 in all.
  a.Update(0.0101f);  // ten passes and a bit: all of them, in order
  Lines ten;
  for (int i = 0; i < 11; ++i) ten.insert(ten.end(), {"A", "B"});
  ten.pop_back();  // the eleventh pass is not yet at B
  EXPECT_EQ(r.Take(), ten);

  a.Update(2.0f);  // two thousand passes
  Lines got = r.Take();
  // Two seconds hold 2000 passes, or about 4000 events, yet only the last 64 passes are heard. The
  // bounds allow one pass either way, 126 to 130 lines, because the step starts and ends partway
  // through a pass.
  EXPECT_LE(got.size(), 2u * 65u);
  EXPECT_GE(got.size(), 2u * 63u);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "A");  // whole passes, in order
  EXPECT_EQ(got.back(), "A");   // ends where the step ends: just past the start of a pass

  a.SetFloat("Rate", 3e38f);  // a step of ~1e36 clip lengths: far past where a double counts by one
  a.Update(1.0f / 60.0f);
  EXPECT_LE(r.Take().size(), 2u * 65u);
  a.Update(1.0f / 60.0f);
  EXPECT_LE(r.Take().size(), 2u * 65u);
  // Each step adds 3e38 / 60 = 5e36 s, and two of them over a 0.001 s clip make about 1e40 passes.
  // That is above FLT_MAX, near 3.4e38, so the reported value is clamped instead of becoming
  // infinite.
  EXPECT_EQ(a.GetCurrentStateInfo(0).normalizedTime, FLT_MAX) << "held to what a float holds";
}

TEST(AnimatorEvents, BoolCrossfadeFiresOnlyTheDestinationsEvents) {
  AnimatorPlayback a(Fixture());
  Recorder r;
  r.Attach(a);
  a.SetFloat("Velocity", 1);
  // The update that starts the fade does not advance it: blend and destination clock begin at 0,
  // and the 0.05 s is not counted in the sums below.
  a.Update(0.05f);  // starts the 0.25 s fade Idle -> Run
  ASSERT_TRUE(a.IsInTransition(kBase));
  // During a fade the current state is still the source; the destination shows up as the next
  // state and becomes current only when the fade ends.
  EXPECT_EQ(a.GetCurrentStateName(kBase), "Idle");
  EXPECT_EQ(a.GetNextStateInfo(kBase).name, "Run");
  a.Update(0.1f);
  // 0.1 s of a 0.25 s fade gives 0.1 / 0.25 = 0.4.
  EXPECT_NEAR(a.GetTransitionBlend(kBase), 0.4f, 1e-5f);
  EXPECT_EQ(r.Take(), Lines{});
  a.Update(0.12f);  // Run at 0.22 s passes its left step at 0.2 s, still fading
  EXPECT_TRUE(a.IsInTransition(kBase));
  EXPECT_EQ(r.Take(), Lines{"Footstep(left)"});
  // The fade has now run 0.1 + 0.12 + 0.1 = 0.32 s, past its 0.25 s.
  a.Update(0.1f);  // the fade is over
  EXPECT_FALSE(a.IsInTransition(kBase));
  EXPECT_EQ(a.GetCurrentStateName(kBase), "Run");
  EXPECT_FALSE(a.GetNextStateInfo(kBase).valid());

  // Fading out, Run passes its right step at 0.6 s, but a leaving state is silent.
  a.SetFloat("Velocity", 0);
  // Run stands near 0.33 s when this fade starts, so the next two steps take it to about 0.53 and
  // then 0.63 s, across the step event at 0.6 s.
  a.Update(0.01f);
  ASSERT_TRUE(a.IsInTransition(kBase));
  a.Update(0.2f);
  a.Update(0.1f);
  EXPECT_EQ(a.GetCurrentStateName(kBase), "Idle");
  EXPECT_EQ(r.Take(), Lines{});
}

TEST(AnimatorTransitions, TriggerIsConsumedOnlyByTheTransitionThatReadsIt) {
  AnimatorPlayback a(Fixture());
  a.SetTrigger("CheckGun");
  // A trigger reset before an update leaves no trace; the update below must find nothing to react
  // to.
  a.ResetTrigger("CheckGun");
  a.Update(0.1f);
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "Empty");

  a.SetTrigger("CheckGun");
  a.Update(0.1f);
  // The Combat layer has weight 0 here, as the default-state test shows, and its states still
  // change: weight does not stop transitions.
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "CheckGun");
  EXPECT_FALSE(a.IsTriggerSet("CheckGun"));

  a.SetTrigger("CheckGun");  // nothing leaving CheckGun reads it: it waits
  a.Update(0.5f);
  a.Update(0.6f);  // 1.1 s of the 1.2 s clip
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "CheckGun");
  EXPECT_TRUE(a.IsTriggerSet("CheckGun"));
  a.Update(0.2f);  // exit time 1 reached
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "Empty");
  // Leaving for Empty is the one switch this layer makes in this update. The waiting trigger could
  // start CheckGun from Empty, but it is not read until the next update.
  EXPECT_TRUE(a.IsTriggerSet("CheckGun"));
  a.Update(0.1f);
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "CheckGun");
  EXPECT_FALSE(a.IsTriggerSet("CheckGun"));
}

TEST(AnimatorTransitions, LoopingExitTimeWaitsForTheExitPointOfThePass) {
  // Swing (1 s loop) leaves for Empty once AxeAttack is off and the pass reaches 0.9.
  auto swingAt = [](AnimatorPlayback& a, float seconds) {
    a.SetBool("AxeAttack", true);
    a.Update(0.125f);  // enters Swing at 0
    // AxeAttack is still on during this step, so Swing cannot leave however far the step carries
    // it; the exit becomes possible only after the flag is cleared below.
    a.Update(seconds);
    a.SetBool("AxeAttack", false);
  };
  {
    AnimatorPlayback a(Fixture());
    swingAt(a, 0.25f);
    Steps(a, 5, 0.125f);  // 0.875
    EXPECT_EQ(a.GetCurrentStateName(kMining), "Swing");
    // Goes from 0.875 to 1.0, so the exit point falls inside the step without being hit exactly.
    a.Update(0.125f);  // steps over 0.9
    EXPECT_EQ(a.GetCurrentStateName(kMining), "Empty");
  }
  {
    AnimatorPlayback a(Fixture());
    Recorder r;
    r.Attach(a);
    swingAt(a, 0.25f);
    r.Take();
    a.Update(1.0f);  // 0.25 -> 1.25 jumps over the exit point; the hit on the way still lands
    EXPECT_EQ(a.GetCurrentStateName(kMining), "Empty");
    // Events of the step come before the hooks of the switch it causes. The hit at 0.5 s lies
    // between 0.25 s and the exit point at 0.9, so it is heard before Swing exits.
    EXPECT_EQ(r.Take(), (Lines{"AxeAttackCallback", "exit JackHammerSMV@Swing"}));
  }
  {
    AnimatorPlayback a(Fixture());
    // 1.95 s is 0.95 into the second pass, already past 0.9. The next step crosses no exit point,
    // so leaving here shows that being between the exit point and the end of the pass is enough.
    swingAt(a, 1.95f);  // released inside the exit window of the second pass
    a.Update(0.01f);
    EXPECT_EQ(a.GetCurrentStateName(kMining), "Empty");
  }
}

TEST(AnimatorTransitions, AnyStateInterruptsAFadeAndDoesNotReenterItself) {
  AnimatorPlayback a(Fixture());
  a.SetFloat("Velocity", 1);
  a.Update(0.05f);
  ASSERT_TRUE(a.IsInTransition(kBase));
  a.SetBool("IsDead", true);
  a.Update(0.05f);
  // The any-state transition cuts in without a fade of its own and drops the unfinished fade to
  // Run, so no transition is left running.
  EXPECT_EQ(a.GetCurrentStateName(kBase), "Die");
  EXPECT_FALSE(a.IsInTransition(kBase));

  // IsDead is still true, so the condition of the any-state transition still holds. Entering Die
  // again would put its clock back to 0 and fail the time check below.
  a.Update(2.0f);  // still the same pass of Die: it holds its last pose
  AnimStateInfo die = a.GetCurrentStateInfo(kBase);
  EXPECT_EQ(die.name, "Die");
  // The clip lasts 1.5 s and does not loop: normalizedTime goes on past 1, to 2 / 1.5 = 1.33,
  // while clipTime stops at the clip's end. The state still counts as playing after that.
  EXPECT_NEAR(die.normalizedTime, 2.0f / 1.5f, 1e-5f);
  EXPECT_FLOAT_EQ(die.clipTime, 1.5f);
  EXPECT_TRUE(a.IsPlaying(kBase));

  a.SetBool("IsDead", false);
  a.Update(0.05f);
  EXPECT_EQ(a.GetCurrentStateName(kBase), "Idle");
}

TEST(AnimatorLayers, WeightMutesEventsAndDecidesIsPlaying) {
  AnimatorPlayback a(Fixture());
  Recorder r;
  r.Attach(a);
  a.SetBool("AxeAttack", true);
  a.Update(0.1f);
  EXPECT_TRUE(a.IsPlaying(kMining));
  r.Take();

  a.SetLayerWeight(kMining, 0);
  EXPECT_FALSE(a.IsPlaying(kMining));
  a.Update(1.0f);  // the hit at 0.5 s passes unheard, but the state runs on
  EXPECT_EQ(r.Take(), Lines{});
  // Swing was entered at 0 by the first update, so this 1 s step brings it to exactly one pass;
  // the muted layer's clock did not stall.
  EXPECT_NEAR(a.GetCurrentStateInfo(kMining).normalizedTime, 1.0f, 1e-5f);
  // Weights are clamped to the range 0 to 1, so 7 is stored as 1.
  a.SetLayerWeight(kMining, 7);
  EXPECT_EQ(a.GetLayerWeight(kMining), 1.0f);

  // Fading from the empty state into a clip already counts as playing.
  a.SetLayerWeight(kCombat, 1);
  a.SetBool("SwordAttack", true);
  a.Update(0.05f);
  ASSERT_TRUE(a.IsInTransition(kCombat));
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "Empty");
  EXPECT_TRUE(a.IsPlaying(kCombat));

  // A speed parameter scales the state's clock.
  a.Update(0.1f);
  ASSERT_EQ(a.GetCurrentStateName(kCombat), "Sword");
  // Comparing two readings keeps the check independent of how far Sword got during the fade: 0.1 s
  // at speed 2 must add 0.2 s of clip time.
  float before = a.GetCurrentStateInfo(kCombat).clipTime;
  a.SetFloat("AttackSpeed", 2);
  a.Update(0.1f);
  EXPECT_NEAR(a.GetCurrentStateInfo(kCombat).clipTime - before, 0.2f, 1e-5f);
}

TEST(AnimatorPlayback, ZeroStepFreezesEverything) {
  AnimatorPlayback a(Fixture());
  Recorder r;
  r.Attach(a);
  a.SetTrigger("CheckGun");
  a.SetBool("AxeAttack", true);
  // The trigger and the bool are already set, so a step of any length above 0 would change states.
  // A zero step must neither take a transition nor consume the trigger.
  Steps(a, 10, 0.0f);
  // A playback speed of 0 turns a 1 s update into a zero step, with the same result as passing 0.
  a.SetSpeed(0);
  a.Update(1.0f);
  EXPECT_EQ(r.Take(), Lines{});
  EXPECT_EQ(a.GetCurrentStateName(kMining), "Empty");
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "Empty");
  EXPECT_TRUE(a.IsTriggerSet("CheckGun"));
  EXPECT_EQ(a.GetCurrentStateInfo(kBase).normalizedTime, 0.0f);

  a.SetSpeed(1);
  // The first real step acts on what was set while frozen, on both layers at once.
  a.Update(0.125f);
  EXPECT_EQ(a.GetCurrentStateName(kMining), "Swing");
  EXPECT_EQ(a.GetCurrentStateName(kCombat), "CheckGun");
  Steps(a, 3, 0.125f);  // 0.375 s into Swing, just short of its hit
  r.Take();
  // Repeated zero steps must not fire anything nor move the clock that stands one step before the
  // hit.
  Steps(a, 5, 0.0f);
  EXPECT_EQ(r.Take(), Lines{});
  EXPECT_NEAR(a.GetCurrentStateInfo(kMining).clipTime, 0.375f, 1e-6f);
}

TEST(AnimatorHooks, ExitBeforeEnterOnASwitchAndAcrossAFade) {
  auto controller = Parse(R"({
    "parameters": [ { "name": "Go", "type": "bool" } ],
    "layers": [ { "name": "L", "states": [
      { "name": "A", "clip": "a", "length": 1, "loop": true, "behaviours": [ "HookA" ],
        "transitions": [ { "to": "B", "conditions": [ { "parameter": "Go", "mode": "if" } ] } ] },
      { "name": "B", "clip": "b", "length": 1, "loop": true, "behaviours": [ "HookB", "HookB2" ],
        "transitions": [ { "to": "A", "duration": 0.5, "conditions": [ { "parameter": "Go", "mode": "ifNot" } ] } ] }
    ] } ] })");
  AnimatorPlayback a(controller);
  Recorder r;
  r.Attach(a);
  a.Update(0.1f);
  // The default state's enter hook comes with the first Update and not at construction, so a sink
  // attached in between still hears it.
  EXPECT_EQ(r.Take(), Lines{"enter HookA@A"});
  a.SetBool("Go", true);
  a.Update(0.1f);
  // The transition to B has no duration, so both hook groups arrive in the same update: the
  // source's exits first, then the destination's enters, in the order the behaviours are listed.
  EXPECT_EQ(r.Take(), (Lines{"exit HookA@A", "enter HookB@B", "enter HookB2@B"}));

  a.SetBool("Go", false);
  a.Update(0.1f);  // fade starts: the destination enters now
  EXPECT_EQ(r.Take(), Lines{"enter HookA@A"});
  // 0.3 s of the 0.5 s fade, so both states are still active and neither reports anything; the
  // next step reaches 0.6 s and ends it.
  a.Update(0.3f);
  EXPECT_EQ(r.Take(), Lines{});
  a.Update(0.3f);  // fade over: the source exits
  EXPECT_EQ(r.Take(), (Lines{"exit HookB@B", "exit HookB2@B"}));

  // Play takes effect inside the call: the hooks are delivered before it returns, with no Update
  // needed.
  EXPECT_TRUE(a.Play("B", 0));
  EXPECT_EQ(r.Take(), (Lines{"exit HookA@A", "enter HookB@B", "enter HookB2@B"}));
  // An unknown state or a layer index out of range returns false and changes nothing. The later
  // check of the recorded lines would also catch any hook fired by these two calls.
  EXPECT_FALSE(a.Play("Nowhere", 0));
  EXPECT_FALSE(a.Play("A", 3));

  // A hook may Play: its calls are delivered after the ones already queued.
  a.SetHookSink([&](std::string_view hook, std::string_view, int, AnimHookPhase phase) {
    r.lines.push_back((phase == AnimHookPhase::Enter ? "enter " : "exit ") + std::string(hook));
    // This calls back into the playback while it is delivering hooks. The switch to A is made, but
    // its three hooks wait until HookB2's enter from the outer Play has gone out, so listeners
    // never see a half-announced state.
    if (hook == "HookB" && phase == AnimHookPhase::Enter) a.Play("A", 0);
  });
  // B is already current, and playing it again still exits and re-enters it, which is why the
  // expected list opens with B's own exit hooks.
  a.Play("B", 0, 0.5f);
  EXPECT_EQ(r.Take(), (Lines{"exit HookB", "exit HookB2", "enter HookB", "enter HookB2", "exit HookB", "exit HookB2",
                             "enter HookA"}));
  EXPECT_EQ(a.GetCurrentStateName(0), "A");
}

TEST(AnimatorParameters, WrongNamesAndTypesAreIgnoredAndLoggedOnce) {
  AnimatorLoadResult own = LoadAnimatorController(kFixture);  // its own "logged once" memory
  ASSERT_TRUE(own.ok());
  AnimatorPlayback a(own.controller);
  std::vector<std::string> logged;
  // The sink writes to a local vector by reference, so the previous one must be put back before
  // this test returns.
  LogSink previous = SetLogSink([&](std::string_view line) { logged.emplace_back(line); });
  a.SetBool("Nope", true);
  a.SetBool("Nope", true);
  // Reading an unknown name gives 0. It is the third use of "Nope" and still adds no second line,
  // because reads and writes share the memory of what was logged.
  EXPECT_EQ(a.GetFloat("Nope"), 0.0f);
  a.SetFloat("IsDead", 1);
  a.SetFloat("IsDead", 1);
  EXPECT_FALSE(a.GetBool("IsDead"));
  SetLogSink(previous);
  EXPECT_EQ(logged, (Lines{"animator test_fixture: no parameter \"Nope\"",
                           "animator test_fixture: parameter \"IsDead\" is a bool, not a float"}));

  AnimParamId upgrade = a.ParameterId("WeaponUpgrade");
  ASSERT_TRUE(upgrade.valid());
  a.SetInteger(upgrade, 7);
  a.SetFloat(upgrade, 3);  // wrong type by id: silently nothing
  // A default-constructed id is invalid, and setting through it does nothing.
  a.SetBool(AnimParamId{}, true);
  EXPECT_EQ(a.GetInteger("WeaponUpgrade"), 7);
  EXPECT_FALSE(a.ParameterId("Nope").valid());
}

TEST(AnimatorLoad, BrokenFilesAreReportedWithTheirPaths) {
  // Each row pairs a broken controller with text that one of its errors must contain. Some rows
  // leave out the start of the path, which works because the match is a substring. In the first
  // row the input is 12 characters long, so the parser gives up at column 13, just past the end.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"layers": [)", "bad.json: parse error at line 1, column 13"},
      {R"([1])", "bad.json: top level: found an array, expected an object"},
      {R"({"layer": []})", "bad.json: layers: found nothing, expected an array"},
      {R"({"layers": [{"name": "Base", "weight": 1.5, "states": [{"name": "A"}]}]})",
       "bad.json: layers[0].weight: found number 1.5, expected a weight from 0 to 1"},
      {R"({"parameters": [{"name": "P", "type": "double"}], "layers": [{"name": "Base", "states": [{"name": "A"}]}]})",
       "bad.json: parameters[0].type: found string \"double\", expected one of bool, float, int, trigger"},
      {R"({"parameters": [{"name": "T", "type": "trigger", "default": true}], "layers": [{"name": "Base", "states": [{"name": "A"}]}]})",
       "bad.json: parameters[0].default: found true, expected no default"},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "clip": "a"}]}]})",
       "bad.json: layers[0].states[0].length: found nothing, expected a clip length in seconds above 0"},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "clip": "a", "lenght": 1}]}]})",
       "bad.json: layers[0].states[0].lenght: found an unknown key, expected one of name, clip, length,"},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A"}, {"name": "A"}]}]})",
       "bad.json: layers[0].states[1].name: found duplicate \"A\""},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "transitions": [{"to": "C", "exitTime": 1}]}, {"name": "B"}]}]})",
       "bad.json: layers[0].states[0].transitions[0].to: found string \"C\", expected a state of layer \"Base\" (A, "
       "B)"},
      {R"({"parameters": [{"name": "Speed", "type": "float"}],
          "layers": [{"name": "Base", "states": [{"name": "A"}],
                      "anyState": [{"to": "A", "conditions": [{"parameter": "Go", "mode": "if"}]}]}]})",
       "bad.json: layers[0].anyState[0].conditions[0].parameter: found string \"Go\", expected a parameter name "
       "(Speed)"},
      {R"({"parameters": [{"name": "Speed", "type": "float"}],
          "layers": [{"name": "Base", "states": [{"name": "A", "transitions": [
            {"to": "A", "conditions": [{"parameter": "Speed", "mode": "equals", "threshold": 1}]}]}]}]})",
       "bad.json: layers[0].states[0].transitions[0].conditions[0].mode: found string \"equals\" on \"Speed\", "
       "expected "
       "a mode that fits it: greater or less"},
      {R"({"parameters": [{"name": "Fire", "type": "trigger"}],
          "layers": [{"name": "Base", "states": [{"name": "A", "transitions": [
            {"to": "A", "conditions": [{"parameter": "Fire", "mode": "ifNot"}]}]}]}]})",
       "conditions[0].mode: found string \"ifNot\" on \"Fire\", expected a mode that fits it: if"},
      {R"({"parameters": [{"name": "N", "type": "int"}],
          "layers": [{"name": "Base", "states": [{"name": "A", "transitions": [
            {"to": "A", "conditions": [{"parameter": "N", "mode": "equals", "threshold": 1.5}]}]}]}]})",
       "conditions[0].threshold: found number 1.5, expected a whole number"},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "clip": "a", "length": 1,
                                                  "events": [{"time": 2, "name": "Hit"}]}]}]})",
       "bad.json: layers[0].states[0].events[0].time: found number 2, expected a time in seconds from 0 to the clip "
       "length 1"},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "transitions": [{"to": "A"}]}]}]})",
       "bad.json: layers[0].states[0].transitions[0]: found no conditions and no exit time, expected \"conditions\" "
       "or \"exitTime\""},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "transitions": [{"to": "A", "exitTime": 1,
                                                                       "canTransitionToSelf": true}]}]}]})",
       "bad.json: layers[0].states[0].transitions[0].canTransitionToSelf: found an unknown key"},
      // Numbers a float cannot hold: a length that rounds to 0, a default and an argument that overflow.
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "clip": "a", "length": 1e-50}]}]})",
       "bad.json: layers[0].states[0].length: found number 1e-50, expected a clip length in seconds above 0"},
      {R"({"parameters": [{"name": "S", "type": "float", "default": 1e300}],
          "layers": [{"name": "Base", "states": [{"name": "A"}]}]})",
       "bad.json: parameters[0].default: found number 1e+300, expected a number a float holds"},
      {R"({"layers": [{"name": "Base", "states": [{"name": "A", "clip": "a", "length": 1,
                                                  "events": [{"time": 0, "name": "Hit", "argument": -1e300}]}]}]})",
       "bad.json: layers[0].states[0].events[0].argument: found number -1e+300, expected a string or a number"},
  };
  for (const auto& c : cases) {
    AnimatorLoadResult r = ParseAnimatorController(c.json, "bad.json");
    EXPECT_FALSE(r.ok()) << c.json;
    bool found = false;
    // The wanted text may be in any of the errors, so a row still passes when its input causes
    // further messages.
    for (const std::string& e : r.errors) found = found || e.find(c.error) != std::string::npos;
    EXPECT_TRUE(found) << "wanted: " << c.error << "\ngot: " << (r.errors.empty() ? "(none)" : r.errors.front());
  }
}

TEST(AnimatorLoad, EveryErrorOfAFileIsListedAndMissingFilesAreNamed) {
  AnimatorLoadResult r = ParseAnimatorController(R"({
      "parameters": [{"name": "P", "type": "bool", "default": 3}],
      "layers": [{"name": "Base", "states": [{"name": "A", "speed": -1, "behaviours": [""]}]}]})",
                                                 "many.json");
  // The bad default, the negative speed and the behaviour entry each give one error, so the loader
  // carries on after the first one it finds.
  EXPECT_EQ(r.errors.size(), 3u);
  r = LoadAnimatorController("/nonexistent/x.json");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "/nonexistent/x.json: found no readable file, expected an animator controller");
}

TEST(AnimatorPlayback, StepsWithoutAllocatingOnceWarm) {
  AnimatorPlayback a(Fixture());
  int events = 0, hooks = 0;
  // These sinks only count. The recorder would build strings here and add its own allocations to
  // the measurement.
  a.SetEventSink([&events](std::string_view, const AnimEventArg&) { ++events; });
  a.SetHookSink([&hooks](std::string_view, std::string_view, int, AnimHookPhase) { ++hooks; });
  // Ids are looked up once, outside the measured run, so the loop sets parameters without going
  // through names.
  const AnimParamId velocity = a.ParameterId("Velocity"), axe = a.ParameterId("AxeAttack"),
                    sword = a.ParameterId("SwordAttack"), check = a.ParameterId("CheckGun");
  auto play = [&] {
    a.SetLayerWeight(kCombat, 1);
    for (int frame = 0; frame < 600; ++frame) {
      // The divisors differ so that the layers change state at different frames: Velocity flips
      // every 40 frames, AxeAttack every 90 and SwordAttack every 70.
      a.SetFloat(velocity, (frame / 40) % 2 ? 1.0f : 0.0f);
      a.SetBool(axe, (frame / 90) % 2 == 0);
      a.SetBool(sword, (frame / 70) % 2 == 1);
      if (frame % 150 == 0) a.SetTrigger(check);
      a.Update(1.0f / 60);
      (void)a.IsPlaying(kMining);
      (void)a.GetCurrentStateInfo(kBase);
    }
    // One long step fires many events at once, so the warm-up also meets the largest batch the
    // measured run will produce.
    a.Update(5.0f);
  };
  // Buffers may grow during this first run; the second plays the same input and must get by with
  // the capacity already there.
  play();  // warm-up
  // Cleared so that the lower bounds at the end count the measured run alone.
  events = hooks = 0;
  test::AllocationScope allocations;
  play();
  EXPECT_EQ(allocations.count(), 0);
  // Without these bounds a playback that did nothing would pass the allocation check too.
  EXPECT_GT(events, 20);
  EXPECT_GT(hooks, 5);
}
