/*
 * Owns the game objects of a world, drives the lifecycle of their components and advances
 * everything one frame at a time. Trees are built detached and enter play through Spawn, which
 * gives components their order and pass slots and then runs Awake before OnEnable; Start waits in
 * a queue for the next RunStarts. Step runs starts, fixed steps, updates, routines, tweens and
 * late updates, then carries out the destruction and scene change asked for meanwhile. Destroy
 * merely marks and queues; FlushDestroyed makes the callbacks and frees the memory, so callbacks
 * can still read a doomed object.
 */
#include "platform/scene/world.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/base/assert.h"
#include "platform/base/log.h"

namespace bf {

namespace {
World* g_current = nullptr;
// Limits the catch-up after a slow frame; Step drops the time left over once this many fixed steps
// have run.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

World::World() : pool_(std::make_unique<ObjectPool>(*this)), tweens_(std::make_unique<TweenManager>()) {
  // The first world made becomes the current one; a later one has to be chosen with SetCurrent, or
  // is current just while it steps, loads or is torn down.
  if (!g_current) g_current = this;
  routines_.reserve(256);
  newRoutines_.reserve(64);
}

World::~World() {
  // Tear down like a last scene unload: every component is disabled and destroyed, so anything it
  // subscribed to (the static event hub above all) is left clean.
  World* previous = g_current;
  // OnDisable and OnDestroy callbacks may ask for World::Current(), which has to be this world
  // while it is torn down.
  g_current = this;
  // Goes through objects_ rather than roots_, so detached and persistent objects are included.
  // Children are queued as well as their parents; the flush skips those that already went with
  // their root.
  for (auto& o : objects_)
    if (!o->destroyRequested_) {
      o->destroyRequested_ = true;
      destroyQueue_.push_back(o.get());
    }
  FlushDestroyed();
  routines_.clear();
  newRoutines_.clear();
  objects_.clear();
  services_.clear();
  // A world that was current leaves none behind, so no pointer to it survives.
  g_current = previous == this ? nullptr : previous;
}

World& World::Current() { return *g_current; }
World* World::CurrentOrNull() { return g_current; }
void World::SetCurrent(World* world) { g_current = world; }

// ---------------------------------------------------------------- objects

GameObject* World::CreateDetached(std::string name, GameObject* parent) {
  // The world owns the object from here on, but roots_ does not list it and no component wakes
  // until Spawn. With a parent given, the new object is linked under it at once.
  auto owned = std::make_unique<GameObject>(std::move(name));
  GameObject* go = owned.get();
  go->world_ = this;
  objects_.push_back(std::move(owned));
  if (parent) {
    go->transform_.parent_ = &parent->transform_;
    go->transform_.Touch();
    parent->transform_.children_.push_back(&go->transform_);
  }
  return go;
}

GameObject* World::CreateObject(std::string name, Transform* parent, bool active) {
  GameObject* go = CreateDetached(std::move(name));
  // Set before Spawn, so an object created inactive gets no Awake until it is first activated.
  go->activeSelf_ = active;
  Spawn(go, parent);
  return go;
}

// Sets the flags for the whole tree before any callback runs. An inactive middle object switches
// off what is below it: active root, inactive child, active grandchild leaves the grandchild
// inactive in the hierarchy.
void World::MarkInWorld(GameObject* go, bool parentActive) {
  go->inWorld_ = true;
  go->activeInHierarchy_ = go->activeSelf() && parentActive;
  for (Transform* child : go->transform()->children()) MarkInWorld(child->gameObject(), go->activeInHierarchy_);
}

void World::Spawn(GameObject* root, Transform* parent) {
  // Spawning an object already in play does nothing; linking it again would list it twice.
  if (root->inWorld_) return;
  if (parent) {
    root->transform_.parent_ = parent;
    root->transform_.Touch();
    parent->children_.push_back(&root->transform_);
  } else {
    roots_.push_back(root);
  }
  bool parentActive = !parent || parent->gameObject()->activeInHierarchy_;
  MarkInWorld(root, parentActive);
  // Every component of the tree joins the passes, then the active ones come to life.
  std::vector<GameObject*> stack{root};
  // An explicit stack walks the tree parent first. Attaching comes before Activate, so each
  // component has its slot by the time a callback can change its live flag.
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    for (auto& c : go->components_) Attach(go, c.get());
    // Pushed last to first, so the first child is popped first: with children A and B, A's whole
    // subtree gets its order numbers before B.
    auto& kids = go->transform_.children_;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  if (root->activeInHierarchy_) Activate(root);
}

void World::Attach(GameObject* go, Component* c) {
  // An order_ of 0 marks a component that has not joined yet, so a second call cannot give it two
  // slots. One on a detached object waits for Spawn.
  if (!go->inWorld_ || c->order_ != 0) return;
  if (!c->type_) Log("component without a registered type added to " + go->Path());
  c->order_ = nextOrder_++;
  // A component without a registered type says nothing about its hooks, so it joins both passes.
  uint32_t hooks = c->type_ ? c->type_->hooks : (kHookUpdate | kHookLateUpdate);
  if (hooks & kHookUpdate) {
    c->updateSlot_ = static_cast<int>(updaters_.items.size());
    updaters_.items.push_back(c);
    // The slot starts idle; RefreshLive turns it on once the component has started.
    updaters_.live.push_back(0);
  }
  if (hooks & kHookLateUpdate) {
    c->lateSlot_ = static_cast<int>(lateUpdaters_.items.size());
    lateUpdaters_.items.push_back(c);
    lateUpdaters_.live.push_back(0);
  }
}

// The conditions are tested again after Awaken, because Awake may disable the component,
// deactivate its object or already have led to its enable.
void World::BringAlive(Component* c) {
  if (c->destroyed_ || !c->gameObject_->activeInHierarchy_) return;
  if (!c->awoken_) Awaken(c);
  if (c->enabled_ && !c->onEnableCalled_ && !c->destroyed_ && c->gameObject_->activeInHierarchy_) Enable(c);
}

static void CollectTree(GameObject* go, std::vector<GameObject*>& out, bool activeOnly) {
  if (activeOnly && !go->activeInHierarchy()) return;
  out.push_back(go);
  for (Transform* child : go->transform()->children()) CollectTree(child->gameObject(), out, activeOnly);
}

// Lists are kept per nesting depth, so an Activate started from inside a callback does not
// overwrite the lists its caller is walking. They sit behind unique_ptr, so growing scratch_
// leaves earlier references valid.
World::Scratch& World::TakeScratch() {
  if (scratchDepth_ == scratch_.size()) scratch_.push_back(std::make_unique<Scratch>());
  Scratch& s = *scratch_[scratchDepth_++];
  s.tree.clear();
  s.comps.clear();
  return s;
}

void World::Activate(GameObject* go) {
  ScratchLease lease(*this);
  std::vector<GameObject*>& tree = lease.scratch.tree;
  CollectTree(go, tree, true);
  // All creation moments first, then all enables, so an enable can rely on every sibling's creation.
  std::vector<Component*>& comps = lease.scratch.comps;
  // The components are copied into a flat list first: an Awake that adds a component may
  // reallocate components_, which would break a loop running over it directly.
  for (GameObject* o : tree)
    for (auto& c : o->components_) comps.push_back(c.get());
  // Each condition is read just before the call, since an earlier Awake in this loop may have
  // deactivated objects or woken others.
  for (Component* c : comps)
    if (!c->awoken_ && !c->destroyed_ && c->gameObject_->activeInHierarchy_) Awaken(c);
  for (Component* c : comps)
    if (c->enabled_ && !c->onEnableCalled_ && !c->destroyed_ && c->gameObject_->activeInHierarchy_) Enable(c);
}

// Expects the activity flags to be cleared already, as OnActiveChanged does, so OnDisable sees the
// object as inactive.
void World::Deactivate(GameObject* go) {
  ScratchLease lease(*this);
  std::vector<GameObject*>& tree = lease.scratch.tree;
  CollectTree(go, tree, false);
  for (GameObject* o : tree) {
    // Skips an object that an earlier OnDisable in this loop has switched back on.
    if (o->activeInHierarchy_) continue;
    for (auto& c : o->components_) {
      if (c->onEnableCalled_) Disable(c.get());
      // Stops plain routines, even those of a component that was itself disabled. Named invokes
      // are spared and keep running on an inactive object.
      if (c->routineCount_ > 0) KillRoutinesOf(c.get(), false);
    }
  }
}

// Only collects, parent first, the objects whose effective state would change, comparing against
// flags that are still the old ones.
static void RecomputeActive(GameObject* go, bool parentActive, std::vector<GameObject*>& changed) {
  bool now = go->activeSelf() && parentActive;
  if (now != go->activeInHierarchy()) changed.push_back(go);
  // activeInHierarchy_ is private; World is a friend of GameObject, so the caller sets it.
  for (Transform* child : go->transform()->children()) RecomputeActive(child->gameObject(), now, changed);
}

void World::OnActiveChanged(GameObject* go) {
  if (!go->inWorld_) return;
  // One buffer for every change: the lifecycle calls below may change activity again, but only
  // after the buffer is done with.
  std::vector<GameObject*>& changed = activeScratch_;
  changed.clear();
  const Transform* p = go->transform_.parent();
  bool parentActive = !p || p->gameObject()->activeInHierarchy_;
  RecomputeActive(go, parentActive, changed);
  if (changed.empty()) return;
  // The list is parent first, so its first entry is go itself; if go's effective state stays the
  // same, nothing below it changes either.
  GameObject* top = changed.front();
  // One direction serves the whole list. Switching go off lists its active descendants and leaves
  // out those already inactive, and switching it on does the reverse.
  bool becameActive = !top->activeInHierarchy_;
  for (GameObject* o : changed) o->activeInHierarchy_ = becameActive;
  changed.clear();
  if (becameActive) {
    Activate(top);
  } else {
    Deactivate(top);
  }
}

// While the object is detached or inactive only the enabled flag counts; Activate reads it later.
// A first enable on an active object may also be the component's first Awake.
void World::OnComponentEnabledChanged(Component* c) {
  GameObject* go = c->gameObject_;
  if (!go->inWorld_ || !go->activeInHierarchy_ || c->destroyed_) return;
  if (c->enabled_) {
    if (!c->awoken_) Awaken(c);
    if (c->enabled_ && !c->onEnableCalled_) Enable(c);
  } else if (c->onEnableCalled_) {
    Disable(c);
  }
}

// Has to run after each change to started_ or onEnableCalled_, since the update loops look at this
// byte alone. A component enabled but not yet started reads 0, so its Update cannot come before
// its Start.
void World::RefreshLive(Component* c) {
  uint8_t live = c->started_ && c->onEnableCalled_ && !c->destroyed_ ? 1 : 0;
  if (c->updateSlot_ >= 0) updaters_.live[static_cast<size_t>(c->updateSlot_)] = live;
  if (c->lateSlot_ >= 0) lateUpdaters_.live[static_cast<size_t>(c->lateSlot_)] = live;
}

// Closes the gaps in place and keeps the order. With A, destroyed B and C, C moves from slot 2 to
// slot 1, and its stored slot must follow or RefreshLive would write another component's flag.
void World::CompactPass(PassList& pass, bool late) {
  size_t out = 0;
  for (size_t i = 0; i < pass.items.size(); ++i) {
    Component* c = pass.items[i];
    if (c->destroyed_) continue;
    pass.items[out] = c;
    pass.live[out] = pass.live[i];
    (late ? c->lateSlot_ : c->updateSlot_) = static_cast<int>(out);
    ++out;
  }
  pass.items.resize(out);
  pass.live.resize(out);
}

void World::Awaken(Component* c) {
  BF_ASSERT(!c->awoken_ && !c->destroyed_, "a component is created once, and never after its destruction");
  // Set before the call, so an Awake that toggles its own object does not get a second Awake.
  c->awoken_ = true;
  c->Awake();
}

void World::Enable(Component* c) {
  BF_ASSERT(c->awoken_ && !c->onEnableCalled_, "enabled only after creation, and not twice without a disable");
  // Flag and live byte are set before the callback, so an OnEnable that disables the component
  // again finds a consistent state to undo.
  c->onEnableCalled_ = true;
  RefreshLive(c);
  c->OnEnable();
  // A component switched off and on before its Start is queued once, thanks to startQueued_. One
  // that has started does not start again on a later enable.
  if (!c->started_ && !c->startQueued_) {
    c->startQueued_ = true;
    startQueue_.push_back(c);
  }
}

void World::Disable(Component* c) {
  // Cleared before OnDisable, so a disable asked for from inside the callback is not run twice,
  // and the component is out of the update passes at once.
  c->onEnableCalled_ = false;
  RefreshLive(c);
  c->OnDisable();
}

void World::AddRoot(GameObject* go) { roots_.push_back(go); }

void World::RemoveRoot(GameObject* go) {
  auto it = std::find(roots_.begin(), roots_.end(), go);
  if (it != roots_.end()) roots_.erase(it);
}

// UnloadScene looks for this flag on top objects, so a child is moved to the top first; otherwise
// it would go with its parent.
void World::DontDestroyOnLoad(GameObject* go) {
  if (!go) return;
  if (go->transform_.parent()) go->transform_.SetParent(nullptr);
  go->dontDestroyOnLoad_ = true;
}

void World::CloneTree(const GameObject& src, GameObject* dst, CloneMap& map) {
  // The copy's lists are made at their size at once, not grown one entry at a time.
  dst->components_.reserve(src.components().size());
  dst->transform_.children_.reserve(src.transform()->children().size());
  dst->tag = src.tag;
  dst->SetLayer(src.layer());
  dst->SetActive(src.activeSelf());
  dst->transform()->SetLocalPosition(src.transform()->localPosition());
  dst->transform()->SetLocalRotation(src.transform()->localRotation());
  dst->transform()->SetLocalScale(src.transform()->localScale());
  // The source is stored as a key for address lookups; the const_cast is not used to change it.
  map.emplace_back(const_cast<GameObject*>(&src), dst);
  for (const auto& c : src.components()) {
    // Parts already queued for destruction are left out of the copy, here and for the children
    // below.
    if (c->destroyRequested()) continue;
    const ComponentType* type = c->type();
    if (!type || !type->clone) {
      Log("cannot copy a component of " + src.Path() + ": its type is not copyable");
      continue;
    }
    Component* copy = dst->AddComponent(type->clone(*c), type);
    map.emplace_back(c.get(), copy);
  }
  for (const Transform* child : src.transform()->children()) {
    if (child->gameObject()->destroyRequested()) continue;
    GameObject* d = CreateDetached(child->gameObject()->name, dst);
    CloneTree(*child->gameObject(), d, map);
  }
}

// A detached copy of original's tree whose references inside the tree point inside the copy.
GameObject* World::CloneDetached(const GameObject& original) {
  GameObject* copy = CreateDetached(original.name);
  // The pairs live in the world's lists, sorted for the lookups: copying a soldier or an arrow
  // again allocates no map.
  ScratchLease lease(*this);
  CloneMap& map = lease.scratch.clones;
  map.clear();
  CloneTree(original, copy, map);
  // Sorted after the whole tree is copied, because remap searches by address and a reference may
  // point to an object copied later than its holder.
  std::sort(map.begin(), map.end(),
            [](const auto& a, const auto& b) { return std::less<Object*>()(a.first, b.first); });
  auto remap = [&map](Object* o) -> Object* {
    auto it = std::lower_bound(map.begin(), map.end(), o,
                               [](const auto& p, Object* key) { return std::less<Object*>()(p.first, key); });
    // A reference to something in the original tree becomes its counterpart in the copy; one that
    // leads outside the tree, or is null, is not found and stays as it is.
    return it == map.end() || it->first != o ? o : it->second;
  };
  for (auto& [from, to] : map) {
    auto* toC = dynamic_cast<Component*>(to);
    if (toC && toC->type_ && toC->type_->remapReferences) toC->type_->remapReferences(*toC, remap);
  }
  return copy;
}

GameObject* World::Instantiate(const GameObject& original, Transform* parent) {
  GameObject* copy = CloneDetached(original);
  if (!parent) {
    // A root copy stands where the original stands in the world.
    copy->transform_.SetLocalPosition(original.transform()->position());
    // The scale is not converted: the copy keeps the original's local scale, without that of the
    // original's parents.
    copy->transform_.SetLocalRotation(original.transform()->rotation());
  }
  // Under a parent it keeps the original's local pose.
  Spawn(copy, parent);
  return copy;
}

GameObject* World::Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                               Transform* parent) {
  GameObject* copy = CloneDetached(original);
  if (parent) {
    // Linked for a moment so that the world position and rotation are converted into the parent's
    // space. The link comes off again because Spawn makes the real one, including the entry in the
    // parent's children.
    copy->transform_.parent_ = parent;
    copy->transform_.SetPosition(position);
    copy->transform_.SetRotation(rotation);
    copy->transform_.parent_ = nullptr;
    copy->transform_.Touch();
  } else {
    copy->transform_.SetLocalPosition(position);
    copy->transform_.SetLocalRotation(rotation);
  }
  Spawn(copy, parent);
  return copy;
}

void World::Destroy(GameObject* go, float delay) {
  if (!go || go->destroyRequested_) return;
  if (delay > 0) {
    // Does not mark the object, so an immediate Destroy can still overtake it; the Ref is then
    // empty and Step drops the entry. The delay runs in scaled time: asked for at 12 with a delay
    // of 3, it is carried out in the first frame at 15 or later.
    delayedDestroys_.push_back({Ref<GameObject>(go), time_.time + delay});
    return;
  }
  go->destroyRequested_ = true;
  destroyQueue_.push_back(go);
}

void World::Destroy(Component* c) {
  if (!c || c->destroyRequested_) return;
  // Marked at once, so a second request is ignored and copies leave the component out; its
  // callbacks wait for the flush.
  c->destroyRequested_ = true;
  componentDestroyQueue_.push_back(c);
}

GameObject* World::FindByPath(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  // Several roots may share a name, so the search goes on: for "Room/Door" the first Room that has
  // a Door wins. Inactive objects are found too.
  for (GameObject* root : roots_) {
    if (root->name != head || root->destroyed_) continue;
    if (slash == std::string_view::npos) return root;
    if (Transform* t = root->transform()->Find(path.substr(slash + 1))) return t->gameObject();
  }
  return nullptr;
}

// Appends to out without clearing it, parents before children and inactive objects included.
void World::FindAllByName(std::string_view name, std::vector<GameObject*>& out) const {
  std::vector<GameObject*> tree;
  for (GameObject* root : roots_) CollectTree(root, tree, false);
  for (GameObject* o : tree)
    if (o->name == name) out.push_back(o);
}

// ---------------------------------------------------------------- frame

void World::AddSystem(FramePhase phase, std::function<void(World&)> system) {
  systems_[static_cast<int>(phase)].push_back(std::move(system));
}

void World::AddDestroyListener(std::function<void(Object*)> listener) {
  destroyListeners_.push_back(std::move(listener));
}

void World::RunStarts() {
  // Repeats until the queue is empty, so objects spawned by a Start get their own Start in the
  // same call.
  while (!startQueue_.empty()) {
    // Swapped out because a Start may queue more components while this list is being walked.
    startScratch_.swap(startQueue_);
    for (Component* c : startScratch_) {
      // Cleared before the test below, so a component skipped because it is inactive can queue
      // again at its next enable.
      c->startQueued_ = false;
      if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled()) continue;
      BF_ASSERT(c->awoken_ && c->onEnableCalled_, "a component starts only after its creation and enable");
      c->started_ = true;
      RefreshLive(c);
      c->Start();
    }
    startScratch_.clear();
  }
}

