/*
 * Animates values over time, alone or nested in sequences. Each tween is a pair of records at the
 * same index in hot_ and cold_, and handles carry a generation that changes on a kill, so old
 * handles stop matching. Update walks active_; Step takes a tween through its delay, Start and
 * Advance, which writes values with Apply and calls back through Fire, while a sequence moves its
 * children by local time through RunItems and GotoChild. Callbacks and setters may create or kill
 * tweens midway, so kills only mark records, and Flush recycles them once busy_ is back at zero.
 */
#include "platform/animation/tween.h"

#include <algorithm>
#include <cmath>

namespace bf {
namespace {

// A huge step over a short endless tween calls back for at most this many rounds.
constexpr int kMaxRoundsPerStep = 64;

// Exact at both ends, so a finished tween sits exactly on its end value.
float Lerp(float a, float b, float t) { return a * (1.0f - t) + b * t; }
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

Quaternion Quat(const float* c) { return {c[0], c[1], c[2], c[3]}; }
Vector3 Vec(const float* c) { return {c[0], c[1], c[2]}; }
void Put(const Quaternion& q, float* o) { o[0] = q.x, o[1] = q.y, o[2] = q.z, o[3] = q.w; }
void Put(const Vector3& v, float* o) { o[0] = v.x, o[1] = v.y, o[2] = v.z; }

// q applied k times: the same axis, k times the angle.
Quaternion Power(Quaternion q, int k) {
  if (k == 0) return Quaternion::identity();
  // q and -q are the same rotation; picking the one with w >= 0 makes the angle that gets
  // multiplied the short way round.
  if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
  const float half = std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f));
  const float s = std::sin(half);
  // With next to no angle there is no axis to divide out, and the result is no turn at all.
  if (s < 1e-6f) return Quaternion::identity();
  // Works on half angles: a 90 degree turn has half = 45, so k = 3 gives nh = 135, a turn of 270
  // degrees.
  const float nh = half * static_cast<float>(k), ns = std::sin(nh) / s;
  return {q.x * ns, q.y * ns, q.z * ns, std::cos(nh)};
}

// Runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape how the curve leaves and arrives.
Vector3 CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
         0.5f;
}

}  // namespace

TweenManager::TweenManager(int shakeSeed) : random_(shakeSeed) {}
TweenManager::~TweenManager() = default;

// ---- making tweens ----

std::uint32_t TweenManager::Create(Kind kind, int comps, const float* value, float duration) {
  std::uint32_t i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
  } else {
    i = static_cast<std::uint32_t>(hot_.size());
    // Growing hot_ may move its records, so a Hot reference held across anything that can create a
    // tween must be looked up again.
    hot_.emplace_back();
    cold_.emplace_back();
    // Kills and frees during an update then never need to grow these.
    free_.reserve(hot_.capacity());
    pendingFree_.reserve(hot_.capacity());
  }
  Hot& h = hot_[i];
  // The generation has to survive the reset, or a handle to the record's former tween could match
  // the new one.
  const std::uint32_t gen = h.gen;
  h = Hot();
  h.gen = gen;
  h.kind = kind;
  h.comps = static_cast<std::uint8_t>(comps);
  // Four floats are read whatever comps says, so value must point to at least four.
  for (int k = 0; k < 4; ++k) h.end[k] = value[k];
  // Negative and NaN durations become 0, which later means finished on the first step.
  h.duration = duration > 0.0f ? duration : 0.0f;
  const bool wobble =
      kind == Kind::Shake || kind == Kind::ShakeRotation || kind == Kind::Punch || kind == Kind::PunchRotation;
  // Shakes and punches use the eased fraction as their place along the wave, so the default ease
  // would bunch their swings together.
  h.ease = wobble ? Ease::Linear : defaultEase_;
  h.alive = true;
  cold_[i].binding.reset();
  active_.push_back(i);
  return i;
}

void TweenManager::SetUpJump(std::uint32_t i, float power, int numJumps) {
  cold_[i].p0 = power;
  // Zero jumps, which negative counts become too, leaves a plain straight move in Apply.
  cold_[i].p1 = static_cast<float>(numJumps > 0 ? numJumps : 0);
}

void TweenManager::SetUpPath(std::uint32_t i, std::span<const Vector3> waypoints, PathOptions&& options) {
  Cold& c = cold_[i];
  c.points.assign(waypoints.begin(), waypoints.end());
  c.path = std::move(options);
  // The table is filled when the tween starts, inside an update: size it now.
  const std::size_t controls = c.points.size() + 1 + (c.path.closed ? 1 : 0);
  const std::size_t res = c.path.type == PathType::CatmullRom ? std::max(1, c.path.resolution) : 1;
  const std::size_t samples = (controls - 1) * res + 1;
  c.samples.reserve(samples);
  c.lengths.reserve(samples);
}

void TweenManager::SetUpShake(std::uint32_t i, const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
  Cold& c = cold_[i];
  // vibrato counts offsets per second of duration: 10 over half a second makes n = 5. At least 2
  // are needed so that one offset lies between the two resting ends.
  const int n = std::max(2, static_cast<int>(std::lround(static_cast<float>(vibrato) * hot_[i].duration)));
  // The first and last points stay zero, so the shake leaves from and returns to the start value.
  c.points.assign(static_cast<std::size_t>(n) + 1, Vector3{});
  Vector3 dir = random_.OnUnitSphere();
  for (int k = 1; k < n; ++k) {
    if (k > 1) {
      // Roughly back the way it came, turned by up to randomness degrees.
      const Vector3 axis = random_.OnUnitSphere();
      dir = Quaternion::AngleAxis(random_.Range(-randomness, randomness), axis) * -dir;
    }
    // With n = 5 the fading factors are 0.8, 0.6, 0.4 and 0.2, leading into the zero at the end.
    const float decay = fadeOut ? 1.0f - static_cast<float>(k) / static_cast<float>(n) : 1.0f;
    c.points[static_cast<std::size_t>(k)] = Vector3::Scale(dir, strength) * decay;
  }
}

