/*
 * Drives the scene world through component lifecycles, routines, named calls, copying, the object
 * pool, messages, tweens and scene loads. Each test builds a few objects, advances the world in
 * steps of 1/60 s and checks what has happened by a given frame. Lifecycle order is read from a
 * log shared by the recording components, so it has to be emptied before each phase under test.
 * Detached objects serve as templates or as hierarchies put together before they enter play.
 */
#include "platform/scene/world.h"
#include "alloc_counter.h"
#include "platform/scene/pool.h"
#include "platform/scene/transform_tweens.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bf;

namespace {

// Shared by the Recorder instances and kept from test to test, so SetUp empties it. Comparing the
// whole list checks order and count together: a repeated call fails too.
std::vector<std::string> g_log;

struct Recorder : Component {
  std::string tag;
  void Awake() override { g_log.push_back(tag + ":awake"); }
  void OnEnable() override { g_log.push_back(tag + ":enable"); }
  void Start() override { g_log.push_back(tag + ":start"); }
  void Update() override { g_log.push_back(tag + ":update"); }
  void LateUpdate() override { g_log.push_back(tag + ":late"); }
  void OnDisable() override { g_log.push_back(tag + ":disable"); }
  void OnDestroy() override { g_log.push_back(tag + ":destroy"); }
};

struct Passive : Component {};

// The tag is written after AddComponent returns, so callers pass objects that are detached or
// inactive. If Awake had already run by then, its entry would carry an empty tag.
Recorder* AddRecorder(GameObject* go, std::string tag) {
  auto* r = go->AddComponent<Recorder>();
  r->tag = std::move(tag);
  return r;
}

class WorldTest : public test::WorldFixture {
 protected:
  void SetUp() override { g_log.clear(); }
  const float dt = 1.0f / 60.0f;
};

}  // namespace

// Calls are grouped by phase, not by object: parent and child both finish one phase before the
// next begins, and in teardown both are disabled before either is destroyed.
TEST_F(WorldTest, LifecycleOrderFromCreationToDeferredDestruction) {
  GameObject* root = world.CreateDetached("Root");
  GameObject* child = world.CreateDetached("Child", root);
  AddRecorder(root, "a");
  AddRecorder(child, "b");
  world.Spawn(root);
  // Every creation before any enable; start waits for the first frame.
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:awake", "b:awake", "a:enable", "b:enable"}));
  g_log.clear();
  world.Step(dt);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:start", "b:start", "a:update", "b:update", "a:late", "b:late"}));
  g_log.clear();

  world.Destroy(root);
  EXPECT_TRUE(root->alive()) << "destruction waits for the end of the frame";
  // Only the root is passed to Destroy, and this reference is taken while the child still lives.
  // Reading null after the step shows that the child goes with its parent and the reference does
  // not dangle.
  Ref<GameObject> ref(child);
  world.Step(dt);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:update", "b:update", "a:late", "b:late", "a:disable", "b:disable",
                                             "a:destroy", "b:destroy"}));
  EXPECT_FALSE(ref) << "a reference to a destroyed child reads as null";
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(WorldTest, InactiveObjectsAwakenWhenFirstShownAndDisableOnHide) {
  GameObject* go = world.CreateObject("Hidden", nullptr, false);
  AddRecorder(go, "h");
  world.Step(dt);
  EXPECT_TRUE(g_log.empty());
  go->SetActive(true);
  world.Step(dt);
  EXPECT_EQ(g_log, (std::vector<std::string>{"h:awake", "h:enable", "h:start", "h:update", "h:late"}));
  g_log.clear();
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"h:disable", "h:enable"})) << "creation and start run once";
}