void World::Step(float realDt) {
  World* previous = g_current;
  g_current = this;
  // A negative step counts as zero, so the clocks do not run backwards for it.
  if (realDt < 0) realDt = 0;
  time_.unscaledDeltaTime = realDt;
  time_.deltaTime = realDt * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime += realDt;
  time_.timeSinceLevelLoad += time_.deltaTime;
  ++time_.frameCount;

  RunStarts();  // starts come before the first physics step of an object, too
  fixedAccumulator_ += time_.deltaTime;
  int steps = 0;
  // Leftover time is carried to the next frame: with a fixed step of 0.02 and 0.05 gathered, two
  // steps run and 0.01 remains.
  while (fixedAccumulator_ >= time_.fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
    for (auto& s : systems_[static_cast<int>(FramePhase::FixedStep)]) s(*this);
    fixedAccumulator_ -= time_.fixedDeltaTime;
    ++steps;
  }
  // At the cap the rest is thrown away, so one long frame slows the simulation down instead of
  // burdening the frames after it.
  if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;

  // Catches whatever the fixed steps brought to life, so it can take part in this frame's Update.
  RunStarts();
  for (auto& s : systems_[static_cast<int>(FramePhase::BeforeUpdate)]) s(*this);

  // Components added during a pass join it only after their start, so the loops read size each time.
  for (size_t i = 0; i < updaters_.items.size(); ++i)
    if (updaters_.live[i]) updaters_.items[i]->Update();
  RunRoutines();
  tweens_->Update(time_.deltaTime, time_.unscaledDeltaTime);
  for (auto& s : systems_[static_cast<int>(FramePhase::AfterUpdate)]) s(*this);
  // Objects made during updates, routines or tweens start here and so still get LateUpdate in this
  // frame.
  RunStarts();
  for (size_t i = 0; i < lateUpdaters_.items.size(); ++i)
    if (lateUpdaters_.live[i]) lateUpdaters_.items[i]->LateUpdate();
  for (auto& s : systems_[static_cast<int>(FramePhase::EndOfFrame)]) s(*this);
  pool_->Update(time_.time);

  if (!delayedDestroys_.empty()) {
    // The index moves on only when nothing is erased, since erasing shifts the next entry into the
    // same place.
    for (size_t i = 0; i < delayedDestroys_.size();) {
      if (!delayedDestroys_[i].go) {
        delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
      } else if (time_.time >= delayedDestroys_[i].at) {
        GameObject* go = delayedDestroys_[i].go.get();
        delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
        // Queues the object, and the flush just below takes it out in this same frame.
        Destroy(go);
      } else {
        ++i;
      }
    }
  }
  FlushDestroyed();
  if (pendingScene_ >= 0) {
    int index = pendingScene_;
    // Reset before loading, so a scene that asks for another one while it is being built has that
    // request kept for the next frame.
    pendingScene_ = -1;
    LoadSceneNow(index);
  }
  for (auto& s : systems_[static_cast<int>(FramePhase::FrameDone)]) s(*this);
  // Gives the current world back to whoever had it; if there was none, this world stays current.
  g_current = previous ? previous : this;
}