void TweenManager::SetUpPunch(std::uint32_t i, int vibrato, float elasticity) {
  // p0 is the number of half waves in the punch and p1 scales those that swing backwards, so
  // elasticity 0 never goes behind the start.
  cold_[i].p0 = static_cast<float>(std::max(1, vibrato));
  cold_[i].p1 = Mathf::Clamp01(elasticity);
}

Sequence TweenManager::CreateSequence() {
  const float none[4] = {};
  const std::uint32_t i = Create(Kind::Sequence, 0, none, 0.0f);
  return Sequence(this, i, hot_[i].gen);
}

// ---- sequences ----

void TweenManager::SeqAdd(std::uint32_t s, std::uint32_t sgen, int how, float at, std::uint32_t c, std::uint32_t cgen) {
  // how selects the start time: 0 is the sequence's current end, 1 the start of the tween added
  // last, and anything else the given time, held at 0 or later.
  if (!Alive(s, sgen) || !Alive(c, cgen) || s == c) return;
  Hot& hs = hot_[s];
  Hot& hc = hot_[c];
  // A sequence that is already nested takes no more items: its parent has recorded its span, and
  // refusing here also stops sequences from containing each other in a ring.
  if (hs.kind != Kind::Sequence || hs.started || hs.parent != kNone) return;
  if (hc.started || hc.parent != kNone) return;
  Cold& cs = cold_[s];
  const float start = how == 0 ? hs.duration : (how == 1 ? cs.lastAt : std::max(0.0f, at));
  // Its length must be known up front, so a speed is taken as a duration and endless is once.
  hc.speedBased = false;
  hc.paused = false;
  if (hc.loops < 0) hc.loops = 1;
  hc.parent = s;
  // Delay is paid once and the duration per loop: delay 0.5 and 3 loops of 2 seconds span 6.5.
  const float span = hc.delay + hc.duration * static_cast<float>(hc.loops);
  // upper_bound places the item after those with the same start, so items at equal times run in
  // the order they were added.
  auto pos =
      std::upper_bound(cs.items.begin(), cs.items.end(), start, [](float t, const Item& it) { return t < it.at; });
  cs.items.insert(pos, Item{start, span, c, {}});
  // Appending 2 seconds and joining 3 gives a length of 3, while an insert that ends earlier
  // leaves the length alone.
  hs.duration = std::max(hs.duration, start + span);
  cs.lastAt = start;
  // From here the parent drives the child; the flag makes the next Flush take it out of active_
  // even if nothing was killed.
  compact_ = true;
}

void TweenManager::SeqInterval(std::uint32_t s, std::uint32_t sgen, float seconds, bool prepend) {
  if (!Alive(s, sgen) || seconds <= 0.0f) return;
  Hot& hs = hot_[s];
  if (hs.kind != Kind::Sequence || hs.started || hs.parent != kNone) return;
  if (prepend) {
    // Shifting all items by the same amount keeps them sorted. lastAt moves along so that a later
    // Join still lines up with the tween added last.
    for (Item& it : cold_[s].items) it.at += seconds;
    cold_[s].lastAt += seconds;
  }
  hs.duration += seconds;
}

void TweenManager::SeqCallback(std::uint32_t s, std::uint32_t sgen, float at, bool append, std::function<void()> f) {
  if (!Alive(s, sgen)) return;
  Hot& hs = hot_[s];
  if (hs.kind != Kind::Sequence || hs.started || hs.parent != kNone) return;
  Cold& cs = cold_[s];
  // lastAt is left as it is, so a Join after a callback still starts with the last tween, not at
  // the callback.
  const float when = append ? hs.duration : std::max(0.0f, at);
  auto pos =
      std::upper_bound(cs.items.begin(), cs.items.end(), when, [](float t, const Item& it) { return t < it.at; });
  // A kNone child marks the item as a callback for RunItems and for the walks over children.
  cs.items.insert(pos, Item{when, 0.0f, kNone, std::move(f)});
  hs.duration = std::max(hs.duration, when);
}

float TweenManager::SeqDuration(std::uint32_t s, std::uint32_t sgen) const {
  return Alive(s, sgen) ? hot_[s].duration : 0.0f;
}

