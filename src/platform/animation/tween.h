// Tweens: values moved over time through a getter and a setter, so they bind to anything (a
// transform, a UI group's opacity, a plain float). One TweenManager per world drives them.
//
//   Tween t = tweens.To([&] { return pos; }, [&](Vector3 v) { pos = v; }, Vector3{0, 5, 0}, 1.0f)
//                 .SetEase(Ease::OutBack).SetDelay(0.2f).OnComplete([] { ... });
//
// Start values are read when a tween actually starts (after its delay), not when it is made.
// Handles are an index and a generation: once a tween dies every operation on its handle does
// nothing. Callbacks may create and kill tweens, the running one included. Update allocates
// nothing; making a tween does only while the records grow, or for a callback or binding too big to
// be kept in the record. A callback must not replace itself while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/ease.h"
#include "platform/base/math.h"
#include "platform/base/random.h"

namespace bf {

enum class LoopType : std::uint8_t {
  Restart,      // every round runs start -> end
  Yoyo,         // odd rounds run back, end -> start (the ease mirrored)
  Incremental,  // every round starts where the last ended
};

enum class PathType : std::uint8_t { Linear, CatmullRom };

struct PathOptions {
  PathType type = PathType::Linear;
  int resolution = 10;  // samples per segment of a curved path, for the constant-speed table
  bool closed = false;  // end back at the start point
  // With setRotation set and lookAhead > 0: face the point lookAhead (a fraction of the whole
  // path) further along, with up as the up direction.
  float lookAhead = 0.0f;
  std::function<void(const Quaternion&)> setRotation;
  Vector3 up = Vector3::up();
};

class TweenManager;

namespace tween_detail {

// Reads and writes the tweened value as up to four floats. The setter is a plain function of the
// binding, so an update calls it straight from the tween's record (no virtual lookup).
using SetFn = void (*)(void* binding, const float* v);
class Binding {
 public:
  virtual ~Binding() = default;
  virtual void Get(float* out) = 0;
  virtual SetFn Setter() const = 0;
};

template <class T>
struct Components;
template <>
struct Components<float> {
  static constexpr int N = 1;
  static void Write(float v, float* o) { o[0] = v; }
  static float Read(const float* c) { return c[0]; }
};
template <>
struct Components<int> {
  static constexpr int N = 1;
  static void Write(int v, float* o) { o[0] = static_cast<float>(v); }
  static int Read(const float* c) { return Mathf::RoundToInt(c[0]); }
};
template <>
struct Components<Vector2> {
  static constexpr int N = 2;
  static void Write(Vector2 v, float* o) { o[0] = v.x, o[1] = v.y; }
  static Vector2 Read(const float* c) { return {c[0], c[1]}; }
};
template <>
struct Components<Vector3> {
  static constexpr int N = 3;
  static void Write(const Vector3& v, float* o) { o[0] = v.x, o[1] = v.y, o[2] = v.z; }
  static Vector3 Read(const float* c) { return {c[0], c[1], c[2]}; }
};
template <>
struct Components<Quaternion> {
  static constexpr int N = 4;
  static void Write(const Quaternion& v, float* o) { o[0] = v.x, o[1] = v.y, o[2] = v.z, o[3] = v.w; }
  static Quaternion Read(const float* c) { return {c[0], c[1], c[2], c[3]}; }
};
template <>
struct Components<Color> {
  static constexpr int N = 4;
  static void Write(const Color& v, float* o) { o[0] = v.r, o[1] = v.g, o[2] = v.b, o[3] = v.a; }
  static Color Read(const float* c) { return {c[0], c[1], c[2], c[3]}; }
};

template <class T, class G, class S>
class BindingOf final : public Binding {
 public:
  BindingOf(G get, S set) : get_(std::move(get)), set_(std::move(set)) {}
  void Get(float* out) override { Components<T>::Write(static_cast<T>(get_()), out); }
  SetFn Setter() const override { return &Set; }

 private:
  static void Set(void* self, const float* v) { static_cast<BindingOf*>(self)->set_(Components<T>::Read(v)); }
  G get_;
  S set_;
};

template <class G>
using ValueOf = std::decay_t<std::invoke_result_t<G&>>;

template <class T>
concept Tweenable = std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, Vector2> ||
    std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion> || std::is_same_v<T, Color>;

// A tween's binding, kept inside the tween's record when it fits (a getter and a setter capturing a
// pointer or two do): making a tween then allocates nothing for it once the records are there.
class BindingSlot {
 public:
  BindingSlot() = default;
  BindingSlot(const BindingSlot&) = delete;
  BindingSlot& operator=(const BindingSlot&) = delete;
  ~BindingSlot() { reset(); }

