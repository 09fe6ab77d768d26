// Game objects, transforms and components: the tree every scene is made of.
//
// A GameObject owns its components and its Transform; the World owns every GameObject. Lifecycle
// moments (creation, enable, start, every frame, after every frame, disable, destroy) are driven by
// the World. Destruction is deferred to the end of the frame, so a destroyed object still counts
// until then. Ref<T> is a checked reference that reads as null once its object is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/base/assert.h"
#include "platform/base/math.h"

namespace bf {

class World;
class GameObject;
class Transform;
class Component;
class Collider;
struct ComponentType;

// Shared liveness flag for checked references; lives as long as the object or any Ref to it.
struct LifeBlock {
  int refs = 1;
  bool alive = true;
};

// Common base of GameObject and Component: identity and liveness.
class Object {
 public:
  Object();
  Object(const Object&);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  uint64_t instanceId() const { return id_; }
  // False from the end of the frame in which the object was destroyed.
  bool alive() const { return !destroyed_; }
  // True once Destroy was called (it still counts until the frame ends).
  bool destroyRequested() const { return destroyRequested_; }

  LifeBlock* lifeBlock();

 protected:
  friend class World;
  uint64_t id_;
  bool destroyRequested_ = false;
  bool destroyed_ = false;
  LifeBlock* life_ = nullptr;
};

// A reference that becomes null when its object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }
  Ref(const Ref& o) noexcept { Copy(o); }
  Ref& operator=(const Ref& o) {
    if (this != &o) {
      Release();
      Copy(o);
    }
    return *this;
  }
  Ref& operator=(T* p) {
    Reset(p);
    return *this;
  }
  ~Ref() { Release(); }

  T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* p) const { return get() == p; }
  bool operator==(const Ref& o) const { return get() == o.get(); }

 private:
  void Reset(T* p) {
    Release();
    if (!p) return;
    ptr_ = p;
    life_ = static_cast<Object*>(p)->lifeBlock();
    ++life_->refs;
  }
  void Copy(const Ref& o) {
    ptr_ = o.ptr_;
    life_ = o.life_;
    if (life_) ++life_->refs;
  }
  void Release() {
    if (life_ && --life_->refs == 0) delete life_;
    life_ = nullptr;
    ptr_ = nullptr;
  }
  T* ptr_ = nullptr;
  LifeBlock* life_ = nullptr;
};

// Position, rotation and scale relative to a parent, with ordered children.
class Transform {
 public:
  explicit Transform(GameObject* owner) : gameObject_(owner) { Touch(); }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return gameObject_; }
  Transform* parent() const { return parent_; }
  Transform* root();
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const {
    BF_ASSERT(i >= 0 && static_cast<size_t>(i) < children_.size(), "child index within the child count");
    return children_[static_cast<size_t>(i)];
  }
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  // Re-parents; keeps the world pose unless worldPositionStays is false.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  void DetachChildren();
  bool IsChildOf(const Transform* ancestor) const;
  // First descendant with this name (a "/"-separated path walks several levels).
  Transform* Find(std::string_view path) const;

  const Vector3& localPosition() const { return localPosition_; }
  const Quaternion& localRotation() const { return localRotation_; }
  const Vector3& localScale() const { return localScale_; }
  // Writing the value already there is no change: the world poses below stay cached and the
  // stamp stays put (labels and layouts write the same place every frame).
  void SetLocalPosition(const Vector3& p) {
    if (SameBits(localPosition_, p)) return;
    localPosition_ = p;
    Touch();
  }
  void SetLocalRotation(const Quaternion& q) {
    if (SameBits(localRotation_, q)) return;
    localRotation_ = q;
    Touch();
  }
  void SetLocalScale(const Vector3& s) {
    if (SameBits(localScale_, s)) return;
    localScale_ = s;
    Touch();
  }
  Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

  // The world pose is kept from one change to the next (see Refresh).
  Vector3 position() const {
    if (poseDirty_) Refresh();
    return worldPosition_;
  }
  Quaternion rotation() const {
    if (poseDirty_) Refresh();
    return worldRotation_;
  }
  Vector3 lossyScale() const {
    if (poseDirty_) Refresh();
    return worldScale_;
  }
  void GetWorldPose(Vector3& position, Quaternion& rotation, Vector3& lossyScale) const {
    if (poseDirty_) Refresh();
    position = worldPosition_;
    rotation = worldRotation_;
    lossyScale = worldScale_;
  }
  Vector3 eulerAngles() const { return rotation().EulerAngles(); }
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
  }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }

  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
  void Translate(const Vector3& d) { SetPosition(position() + d); }
  void Rotate(const Vector3& eulerDegrees) { SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDegrees)); }
  void LookAt(const Vector3& worldPoint, const Vector3& up = Vector3::up());

  // One component may watch this transform's local pose and parent (a UI rectangle does, so
  // the layout visits only what changed): told after every change. Null clears it.
  using Watcher = void (*)(Component* owner);
  void SetWatcher(Component* owner, Watcher fn) {
    watcherOwner_ = owner;
    watcher_ = fn;
  }
  Component* watcherOwner() const { return watcherOwner_; }

  // When this transform or one of its parents last changed (its local pose or its parent), on a
  // clock that only moves forward: a world pose worked out at stamp S still holds while the
  // stamp reads S. Lets the physics skip the colliders that stand still.
  uint64_t ChainStamp() const {
    if (poseDirty_) Refresh();
    return chainStamp_;
  }

 private:
  template <class T>
  static bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
  // Every change of the local pose or of the parent comes through here.
  void Touch() {
    changed_ = ++edits_;
    Invalidate();
    if (watcher_) watcher_(watcherOwner_);
  }
  // Marks this transform and its descendants for a new world pose. A dirty transform's
  // descendants are all dirty too (Refresh cleans the parents first), so the walk stops there.
  void Invalidate() {
    if (poseDirty_) return;
    poseDirty_ = true;
    for (Transform* child : children_) child->Invalidate();
  }
  void Refresh() const;
  static inline uint64_t edits_ = 0;
  uint64_t changed_ = 0;
  Watcher watcher_ = nullptr;
  Component* watcherOwner_ = nullptr;
  mutable uint64_t chainStamp_ = 0;
  mutable bool poseDirty_ = true;
  mutable Vector3 worldPosition_;
  mutable Quaternion worldRotation_;
  mutable Vector3 worldScale_{1, 1, 1};
  friend class GameObject;
  friend class World;
  GameObject* gameObject_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_{1, 1, 1};
};