// ---------------------------------------------------------------- routines

RoutineHandle World::StartRoutine(Component* host, RoutineStep step) {
  // An inactive or doomed host gets an empty handle and the first step is not run.
  if (!host || host->destroyRequested_ || !host->gameObject_ || !host->gameObject_->activeInHierarchy_) return {};
  uint64_t id = nextRoutineId_++;
  // The first step runs at once, like any call.
  Wait w = step();
  // Finished in its first step: the handle has an id, but no routine is stored, so IsRunning gives
  // false.
  if (w.kind == Wait::Kind::Done) return {id};
  Routine r{id, host, std::move(step), w.kind, 0, 0, {}, -1, {}, false, false};
  r.wakeAt = w.kind == Wait::Kind::RealSeconds ? time_.unscaledTime + w.seconds : time_.time + w.seconds;
  r.wakeFrame = time_.frameCount + 1;
  // The host may have been deactivated by its own first step.
  if (host->destroyRequested_ || !host->gameObject_->activeInHierarchy_) return {id};
  // Counts the host's live entries in both lists. Each place that marks a routine dead must lower
  // it, or the early return in KillRoutinesOf goes wrong.
  ++host->routineCount_;
  newRoutines_.push_back(std::move(r));
  return {id};
}

void World::Invoke(Component* host, std::string name, float delay, std::function<void()> fn) {
  // A negative period marks a single call.
  InvokeRepeating(host, std::move(name), delay, -1, std::move(fn));
}