  template <class B, class... A>
  B* Emplace(A&&... args) {
    reset();
    B* b;
    if constexpr (sizeof(B) <= kInline && alignof(B) <= alignof(std::max_align_t)) {
      b = new (buffer_) B(std::forward<A>(args)...);
      onHeap_ = false;
    } else {
      b = new B(std::forward<A>(args)...);
      onHeap_ = true;
    }
    ptr_ = b;
    return b;
  }
  void reset() {
    if (!ptr_) return;
    if (onHeap_) {
      delete ptr_;
    } else {
      ptr_->~Binding();
    }
    ptr_ = nullptr;
  }
  Binding* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  static constexpr std::size_t kInline = 64;
  alignas(std::max_align_t) unsigned char buffer_[kInline];
  Binding* ptr_ = nullptr;
  bool onHeap_ = false;
};

}  // namespace tween_detail

// Operations shared by tween and sequence handles. Settings return the handle for chaining.
// Timing settings (delay, loops, relative, from, speed-based) count only before the tween starts;
// a tween inside a sequence is driven by the sequence, so pausing or killing it alone does nothing.
template <class Self>
class TweenHandle {
 public:
  bool IsActive() const;   // alive: not yet completed or killed
  bool IsPlaying() const;  // alive and not paused (waiting out its delay counts as playing)

  Self& SetEase(Ease ease);
  Self& SetDelay(float seconds);
  // loops: the number of rounds, -1 for endless. Yoyo with 2 goes there and back once.
  Self& SetLoops(int loops, LoopType type = LoopType::Restart);
  // The given value is an offset from the start value.
  Self& SetRelative(bool relative = true);
  // Start at the given value and go to the value found at start (value tweens, rotations, jumps).
  Self& From(bool from = true);
  // The duration given was a speed (units, or degrees for rotations, per second).
  Self& SetSpeedBased(bool speedBased = true);
  // Run in real time instead of scaled time.
  Self& SetIgnoreTimeScale(bool ignore = true);
  Self& SetTarget(const void* target);
  Self& SetId(int id);

  Self& OnStart(std::function<void()> f);         // once, when the delay is over
  Self& OnUpdate(std::function<void()> f);        // after every update that moved it
  Self& OnStepComplete(std::function<void()> f);  // at the end of every round
  Self& OnComplete(std::function<void()> f);      // when the last round ends
  Self& OnKill(std::function<void()> f);          // when it dies, completed or killed

  void Pause() const;
  void Play() const;
  void TogglePause() const;
  void Kill(bool complete = false) const;
  void Complete() const;

  TweenManager* Manager() const { return mgr_; }
  bool operator==(const TweenHandle& o) const { return mgr_ == o.mgr_ && index_ == o.index_ && gen_ == o.gen_; }

 protected:
  friend class TweenManager;
  template <class>
  friend class TweenHandle;
  TweenHandle() = default;
  TweenHandle(TweenManager* m, std::uint32_t index, std::uint32_t gen) : mgr_(m), index_(index), gen_(gen) {}
  Self& self() { return static_cast<Self&>(*this); }

  TweenManager* mgr_ = nullptr;
  std::uint32_t index_ = 0;
  std::uint32_t gen_ = 0;
};

class Tween : public TweenHandle<Tween> {
 public:
  Tween() = default;

 private:
  friend class TweenManager;
  friend class Sequence;
  Tween(TweenManager* m, std::uint32_t index, std::uint32_t gen) : TweenHandle(m, index, gen) {}
};

// A timeline of tweens, intervals and callbacks. Tweens put in a sequence belong to it: they are
// driven, paused and killed with it. A sequence is filled before it starts; later changes are
// ignored. Speed-based settings of its tweens are ignored (their durations must be known), an
// endless tween inside runs once, and ease, relative and from do nothing on the sequence itself.
// A callback of the sequence that pauses it stops it right there, to go on from that point.
class Sequence : public TweenHandle<Sequence> {
 public:
  Sequence() = default;
  operator Tween() const { return Tween(mgr_, index_, gen_); }