Sequence& Sequence::Append(const Tween& t) {
  // Indices mean something only within one manager, so a tween from another manager is ignored.
  if (mgr_ && t.mgr_ == mgr_) mgr_->SeqAdd(index_, gen_, 0, 0.0f, t.index_, t.gen_);
  return *this;
}
// The cast picks the Tween overload; without it the call would recurse into itself.
Sequence& Sequence::Append(const Sequence& s) { return Append(static_cast<Tween>(s)); }
Sequence& Sequence::Join(const Tween& t) {
  if (mgr_ && t.mgr_ == mgr_) mgr_->SeqAdd(index_, gen_, 1, 0.0f, t.index_, t.gen_);
  return *this;
}
Sequence& Sequence::Join(const Sequence& s) { return Join(static_cast<Tween>(s)); }
Sequence& Sequence::Insert(float at, const Tween& t) {
  if (mgr_ && t.mgr_ == mgr_) mgr_->SeqAdd(index_, gen_, 2, at, t.index_, t.gen_);
  return *this;
}
Sequence& Sequence::Insert(float at, const Sequence& s) { return Insert(at, static_cast<Tween>(s)); }
Sequence& Sequence::AppendInterval(float seconds) {
  if (mgr_) mgr_->SeqInterval(index_, gen_, seconds, false);
  return *this;
}
Sequence& Sequence::PrependInterval(float seconds) {
  if (mgr_) mgr_->SeqInterval(index_, gen_, seconds, true);
  return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> f) {
  if (mgr_) mgr_->SeqCallback(index_, gen_, 0.0f, true, std::move(f));
  return *this;
}
Sequence& Sequence::InsertCallback(float at, std::function<void()> f) {
  if (mgr_) mgr_->SeqCallback(index_, gen_, at, false, std::move(f));
  return *this;
}
float Sequence::Duration() const { return mgr_ ? mgr_->SeqDuration(index_, gen_) : 0.0f; }

// ---- control ----

TweenManager::Hot* TweenManager::Editable(std::uint32_t i, std::uint32_t gen, bool timing) {
  if (!Alive(i, gen)) return nullptr;
  Hot& h = hot_[i];
  // Timing is frozen once the tween has started or a parent sequence has recorded its span; such
  // an edit gets null here.
  if (timing && (h.started || h.parent != kNone)) return nullptr;
  return &h;
}

std::uint32_t TweenManager::RootOf(std::uint32_t i) const {
  while (hot_[i].parent != kNone) i = hot_[i].parent;
  return i;
}

bool TweenManager::IsPlaying(std::uint32_t i, std::uint32_t gen) const {
  // Children are never paused themselves, so the answer lies with the outermost sequence.
  return Alive(i, gen) && !hot_[RootOf(i)].paused;
}

void TweenManager::SetPaused(std::uint32_t i, std::uint32_t gen, int mode) {
  if (!Alive(i, gen) || hot_[i].parent != kNone) return;
  Hot& h = hot_[i];
  // mode 0 pauses, 1 resumes and anything else toggles. Refresh must follow, because the quick
  // branch in Update looks only at fast and not at paused.
  h.paused = mode == 0 ? true : (mode == 1 ? false : !h.paused);
  Refresh(h);
}

void TweenManager::Pause(const Tween& t) { t.Pause(); }
void TweenManager::Play(const Tween& t) { t.Play(); }
void TweenManager::TogglePause(const Tween& t) { t.TogglePause(); }
void TweenManager::Kill(const Tween& t, bool complete) { t.Kill(complete); }
void TweenManager::Complete(const Tween& t) { t.Complete(); }

void TweenManager::KillHandle(std::uint32_t i, std::uint32_t gen, bool complete) {
  if (!Alive(i, gen) || hot_[i].parent != kNone) return;
  // Raising busy_ keeps Flush from recycling records, including those whose callbacks are still
  // running; the outermost call does the clean-up.
  ++busy_;
  if (complete) {
    CompleteNow(i, gen);
  } else {
    KillRecord(i, true);
  }
  if (--busy_ == 0) Flush();
}

void TweenManager::CompleteNow(std::uint32_t i, std::uint32_t gen) {
  // An unstarted tween has not captured its start and end yet, so it is started first, skipping
  // any delay that is left. If onStart kills it, there is nothing to complete.
  if (!hot_[i].started && !Start(i, gen)) return;
  const Hot& h = hot_[i];
  // An endless tween completes at the end of the round it is in.
  const int cycle = h.loops < 0 ? h.cycle : std::max(h.cycle, h.loops - 1);
  Advance(i, gen, cycle, h.duration, true);
}

void TweenManager::KillRecord(std::uint32_t i, bool fireOnKill) {
  Hot& h = hot_[i];
  if (!h.alive) return;
  // The record is marked dead and its generation changed before onKill runs, so inside the
  // callback the handle is already invalid and a second kill does nothing. The generation skips 0
  // when it wraps.
  h.alive = false;
  h.fast = false;
  h.gen = h.gen + 1 == 0 ? 1 : h.gen + 1;
  pendingFree_.push_back(i);
  if (h.kind == Kind::Sequence) {
    for (const Item& it : cold_[i].items)
      if (it.child != kNone) KillRecord(it.child, false);
  }
  if (fireOnKill && silent_ == 0 && cold_[i].onKill) cold_[i].onKill();
}

bool TweenManager::HasTarget(std::uint32_t i, const void* target) const {
  // A match anywhere inside a sequence counts for the whole sequence. Null must be turned away by
  // the caller, since records without a target hold null and would all match.
  const Cold& c = cold_[i];
  if (c.target == target) return true;
  if (hot_[i].kind != Kind::Sequence) return false;
  for (const Item& it : c.items)
    if (it.child != kNone && HasTarget(it.child, target)) return true;
  return false;
}

template <class Pred>
int TweenManager::KillWhere(Pred pred, bool complete) {
  ++busy_;
  int count = 0;
  // Callbacks may append to active_, so the count is fixed first and entries are read by index;
  // tweens created meanwhile are left alone. Nothing is erased while busy_ is raised.
  const std::size_t n = active_.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = active_[k];
    if (!hot_[i].alive || hot_[i].parent != kNone || !pred(i)) continue;
    ++count;
    if (complete) {
      CompleteNow(i, hot_[i].gen);
    } else {
      KillRecord(i, true);
    }
  }
  if (--busy_ == 0) Flush();
  return count;
}

