// The World runs a frame: time, lifecycle passes, timed routines, named scheduled calls, deferred
// destruction and scene loads. One World is current at a time; game code reaches it through
// World::Current() and the static helpers below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/animation/tween.h"
#include "platform/base/inline_function.h"
#include "platform/scene/feedback.h"
#include "platform/scene/object.h"
#include "platform/scene/pool.h"

namespace bf {

struct TimeState {
  float deltaTime = 0;          // scaled frame time
  float unscaledDeltaTime = 0;  // real frame time
  float timeScale = 1;
  float time = 0;                // scaled seconds since start
  float unscaledTime = 0;        // real seconds since start
  float timeSinceLevelLoad = 0;  // scaled seconds since the last scene load
  float fixedDeltaTime = 0.02f;  // the physics step
  int64_t frameCount = 0;
};

// What a routine waits for before its next step.
struct Wait {
  enum class Kind { Frame, Seconds, RealSeconds, Done } kind = Kind::Done;
  float seconds = 0;
  static Wait NextFrame() { return {Kind::Frame, 0}; }
  static Wait Seconds(float s) { return {Kind::Seconds, s}; }
  static Wait RealSeconds(float s) { return {Kind::RealSeconds, s}; }
  static Wait Done() { return {Kind::Done, 0}; }
};

// A routine is a step function: each call runs one step and says what to wait for next.
// Kept inline when small (a delayed call with a reference or two): starting one allocates nothing.
using RoutineStep = InlineFunction<Wait(), 64>;

struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

// Engine systems (physics, navigation, tweens, audio...) plug into the frame at fixed points.
enum class FramePhase {
  FixedStep,     // before the frame's updates, once per fixed step (physics)
  BeforeUpdate,  // after starts, before every-frame updates
  AfterUpdate,   // after every-frame updates and routines, before after-frame updates (tweens)
  EndOfFrame,    // after after-frame updates (renderer and audio sync)
  FrameDone,     // after destruction and any scene load: the frame's saves are committed here
};

using SceneBuilder = std::function<bool(World&, int buildIndex)>;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& Current();
  static World* CurrentOrNull();
  static void SetCurrent(World* world);