  Sequence& Append(const Tween& t);  // after everything so far
  Sequence& Append(const Sequence& s);
  Sequence& Join(const Tween& t);  // alongside the item added last
  Sequence& Join(const Sequence& s);
  Sequence& Insert(float at, const Tween& t);  // at a time, seconds from the start
  Sequence& Insert(float at, const Sequence& s);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);  // shifts everything later
  Sequence& AppendCallback(std::function<void()> f);
  Sequence& InsertCallback(float at, std::function<void()> f);
  float Duration() const;  // one round, without the delay

 private:
  friend class TweenManager;
  Sequence(TweenManager* m, std::uint32_t index, std::uint32_t gen) : TweenHandle(m, index, gen) {}
};

class TweenManager {
 public:
  explicit TweenManager(int shakeSeed = 0);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // Advances every playing tween; tweens made during the update start on the next one.
  void Update(float scaledDt, float realDt);

  // A value tween to end; the value type is the getter's (float, int, Vector2, Vector3,
  // Quaternion or Color). Quaternions take the shortest way.
  template <class G, class S>
  Tween To(G&& getter, S&& setter, std::type_identity_t<tween_detail::ValueOf<G>> end, float duration);

  // Adds Euler degrees to the start rotation, in its own axes: (0, 360, 0) spins once. With
  // Incremental loops every round adds them again.
  template <class G, class S>
  Tween RotateBy(G&& getter, S&& setter, const Vector3& eulerDegrees, float duration);

  // A straight move to end with numJumps arcs of the given height on y on top of it.
  template <class G, class S>
  Tween Jump(G&& getter, S&& setter, const Vector3& end, float power, int numJumps, float duration);

  // Through the waypoints from the start value, at constant speed along the path.
  template <class G, class S>
  Tween Path(G&& getter, S&& setter, std::span<const Vector3> waypoints, float duration, PathOptions options = {});

  // Random offsets around the start value (a Vector3 getter: position or scale; a Quaternion
  // getter: strength in Euler degrees), vibrato moves per second, each turned up to randomness
  // degrees from the reverse of the last, shrinking to nothing when fadeOut is set. Linear ease.
  template <class G, class S>
  Tween Shake(G&& getter, S&& setter, float duration, const Vector3& strength, int vibrato = 10,
              float randomness = 90.0f, bool fadeOut = true);

  // A blow towards punch that swings back and forth vibrato times and settles on the start
  // value; elasticity (0..1) scales the swings past the start. Linear ease.
  template <class G, class S>
  Tween Punch(G&& getter, S&& setter, const Vector3& punch, float duration, int vibrato = 10, float elasticity = 1.0f);

  Sequence CreateSequence();

  void Kill(const Tween& t, bool complete = false);
  void Complete(const Tween& t);
  void Pause(const Tween& t);
  void Play(const Tween& t);
  void TogglePause(const Tween& t);
  // Kills every tween of the target, and every sequence holding one; returns how many died.
  int KillTarget(const void* target, bool complete = false);
  // KillTarget for many targets in one pass over the tweens; the targets sorted by address.
  int KillTargets(std::span<const void* const> sortedTargets);
  int KillById(int id, bool complete = false);
  void KillAll(bool complete = false);
  bool IsTweening(const void* target) const;  // paused ones count
  int ActiveCount() const;                    // live top-level tweens and sequences

  void SetDefaultEase(Ease ease) { defaultEase_ = ease; }
  Ease DefaultEase() const { return defaultEase_; }
  // Shakes draw their offsets when they are made, from this generator.
  Random& ShakeRandom() { return random_; }

 private:
  template <class>
  friend class TweenHandle;
  friend class Sequence;

  enum class Kind : std::uint8_t {
    Value,
    Rotation,
    RotateBy,
    Jump,
    Path,
    Shake,
    ShakeRotation,
    Punch,
    PunchRotation,
    Sequence
  };
  static constexpr std::uint32_t kNone = 0xffffffffu;

  // Touched on every update: kept small and contiguous.
  struct Hot {
    // What a running value tween reads on every update comes first, to share cache lines.
    float pos = 0;           // time into the current round
    float duration = 0;      // a speed until start when speedBased
    float rate = 0;          // 1 / duration once started
    std::int32_t cycle = 0;  // the current round
    std::uint32_t gen = 1;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    bool fast = false;  // a running top-level value tween: Update's short path applies
    bool realTime = false;
    bool hasUpdate = false;
    Kind kind = Kind::Value;
    bool alive = false;
    bool paused = false;
    float start[4] = {};
    float end[4] = {};  // the given value until start
    tween_detail::SetFn set = nullptr;
    void* binding = nullptr;  // owned by Cold::binding
    float delayElapsed = 0;
    float delay = 0;
    std::int32_t loops = 1;
    std::uint32_t parent = kNone;
    std::uint8_t comps = 1;
    bool started = false;
    bool entered = false;    // a sequence round has begun running its items
    bool completed = false;  // a tween in a sequence has reached its end
    bool relative = false;
    bool from = false;
    bool speedBased = false;

