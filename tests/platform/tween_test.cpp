/*
 * Drives a TweenManager by hand in fixed steps and checks the values and callbacks that come out.
 * A tween is made from a getter and a setter bound to a local variable, so the test reads the
 * result from that variable after each update. Most steps are binary fractions, which floats hold
 * exactly, and this allows strict equality at many points. The manager runs the tweens, while the
 * Tween and Sequence handles only refer to them and may outlast them. The captured variables must
 * stay alive for as long as the manager is updated.
 */
#include "platform/animation/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "alloc_counter.h"

namespace bf {
namespace {

// Steps the manager in exact binary fractions so times land on known values.
void Advance(TweenManager& m, float seconds, float dt = 0.25f) {
  // Takes whole steps only, so a time that is not a multiple of dt is rounded up: 0.3 at 0.25
  // makes two steps. The small margin stops rounding in t from adding one step too many. Both
  // clocks, scaled and real, get the same dt.
  for (float t = 0; t < seconds - 1e-6f; t += dt) m.Update(dt, dt);
}

Tween FloatTo(TweenManager& m, float& v, float end, float duration) {
  // The lambdas capture what v refers to, the caller's variable, so they stay valid after this
  // function returns.
  return m.To([&v] { return v; }, [&v](float x) { v = x; }, end, duration);
}

void ExpectVec(const Vector3& got, const Vector3& want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(EaseTest, EveryEaseRunsFromZeroToOneWithoutJumpsAtTheEnds) {
  for (int i = 0; i < kEaseCount; ++i) {
    // Walks the enum by number, so an ease added within kEaseCount is tested without a change
    // here.
    const Ease e = static_cast<Ease>(i);
    SCOPED_TRACE(EaseName(e));
    EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
    // A millionth away from either end the curve must still be close to its end value; a formula
    // patched only at exactly 0 and 1 would fail here.
    EXPECT_NEAR(Evaluate(e, 1e-6f), 0.0f, 0.01f);
    EXPECT_NEAR(Evaluate(e, 1.0f - 1e-6f), 1.0f, 0.01f);
    Ease parsed = Ease::Linear;
    EXPECT_TRUE(ParseEase(EaseName(e), &parsed));
    EXPECT_EQ(parsed, e);
    // rfind with position 0 tests for a prefix. Eases with this prefix are symmetric, so they must
    // pass through one half at half time.
    if (std::string(EaseName(e)).rfind("InOut", 0) == 0) {
      EXPECT_NEAR(Evaluate(e, 0.5f), 0.5f, 1e-5f);
    }
  }
  // Worked by hand: in-out-quad at 0.25 is 2 × 0.0625 = 0.125, out-cubic at 0.5 is 1 - 0.125 =
  // 0.875, and out-bounce first touches 1 at 1/2.75.
  struct {
    Ease ease;
    float t, want;
  } cases[] = {{Ease::Linear, 0.3f, 0.3f},        {Ease::InQuad, 0.5f, 0.25f},   {Ease::OutQuad, 0.5f, 0.75f},
               {Ease::InOutQuad, 0.25f, 0.125f},  {Ease::InCubic, 0.5f, 0.125f}, {Ease::OutCubic, 0.5f, 0.875f},
               {Ease::OutBounce, 1 / 2.75f, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.want, 1e-5f) << EaseName(c.ease);
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);  // overshoots
  Ease e = Ease::Linear;
  EXPECT_TRUE(ParseEase("out-back", &e));
  EXPECT_EQ(e, Ease::OutBack);
  // A name that is not known returns false and leaves the output as it was, so e still holds the
  // value parsed before.
  EXPECT_FALSE(ParseEase("wobbly", &e));
  EXPECT_EQ(e, Ease::OutBack);
}

TEST(TweenTest, LoopsOfEveryKindAtKnownTimes) {
  // Each round lasts 1 second and covers 10. At 2.25 Restart is a quarter into its third round, at
  // 2.5, while Incremental has two rounds behind it, at 20 + 2.5 = 22.5. The mirrored out-quad at
  // 1.25 has the value it had at 0.75: 1 - 0.0625 = 0.9375 of 10.
  struct Case {
    LoopType type;
    int loops;
    Ease ease;
    std::vector<std::pair<float, float>> samples;  // time, value
    // Yoyo ends at the far value after an odd number of rounds and back at the start after an even
    // number.
    float final;
  } cases[] = {
      {LoopType::Restart, 3, Ease::Linear, {{0.5f, 5}, {1.5f, 5}, {2.25f, 2.5f}}, 10},
      {LoopType::Yoyo, 3, Ease::Linear, {{0.5f, 5}, {1.25f, 7.5f}, {2.25f, 2.5f}}, 10},
      {LoopType::Incremental, 3, Ease::Linear, {{0.5f, 5}, {1.5f, 15}, {2.25f, 22.5f}}, 30},
      // There and back once, the ease mirrored on the way back.
      {LoopType::Yoyo, 2, Ease::OutQuad, {{0.5f, 7.5f}, {1.25f, 9.375f}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TweenManager m;
    float v = 0;
    int steps = 0, completes = 0, kills = 0;
    Tween t = FloatTo(m, v, 10, 1)
                  .SetLoops(c.loops, c.type)
                  .SetEase(c.ease)
                  .OnStepComplete([&] { ++steps; })
                  .OnComplete([&] { ++completes; })
                  .OnKill([&] { ++kills; });
    float now = 0;
    for (auto [time, want] : c.samples) {
      // Sample times count from the start, so only the difference from the last one is stepped.
      Advance(m, time - now);
      now = time;
      EXPECT_NEAR(v, want, 1e-4f) << "at " << time;
    }
    Advance(m, static_cast<float>(c.loops) - now);
    EXPECT_EQ(v, c.final);
    EXPECT_FALSE(t.IsActive());
    // The last round counts as a step too, and finishing calls both the completion and the kill
    // callback, once each.
    EXPECT_EQ(steps, c.loops);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(kills, 1);
    // Updates after the end must not write the value or call anything again.
    Advance(m, 1);
    EXPECT_EQ(v, c.final);
  }
}

TEST(TweenTest, EndlessYoyoKeepsSwinging) {
  TweenManager m;
  float y = 5;
  int steps = 0;
  bool completed = false;
  Tween t = FloatTo(m, y, 5.5f, 2)
                .SetEase(Ease::Linear)
                .SetLoops(-1, LoopType::Yoyo)
                .OnStepComplete([&] { ++steps; })
                .OnComplete([&] { completed = true; });
  // 100.5 seconds is 50 rounds of 2 seconds plus a quarter of the next, so y is 5 + 0.25 × 0.5 =
  // 5.125.
  Advance(m, 100.5f, 0.5f);  // round 50, going up
  EXPECT_NEAR(y, 5.125f, 1e-4f);
  // At 102.5 seconds 51 rounds are complete, and the quarter on the way down gives 5.5 - 0.125 =
  // 5.375.
  Advance(m, 2.0f, 0.5f);  // round 51, coming down
  EXPECT_NEAR(y, 5.375f, 1e-4f);
  EXPECT_EQ(steps, 51);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(t.IsPlaying());
}

TEST(TweenTest, DelayThenStartValueReadWhenItStarts) {
  TweenManager m;
  float v = 0;
  int starts = 0;
  Tween t = FloatTo(m, v, 60, 60).SetDelay(1).OnStart([&] { ++starts; });
  m.Update(0.5f, 0.5f);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(t.IsPlaying());  // waiting counts as playing
  v = 20;                      // moved by someone else during the delay
  // The delay ends exactly here with no time left over, so the tween starts and reads 20 but does
  // not move yet.
  m.Update(0.5f, 0.5f);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(v, 20);
  // Half of the 60 seconds has passed, which out-quad maps to 0.75 of the way from 20 to 60.
  Advance(m, 30, 0.5f);
  EXPECT_NEAR(v, 20 + 40 * 0.75f, 1e-3f);  // the default ease is out-quad
  Advance(m, 30, 0.5f);
  EXPECT_EQ(v, 60);
  EXPECT_EQ(starts, 1);
}

TEST(TweenTest, RelativeAndFrom) {
  // The value starts at 2 and the argument is 3. With from set, the tween begins at the argument
  // and runs back to where the value was; relative adds that 2 to the argument first.
  struct {
    bool relative, from;
    float half, end;
  } cases[] = {
      {false, false, 2.5f, 3},  // 2 -> 3
      {true, false, 3.5f, 5},   // 2 -> 2 + 3
      {false, true, 2.5f, 2},   // 3 -> 2
      {true, true, 3.5f, 2},    // 2 + 3 -> 2
  };
  for (const auto& c : cases) {
    TweenManager m;
    float v = 2;
    // The handle is dropped at once, and the tween runs on all the same.
    FloatTo(m, v, 3, 1).SetEase(Ease::Linear).SetRelative(c.relative).From(c.from);
    Advance(m, 0.5f);
    EXPECT_NEAR(v, c.half, 1e-5f) << c.relative << c.from;
    Advance(m, 0.5f);
    EXPECT_EQ(v, c.end) << c.relative << c.from;
  }
}

TEST(TweenTest, PauseToggleAndRealTime) {
  TweenManager m;
  float v = 0, r = 0;
  Tween t = FloatTo(m, v, 10, 1).SetEase(Ease::Linear);
  m.Update(0.25f, 0.25f);
  t.Pause();
  // The half second spent paused is not made up later: a quarter second after resuming, v is at 5,
  // not 10.
  m.Update(0.5f, 0.5f);
  EXPECT_EQ(v, 2.5f);
  EXPECT_FALSE(t.IsPlaying());
  // A paused tween is still active; it is only not playing.
  EXPECT_TRUE(t.IsActive());
  // The toggle is tried from the manager here and from the handle below, and both must act on the
  // same state.
  m.TogglePause(t);
  EXPECT_TRUE(t.IsPlaying());
  m.Update(0.25f, 0.25f);
  EXPECT_EQ(v, 5);
  t.TogglePause();
  m.Update(0.25f, 0.25f);
  EXPECT_EQ(v, 5);
  t.Play();
  // r joins after v has stopped at 5, so the next update can show the two clocks apart.
  FloatTo(m, r, 10, 1).SetEase(Ease::Linear).SetIgnoreTimeScale();
  m.Update(0, 0.25f);  // time scale 0: only the real-time tween moves
  EXPECT_EQ(v, 5);
  EXPECT_EQ(r, 2.5f);
}

TEST(TweenTest, CallbacksMayKillAndCreateTweens) {
  TweenManager m;
  float a = 0, b = 0, c = 0;
  int aKills = 0, aCompletes = 0;
  // A kills itself from its own update callback.
  Tween ta = FloatTo(m, a, 10, 1).SetEase(Ease::Linear);
  // The callback captures the handle by reference, so ta must exist before it is attached. The
  // kill comes at 0.5 seconds, in the middle of the tween's own update, and must not be followed
  // by a completion.
  ta.OnUpdate([&] {
      if (a >= 5) ta.Kill();
    })
      .OnKill([&] { ++aKills; })
      .OnComplete([&] { ++aCompletes; });
  // B's completion kills C and makes a fresh tween, plenty of them, so the pool grows mid-update.
  Tween tc = FloatTo(m, c, 10, 4).SetEase(Ease::Linear);
  // Given its full size up front: the new tweens hold references to its elements, which growing
  // the vector would invalidate.
  std::vector<float> made(200, 0.0f);
  std::vector<Tween> madeTweens;
  FloatTo(m, b, 1, 0.5f).OnComplete([&] {
    tc.Kill();
    for (float& x : made) madeTweens.push_back(FloatTo(m, x, 1, 1).SetEase(Ease::Linear));
  });
  // On the second step A reaches 5 and kills itself, and B completes, killing C and creating 200
  // tweens, all within one update.
  Advance(m, 0.5f);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(aKills, 1);
  EXPECT_EQ(aCompletes, 0);
  EXPECT_FALSE(ta.IsActive());
  EXPECT_FALSE(tc.IsActive());
  // Whatever value C had when it was killed must stay; the next updates are compared with it.
  const float frozen = c;
  EXPECT_EQ(made[0], 0);  // made during the update: they start on the next one
  Advance(m, 0.5f);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(c, frozen);
  EXPECT_NEAR(made[199], 0.5f, 1e-6f);
  // A dead handle stays dead when its slot is reused, and does not touch the new tween.
  for (Tween& t : madeTweens) t.Kill();
  float d = 0;
  Tween td = FloatTo(m, d, 1, 1);
  // Both handles refer to tweens that are gone. Acting on them must do nothing, even if td now
  // occupies a slot that one of them used.
  ta.Kill();
  madeTweens[0].Complete();
  EXPECT_TRUE(td.IsActive());
  // Only td is left: A, B and C have ended and the 200 made in the callback were killed.
  EXPECT_EQ(m.ActiveCount(), 1);
}

TEST(TweenTest, KillTargetKillsItsTweensAndSequencesHoldingThem) {
  TweenManager m;
  int targetA = 0, targetB = 0;
  float x = 0, y = 0, z = 0;
  int killsX = 0, completesY = 0;
  Tween tx = FloatTo(m, x, 1, 1).SetTarget(&targetA).OnKill([&] { ++killsX; });
  Tween ty = FloatTo(m, y, 1, 1).SetTarget(&targetB).OnComplete([&] { ++completesY; });
  Sequence s = m.CreateSequence();
  // The target sits on the inner tween, not on the sequence, yet killing that target must end the
  // whole sequence.
  s.Append(FloatTo(m, z, 1, 1).SetTarget(&targetA));
  m.Update(0.25f, 0.25f);
  EXPECT_TRUE(m.IsTweening(&targetA));
  // The two are x's tween and the sequence; the inner tween is not counted on its own.
  EXPECT_EQ(m.KillTarget(&targetA), 2);
  EXPECT_FALSE(tx.IsActive());
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(killsX, 1);
  EXPECT_FALSE(m.IsTweening(&targetA));
  EXPECT_TRUE(m.IsTweening(&targetB));
  // The value is kept so the next update can show that the inner tween stopped with its sequence.
  const float zAt = z;
  m.Update(0.25f, 0.25f);
  EXPECT_EQ(z, zAt);
  // The true argument asks for completion first, so y jumps to its end value and its completion
  // callback runs.
  EXPECT_EQ(m.KillTarget(&targetB, true), 1);  // completing sends it to its end
  EXPECT_EQ(y, 1);
  EXPECT_EQ(completesY, 1);
  EXPECT_FALSE(ty.IsActive());
  EXPECT_EQ(m.ActiveCount(), 0);
}

TEST(TweenTest, KillTargetsKillsTheTweensOfAnyOfThemInOnePass) {
  TweenManager m;
  int a = 0, b = 0, c = 0;
  float x = 0, y = 0, z = 0, w = 0;
  int kills = 0;
  FloatTo(m, x, 1, 1).SetTarget(&a).OnKill([&] { ++kills; });
  Tween keep = FloatTo(m, y, 1, 1).SetTarget(&b);
  Sequence s = m.CreateSequence();
  s.Append(FloatTo(m, z, 1, 1).SetTarget(&c));
  FloatTo(m, w, 1, 1);  // no target
  std::vector<const void*> targets = {&a, &c};
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(m.KillTargets(targets), 2) << "the tween of a and the sequence holding c's";
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(s.IsActive());
  EXPECT_TRUE(keep.IsActive());
  // What remains is b's tween and the one without a target, which no list of targets may match.
  EXPECT_EQ(m.ActiveCount(), 2);
  // An empty list matches nothing, the tween without a target included.
  EXPECT_EQ(m.KillTargets({}), 0);
}

TEST(TweenTest, MakingTweensOnceWarmAllocatesNothingAndBigBindingsStillWork) {
  TweenManager m;
  float v[8] = {};
  // A delay of 0.25 plus 0.5 of movement ends before the 1 second is over, so each round finishes
  // all eight tweens and leaves their records free for the next.
  auto round = [&] {
    for (float& f : v) FloatTo(m, f, 1, 0.5f).SetEase(Ease::OutBack).SetDelay(0.25f);
    Advance(m, 1.0f);
  };
  round();  // the records grow once
  // Counting starts only after the warm-up round, so the growth made there is not included.
  test::AllocationScope allocations;
  for (int i = 0; i < 3; ++i) round();
  EXPECT_EQ(allocations.count(), 0);
  // Out-back goes past its target on the way, but the final value must still be exactly 1.
  EXPECT_EQ(v[7], 1);

  // A setter too big for the record's room is kept on the heap, and works the same.
  std::array<float, 32> big{};
  float out = 0;
  // The setter copies the whole array of 32 floats, 128 bytes, into its capture. The array holds
  // zeros, so out ends at 2 + 0.
  m.To([] { return 0.0f; }, [big, &out](float f) { out = f + big[31]; }, 2.0f, 0.5f);
  Advance(m, 0.5f);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(m.ActiveCount(), 0);
}

TEST(SequenceTest, AppendJoinIntervalsAndCallbacksInOrder) {
  TweenManager m;
  float x = 0, y = 0;
  std::vector<std::string> log;
  Sequence s = m.CreateSequence();
  // Before the prepend, x moves from 0 to 1 second with y beside it for the first half, the pause
  // lasts until 1.5, the callback fires there, and the second move ends at 2.5. Prepending 0.5
  // shifts all of this, the inserted callback included, and makes the length 3.
  s.Append(FloatTo(m, x, 1, 1).SetEase(Ease::Linear))
      .Join(FloatTo(m, y, 2, 0.5f).SetEase(Ease::Linear).OnComplete([&] { log.push_back("y done"); }))
      .AppendInterval(0.5f)
      .AppendCallback([&] { log.push_back("cb x=" + std::to_string(x)); })
      .Append(FloatTo(m, x, 3, 1).SetEase(Ease::Linear))  // starts from wherever x is then
      .InsertCallback(0.25f, [&] { log.push_back("inserted"); })
      .PrependInterval(0.5f)
      .OnComplete([&] { log.push_back("complete"); });
  EXPECT_FLOAT_EQ(s.Duration(), 3.0f);
  // At 2.5 the second move of x is half done, from the 1 it found at its start to 3, so x is 2.
  struct {
    float t, x, y;
  } at[] = {{0.5f, 0, 0}, {0.75f, 0.25f, 1}, {1.0f, 0.5f, 2}, {1.5f, 1, 2}, {2.0f, 1, 2}, {2.5f, 2, 2}};
  float now = 0;
  for (const auto& a : at) {
    Advance(m, a.t - now);
    now = a.t;
    EXPECT_NEAR(x, a.x, 1e-5f) << a.t;
    EXPECT_NEAR(y, a.y, 1e-5f) << a.t;
  }
  EXPECT_TRUE(s.IsActive());
  Advance(m, 0.5f);
  EXPECT_EQ(x, 3);
  EXPECT_FALSE(s.IsActive());
  // The order follows the time on the sequence, not the order of the calls: the callback inserted
  // last but one fires first, at 0.75, before y ends at 1.0.
  EXPECT_EQ(log, (std::vector<std::string>{"inserted", "y done", "cb x=" + std::to_string(1.0f), "complete"}));
}

// The auto miner's trolley: an endless loop that pauses itself in a callback and goes on later.
TEST(SequenceTest, EndlessLoopPausedByItsOwnCallback) {
  TweenManager m;
  float x = 0;
  int loads = 0, arrivals = 0;
  Sequence s = m.CreateSequence();
  // One round takes 4.5 seconds: wait 1, go to 5 in 1, load, return in 1, arrive, wait 1.5.
  s.AppendInterval(1)
      .Append(FloatTo(m, x, 5, 1).SetEase(Ease::Linear))
      .AppendCallback([&] { ++loads; })
      .Append(FloatTo(m, x, 0, 1).SetEase(Ease::Linear))
      .AppendCallback([&] {
        // Only the first arrival pauses, so the second round can run through and show that the
        // loop is still alive.
        if (++arrivals == 1) s.Pause();
      })
      .AppendInterval(1.5f)
      .SetLoops(-1);
  Advance(m, 1.5f, 0.5f);
  EXPECT_EQ(x, 2.5f);
  Advance(m, 0.5f, 0.5f);
  EXPECT_EQ(loads, 1);
  Advance(m, 1.0f, 0.5f);
  EXPECT_EQ(arrivals, 1);
  EXPECT_FALSE(s.IsPlaying());
  // Five seconds would cover more than a whole round; the paused sequence must use none of it.
  Advance(m, 5.0f, 0.5f);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(loads, 1);
  s.Play();
  // Playing resumes right after the arrival callback, which must not fire a second time. The
  // closing 1.5 second interval is all that is left of round one.
  Advance(m, 1.5f, 0.5f);  // the interval, then round two starts
  EXPECT_EQ(x, 0);
  // 1.5 seconds into round two is half a second into the outward move, so x is 2.5 again.
  Advance(m, 1.5f, 0.5f);
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(loads, 1);
  Advance(m, 0.5f, 0.5f);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(x, 5);
  Advance(m, 1.0f, 0.5f);
  EXPECT_EQ(arrivals, 2);
  EXPECT_EQ(x, 0);
  EXPECT_TRUE(s.IsPlaying());
}

TEST(SequenceTest, LoopsRewindOrPlayBackwards) {
  // A round is a 0.5 wait and a move of 1 second. At 1.75 the restarted round has put x back to 0
  // and is waiting; the backwards one has undone a quarter of the move, giving 7.5. At 2.5 the
  // first is halfway through the move and the second has reached 0 and entered the wait.
  struct {
    LoopType type;
    float at1_75, at2_5;  // round two: still in the leading interval, then inside the move
  } cases[] = {{LoopType::Restart, 0, 5}, {LoopType::Yoyo, 7.5f, 0}};
  for (const auto& c : cases) {
    TweenManager m;
    float x = 0;
    int steps = 0;
    Sequence s = m.CreateSequence();
    s.AppendInterval(0.5f).Append(FloatTo(m, x, 10, 1).SetEase(Ease::Linear)).SetLoops(2, c.type);
    s.OnStepComplete([&] { ++steps; });
    Advance(m, 1.75f);
    EXPECT_EQ(x, c.at1_75) << static_cast<int>(c.type);
    Advance(m, 0.75f);
    EXPECT_EQ(x, c.at2_5) << static_cast<int>(c.type);
    Advance(m, 0.5f);
    EXPECT_EQ(x, c.type == LoopType::Restart ? 10 : 0);
    // The second round ends with the sequence and still counts as a step.
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(s.IsActive());
  }
}

TEST(SequenceTest, CallbackKillingItsSequenceStopsTheRest) {
  TweenManager m;
  float x = 0, y = 0;
  bool late = false;
  Sequence s = m.CreateSequence();
  s.Append(FloatTo(m, x, 1, 1).SetEase(Ease::Linear))
      .AppendCallback([&] { s.Kill(); })
      .InsertCallback(1, [&] { late = true; })  // same instant, after the kill
      .Append(FloatTo(m, y, 1, 1));
  // Runs past the 2 seconds the sequence would have lasted, so a late callback or a move of y
  // would have had time to show.
  Advance(m, 3);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(late);
  // The inner tween that had not started goes with its sequence and leaves nothing behind in the
  // manager.
  EXPECT_EQ(m.ActiveCount(), 0);
}

TEST(TweenTest, RotationsTakeTheShortWayOrAddLocalDegrees) {
  TweenManager m;
  Quaternion q = Quaternion::Euler(0, 10, 0);
  // From 10 to 350 degrees the short way is 20 degrees back through 0, so halfway is no rotation
  // at all. The long way would be at 180.
  m.To([&] { return q; }, [&](Quaternion v) { q = v; }, Quaternion::Euler(0, 350, 0), 1).SetEase(Ease::Linear);
  Advance(m, 0.5f);
  EXPECT_LT(Quaternion::Angle(q, Quaternion::identity()), 0.05f);

  // An endless spin of 360 degrees a round.
  Quaternion spin = Quaternion::identity();
  // A full turn ends on the same orientation it began with, so blending between the two end
  // rotations would not move; the degrees themselves have to be tweened.
  m.RotateBy([&] { return spin; }, [&](Quaternion v) { spin = v; }, {0, 360, 0}, 1)
      .SetEase(Ease::Linear)
      .SetLoops(-1, LoopType::Incremental);
  Advance(m, 0.25f);
  EXPECT_LT(Quaternion::Angle(spin, Quaternion::Euler(0, 90, 0)), 0.05f);
  // At 1.5 seconds the spin has covered 540 degrees, which is the same facing as 180.
  Advance(m, 1.25f);
  EXPECT_LT(Quaternion::Angle(spin, Quaternion::Euler(0, 180, 0)), 0.05f);

  // Added in the rotation's own axes: a turned parachute tips about its own x.
  const Quaternion start = Quaternion::Euler(0, 90, 0);
  Quaternion p = start;
  m.RotateBy([&] { return p; }, [&](Quaternion v) { p = v; }, {-90, 0, 0}, 1);
  Advance(m, 1);
  // Multiplying on the right applies the tip in the axes of the turned start; on the left it would
  // tip about the world's x.
  EXPECT_LT(Quaternion::Angle(p, start * Quaternion::Euler(-90, 0, 0)), 0.05f);
}

TEST(TweenTest, JumpPathShakeAndSpeed) {
  TweenManager m;
  Vector3 ball{0, 0, 0};
  auto get = [&] { return ball; };
  auto set = [&](Vector3 v) { ball = v; };
  // One hop of height 3 over 1 second. At a quarter of the way the arc is 4 × 3 × 0.25 × 0.75 =
  // 2.25 high while x has moved evenly to 1.
  m.Jump(get, set, {4, 0, 0}, 3, 1, 1).SetEase(Ease::Linear);
  Advance(m, 0.25f);
  ExpectVec(ball, {1, 2.25f, 0});
  Advance(m, 0.25f);
  ExpectVec(ball, {2, 3, 0});
  Advance(m, 0.5f);
  EXPECT_EQ(ball, (Vector3{4, 0, 0}));

  // A corner path of length 20, at constant speed, given as a speed.
  Vector3 jet{0, 0, 0};
  Quaternion facing;
  const Vector3 way[] = {{10, 0, 0}, {10, 0, 10}};
  PathOptions look;
  look.lookAhead = 0.05f;
  look.setRotation = [&](const Quaternion& r) { facing = r; };
  // With SetSpeedBased the 10 is units per second, not a duration. The path begins at the current
  // position, which is not in the waypoint list, so its length is 10 + 10 and it takes 2 seconds.
  m.Path([&] { return jet; }, [&](Vector3 v) { jet = v; }, way, 10, std::move(look))
      .SetEase(Ease::Linear)
      .SetSpeedBased();
  Advance(m, 0.5f);
  ExpectVec(jet, {5, 0, 0});
  // The point looked ahead to is still on the first leg, so the facing is straight along x.
  ExpectVec(facing * Vector3::forward(), {1, 0, 0});
  // After 1.5 seconds 15 units are covered: the first leg and half of the second.
  Advance(m, 1.0f);
  ExpectVec(jet, {10, 0, 5});
  Advance(m, 0.5f);
  EXPECT_EQ(jet, (Vector3{10, 0, 10}));

  // A curve still passes its waypoints; this one is symmetric, so its middle is the corner.
  Vector3 curve{0, 0, 0};
  PathOptions smooth;
  smooth.type = PathType::CatmullRom;
  m.Path([&] { return curve; }, [&](Vector3 v) { curve = v; }, way, 2, std::move(smooth)).SetEase(Ease::Linear);
  Advance(m, 1);
  ExpectVec(curve, {10, 0, 0}, 1e-3f);
  Advance(m, 1);
  EXPECT_EQ(curve, (Vector3{10, 0, 10}));

  // Shakes are repeatable for a seed, stay within their strength and settle on the start.
  auto shake = [](int seed) {
    // Each call makes its own manager and start position, so the seed alone can make two trails
    // differ.
    TweenManager sm(seed);
    Vector3 p{1, 2, 3};
    std::vector<Vector3> trail;
    sm.Shake([&] { return p; }, [&](Vector3 v) { p = v; }, 1, {0.5f, 0.5f, 0.5f});
    // Eight steps of 0.125 cover exactly the 1 second duration, so the last entry is the settled
    // position.
    for (int i = 0; i < 8; ++i) {
      sm.Update(0.125f, 0.125f);
      trail.push_back(p);
    }
    return trail;
  };
  const std::vector<Vector3> a = shake(7);
  EXPECT_EQ(a, shake(7));
  EXPECT_NE(a, shake(8));
  EXPECT_EQ(a.back(), (Vector3{1, 2, 3}));
  // Each axis may be off by up to 0.5, so the distance may reach 0.5 times the square root of 3.
  for (const Vector3& p : a) EXPECT_LE((p - Vector3{1, 2, 3}).Magnitude(), 0.5f * 1.7321f + 1e-4f);
  // Shows that the shake really moves; a position that stayed at the start would also pass the
  // check on distance.
  EXPECT_GT((a[2] - Vector3{1, 2, 3}).Magnitude(), 0.01f);
}

TEST(TweenTest, OtherValueTypesAndZeroLength) {
  TweenManager m;
  int n = 0;
  Vector2 v2{0, 0};
  Color col = Color::black();
  m.To([&] { return n; }, [&](int x) { n = x; }, 10, 1).SetEase(Ease::Linear);
  m.To([&] { return v2; }, [&](Vector2 x) { v2 = x; }, Vector2{2, 4}, 1).SetEase(Ease::Linear);
  m.To([&] { return col; }, [&](Color x) { col = x; }, Color::clear(), 1).SetEase(Ease::Linear);
  Advance(m, 0.25f);
  EXPECT_EQ(n, 2);  // 2.5 rounds to even
  EXPECT_EQ(v2, (Vector2{0.5f, 1}));
  // Black is opaque and clear has an alpha of 0, so a quarter of the way leaves 0.75.
  EXPECT_EQ(col.a, 0.75f);
  // A tween of no length lands on its value on its first update.
  float alpha = 0;
  bool done = false;
  FloatTo(m, alpha, 1, 0).OnComplete([&] { done = true; });
  // Any positive step will do: with no length to divide by, the tween goes straight to its end and
  // completes in the same update.
  m.Update(0.016f, 0.016f);
  EXPECT_EQ(alpha, 1);
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace bf