TEST_F(WorldTest, RoutinesWaitAndDieWithTheirDeactivatedHost) {
  GameObject* go = world.CreateObject("Host");
  auto* host = go->AddComponent<Passive>();
  int ticks = 0;
  // Counts once as it is started, then asks for 0.5 s. The 31 steps below last 0.517 s, enough for
  // the second count, so another wait is pending when the host is switched off.
  world.StartRoutine(host, [&] {
    ++ticks;
    return Wait::Seconds(0.5f);
  });
  EXPECT_EQ(ticks, 1) << "the first step runs at once";
  for (int i = 0; i < 31; ++i) world.Step(dt);
  EXPECT_EQ(ticks, 2);
  go->SetActive(false);
  for (int i = 0; i < 60; ++i) world.Step(dt);
  go->SetActive(true);
  for (int i = 0; i < 60; ++i) world.Step(dt);
  EXPECT_EQ(ticks, 2) << "a deactivated host's routine never resumes";

  // Scaled waits stop with time; real waits do not.
  int scaled = 0, real = 0;
  // The body also runs once at the start, before any waiting, and first keeps that run out of the
  // counter. The 30 steps below are 0.5 s of real time, well over both 0.1 s waits.
  world.StartRoutine(host, [&, first = true]() mutable {
    if (!first) ++scaled;
    first = false;
    return scaled ? Wait::Done() : Wait::Seconds(0.1f);
  });
  world.StartRoutine(host, [&, first = true]() mutable {
    if (!first) ++real;
    first = false;
    return real ? Wait::Done() : Wait::RealSeconds(0.1f);
  });
  world.SetTimeScale(0);
  for (int i = 0; i < 30; ++i) world.Step(dt);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(real, 1);
}

TEST_F(WorldTest, SmallRoutinesAllocateNothingOnceWarmAndBigOnesStillRunAndGo) {
  auto* host = world.CreateObject("Host")->AddComponent<Passive>();
  int fired = 0;
  auto frame = [&] {
    // A delayed call holding a reference and a little state, as a muzzle flash or a sound makes.
    world.StartRoutine(host, [&fired, ref = Ref<Passive>(host), waited = false]() mutable {
      if (!waited) {
        waited = true;
        return Wait::Seconds(0.05f);
      }
      if (ref) ++fired;
      return Wait::Done();
    });
    world.Step(dt);
  };
  for (int i = 0; i < 30; ++i) frame();
  test::AllocationScope allocations;
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_EQ(allocations.count(), 0);
  // 150 calls were started, one a frame, and a 0.05 s wait is about three frames. The last few are
  // still pending, hence a bound a little under 150.
  EXPECT_GT(fired, 140);

  // Too big to keep inline: held on the heap, run, then freed with the routine.
  struct Counted {
    int* alive;
    explicit Counted(int* a) : alive(a) { ++*alive; }
    // Declaring the copy constructor suppresses the implicit move, so moving the lambda copies
    // this member and is counted too. The counter returns to zero only when each copy made has
    // been destroyed.
    Counted(const Counted& o) : alive(o.alive) { ++*alive; }
    ~Counted() { --*alive; }
  };
  int alive = 0, bigRuns = 0;
  char payload[128] = {};
  payload[127] = 1;
  world.StartRoutine(host, [&bigRuns, payload, c = Counted(&alive), n = 0]() mutable {
    bigRuns += payload[127];
    // n goes 1, 2, 3: the first run happens inside StartRoutine and two more frames finish it, so
    // five steps leave room to spare.
    return ++n < 3 ? Wait::NextFrame() : Wait::Done();
  });
  EXPECT_EQ(alive, 1);
  for (int i = 0; i < 5; ++i) world.Step(dt);
  EXPECT_EQ(bigRuns, 3);
  EXPECT_EQ(alive, 0);
}

TEST_F(WorldTest, NamedCallsRepeatUntilCancelledByName) {
  auto* host = world.CreateObject("Host")->AddComponent<Passive>();
  int once = 0, repeat = 0;
  world.Invoke(host, "Once", 0.2f, [&] { ++once; });
  // With no first delay and a 0.2 s period, calls fall at about 0, 0.2, 0.4, 0.6, 0.8 and 1.0 s.
  // The 61 steps last 1.017 s, so six fit.
  world.InvokeRepeating(host, "Tick", 0.0f, 0.2f, [&] { ++repeat; });
  for (int i = 0; i < 61; ++i) world.Step(dt);  // a bit over one second
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeat, 6);
  EXPECT_TRUE(world.IsInvoking(host, "Tick"));
  world.CancelInvoke(host, "Tick");
  for (int i = 0; i < 60; ++i) world.Step(dt);
  EXPECT_EQ(repeat, 6);
  EXPECT_FALSE(world.IsInvoking(host, "Tick"));
}

struct Holder : Component {
  Ref<GameObject> target;
};