// A world rotation set again frame after frame (labels turned to the camera): the local rotation
// is worked out anew only when the rotation asked for or the parent's changed, and would come out
// the same otherwise.
class HeldRotation {
 public:
  void Apply(Transform& t, const Quaternion& world);

 private:
  Quaternion parent_{0, 0, 0, 0}, world_{0, 0, 0, 0}, local_{0, 0, 0, 0};
};

// Argument of a message delivered by name.
struct MessageArg {
  enum class Kind { None, Int, Float, String, Object } kind = Kind::None;
  int i = 0;
  float f = 0;
  std::string s;
  Object* object = nullptr;

  MessageArg() = default;
  static MessageArg Int(int v) {
    MessageArg a;
    a.kind = Kind::Int;
    a.i = v;
    return a;
  }
  static MessageArg Float(float v) {
    MessageArg a;
    a.kind = Kind::Float;
    a.f = v;
    return a;
  }
  static MessageArg String(std::string v) {
    MessageArg a;
    a.kind = Kind::String;
    a.s = std::move(v);
    return a;
  }
  static MessageArg Obj(Object* v) {
    MessageArg a;
    a.kind = Kind::Object;
    a.object = v;
    return a;
  }
};

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";

  Transform* transform() { return &transform_; }
  const Transform* transform() const { return &transform_; }
  World* world() const { return world_; }

  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  bool CompareTag(std::string_view t) const { return tag == t; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  Component* AddComponent(std::unique_ptr<Component> c, const ComponentType* type = nullptr);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  void GetComponents(std::vector<T*>& out) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the handler registered under name on every component of this object and each ancestor.
  void SendMessageUpwards(std::string_view name, const MessageArg& arg = {});
  // Calls the handler on the components of this object only.
  void SendMessage(std::string_view name, const MessageArg& arg = {});

  // "/"-separated path of names from the root.
  std::string Path() const;

  // GetComponent remembers its last few answers (the UI asks the same objects for the same
  // types every frame); anything that changes the components forgets them.
  void ForgetLookups() const {
    for (Lookup& l : lookups_) l.tag = nullptr;
  }

 private:
  friend class World;
  friend class Transform;
  struct Lookup {
    const void* tag = nullptr;
    void* found = nullptr;  // the T* found, null included
  };
  static constexpr int kLookups = 4;
  template <class T>
  static inline const char kLookupTag = 0;
  mutable Lookup lookups_[kLookups];
  mutable uint8_t nextLookup_ = 0;
  Transform transform_{this};
  World* world_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool dontDestroyOnLoad_ = false;
  bool inWorld_ = false;
};

// Which lifecycle moments a component type overrides; found at compile time.
enum ComponentHooks : uint32_t {
  kHookUpdate = 1u << 0,
  kHookLateUpdate = 1u << 1,
  kHookTrigger = 1u << 2,  // OnTriggerEnter or OnTriggerExit
};

