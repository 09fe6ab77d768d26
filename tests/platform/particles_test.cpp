/*
 * Drives particle systems frame by frame in a stepped world and reads back counts, ages, play
 * state and clock. Systems are configured while their object is still detached and then spawned,
 * because spawning is what starts one that plays on awake. The expected numbers follow from rate,
 * burst, duration and lifetime, so changing one setting shifts the times and counts checked after
 * it. The last test adds a trail and an audio source and counts allocations instead.
 */
#include "platform/scene/particles.h"

#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "platform/scene/audio_source.h"
#include "platform/scene/render_data.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

class ParticlesTest : public test::WorldFixture {
 protected:
  // A system set up before it comes alive, as scene data does it.
  ParticleSystem* Make(void (*setup)(ParticleSystem&)) {
    GameObject* go = world.CreateDetached("Fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    // Cleared before setup runs, so a setup may turn it back on, and before Spawn, which would
    // otherwise start the effect ahead of the test's own Play.
    ps->playOnAwake = false;
    setup(*ps);
    world.Spawn(go);
    return ps;
  }
  // Steps until `seconds` of scaled time have passed since the last call.
  void Run(float seconds) {
    // Adding half a frame rounds to the nearest count: 0.95 s is 57 frames, which plain truncation
    // could make 56 if the float quotient lands just under.
    const int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) world.Step(dt);
  }

  const float dt = 1.0f / 60.0f;
};

}  // namespace

TEST_F(ParticlesTest, NonLoopingPlayEmitsForItsDurationThenEndsWithItsLastParticle) {
  ParticleSystem* ps = Make([](ParticleSystem& p) {
    p.duration = 1;
    p.loop = false;
    p.rateOverTime = 30;
    p.startLifetime = 0.5f;
  });
  EXPECT_FALSE(ps->isPlaying());
  ps->Play();
  Run(0.95f);
  EXPECT_TRUE(ps->isEmitting());
  // At 30 births a second and a 0.5 s life about 15 are alive at once, so a bound of 10 leaves
  // room for frame rounding.
  EXPECT_GT(ps->particleCount(), 10);

  Run(0.1f);  // 1.05 s
  EXPECT_FALSE(ps->isEmitting()) << "emission ends with the duration";
  EXPECT_TRUE(ps->isPlaying()) << "still playing while particles live";
  // The clock holds at the duration; it does not run on to 1.05 while the last particles age.
  EXPECT_FLOAT_EQ(ps->time(), 1.0f);
  for (const Particle& p : ps->particles()) EXPECT_GE(p.age, 0.05f - 1e-3f) << "nothing emitted after 1 s";

  Run(0.4f);  // 1.45 s: the last particles, born at 1 s, are 0.45 s old
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_GT(ps->particleCount(), 0);
  Run(0.1f);  // 1.55 s
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticlesTest, PlaybackSpeedAndTimeScaleStretchTheDuration) {
  // endsAt is the duration divided by both factors: at speed 0.5 and time scale 0.5, 1 / 0.25
  // gives 4 real seconds.
  struct Case {
    float simulationSpeed, timeScale, endsAt;  // endsAt in real seconds
  };
  for (const Case& c : {Case{1, 1, 1}, Case{0.5f, 1, 2}, Case{2, 1, 0.5f}, Case{1, 0.5f, 2}, Case{0.5f, 0.5f, 4}}) {
    SCOPED_TRACE(testing::Message() << "speed " << c.simulationSpeed << ", time scale " << c.timeScale);
    World w;
    World::SetCurrent(&w);
    GameObject* go = w.CreateDetached("Fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->duration = 1;
    ps->loop = false;
    ps->simulationSpeed = c.simulationSpeed;
    w.Spawn(go);  // plays on awake
    w.SetTimeScale(c.timeScale);
    auto runFor = [&](float realSeconds) {
      for (int i = 0; i < static_cast<int>(realSeconds / dt + 0.5f); ++i) w.Step(dt);
    };
    // Sampling at 95% and then 105% of the expected end brackets it: for the 4 s case, still
    // emitting at 3.8 s and finished by 4.2 s.
    runFor(c.endsAt * 0.95f);
    EXPECT_TRUE(ps->isEmitting());
    EXPECT_NEAR(ps->time(), 0.95f, 0.02f) << "time() is effect time";
    runFor(c.endsAt * 0.1f);
    EXPECT_FALSE(ps->isEmitting());
  }
  // The last case's world went out of scope with the loop, so the fixture's world must be current
  // again before Make and Run use it.
  World::SetCurrent(&world);

  // With a 10 s life nothing dies during the test, so deaths cannot hide births in the count.
  ParticleSystem* ps = Make([](ParticleSystem& p) { p.startLifetime = 10; });
  ps->Play();
  Run(0.5f);
  const int count = ps->particleCount();
  const float t = ps->time();
  world.SetTimeScale(0);
  Run(0.5f);
  EXPECT_EQ(ps->particleCount(), count) << "time scale 0 freezes the effect";
  EXPECT_EQ(ps->time(), t);
}

TEST_F(ParticlesTest, StopPlayAndClear) {
  ParticleSystem* ps = Make([](ParticleSystem& p) {
    // Bursts are the sole source here, and the 10 s life outlasts the test, so until maxParticles
    // is lowered the count grows by five per burst.
    p.duration = 0.5f;
    p.rateOverTime = 0;
    p.burstCount = 5;
    p.startLifetime = 10;
  });
  // Played and stopped in one frame (an effect silenced at level load): nothing shows.
  ps->Play();
  ps->Stop();
  Run(0.2f);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());

  ps->Play();
  Run(1.2f);  // bursts at 0, 0.5 and 1.0 s
  EXPECT_EQ(ps->particleCount(), 15);
  // It is now at most 1.3 s into the play and the next burst is due at 1.5 s, so only a restart's
  // opening burst could change the count.
  ps->Play();
  Run(0.1f);
  EXPECT_EQ(ps->particleCount(), 15) << "Play while playing changes nothing";

  ps->Stop();
  EXPECT_FALSE(ps->isPlaying()) << "Stop ends playing at once";
  // This half second spans the 1.5 s mark, where a system still playing would have burst again.
  Run(0.5f);
  EXPECT_EQ(ps->particleCount(), 15) << "no new bursts; the live ones stay until they die";
  ps->Play();
  Run(0.1f);
  EXPECT_EQ(ps->particleCount(), 20) << "a new play opens with its burst";
  ps->Stop(true);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());

  ps->maxParticles = 8;
  ps->burstCount = 20;
  ps->Play();
  Run(0.1f);
  EXPECT_EQ(ps->particleCount(), 8) << "the buffer holds maxParticles";
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isPlaying()) << "Clear removes particles, not the play";

  ps->playOnAwake = true;
  ps->gameObject()->SetActive(false);
  EXPECT_FALSE(ps->isPlaying());
  ps->gameObject()->SetActive(true);
  EXPECT_TRUE(ps->isPlaying()) << "playOnAwake plays on every enable";
}