int TweenManager::KillTarget(const void* target, bool complete) {
  if (!target) return 0;
  return KillWhere([&](std::uint32_t i) { return HasTarget(i, target); }, complete);
}

bool TweenManager::HasAnyTarget(std::uint32_t i, std::span<const void* const> sortedTargets) const {
  const Cold& c = cold_[i];
  // The binary search needs the targets in ascending order; a record without a target is skipped.
  if (c.target && std::binary_search(sortedTargets.begin(), sortedTargets.end(), c.target)) return true;
  if (hot_[i].kind != Kind::Sequence) return false;
  for (const Item& it : c.items)
    if (it.child != kNone && HasAnyTarget(it.child, sortedTargets)) return true;
  return false;
}

int TweenManager::KillTargets(std::span<const void* const> sortedTargets) {
  if (sortedTargets.empty() || active_.empty()) return 0;
  return KillWhere([&](std::uint32_t i) { return HasAnyTarget(i, sortedTargets); }, false);
}

int TweenManager::KillById(int id, bool complete) {
  return KillWhere([&](std::uint32_t i) { return cold_[i].id == id; }, complete);
}

void TweenManager::KillAll(bool complete) {
  KillWhere([](std::uint32_t) { return true; }, complete);
}

bool TweenManager::IsTweening(const void* target) const {
  if (!target) return false;
  for (std::uint32_t i : active_)
    if (hot_[i].alive && hot_[i].parent == kNone && HasTarget(i, target)) return true;
  return false;
}

int TweenManager::ActiveCount() const {
  int n = 0;
  for (std::uint32_t i : active_)
    if (hot_[i].alive && hot_[i].parent == kNone) ++n;
  return n;
}

void TweenManager::Flush() {
  // While an update or a kill is under way, loops are indexing active_ and callbacks stored in
  // cold_ may be executing, so clean-up waits.
  if (busy_ != 0) return;
  if (pendingFree_.empty() && !compact_) return;
  // Has to happen before the indices reach free_: a reused record is alive again, so a stale entry
  // would stay and step it twice per update.
  active_.erase(std::remove_if(active_.begin(), active_.end(),
                               [this](std::uint32_t i) { return !hot_[i].alive || hot_[i].parent != kNone; }),
                active_.end());
  compact_ = false;
  for (std::uint32_t i : pendingFree_) {
    Cold& c = cold_[i];
    c.binding.reset();
    c.onStart = nullptr;
    c.onUpdate = nullptr;
    c.onStepComplete = nullptr;
    c.onComplete = nullptr;
    c.onKill = nullptr;
    c.target = nullptr;
    c.id = -1;
    c.p0 = c.p1 = 0.0f;
    c.points.clear();
    // A path's sample table goes with it: paths are few and far between, and a kept table would
    // end up in every record the free list hands them, a little more memory every level played.
    std::vector<Vector3>().swap(c.samples);
    std::vector<float>().swap(c.lengths);
    c.path = PathOptions();
    c.items.clear();
    c.lastAt = 0.0f;
    free_.push_back(i);
  }
  pendingFree_.clear();
}

// ---- running ----

inline void TweenManager::ApplyValue(Hot& h, int cycle, float fraction) {
  // Odd yoyo rounds run the fraction backwards, so the ease is mirrored too: 0.25 into round 1
  // evaluates the ease at 0.75.
  const bool back = h.loopType == LoopType::Yoyo && (cycle & 1) != 0;
  const float e = Evaluate(h.ease, back ? 1.0f - fraction : fraction);
  float out[4];
  for (int k = 0; k < 4; ++k) out[k] = Lerp(h.start[k], h.end[k], e);
  h.Set(out);
}

void TweenManager::Refresh(Hot& h) {
  // Everything the quick branch of Update does not check itself is folded into this flag, so a
  // change to one of these fields needs another Refresh. Incremental is left out because
  // ApplyValue does not shift start and end per round.
  h.fast = h.alive && h.started && !h.paused && h.parent == kNone && h.kind == Kind::Value &&
           h.loopType != LoopType::Incremental && h.duration > 0.0f;
  h.rate = h.duration > 0.0f ? 1.0f / h.duration : 0.0f;
}

void TweenManager::Update(float scaledDt, float realDt) {
  ++busy_;
  const float dts[2] = {scaledDt, realDt};  // indexed, so nothing is spilled around the setter calls
  // Tweens created by callbacks during this call land beyond n and get their first step in the
  // next update.
  const std::size_t n = active_.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = active_[k];
    Hot& h = hot_[i];
    const float dt = dts[h.realTime ? 1 : 0];
    // Most tweens most of the time: a running value tween inside its round. Kept lean.
    if (h.fast) {
      const float pos = h.pos + dt;
      // A step that reaches the end of the round leaves pos unwritten and falls through to Step,
      // which adds dt itself.
      if (pos < h.duration) {
        h.pos = pos;
        if (!h.hasUpdate) {
          ApplyValue(h, h.cycle, pos * h.rate);
        } else {
          const std::uint32_t gen = h.gen;
          ApplyValue(h, h.cycle, pos * h.rate);  // h may move: the setter is free to make tweens
          Fire(i, gen, &Cold::onUpdate);
        }
        continue;
      }
    }
    if (!h.alive || h.paused || h.parent != kNone) continue;
    Step(i, dt);
  }
  if (--busy_ == 0) Flush();
}