class Component : public Object {
 public:
  // Components come from size-class slabs, so the components of one class sit side by side in
  // creation order and a frame pass walks memory in order.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  Component() = default;
  // Copies carry the designer's values, never the bookkeeping of the original.
  Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const { return gameObject_->transform(); }
  World* world() const { return gameObject_ ? gameObject_->world() : nullptr; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }
  const ComponentType* type() const { return type_; }

  template <class T>
  T* GetComponent() const {
    return gameObject_->GetComponent<T>();
  }

  // Delivers a message by name: the handlers its class registered (see RegisterMessage below).
  // Returns false when the class has no handler of that name.
  virtual bool ReceiveMessage(std::string_view name, const MessageArg& arg);

  // Lifecycle moments, called by the World.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // After fields of a live component were changed from outside (the console): push them where
  // they matter (a collider's shape into physics).
  virtual void OnValidate() {}
  // Trigger contacts, delivered by the physics layer to the components of both objects.
  virtual void OnTriggerEnter(Collider* /*other*/) {}
  virtual void OnTriggerExit(Collider* /*other*/) {}

 private:
  friend class World;
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
  const ComponentType* type_ = nullptr;
  uint64_t order_ = 0;  // creation order: the order of every pass
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;  // enabled and its object active: OnEnable was the last call
  bool startQueued_ = false;
  int routineCount_ = 0;
  int updateSlot_ = -1;  // index in the world's pass lists, -1 when not in them
  int lateSlot_ = -1;
};

// What the platform knows of a component class: how to make and copy it and which moments it uses.
// Scene data adds a name and field table to the same entry.
struct ComponentType {
  std::string name;
  std::type_index type = typeid(void);
  uint32_t hooks = 0;
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  // Fixes references inside a copy; set by scene data for types with reference fields.
  std::function<void(Component& copy, const std::function<Object*(Object*)>& remap)> remapReferences;
  // The registered base class, whose messages reach this class too.
  const ComponentType* base = nullptr;
  // Message handlers by name, shared by every instance of the class.
  std::vector<std::pair<std::string, std::function<void(Component&, const MessageArg&)>>> messages;
};

template <class T>
constexpr uint32_t DetectHooks() {
  uint32_t hooks = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>) hooks |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>) hooks |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), decltype(&Component::OnTriggerEnter)> ||
                !std::is_same_v<decltype(&T::OnTriggerExit), decltype(&Component::OnTriggerExit)>)
    hooks |= kHookTrigger;
  return hooks;
}

// The one entry per component class, created on first use.
template <class T>
ComponentType& ComponentTypeOf() {
  static ComponentType* type = [] {
    auto* t = new ComponentType();
    t->type = typeid(T);
    t->hooks = DetectHooks<T>();
    if constexpr (std::is_default_constructible_v<T>) t->create = [] { return std::make_unique<T>(); };
    if constexpr (std::is_copy_constructible_v<T>)
      t->clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
    return t;
  }();
  return *type;
}

// Registers a handler of messages by name for every instance of T:
//   RegisterMessage<AnimationEvents>("Hit", &AnimationEvents::Hit);            // void Hit()
//   RegisterMessage<Relay>("OnPiece", [](Relay& r, const MessageArg& a) {...});
template <class T>
void RegisterMessage(std::string name, std::function<void(T&, const MessageArg&)> handler) {
  ComponentTypeOf<T>().messages.emplace_back(
      std::move(name), [h = std::move(handler)](Component& c, const MessageArg& a) { h(static_cast<T&>(c), a); });
}
template <class T>
void RegisterMessage(std::string name, void (T::*method)()) {
  RegisterMessage<T>(std::move(name), [method](T& t, const MessageArg&) { (t.*method)(); });
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...), &ComponentTypeOf<T>()));
}

template <class T>
T* GameObject::GetComponent() const {
  const void* tag = &kLookupTag<T>;
  for (const Lookup& l : lookups_)
    if (l.tag == tag) return static_cast<T*>(l.found);
  T* found = nullptr;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) {
      found = t;
      break;
    }
  lookups_[nextLookup_] = {tag, found};
  nextLookup_ = static_cast<uint8_t>((nextLookup_ + 1) % kLookups);
  return found;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const Transform* t = &transform_; t; t = t->parent()) {
    const GameObject* go = t->gameObject();
    if (!includeInactive && !go->activeInHierarchy()) continue;
    if (T* c = go->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (T* c = GetComponent<T>()) return c;
  for (const Transform* child : transform_.children())
    if (T* c = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return c;
  return nullptr;
}

template <class T>
void GameObject::GetComponents(std::vector<T*>& out) const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return;
  GetComponents<T>(out);
  for (const Transform* child : transform_.children())
    child->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
}

}  // namespace bf