    void Set(const float* v) const { set(binding, v); }
  };

  struct Item {
    float at = 0;
    float span = 0;
    std::uint32_t child = kNone;  // kNone: a callback
    std::function<void()> callback;
  };
  // Read at start, on callbacks and by the rarer kinds. A deque, so a callback running from here
  // stays put when another tween is made meanwhile.
  struct Cold {
    tween_detail::BindingSlot binding;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
    const void* target = nullptr;
    int id = -1;
    float p0 = 0, p1 = 0;          // jump height and count; punch vibrato and elasticity
    std::vector<Vector3> points;   // path waypoints; shake offsets
    std::vector<Vector3> samples;  // path points at even parameter steps
    std::vector<float> lengths;    // path length up to each sample
    PathOptions path;
    std::vector<Item> items;  // sequence timeline, ordered by start time
    float lastAt = 0;         // start of the item added last, for Join
  };

  template <class T, class G, class S>
  std::uint32_t Make(Kind kind, const T& value, float duration, G&& getter, S&& setter) {
    float v[4] = {};
    tween_detail::Components<T>::Write(value, v);
    const std::uint32_t i = Create(kind, tween_detail::Components<T>::N, v, duration);
    using B = tween_detail::BindingOf<T, std::decay_t<G>, std::decay_t<S>>;
    B* b = cold_[i].binding.template Emplace<B>(std::forward<G>(getter), std::forward<S>(setter));
    hot_[i].set = b->Setter();
    hot_[i].binding = b;
    return i;
  }
  std::uint32_t Create(Kind kind, int comps, const float* value, float duration);
  Tween HandleOf(std::uint32_t i) { return Tween(this, i, hot_[i].gen); }
  void SetUpJump(std::uint32_t i, float power, int numJumps);
  void SetUpPath(std::uint32_t i, std::span<const Vector3> waypoints, PathOptions&& options);
  void SetUpShake(std::uint32_t i, const Vector3& strength, int vibrato, float randomness, bool fadeOut);
  void SetUpPunch(std::uint32_t i, int vibrato, float elasticity);

  bool Alive(std::uint32_t i, std::uint32_t gen) const {
    return i < hot_.size() && hot_[i].alive && hot_[i].gen == gen;
  }
  Hot* Editable(std::uint32_t i, std::uint32_t gen, bool timing);
  Cold* ColdOf(std::uint32_t i, std::uint32_t gen) { return Alive(i, gen) ? &cold_[i] : nullptr; }
  std::uint32_t RootOf(std::uint32_t i) const;
  bool IsPlaying(std::uint32_t i, std::uint32_t gen) const;
  void SetPaused(std::uint32_t i, std::uint32_t gen, int mode);  // 0 pause, 1 play, 2 toggle
  void KillHandle(std::uint32_t i, std::uint32_t gen, bool complete);
  void SeqAdd(std::uint32_t s, std::uint32_t sgen, int how, float at, std::uint32_t c, std::uint32_t cgen);
  void SeqInterval(std::uint32_t s, std::uint32_t sgen, float seconds, bool prepend);
  void SeqCallback(std::uint32_t s, std::uint32_t sgen, float at, bool append, std::function<void()> f);
  float SeqDuration(std::uint32_t s, std::uint32_t sgen) const;