void TweenManager::Step(std::uint32_t i, float dt) {
  Hot* h = &hot_[i];
  const std::uint32_t gen = h->gen;
  if (!h->started) {
    h->delayElapsed += dt;
    if (h->delayElapsed < h->delay) return;
    // Only the time beyond the delay counts: delay 0.5 with 0.4 elapsed and a step of 0.2 starts
    // the tween 0.1 into its first round.
    dt = h->delayElapsed - h->delay;
    if (!Start(i, gen)) return;
    // onStart may have created tweens and moved hot_, so the pointer is fetched again.
    h = &hot_[i];
  }
  const float d = h->duration;
  int cycle = h->cycle;
  float pos = h->pos + dt;
  bool done = false;
  if (d <= 0.0f) {
    // No duration means finishing at once in the last round; an endless tween also ends here,
    // since its rounds could not be counted.
    done = true;
    cycle = h->loops > 0 ? h->loops - 1 : h->cycle;
    pos = 0.0f;
  } else if (pos >= d) {
    // With d = 1, pos 2.5 in round 0 passes 2 rounds and becomes round 2 at 0.5. If loops is 2,
    // that is past the last round, so it ends as round 1 at its full duration.
    const float rounds = std::floor(pos / d);
    pos = Mathf::Clamp(pos - rounds * d, 0.0f, d);
    // The cap keeps the conversion to int in range after an enormous step.
    cycle += static_cast<int>(std::min(rounds, 1e6f));
    if (h->loops >= 0 && cycle >= h->loops) {
      cycle = h->loops - 1;
      pos = d;
      done = true;
    }
  }
  Advance(i, gen, cycle, pos, done);
}

bool TweenManager::Start(std::uint32_t i, std::uint32_t gen) {
  Hot& h = hot_[i];
  h.started = true;
  h.cycle = 0;
  h.pos = 0.0f;
  h.entered = false;
  if (h.kind != Kind::Sequence) CaptureStart(i);
  // Comes after CaptureStart, which may replace a speed with the real duration, and before
  // onStart, so the callback meets a tween that is ready to run.
  Refresh(hot_[i]);
  return Fire(i, gen, &Cold::onStart);
}

void TweenManager::CaptureStart(std::uint32_t i) {
  float cur[4] = {};
  cold_[i].binding->Get(cur);
  Hot& h = hot_[i];
  switch (h.kind) {
    case Kind::Value:
    case Kind::Jump:
      for (int k = 0; k < h.comps; ++k) {
        // With a current value of 2 and a given 5, a plain tween runs 2 to 5, a relative one 2 to
        // 7, a from tween 5 to 2, and both together 7 to 2.
        const float v = h.relative ? cur[k] + h.end[k] : h.end[k];
        h.start[k] = h.from ? v : cur[k];
        h.end[k] = h.from ? cur[k] : v;
      }
      break;
    case Kind::Rotation: {
      const Quaternion c = Quat(cur);
      const Quaternion v = h.relative ? c * Quat(h.end) : Quat(h.end);
      Put(h.from ? v : c, h.start);
      Put(h.from ? c : v, h.end);
      break;
    }
    case Kind::Path:
      for (int k = 0; k < 4; ++k) h.start[k] = cur[k];
      BuildPath(i);
      break;
    default:  // the offset kinds keep their given value in end
      for (int k = 0; k < 4; ++k) h.start[k] = cur[k];
      break;
  }
  if (h.speedBased) {
    float distance = 0.0f;
    switch (h.kind) {
      case Kind::Value:
      case Kind::Jump:
        for (int k = 0; k < h.comps; ++k) distance += (h.end[k] - h.start[k]) * (h.end[k] - h.start[k]);
        distance = std::sqrt(distance);
        break;
      case Kind::Rotation:
        distance = Quaternion::Angle(Quat(h.start), Quat(h.end));
        break;
      case Kind::RotateBy:
        distance = Vec(h.end).Magnitude();
        break;
      case Kind::Path:
        // Relies on BuildPath having filled the table above; the last entry is the total length.
        distance = cold_[i].lengths.back();
        break;
      default:
        distance = -1.0f;
        break;  // shakes and punches keep their duration
    }
    // Until now duration held the speed: distance 10 at speed 5 gives 2 seconds. Speed 0 gives
    // duration 0, so the tween ends on its first step.
    if (distance >= 0.0f) h.duration = h.duration > 0.0f ? distance / h.duration : 0.0f;
    h.speedBased = false;
  }
}