// Unlike StartRoutine this accepts an inactive host. The entry is named, which keeps it apart from
// plain routines: it is cancelled by name or by host, not by a handle.
void World::InvokeRepeating(Component* host, std::string name, float delay, float period, std::function<void()> fn) {
  if (!host || host->destroyRequested_) return;
  Routine r{nextRoutineId_++,
            host,
            {},
            Wait::Kind::Seconds,
            time_.time + delay,
            time_.frameCount + 1,
            std::move(name),
            period,
            std::move(fn),
            true,
            false};
  ++host->routineCount_;
  newRoutines_.push_back(std::move(r));
}

void World::CancelInvoke(Component* host, std::string_view name) {
  for (auto* list : {&routines_, &newRoutines_})
    for (Routine& r : *list)
      if (!r.dead && r.named && r.host == host && r.name == name) {
        // Marked, not erased, because the call may come from inside RunRoutines, which is walking
        // this list by index.
        r.dead = true;
        --host->routineCount_;
      }
}

void World::CancelInvoke(Component* host) {
  for (auto* list : {&routines_, &newRoutines_})
    for (Routine& r : *list)
      if (!r.dead && r.named && r.host == host) {
        r.dead = true;
        --host->routineCount_;
      }
}

bool World::IsInvoking(Component* host, std::string_view name) const {
  for (const auto* list : {&routines_, &newRoutines_})
    for (const Routine& r : *list)
      if (!r.dead && r.named && r.host == host && r.name == name) return true;
  return false;
}