  void Step(std::uint32_t i, float dt);
  bool Start(std::uint32_t i, std::uint32_t gen);
  void CaptureStart(std::uint32_t i);
  void BuildPath(std::uint32_t i);
  void Advance(std::uint32_t i, std::uint32_t gen, int cycle, float pos, bool done);
  bool RunCycle(std::uint32_t s, std::uint32_t gen, int cycle, float pos);
  bool RunItems(std::uint32_t s, std::uint32_t gen, float from, float to, float* haltAt);
  void Rewind(std::uint32_t i);
  void GotoChild(std::uint32_t c, float local);
  void Apply(std::uint32_t i, int cycle, float fraction);
  void ApplyValue(Hot& h, int cycle, float fraction);  // a Value tween outside Incremental loops
  static void Refresh(Hot& h);                         // recomputes fast and rate
  Vector3 PathPoint(const Cold& c, float fraction) const;
  bool Fire(std::uint32_t i, std::uint32_t gen, std::function<void()> Cold::*which);
  void CompleteNow(std::uint32_t i, std::uint32_t gen);
  void KillRecord(std::uint32_t i, bool fireOnKill);
  bool HasTarget(std::uint32_t i, const void* target) const;
  bool HasAnyTarget(std::uint32_t i, std::span<const void* const> sortedTargets) const;
  template <class Pred>
  int KillWhere(Pred pred, bool complete);
  void Flush();

  std::vector<Hot> hot_;
  std::deque<Cold> cold_;
  std::vector<std::uint32_t> active_;  // top-level tweens in creation order
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> pendingFree_;  // killed, freed once no update or callback runs
  Random random_;
  Ease defaultEase_ = Ease::OutQuad;
  int busy_ = 0;
  int silent_ = 0;        // rewinds of sequences move tweens without calling anyone
  bool compact_ = false;  // tweens were put in sequences: drop them from active_
};

// ---- templates ----

template <class G, class S>
Tween TweenManager::To(G&& getter, S&& setter, std::type_identity_t<tween_detail::ValueOf<G>> end, float duration) {
  using T = tween_detail::ValueOf<G>;
  static_assert(tween_detail::Tweenable<T>, "tweens move float, int, Vector2, Vector3, Quaternion or Color");
  const Kind kind = std::is_same_v<T, Quaternion> ? Kind::Rotation : Kind::Value;
  return HandleOf(Make<T>(kind, end, duration, std::forward<G>(getter), std::forward<S>(setter)));
}

template <class G, class S>
Tween TweenManager::RotateBy(G&& getter, S&& setter, const Vector3& eulerDegrees, float duration) {
  static_assert(std::is_same_v<tween_detail::ValueOf<G>, Quaternion>, "RotateBy needs a Quaternion getter");
  const Quaternion q(eulerDegrees.x, eulerDegrees.y, eulerDegrees.z, 0.0f);  // the degrees ride in x, y, z
  return HandleOf(Make<Quaternion>(Kind::RotateBy, q, duration, std::forward<G>(getter), std::forward<S>(setter)));
}

template <class G, class S>
Tween TweenManager::Jump(G&& getter, S&& setter, const Vector3& end, float power, int numJumps, float duration) {
  static_assert(std::is_same_v<tween_detail::ValueOf<G>, Vector3>, "Jump needs a Vector3 getter");
  std::uint32_t i = Make<Vector3>(Kind::Jump, end, duration, std::forward<G>(getter), std::forward<S>(setter));
  SetUpJump(i, power, numJumps);
  return HandleOf(i);
}

template <class G, class S>
Tween TweenManager::Path(G&& getter, S&& setter, std::span<const Vector3> waypoints, float duration,
                         PathOptions options) {
  static_assert(std::is_same_v<tween_detail::ValueOf<G>, Vector3>, "Path needs a Vector3 getter");
  std::uint32_t i = Make<Vector3>(Kind::Path, Vector3{}, duration, std::forward<G>(getter), std::forward<S>(setter));
  SetUpPath(i, waypoints, std::move(options));
  return HandleOf(i);
}

template <class G, class S>
Tween TweenManager::Shake(G&& getter, S&& setter, float duration, const Vector3& strength, int vibrato,
                          float randomness, bool fadeOut) {
  using T = tween_detail::ValueOf<G>;
  static_assert(std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>,
                "Shake needs a Vector3 or Quaternion getter");
  const Kind kind = std::is_same_v<T, Quaternion> ? Kind::ShakeRotation : Kind::Shake;
  std::uint32_t i = Make<T>(kind, T{}, duration, std::forward<G>(getter), std::forward<S>(setter));
  SetUpShake(i, strength, vibrato, randomness, fadeOut);
  return HandleOf(i);
}