void TweenManager::BuildPath(std::uint32_t i) {
  const Hot& h = hot_[i];
  Cold& c = cold_[i];
  const Vector3 s0 = Vec(h.start);
  const Vector3 off = h.relative ? s0 : Vector3{};
  const int n = static_cast<int>(c.points.size());
  const int m = n + 1 + (c.path.closed ? 1 : 0);
  // Index 0 is the start value, 1 to n are the waypoints, and n + 1 is the start again on a closed
  // path. A relative path has its waypoints offset by the start.
  auto P = [&](int k) { return k <= 0 || k > n ? s0 : c.points[static_cast<std::size_t>(k - 1)] + off; };
  c.samples.clear();
  c.lengths.clear();
  const bool curve = c.path.type == PathType::CatmullRom;
  const int res = curve ? std::max(1, c.path.resolution) : 1;
  for (int seg = 0; seg + 1 < m; ++seg) {
    const Vector3 p1 = P(seg), p2 = P(seg + 1);
    if (!curve) {
      c.samples.push_back(p1);
      continue;
    }
    // The curve needs a neighbour beyond each end. A closed path wraps to the last or first
    // waypoint, while an open one mirrors the adjacent point, so its end pieces leave and arrive
    // without a bend from outside.
    const Vector3 p0 = seg > 0 ? P(seg - 1) : (c.path.closed ? P(m - 2) : p1 + (p1 - p2));
    const Vector3 p3 = seg + 2 < m ? P(seg + 2) : (c.path.closed ? P(1) : p2 + (p2 - p1));
    for (int j = 0; j < res; ++j)
      c.samples.push_back(CatmullRom(p0, p1, p2, p3, static_cast<float>(j) / static_cast<float>(res)));
  }
  // Segments add their start but not their end, so joints are not doubled and only the final
  // control is still owed.
  c.samples.push_back(P(m - 1));
  float total = 0.0f;
  c.lengths.push_back(0.0f);
  for (std::size_t k = 1; k < c.samples.size(); ++k) {
    total += Vector3::Distance(c.samples[k - 1], c.samples[k]);
    c.lengths.push_back(total);
  }
}

Vector3 TweenManager::PathPoint(const Cold& c, float fraction) const {
  const std::vector<Vector3>& s = c.samples;
  const std::vector<float>& len = c.lengths;
  const float total = len.back();
  // Eases that overshoot are held at the ends of the path, and a path without length stays on its
  // first point.
  if (fraction <= 0.0f || total <= 0.0f) return s.front();
  if (fraction >= 1.0f) return s.back();
  const float d = fraction * total;
  // Searching by length makes equal fractions cover equal distances however unevenly the samples
  // lie. The table starts at 0 and d is above it, so k is at least 1.
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(len.begin(), len.end(), d) - len.begin());
  if (k >= s.size()) return s.back();
  const float seg = len[k] - len[k - 1];
  return Lerp(s[k - 1], s[k], seg > 0.0f ? (d - len[k - 1]) / seg : 0.0f);
}

void TweenManager::Apply(std::uint32_t i, int cycle, float fraction) {
  Hot& h = hot_[i];
  const bool back = h.loopType == LoopType::Yoyo && (cycle & 1) != 0;
  const float e = Evaluate(h.ease, back ? 1.0f - fraction : fraction);
  const int inc = h.loopType == LoopType::Incremental ? cycle : 0;
  const float fi = static_cast<float>(inc);
  float out[4] = {};
  switch (h.kind) {
    case Kind::Value:
      if (inc == 0) {
        ApplyValue(h, cycle, fraction);
        return;
      }
      for (int k = 0; k < h.comps; ++k) {
        const float delta = h.end[k] - h.start[k];
        // Each incremental round starts where the last one ended: 0 to 10 plays as 20 to 30 in
        // round 2.
        out[k] = Lerp(h.start[k] + delta * fi, h.end[k] + delta * fi, e);
      }
      break;
    case Kind::Rotation: {
      Quaternion a = Quat(h.start), b = Quat(h.end);
      if (inc != 0) {
        // d is the turn that takes start to end; applying it inc times moves the start to this
        // round, and once more gives the round's end.
        const Quaternion d = b * Quaternion::Inverse(a);
        a = Power(d, inc) * a;
        b = d * a;
      }
      Put(Quaternion::SlerpUnclamped(a, b, e), out);
      break;
    }
    case Kind::RotateBy: {
      const Vector3 d = Vec(h.end);
      Quaternion a = Quat(h.start);
      if (inc != 0) a = a * Power(Quaternion::Euler(d), inc);
      // The angles are scaled before they become a quaternion, so a value of more than a full turn
      // is travelled in full, which slerping between two rotations would lose.
      Put((a * Quaternion::Euler(d * e)).Normalized(), out);
      break;
    }
    case Kind::Jump: {
      const Cold& c = cold_[i];
      Vector3 a = Vec(h.start), b = Vec(h.end);
      if (inc != 0) {
        const Vector3 delta = b - a;
        a += delta * fi;
        b += delta * fi;
      }
      Vector3 p = Lerp(a, b, e);
      const float jumps = c.p1;
      // The ends are left out so that rounding in the arc cannot lift the value off its start or
      // end.
      if (jumps > 0.0f && e > 0.0f && e < 1.0f) {
        float u = e * jumps;
        u -= std::floor(u);
        // The parabola peaks at u = 0.5. With 2 jumps, e = 0.25 gives u = 0.5, so y is raised by
        // the full p0.
        p.y += c.p0 * 4.0f * u * (1.0f - u);
      }
      Put(p, out);
      break;
    }
    case Kind::Path: {
      Cold& c = cold_[i];
      const Vector3 shift = inc != 0 ? (c.samples.back() - c.samples.front()) * fi : Vector3{};
      const Vector3 p = PathPoint(c, e) + shift;
      Put(p, out);
      // The position is written here, before the rotation, and the case returns to avoid a second
      // Set. The setter may move h, so only c and locals are used afterwards.
      h.Set(out);
      const float ahead = c.path.lookAhead;
      if (c.path.setRotation && ahead > 0.0f) {
        Vector3 dir = PathPoint(c, std::min(1.0f, e + ahead)) + shift - p;
        // At the end of the path the look-ahead point coincides with the current one, so the
        // direction of the final stretch is used; if that is empty too, the rotation is left
        // alone.
        if (dir.SqrMagnitude() < 1e-10f) dir = PathPoint(c, 1.0f) - PathPoint(c, std::max(0.0f, 1.0f - ahead));
        if (dir.SqrMagnitude() >= 1e-10f) c.path.setRotation(Quaternion::LookRotation(dir, c.path.up));
      }
      return;
    }
    case Kind::Shake:
    case Kind::ShakeRotation: {
      const std::vector<Vector3>& pts = cold_[i].points;
      const int n = static_cast<int>(pts.size()) - 1;
      const float u = Mathf::Clamp01(e) * static_cast<float>(n);
      // At e = 1 u equals n, so k is held at n - 1 to keep point k + 1 inside the table.
      const int k = std::min(static_cast<int>(u), n - 1);
      const Vector3 off =
          Lerp(pts[static_cast<std::size_t>(k)], pts[static_cast<std::size_t>(k) + 1], u - static_cast<float>(k));
      if (h.kind == Kind::Shake) {
        Put(Vec(h.start) + off, out);
      } else {
        Put(Quat(h.start) * Quaternion::Euler(off), out);
      }
      break;
    }
    case Kind::Punch:
    case Kind::PunchRotation: {
      const Cold& c = cold_[i];
      const float f = Mathf::Clamp01(e);
      // With p0 = 2, f = 0.25 is the peak of the forward swing, scaled by 1 - f to 0.75 of the
      // punch; f = 0.75 is the peak backwards, scaled to 0.25 and then by p1.
      float swing = std::sin(Mathf::PI * c.p0 * f);
      if (swing < 0.0f) swing *= c.p1;
      const Vector3 off = Vec(h.end) * ((1.0f - f) * swing);
      if (h.kind == Kind::Punch) {
        Put(Vec(h.start) + off, out);
      } else {
        Put(Quat(h.start) * Quaternion::Euler(off), out);
      }
      break;
    }
    case Kind::Sequence:
      return;
  }
  h.Set(out);
}