void World::StopRoutine(RoutineHandle h) {
  if (!h) return;
  for (auto* list : {&routines_, &newRoutines_})
    for (Routine& r : *list)
      if (r.id == h.id && !r.dead && !r.named) {
        r.dead = true;
        --r.host->routineCount_;
        return;
      }
}

void World::StopAllRoutines(Component* host) { KillRoutinesOf(host, false); }

bool World::IsRunning(RoutineHandle h) const {
  if (!h) return false;
  // A dead entry can stay in the lists until the next pass, so finding the id is not enough.
  for (const auto* list : {&routines_, &newRoutines_})
    for (const Routine& r : *list)
      if (r.id == h.id) return !r.dead;
  return false;
}

// Destruction passes namedToo as true and ends everything; deactivation and StopAllRoutines pass
// false and leave the named invokes running.
void World::KillRoutinesOf(Component* host, bool namedToo) {
  if (host->routineCount_ == 0) return;
  for (auto* list : {&routines_, &newRoutines_})
    for (Routine& r : *list)
      if (!r.dead && r.host == host && (namedToo || !r.named)) {
        r.dead = true;
        --host->routineCount_;
      }
}

void World::RunRoutines() {
  // Routines started before this pass; ones started during it wait for the next frame's pass.
  for (Routine& r : newRoutines_) routines_.push_back(std::move(r));
  newRoutines_.clear();
  bool anyDead = false;
  // Stays right through the pass, because routines started meanwhile go into newRoutines_.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    Routine& r = routines_[i];
    if (r.dead) {
      anyDead = true;
      continue;
    }
    // Every wait lasts at least until the next frame, however short its delay.
    bool due = time_.frameCount >= r.wakeFrame;
    switch (r.kind) {
      case Wait::Kind::Frame:
        break;
      case Wait::Kind::Seconds:
        due = due && time_.time >= r.wakeAt;
        break;
      case Wait::Kind::RealSeconds:
        due = due && time_.unscaledTime >= r.wakeAt;
        break;
      case Wait::Kind::Done:
        due = false;
        break;
    }
    if (!due) continue;
    if (r.named) {
      if (r.period >= 0) {
        // Counted from the planned time, not from now, so delays do not add up: due at 2.0 with a
        // period of 0.5 and run at 2.1, the next call is due at 2.5. A period of 0 uses the fixed
        // step instead, and wakeFrame limits either to one call a frame.
        r.wakeAt += r.period > 0 ? r.period : time_.fixedDeltaTime;
        r.wakeFrame = time_.frameCount + 1;
      } else {
        // Marked dead before the call, so inside it IsInvoking no longer counts this entry and the
        // function may schedule itself again.
        r.dead = true;
        --r.host->routineCount_;
        anyDead = true;
      }
      // The call may start routines or cancel itself; routines_ is not resized during the pass.
      routines_[i].call();
      continue;
    }
    Wait w = r.step();
    Routine& again = routines_[i];
    // The step may have stopped its own routine or deactivated its host. The count was lowered
    // then, so it must not be lowered again here.
    if (again.dead) {
      anyDead = true;
      continue;
    }
    if (w.kind == Wait::Kind::Done) {
      again.dead = true;
      --again.host->routineCount_;
      anyDead = true;
      continue;
    }
    again.kind = w.kind;
    // A routine's wait is measured from now, unlike the repeating calls above, which keep to their
    // schedule.
    again.wakeAt = w.kind == Wait::Kind::RealSeconds ? time_.unscaledTime + w.seconds : time_.time + w.seconds;
    again.wakeFrame = time_.frameCount + 1;
  }
  if (anyDead) {
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const Routine& r) { return r.dead; }),
                    routines_.end());
  }
}