  // --- objects ---
  GameObject* CreateObject(std::string name, Transform* parent = nullptr, bool active = true);
  // An object outside the live tree: no lifecycle runs until Spawn. Loaders fill whole trees this
  // way so that every creation moment sees every field set.
  GameObject* CreateDetached(std::string name, GameObject* parent = nullptr);
  // Puts a detached tree into play under parent: creation, then enable, for every active part.
  void Spawn(GameObject* root, Transform* parent = nullptr);
  // Copies an object and its children; references inside the copy point inside the copy.
  GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                          Transform* parent = nullptr);
  // Deferred to the end of the frame (or after delay scaled seconds).
  void Destroy(GameObject* go, float delay = 0);
  void Destroy(Component* c);
  void DontDestroyOnLoad(GameObject* go);
  const std::vector<GameObject*>& roots() const { return roots_; }
  GameObject* FindByPath(std::string_view path) const;  // "/A/B/C"
  void FindAllByName(std::string_view name, std::vector<GameObject*>& out) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const;
  size_t objectCount() const { return objects_.size(); }

  // Engine systems that live as long as the world (physics, navigation...): one of each type,
  // made on first use with T(World&) and freed with the world after its objects.
  struct Service {
    virtual ~Service() = default;
  };
  template <class T>
  T& GetService() {
    for (auto& [type, service] : services_)
      if (type == std::type_index(typeid(T))) return static_cast<T&>(*service);
    services_.emplace_back(std::type_index(typeid(T)), std::make_unique<T>(*this));
    return static_cast<T&>(*services_.back().second);
  }
  template <class T>
  T* FindService() {
    for (auto& [type, service] : services_)
      if (type == std::type_index(typeid(T))) return static_cast<T*>(service.get());
    return nullptr;
  }

  ObjectPool& pool() { return *pool_; }
  // Tweens run in scaled time after every-frame updates; a tween whose target (by convention the
  // GameObject or component it moves) is destroyed dies with it.
  TweenManager& tweens() { return *tweens_; }
  // Sounds and haptic pulses. Never null: the quiet base until SetFeedback gives another, which
  // must outlive the world or be taken back with SetFeedback(nullptr).
  Feedback& feedback() { return *feedback_; }
  void SetFeedback(Feedback* feedback) { feedback_ = feedback ? feedback : &quietFeedback_; }

  // --- frame ---
  void Step(float realDt);  // one frame of real time (scaled by timeScale)
  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }
  void SetTimeScale(float s) { time_.timeScale = s < 0 ? 0 : s; }
  void AddSystem(FramePhase phase, std::function<void(World&)> system);
  // Called with every object about to be freed (tweens, physics and audio forget it).
  void AddDestroyListener(std::function<void(Object*)> listener);

  // --- routines ---
  RoutineHandle StartRoutine(Component* host, RoutineStep step);
  void StopRoutine(RoutineHandle h);
  void StopAllRoutines(Component* host);
  bool IsRunning(RoutineHandle h) const;
  // Named scheduled calls on a host; they survive deactivation and end with the host.
  void Invoke(Component* host, std::string name, float delay, std::function<void()> fn);
  void InvokeRepeating(Component* host, std::string name, float delay, float period, std::function<void()> fn);
  void CancelInvoke(Component* host, std::string_view name);
  void CancelInvoke(Component* host);
  bool IsInvoking(Component* host, std::string_view name) const;

  // --- scenes ---
  void SetSceneBuilder(SceneBuilder builder) { sceneBuilder_ = std::move(builder); }
  // A load destroys every object not kept with DontDestroyOnLoad and kills every tween, then
  // builds the scene.
  void LoadScene(int buildIndex);  // at the end of the frame
  void LoadSceneNow(int buildIndex);
  int activeSceneIndex() const { return sceneIndex_; }
  // Called after every scene load with its build index.
  void AddSceneLoadedListener(std::function<void(int)> listener) {
    sceneLoadedListeners_.push_back(std::move(listener));
  }

  // Used by GameObject and Component.
  void OnActiveChanged(GameObject* go);
  void OnComponentEnabledChanged(Component* c);
  void Attach(GameObject* go, Component* c);  // joins the passes
  void BringAlive(Component* c);              // creation and enable of a component added at run time
  void RemoveRoot(GameObject* go);
  void AddRoot(GameObject* go);

 private:
  struct Routine {
    uint64_t id;
    Component* host;
    RoutineStep step;
    Wait::Kind kind;
    float wakeAt;       // scaled or real time, by kind
    int64_t wakeFrame;  // for NextFrame waits
    std::string name;   // non-empty for named scheduled calls
    float period = -1;  // repeating scheduled calls
    std::function<void()> call;
    bool named = false;
    bool dead = false;
  };

  static void MarkInWorld(GameObject* go, bool parentActive);
  GameObject* CloneDetached(const GameObject& original);
  void Activate(GameObject* go);    // creation and enable for a subtree that became active
  void Deactivate(GameObject* go);  // disable for a subtree that became inactive
  void Awaken(Component* c);
  void Enable(Component* c);
  void Disable(Component* c);
  void RunStarts();
  void RunRoutines();
  void FlushDestroyed();
  void FreeObject(GameObject* go);
  void KillRoutinesOf(Component* host, bool namedToo);
  void UnloadScene();
  void RemoveFromPasses(Component* c);

  TimeState time_;
  std::unique_ptr<ObjectPool> pool_;
  std::unique_ptr<TweenManager> tweens_;
  Feedback quietFeedback_;
  Feedback* feedback_ = &quietFeedback_;
  std::vector<std::pair<std::type_index, std::unique_ptr<Service>>> services_;
  float fixedAccumulator_ = 0;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
  // A pass keeps its components in creation order with a compact live flag beside each, so the
  // frame loop skips the idle ones without touching them.
  struct PassList {
    std::vector<Component*> items;
    std::vector<uint8_t> live;
  };
  void RefreshLive(Component* c);
  static void CompactPass(PassList& pass, bool late);
  PassList updaters_;
  PassList lateUpdaters_;
  std::vector<Component*> startQueue_;
  std::vector<Component*> startScratch_;
  bool passesDirty_ = false;
  std::vector<Routine> routines_;
  std::vector<Routine> newRoutines_;
  uint64_t nextRoutineId_ = 1;
  uint64_t nextOrder_ = 1;
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  struct DelayedDestroy {
    Ref<GameObject> go;
    float at;
  };
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<std::function<void(World&)>> systems_[5];
  std::vector<GameObject*> activeScratch_;  // OnActiveChanged's list of objects that change
  // Lists for Activate and Deactivate, one set per nesting level (the lifecycle calls they make
  // may switch other objects), kept so that showing and hiding pooled objects allocates nothing.
  struct Scratch {
    std::vector<GameObject*> tree;
    std::vector<Component*> comps;
    std::vector<std::pair<Object*, Object*>> clones;  // CloneDetached's original-to-copy pairs
  };
  struct ScratchLease {
    World& world;
    Scratch& scratch;
    explicit ScratchLease(World& w) : world(w), scratch(w.TakeScratch()) {}
    ~ScratchLease() { --world.scratchDepth_; }
  };
  Scratch& TakeScratch();
  // FlushDestroyed's lists.
  struct FlushLists {
    std::vector<GameObject*> doomed, queue, tree;
    std::vector<Component*> doomedComponents, comps;
    std::vector<const void*> targets;
  };
  FlushLists flushLists_;
  bool flushing_ = false;
  using CloneMap = std::vector<std::pair<Object*, Object*>>;
  void CloneTree(const GameObject& src, GameObject* dst, CloneMap& map);
  std::vector<std::unique_ptr<Scratch>> scratch_;
  size_t scratchDepth_ = 0;
  std::vector<std::function<void(Object*)>> destroyListeners_;
  SceneBuilder sceneBuilder_;
  std::vector<std::function<void(int)>> sceneLoadedListeners_;
  int sceneIndex_ = -1;
  int pendingScene_ = -1;
  bool inPass_ = false;
};

// Static helpers in the style game code expects.
struct Time {
  static float deltaTime() { return World::Current().time().deltaTime; }
  static float unscaledDeltaTime() { return World::Current().time().unscaledDeltaTime; }
  static float time() { return World::Current().time().time; }
  static float unscaledTime() { return World::Current().time().unscaledTime; }
  static float timeSinceLevelLoad() { return World::Current().time().timeSinceLevelLoad; }
  static float timeScale() { return World::Current().time().timeScale; }
  static void SetTimeScale(float s) { World::Current().SetTimeScale(s); }
  static int64_t frameCount() { return World::Current().time().frameCount; }
};

inline void Destroy(GameObject* go, float delay = 0) {
  if (go) World::Current().Destroy(go, delay);
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  for (const auto& o : objects_) {
    if (o->destroyRequested() || (!includeInactive && !o->activeInHierarchy())) continue;
    if (T* c = o->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
void World::FindObjectsOfType(std::vector<T*>& out, bool includeInactive) const {
  for (const auto& o : objects_) {
    if (o->destroyRequested() || (!includeInactive && !o->activeInHierarchy())) continue;
    o->GetComponents<T>(out);
  }
}

}  // namespace bf