bool TweenManager::Fire(std::uint32_t i, std::uint32_t gen, std::function<void()> Cold::*which) {
  // silent_ mutes the callback but not the answer. A caller must stop on false and look up its
  // hot_ references again on true, since the callback may have killed this tween or created
  // others.
  if (silent_ == 0) {
    const std::function<void()>& f = cold_[i].*which;
    if (f) f();
  }
  return Alive(i, gen);
}

void TweenManager::Advance(std::uint32_t i, std::uint32_t gen, int cycle, float pos, bool done) {
  Hot* h = &hot_[i];
  const bool seq = h->kind == Kind::Sequence;
  int c = h->cycle;
  // A jump from round 0 to round 1000 resumes at round 936 and plays the remaining 64; the rounds
  // before it are dropped without callbacks.
  if (cycle - c > kMaxRoundsPerStep) {
    c = cycle - kMaxRoundsPerStep;
    h->cycle = c;
    h->entered = false;
  }
  // Finish every round passed on the way.
  while (c < cycle) {
    if (seq) {
      if (!RunCycle(i, gen, c, h->duration)) return;
    } else {
      Apply(i, c, 1.0f);
    }
    if (!Fire(i, gen, &Cold::onStepComplete)) return;
    h = &hot_[i];
    ++c;
    h->cycle = c;
    h->pos = 0.0f;
    h->entered = false;
    // Children must be back on their start values before the next round plays forward; a yoyo
    // instead runs back from where it stands.
    if (seq && h->loopType != LoopType::Yoyo) Rewind(i);
    h = &hot_[i];
  }
  if (seq) {
    if (!RunCycle(i, gen, cycle, pos)) return;
  } else {
    h->cycle = cycle;
    h->pos = pos;
    // Without a duration the fraction is 1, which puts the value at the end of its round.
    Apply(i, cycle, h->duration > 0.0f ? pos / h->duration : 1.0f);
  }
  if (hot_[i].hasUpdate && !Fire(i, gen, &Cold::onUpdate)) return;
  if (!done) return;
  // The loop above reported only the earlier rounds, so the last one gets its step callback here,
  // ahead of onComplete.
  if (!Fire(i, gen, &Cold::onStepComplete)) return;
  if (!Fire(i, gen, &Cold::onComplete)) return;
  if (hot_[i].parent == kNone) {
    KillRecord(i, true);
  } else {
    // A finished child keeps its record, because its parent may play it backwards or again in
    // another round.
    hot_[i].completed = true;
  }
}

bool TweenManager::RunCycle(std::uint32_t s, std::uint32_t gen, int cycle, float pos) {
  Hot& h = hot_[s];
  const float d = h.duration;
  const bool back = h.loopType == LoopType::Yoyo && (cycle & 1) != 0;
  // Item times run backwards in the back rounds of a yoyo. A round entered afresh starts just
  // before its first instant, so callbacks at 0 fire; a yoyo turn does not fire its end twice.
  float from;
  if (h.entered) {
    from = back ? d - h.pos : h.pos;
  } else if (back) {
    from = d;
  } else {
    from = (cycle == 0 || h.loopType != LoopType::Yoyo) ? -1.0f : 0.0f;
  }
  const float to = back ? d - pos : pos;
  // Stored before the items run, so a callback that inspects or pauses the sequence meets the new
  // position.
  h.cycle = cycle;
  h.pos = pos;
  h.entered = true;
  float haltAt = 0.0f;
  if (RunItems(s, gen, from, to, &haltAt)) return true;
  // The next run starts from haltAt, so the callback that paused the sequence is not fired again
  // on resuming.
  if (Alive(s, gen)) hot_[s].pos = back ? d - haltAt : haltAt;  // paused by its own callback: stay there
  return false;
}