// ---------------------------------------------------------------- destruction and scenes

void World::FlushDestroyed() {
  if (destroyQueue_.empty() && componentDestroyQueue_.empty()) return;
  // The world's own lists, kept between flushes, so a frame with deaths allocates none; a flush
  // started from inside one (a scene unloaded by a destroy callback) uses lists of its own.
  FlushLists own;
  const bool outermost = !flushing_;
  FlushLists& lists = outermost ? flushLists_ : own;
  flushing_ = true;
  std::vector<GameObject*>& doomed = lists.doomed;
  std::vector<Component*>& doomedComponents = lists.doomedComponents;
  doomed.clear();
  doomedComponents.clear();
  // Callbacks may destroy further objects and components, so the queues are emptied again and
  // again until no new request is left.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    std::vector<Component*>& comps = lists.comps;
    comps.clear();
    comps.swap(componentDestroyQueue_);
    for (Component* c : comps) {
      if (c->destroyed_) continue;
      if (c->onEnableCalled_) Disable(c);
      // A component that never woke gets no OnDestroy, so the two callbacks stay paired.
      if (c->awoken_) c->OnDestroy();
      KillRoutinesOf(c, true);
      doomedComponents.push_back(c);
    }
    std::vector<GameObject*>& queue = lists.queue;
    queue.clear();
    queue.swap(destroyQueue_);
    for (GameObject* root : queue) {
      // Already taken along with a parent handled earlier, so its callbacks have run.
      if (root->destroyed_) continue;
      std::vector<GameObject*>& tree = lists.tree;
      tree.clear();
      CollectTree(root, tree, false);
      for (GameObject* o : tree) {
        // Marks the descendants too, so a callback that destroys one of them does not queue it a
        // second time.
        o->destroyRequested_ = true;
        for (auto& c : o->components_)
          if (c->onEnableCalled_) Disable(c.get());
      }
      // Starts after the whole tree is disabled, so an OnDestroy does not meet a sibling that is
      // still enabled.
      for (GameObject* o : tree) {
        for (auto& c : o->components_) {
          if (c->awoken_ && !c->destroyed_) c->OnDestroy();
          KillRoutinesOf(c.get(), true);
        }
      }
      // The flags change after all callbacks of the tree, which therefore still see its objects as
      // alive. The memory itself stays until the end of the flush.
      for (GameObject* o : tree) {
        o->destroyed_ = true;
        if (o->life_) o->life_->alive = false;
        for (auto& c : o->components_) {
          c->destroyed_ = true;
          if (c->life_) c->life_->alive = false;
        }
        o->ForgetLookups();
        doomed.push_back(o);
      }
      // Out of the tree now; children go with their root.
      if (root->transform_.parent_) {
        auto& s = root->transform_.parent_->children_;
        s.erase(std::find(s.begin(), s.end(), &root->transform_));
        root->transform_.parent_ = nullptr;
        root->transform_.Touch();
      } else {
        RemoveRoot(root);
      }
    }
  }
  for (Component* c : doomedComponents) {
    c->destroyed_ = true;
    if (c->life_) c->life_->alive = false;
    c->gameObject_->ForgetLookups();
  }
  auto dead = [](Component* c) { return c->destroyed_; };
  // Must come before anything is freed, since the passes and the start queue hold bare pointers
  // and the compaction reads each component's destroyed_ flag.
  CompactPass(updaters_, false);
  CompactPass(lateUpdaters_, true);
  startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), dead), startQueue_.end());
  // One pass over the tweens for all the doomed: a battle's deaths would each scan them all.
  std::vector<const void*>& targets = lists.targets;
  targets.clear();
  // An estimate of room for each object and about three components; more still fit, at the cost of
  // growing the list.
  targets.reserve(doomedComponents.size() + doomed.size() * 4);
  for (Component* c : doomedComponents) targets.push_back(c);
  for (GameObject* o : doomed) {
    targets.push_back(o);
    for (auto& c : o->components_) targets.push_back(c.get());
  }
  std::sort(targets.begin(), targets.end());
  // Comes before the memory goes, because tween getters and setters may hold bare pointers into
  // the doomed objects.
  tweens_->KillTargets(targets);
  // Listeners hear of the components before their object, and can still read both: everything is
  // flagged as destroyed but not yet freed.
  for (auto& l : destroyListeners_) {
    for (Component* c : doomedComponents) l(c);
    for (GameObject* o : doomed) {
      for (auto& c : o->components_) l(c.get());
      l(o);
    }
  }
  for (Component* c : doomedComponents) {
    auto& list = c->gameObject_->components_;
    if (c->gameObject_->destroyed_) continue;  // freed with its object below
    list.erase(std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }));
  }
  if (!doomed.empty()) {
    // Dropping the owning pointers frees the objects together with their components; any bare
    // pointer to them is dangling from here on.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const auto& o) { return o->destroyed_; }),
                   objects_.end());
  }
  if (outermost) flushing_ = false;
}