TEST_F(WorldTest, InstantiateKeepsInternalReferencesInsideEachCopy) {
  // The hook gets a component and a function that maps an object to its counterpart. Passing
  // target through it is what makes each copy point at its own Hand instead of the template's.
  ComponentTypeOf<Holder>().remapReferences = [](Component& c, const std::function<Object*(Object*)>& remap) {
    auto& h = static_cast<Holder&>(c);
    h.target = static_cast<GameObject*>(remap(h.target.get()));
  };
  GameObject* templ = world.CreateDetached("Soldier");
  GameObject* hand = world.CreateDetached("Hand", templ);
  templ->AddComponent<Holder>()->target = hand;
  GameObject* a = world.Instantiate(*templ, {1, 0, 0}, Quaternion::identity());
  GameObject* b = world.Instantiate(*templ, {2, 0, 0}, Quaternion::identity());
  EXPECT_EQ(a->GetComponent<Holder>()->target.get(), a->transform()->Find("Hand")->gameObject());
  EXPECT_EQ(b->GetComponent<Holder>()->target.get(), b->transform()->Find("Hand")->gameObject());
  EXPECT_EQ(b->transform()->position(), Vector3(2, 0, 0));
}

TEST_F(WorldTest, DelayedPoolReturnNeverHitsALaterReuse) {
  GameObject* templ = world.CreateDetached("Bullet");
  GameObject* first = world.pool().Spawn(*templ, {}, Quaternion::identity());
  // Two returns for one spawn, one due in 0.5 s and one now. The copy is out again before the
  // first falls due, and 60 steps carry the clock past it.
  world.pool().Return(first, 0.5f);
  world.pool().Return(first);  // hit something early
  GameObject* again = world.pool().Spawn(*templ, {3, 0, 0}, Quaternion::identity());
  ASSERT_EQ(again, first) << "the pool hands the same copy back";
  for (int i = 0; i < 60; ++i) world.Step(dt);
  EXPECT_TRUE(again->activeSelf()) << "the old delayed return belonged to the earlier spawn";
  world.pool().Return(again, 0.25f);
  for (int i = 0; i < 20; ++i) world.Step(dt);
  EXPECT_FALSE(again->activeSelf());
}

// Holds add up per template, count the copies already made, live or waiting, and never make a
// copy in play: a spawn within the holds takes a waiting one.
TEST_F(WorldTest, PoolHoldsMakeTheirCopiesAtOnceAndCountThoseMade) {
  GameObject* arrow = world.CreateDetached("Arrow");
  GameObject* bullet = world.CreateDetached("Bullet");
  ObjectPool& pool = world.pool();
  GameObject* flying = pool.Spawn(*arrow, {}, Quaternion::identity());
  // With one copy flying, holding 3 makes two. Holding 2 more raises the total to five: one
  // flying, four waiting. The two spawns below take waiting copies, so Known stays 5 until the
  // bullet's hold makes it 6.
  pool.Reserve(*arrow, 3);
  EXPECT_EQ(pool.FreeCount(*arrow), 2u) << "the copy in flight counts as one of the three";
  pool.Reserve(*arrow, 2);
  EXPECT_EQ(pool.FreeCount(*arrow), 4u);
  EXPECT_EQ(pool.FreeCount(*bullet), 0u) << "another template's copies are its own";
  for (GameObject* go :
       {pool.Spawn(*arrow, {}, Quaternion::identity()), pool.Spawn(*arrow, {}, Quaternion::identity())}) {
    EXPECT_NE(go, flying) << "a waiting copy, not the one in flight";
    EXPECT_TRUE(go->activeSelf());
  }
  EXPECT_EQ(pool.Known(), 5u) << "spawns within the holds make nothing";

  // A holder that goes and one that comes in its place: the copies made for the first serve.
  pool.Unreserve(*arrow, 2);
  pool.Reserve(*arrow, 2);
  EXPECT_EQ(pool.Known(), 5u);
  pool.Reserve(*bullet, 1);
  EXPECT_EQ(pool.FreeCount(*bullet), 1u);
  EXPECT_EQ(pool.Known(), 6u);
}