TEST_F(ParticlesTest, LocalParticlesFollowTheObjectWorldOnesStayBehind) {
  // No speed and a point shape keep the particle where it was born, so a change in its world
  // position can come only from the object's move.
  auto still = [](ParticleSystem& p) {
    p.startSpeed = 0;
    p.rateOverTime = 0;
    p.burstCount = 1;
    p.startLifetime = 10;
    p.shape = ParticleShape::Point;
  };
  ParticleSystem* local = Make(still);
  // Make takes a plain function pointer, which a lambda capturing `still` cannot convert to, so
  // the settings are spelled out again with world space added.
  ParticleSystem* worldFx = Make([](ParticleSystem& p) {
    p.startSpeed = 0;
    p.rateOverTime = 0;
    p.burstCount = 1;
    p.startLifetime = 10;
    p.shape = ParticleShape::Point;
    p.simulationSpace = ParticleSpace::World;
  });
  local->Play();
  worldFx->Play();
  // The burst has to happen before the move; a world-space particle born afterwards would start at
  // the new place and the two modes would look alike.
  Run(0.05f);
  local->transform()->SetPosition({5, 0, 0});
  worldFx->transform()->SetPosition({5, 0, 0});
  Run(0.05f);
  ASSERT_EQ(local->particleCount(), 1);
  ASSERT_EQ(worldFx->particleCount(), 1);
  EXPECT_EQ(local->WorldPosition(local->particles()[0]), (Vector3{5, 0, 0}));
  EXPECT_EQ(worldFx->WorldPosition(worldFx->particles()[0]), (Vector3{0, 0, 0}));

  // Gravity pulls down in world space whatever the object's rotation.
  ParticleSystem* falling = Make([](ParticleSystem& p) {
    p.startSpeed = 0;
    p.rateOverTime = 0;
    p.burstCount = 1;
    p.startLifetime = 10;
    p.gravityModifier = 1;
  });
  // Turned 90 degrees about z, the object's own down axis lies along world x, so gravity applied
  // in local space would show in p.x instead of p.y.
  falling->transform()->SetEulerAngles({0, 0, 90});
  falling->Play();
  Run(0.5f);
  const Vector3 p = falling->WorldPosition(falling->particles()[0]);
  EXPECT_LT(p.y, -0.5f);
  EXPECT_NEAR(p.x, 0, 1e-3f);
}

TEST_F(ParticlesTest, SimulationTrailsAndVoicesAllocateNothingOnceWarm) {
  AudioClips::Instance().SetLength("alloc_test_hit", 0.2f);
  GameObject* go = world.CreateDetached("Busy");
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->rateOverTime = 2000;  // saturates the buffer: births and deaths every frame
  ps->maxParticles = 256;
  ps->startLifetime = FloatRange(0.05f, 0.3f);
  ps->burstCount = 50;
  ps->duration = 0.25f;
  ps->gravityModifier = 1;
  auto* trail = go->AddComponent<TrailRenderer>();
  trail->maxPoints = 16;
  auto* src = go->AddComponent<AudioSource>();
  world.Spawn(go);
  auto frame = [&](int i) {
    go->transform()->Translate({0.2f, 0, 0});
    // A shot every third frame is one per 0.05 s, so with a 0.2 s clip several voices overlap.
    if (i % 3 == 0) src->PlayOneShot("alloc_test_hit", 0.5f);
    world.Step(dt);
  };
  // One second of warm-up outlasts the longest particle life, the 0.25 s burst cycle and the 0.2 s
  // clip, so buffers reach their working size before counting starts.
  for (int i = 0; i < 60; ++i) frame(i);
  test::AllocationScope allocations;
  for (int i = 0; i < 240; ++i) frame(i);
  EXPECT_EQ(allocations.count(), 0);
  // These show the counted frames did real work; idle components would also allocate nothing.
  EXPECT_GT(ps->particleCount(), 0);
  EXPECT_EQ(trail->pointCount(), 16);
  EXPECT_GT(src->voiceCount(), 1);
}