// Takes effect at the end of Step, after the flush; a later request in the same frame replaces
// this one.
void World::LoadScene(int buildIndex) { pendingScene_ = buildIndex; }

void World::UnloadScene() {
  // No animation of the outgoing scene runs on into the next, persistent objects' included; the
  // next scene's objects start theirs as they come alive, so nothing may kill tweens after this.
  tweens_->KillAll();
  std::vector<GameObject*> roots = roots_;
  for (GameObject* root : roots)
    if (!root->dontDestroyOnLoad_) Destroy(root);
  // Detached leftovers (templates built by a loader but never spawned) go too.
  for (auto& o : objects_)
    if (!o->inWorld_ && !o->transform_.parent_ && !o->dontDestroyOnLoad_ && !o->destroyRequested_) {
      o->destroyRequested_ = true;
      destroyQueue_.push_back(o.get());
    }
  FlushDestroyed();
  pool_->Forget();  // the copies it kept went with the scene
}

void World::LoadSceneNow(int buildIndex) {
  World* previous = g_current;
  g_current = this;
  // The old scene is gone before the builder runs, so a failed load leaves just the persistent
  // objects in play.
  UnloadScene();
  // Index and level time are set before the builder, so creation callbacks of the new scene
  // already read the new values.
  sceneIndex_ = buildIndex;
  time_.timeSinceLevelLoad = 0;
  bool ok = sceneBuilder_ ? sceneBuilder_(*this, buildIndex) : false;
  if (!sceneBuilder_) Log("no scene builder: scene " + std::to_string(buildIndex) + " is empty");
  if (ok) {
    // Told only of a load that worked, after the builder has returned.
    for (auto& l : sceneLoadedListeners_) l(buildIndex);
  }
  g_current = previous ? previous : this;
}

}  // namespace bf