template <class G, class S>
Tween TweenManager::Punch(G&& getter, S&& setter, const Vector3& punch, float duration, int vibrato, float elasticity) {
  using T = tween_detail::ValueOf<G>;
  static_assert(std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>,
                "Punch needs a Vector3 or Quaternion getter");
  const Kind kind = std::is_same_v<T, Quaternion> ? Kind::PunchRotation : Kind::Punch;
  T value{};
  if constexpr (std::is_same_v<T, Quaternion>) {
    value = Quaternion(punch.x, punch.y, punch.z, 0.0f);
  } else {
    value = punch;
  }
  std::uint32_t i = Make<T>(kind, value, duration, std::forward<G>(getter), std::forward<S>(setter));
  SetUpPunch(i, vibrato, elasticity);
  return HandleOf(i);
}

template <class Self>
bool TweenHandle<Self>::IsActive() const {
  return mgr_ && mgr_->Alive(index_, gen_);
}
template <class Self>
bool TweenHandle<Self>::IsPlaying() const {
  return mgr_ && mgr_->IsPlaying(index_, gen_);
}
template <class Self>
Self& TweenHandle<Self>::SetEase(Ease ease) {
  if (auto* h = mgr_ ? mgr_->Editable(index_, gen_, false) : nullptr) h->ease = ease;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::SetDelay(float seconds) {
  if (auto* h = mgr_ ? mgr_->Editable(index_, gen_, true) : nullptr) h->delay = seconds > 0 ? seconds : 0;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::SetLoops(int loops, LoopType type) {
  if (auto* h = mgr_ ? mgr_->Editable(index_, gen_, true) : nullptr) {
    h->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    h->loopType = type;
  }
  return self();
}
template <class Self>
Self& TweenHandle<Self>::SetRelative(bool relative) {
  if (auto* h = mgr_ ? mgr_->Editable(index_, gen_, true) : nullptr) h->relative = relative;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::From(bool from) {
  if (auto* h = mgr_ ? mgr_->Editable(index_, gen_, true) : nullptr) h->from = from;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::SetSpeedBased(bool speedBased) {
  if (auto* h = mgr_ ? mgr_->Editable(index_, gen_, true) : nullptr) h->speedBased = speedBased;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::SetIgnoreTimeScale(bool ignore) {
  if (auto* h = mgr_ ? mgr_->Editable(index_, gen_, false) : nullptr) h->realTime = ignore;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::SetTarget(const void* target) {
  if (auto* c = mgr_ ? mgr_->ColdOf(index_, gen_) : nullptr) c->target = target;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::SetId(int id) {
  if (auto* c = mgr_ ? mgr_->ColdOf(index_, gen_) : nullptr) c->id = id;
  return self();
}
template <class Self>
Self& TweenHandle<Self>::OnStart(std::function<void()> f) {
  if (auto* c = mgr_ ? mgr_->ColdOf(index_, gen_) : nullptr) c->onStart = std::move(f);
  return self();
}
template <class Self>
Self& TweenHandle<Self>::OnUpdate(std::function<void()> f) {
  if (auto* c = mgr_ ? mgr_->ColdOf(index_, gen_) : nullptr) {
    mgr_->hot_[index_].hasUpdate = static_cast<bool>(f);
    c->onUpdate = std::move(f);
  }
  return self();
}
template <class Self>
Self& TweenHandle<Self>::OnStepComplete(std::function<void()> f) {
  if (auto* c = mgr_ ? mgr_->ColdOf(index_, gen_) : nullptr) c->onStepComplete = std::move(f);
  return self();
}
template <class Self>
Self& TweenHandle<Self>::OnComplete(std::function<void()> f) {
  if (auto* c = mgr_ ? mgr_->ColdOf(index_, gen_) : nullptr) c->onComplete = std::move(f);
  return self();
}
template <class Self>
Self& TweenHandle<Self>::OnKill(std::function<void()> f) {
  if (auto* c = mgr_ ? mgr_->ColdOf(index_, gen_) : nullptr) c->onKill = std::move(f);
  return self();
}
template <class Self>
void TweenHandle<Self>::Pause() const {
  if (mgr_) mgr_->SetPaused(index_, gen_, 0);
}
template <class Self>
void TweenHandle<Self>::Play() const {
  if (mgr_) mgr_->SetPaused(index_, gen_, 1);
}
template <class Self>
void TweenHandle<Self>::TogglePause() const {
  if (mgr_) mgr_->SetPaused(index_, gen_, 2);
}
template <class Self>
void TweenHandle<Self>::Kill(bool complete) const {
  if (mgr_) mgr_->KillHandle(index_, gen_, complete);
}
template <class Self>
void TweenHandle<Self>::Complete() const {
  if (mgr_) mgr_->KillHandle(index_, gen_, true);
}

}  // namespace bf