bool TweenManager::RunItems(std::uint32_t s, std::uint32_t gen, float from, float to, float* haltAt) {
  const std::vector<Item>& items = cold_[s].items;  // fixed once started; the deque keeps it in place
  const std::size_t n = items.size();
  if (to >= from) {
    for (std::size_t k = 0; k < n; ++k) {
      const Item& it = items[k];
      if (it.child == kNone) {
        // Forward steps cover times after from up to and including to, so consecutive steps never
        // fire a callback twice: a step from 1 to 2 fires one at 2 but not one at 1.
        if (it.at <= from || it.at > to || silent_ != 0 || !it.callback) continue;
        const bool wasPaused = hot_[s].paused;
        it.callback();
        if (!Alive(s, gen)) return false;
        if (!wasPaused && hot_[s].paused) {
          *haltAt = it.at;
          return false;
        }
      } else {
        // Both ends are inclusive, so a child is visited once more when the step begins exactly at
        // its end; GotoChild ignores it if it has already completed.
        if (to < it.at || from > it.at + it.span) continue;
        GotoChild(it.child, to - it.at);
        if (!Alive(s, gen)) return false;
      }
    }
  } else {
    // Going back visits items in reverse, so where several children drive the same value the
    // earliest writes last and its start value remains.
    for (std::size_t k = n; k-- > 0;) {
      const Item& it = items[k];
      if (it.child == kNone) {
        if (it.at < to || it.at >= from || silent_ != 0 || !it.callback) continue;
        const bool wasPaused = hot_[s].paused;
        it.callback();
        if (!Alive(s, gen)) return false;
        if (!wasPaused && hot_[s].paused) {
          *haltAt = it.at;
          return false;
        }
      } else {
        if (to > it.at + it.span || from < it.at) continue;
        GotoChild(it.child, to - it.at);
        if (!Alive(s, gen)) return false;
      }
    }
  }
  return true;
}

void TweenManager::Rewind(std::uint32_t s) {
  // Back to before the start, every tween on its start value, calling nobody.
  ++silent_;
  float haltAt = 0.0f;
  // The range reaches past both ends, so every child is visited with a negative local time, which
  // GotoChild takes as before its start.
  RunItems(s, hot_[s].gen, hot_[s].duration + 1.0f, -1.0f, &haltAt);
  --silent_;
}

void TweenManager::GotoChild(std::uint32_t c, float local) {
  Hot* h = &hot_[c];
  const std::uint32_t gen = h->gen;
  if (local < h->delay) {
    // Only a child that has moved is put back. started stays true, so a replay uses the captured
    // start value and does not fire onStart again.
    if (h->started && (h->cycle != 0 || h->pos != 0.0f || h->completed || h->entered)) {
      if (h->kind == Kind::Sequence) {
        Rewind(c);
      } else {
        Apply(c, 0, 0.0f);
      }
      h = &hot_[c];
      h->cycle = 0;
      h->pos = 0.0f;
      h->completed = false;
      h->entered = false;
    }
    return;
  }
  if (!h->started) {
    if (!Start(c, gen)) return;
    h = &hot_[c];
  }
  const float d = h->duration;
  const int loops = h->loops > 0 ? h->loops : 1;
  const float t = local - h->delay;
  int cycle;
  float pos;
  bool done = false;
  if (d <= 0.0f || t >= d * static_cast<float>(loops)) {
    cycle = loops - 1;
    pos = d;
    done = true;
  } else {
    // With delay 0.5, duration 1 and 3 loops, local time 2.75 gives t = 2.25, which is round 2 at
    // 0.25.
    cycle = std::min(static_cast<int>(std::floor(t / d)), loops - 1);
    pos = Mathf::Clamp(t - static_cast<float>(cycle) * d, 0.0f, d);
  }
  // A finished child may be visited again at its boundary; without this its completion callbacks
  // would repeat.
  if (done && h->completed) return;
  const bool forward = cycle > h->cycle || (cycle == h->cycle && pos >= h->pos);
  if (forward) {
    Advance(c, gen, cycle, pos, done);
    return;
  }
  // Moving back reopens the child, so it can complete and call back again when time next runs
  // forward.
  h->completed = false;
  if (h->kind == Kind::Sequence) {
    if (cycle == h->cycle) {
      if (!RunCycle(c, gen, cycle, pos)) return;
    } else {
      // A nested sequence cannot jump straight into an earlier round, as its children's state
      // depends on what was played. It is rewound and replayed with callbacks muted: going from
      // round 2 to round 1 plays round 0 and then part of round 1.
      Rewind(c);
      h = &hot_[c];
      h->cycle = 0;
      h->pos = 0.0f;
      h->entered = false;
      ++silent_;
      Advance(c, gen, cycle, pos, false);
      --silent_;
      if (!Alive(c, gen)) return;
    }
  } else {
    h->cycle = cycle;
    h->pos = pos;
    // Other kinds compute their value from round and position alone, so they can be set directly.
    Apply(c, cycle, d > 0.0f ? pos / d : 1.0f);
  }
  if (hot_[c].hasUpdate) Fire(c, gen, &Cold::onUpdate);
}

}  // namespace bf