// A long session loads the level again and again, and copies are destroyed now and then: the pool
// must not keep a record of every copy it ever made.
TEST_F(WorldTest, ThePoolForgetsCopiesThatWereDestroyed) {
  // Each load makes ten copies and gives five back, so 30 loads make 300. Waiting copies must be
  // forgotten along with those in play, leaving the last ten.
  world.SetSceneBuilder([](World& w, int) {
    GameObject* templ = w.CreateObject("Arrow", nullptr, false);
    std::vector<GameObject*> out;
    for (int i = 0; i < 10; ++i) out.push_back(w.pool().Spawn(*templ, {}, Quaternion::identity()));
    for (int i = 0; i < 5; ++i) w.pool().Return(out[static_cast<size_t>(i)]);
    return true;
  });
  for (int load = 0; load < 30; ++load) world.LoadSceneNow(0);
  EXPECT_EQ(world.pool().Known(), 10u) << "only the copies of the scene loaded last";

  GameObject* templ = world.CreateDetached("Bullet");
  for (int i = 0; i < 2000; ++i) {
    // Destruction takes effect at the end of a frame, so the step lets each copy really go before
    // the next spawn. The bound of 600 allows records to be swept out in batches.
    world.Destroy(world.pool().Spawn(*templ, {}, Quaternion::identity()));
    world.Step(dt);
  }
  EXPECT_LT(world.pool().Known(), 600u) << "destroyed copies are swept out as new ones come";
  GameObject* kept = world.pool().Spawn(*templ, {}, Quaternion::identity());
  world.pool().Return(kept);
  EXPECT_EQ(world.pool().Spawn(*templ, {}, Quaternion::identity()), kept) << "a live copy given back is still reused";
}

TEST_F(WorldTest, MessagesTravelUpwardToRegisteredHandlers) {
  struct Relay : Component {
    int hits = 0;
  };
  // The handler adds its argument, so a total of 3 shows one delivery with the value intact. Model
  // has no Relay, so the message must climb to Top.
  RegisterMessage<Relay>("Hit", [](Relay& r, const MessageArg& a) { r.hits += a.i; });
  GameObject* top = world.CreateObject("Top");
  GameObject* model = world.CreateObject("Model", top->transform());
  auto* relay = top->AddComponent<Relay>();
  model->SendMessageUpwards("Hit", MessageArg::Int(3));
  model->SendMessageUpwards("NobodyListens");
  EXPECT_EQ(relay->hits, 3);
}

// A load stops what the outgoing scene animated, a survivor's tweens included, and leaves alone
// what the incoming scene's objects start while they are built.
TEST_F(WorldTest, SceneLoadStopsTheOldTweensButNotThoseTheNewSceneStarts) {
  world.SetSceneBuilder([](World& w, int index) {
    GameObject* go = w.CreateObject("Scene" + std::to_string(index));
    DOMove(go->transform(), {0, 10, 0}, 1.0f);
    return true;
  });
  world.LoadSceneNow(0);
  GameObject* keep = world.CreateObject("Service");
  world.DontDestroyOnLoad(keep);
  // The tween lasts 1 s and one step runs before the load, so it cannot have ended by itself:
  // inactive means the load stopped it.
  Tween survivorTween = DOMove(keep->transform(), {5, 0, 0}, 1.0f);
  world.Step(dt);
  world.LoadSceneNow(1);
  EXPECT_FALSE(survivorTween.IsActive()) << "the survivor's tween went with the old scene";
  GameObject* fresh = world.FindByPath("/Scene1");
  ASSERT_NE(fresh, nullptr);
  for (int i = 0; i < 30; ++i) world.Step(dt);
  EXPECT_GT(fresh->transform()->position().y, 1.0f) << "the new scene's own tween runs";
}

TEST_F(WorldTest, SceneLoadKeepsSurvivorsAndNotifies) {
  int loaded = -1;
  world.SetSceneBuilder([](World& w, int index) {
    w.CreateObject("Scene" + std::to_string(index));
    return true;
  });
  world.AddSceneLoadedListener([&](int i) { loaded = i; });
  world.LoadSceneNow(0);
  GameObject* keep = world.CreateObject("Service");
  world.DontDestroyOnLoad(keep);
  // Unlike LoadSceneNow, this only queues the load, so Scene0 must still be found until the step
  // has run.
  world.LoadScene(1);
  EXPECT_NE(world.FindByPath("/Scene0"), nullptr) << "loads happen at the end of the frame";
  world.Step(dt);
  EXPECT_EQ(world.FindByPath("/Scene0"), nullptr);
  EXPECT_NE(world.FindByPath("/Scene1"), nullptr);
  EXPECT_EQ(world.FindByPath("/Service"), keep);
  EXPECT_EQ(loaded, 1);
}
