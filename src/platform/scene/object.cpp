/*
 * Implements object identity and liveness, the transform hierarchy, game objects that own
 * components, and the allocator those components come from. Local poses are the source of truth:
 * setters that take world values convert them to local ones, and Refresh derives the cached world
 * pose from the chain of parents. Changes of parent, activity and enabled state are passed on to
 * the World when there is one to tell. Messages go through the handler tables of a component's
 * type and its bases.
 */
#include "platform/scene/object.h"

#include <algorithm>
#include <cstring>

#include "platform/scene/world.h"

namespace bf {

namespace {
// Ids start at 1 and count up without reuse. The counter is not atomic, so objects must not be
// created on two threads at once.
uint64_t g_nextObjectId = 1;
}

Object::Object() : id_(g_nextObjectId++) {}
// A copy is a new object: it takes its own id and does not share the source's life block, so
// references to the source do not follow it.
Object::Object(const Object&) : id_(g_nextObjectId++) {}

Object::~Object() {
  if (life_) {
    life_->alive = false;
    // The object gives up its own share of the count. If references remain, the block outlives the
    // object and they can still read alive as false.
    if (--life_->refs == 0) delete life_;
  }
}

LifeBlock* Object::lifeBlock() {
  if (!life_) {
    life_ = new LifeBlock();
    // The block is made on first request, which may come after the object was marked destroyed; it
    // then starts out dead.
    life_->alive = !destroyed_;
  }
  return life_;
}

// ---------------------------------------------------------------- Transform

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

int Transform::GetSiblingIndex() const {
  // A root gets 0 whatever its place among the world's roots.
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  // The size is taken after the erase, so with three children the index is held to 0..2, and 2
  // puts this one last.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  // A parent at or below this transform is refused, since the link would close a loop and the
  // walks up the parents would not end.
  if (parent == parent_ || (parent && parent->IsChildOf(this))) return;
  // The world pose must be read before the relink, because afterwards it would be worked out
  // through the new parent.
  Vector3 pos = position();
  Quaternion rot = rotation();
  Vector3 scale = lossyScale();
  World* world = gameObject_->world();
  if (parent_) {
    auto& s = parent_->children_;
    s.erase(std::find(s.begin(), s.end(), this));
  } else if (world && gameObject_->inWorld_) {
    world->RemoveRoot(gameObject_);
  }
  parent_ = parent;
  Touch();
  if (parent_) {
    parent_->children_.push_back(this);
  } else if (world && gameObject_->inWorld_) {
    world->AddRoot(gameObject_);
  }
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    // World scale 6 under a parent of scale 3 becomes local scale 2. On an axis where the parent's
    // scale is zero the world value is kept, which avoids the division.
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
    SetLocalScale({ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                   ps.z != 0 ? scale.z / ps.z : scale.z});
  }
  // A new parent can change whether the object is active in the hierarchy, so the World is told
  // once the links and pose are settled.
  if (world && gameObject_->inWorld_) world->OnActiveChanged(gameObject_);
}

void Transform::DetachChildren() {
  while (!children_.empty()) children_.back()->SetParent(nullptr);
}

// Matches one name per level among direct children and backtracks: for "a/b" with two children
// named "a", the second is tried when the first has no "b".
static Transform* FindPath(const Transform* from, std::string_view path) {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (Transform* child : from->children()) {
    if (child->gameObject()->name != head) continue;
    if (slash == std::string_view::npos) return child;
    if (Transform* found = FindPath(child, path.substr(slash + 1))) return found;
  }
  return nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  if (path.empty()) return nullptr;
  return FindPath(this, path);
}

// The world pose is worked out by the same walk up the parents, in the same order of float
// operations, as it always was, so a cached pose is bit for bit the pose walked afresh; it is
// only walked again after a change above or at this transform. The parents are refreshed
// first, which keeps "dirty implies every descendant dirty" for Invalidate's early stop.
void Transform::Refresh() const {
  uint64_t stamp = changed_;
  if (parent_) {
    if (parent_->poseDirty_) parent_->Refresh();
    // The stamp is the newest change on the whole chain: own 5 and parent 9 give 9. The parent's
    // value is current only because it was refreshed just above.
    stamp = parent_->chainStamp_ > stamp ? parent_->chainStamp_ : stamp;
  }
  Vector3 p = localPosition_;
  Quaternion q = localRotation_;
  Vector3 s = localScale_;
  for (const Transform* t = parent_; t; t = t->parent_) {
    // Each step takes p from the child's space to the parent's by scale, rotation, then offset. A
    // child at x = 1 under an unrotated parent at x = 10 with scale 2 ends at 12.
    p = t->localPosition_ + t->localRotation_ * Vector3::Scale(t->localScale_, p);
    q = t->localRotation_ * q;
    s = Vector3::Scale(t->localScale_, s);
  }
  worldPosition_ = p;
  worldRotation_ = q;
  worldScale_ = s;
  chainStamp_ = stamp;
  poseDirty_ = false;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
  Vector3 r = localPosition_ + localRotation_ * Vector3::Scale(localScale_, p);
  return parent_ ? parent_->TransformPoint(r) : r;
}

// Undoes TransformPoint from the outermost parent inwards, and at each level removes offset,
// rotation and scale in that order. For position 10 and scale 2, 14 comes back as 2. An axis
// scaled to zero cannot be undone and yields 0.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  Vector3 local = parent_ ? parent_->InverseTransformPoint(p) : p;
  Vector3 d = Quaternion::Inverse(localRotation_) * (local - localPosition_);
  return {localScale_.x != 0 ? d.x / localScale_.x : 0, localScale_.y != 0 ? d.y / localScale_.y : 0,
          localScale_.z != 0 ? d.z / localScale_.z : 0};
}

void Transform::SetPosition(const Vector3& p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(const Quaternion& q) {
  // The product is normalized so that rounding errors do not build up in the stored rotation; a
  // root stores q as given.
  SetLocalRotation(parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).Normalized() : q);
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& up) {
  Vector3 d = worldPoint - position();
  // A point at the transform's own position gives no direction, so the rotation is left alone.
  if (d.SqrMagnitude() > 0) SetRotation(Quaternion::LookRotation(d, up));
}

void HeldRotation::Apply(Transform& t, const Quaternion& world) {
  const Quaternion parent = t.parent() ? t.parent()->rotation() : Quaternion::identity();
  auto same = [](const Quaternion& a, const Quaternion& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  // Nothing is set when the parent's rotation, the wanted one and the local one all match the last
  // call byte for byte, so an unchanged hold leaves the transform untouched.
  if (same(parent, parent_) && same(world, world_) && same(t.localRotation(), local_)) return;
  t.SetRotation(world);
  parent_ = parent;
  world_ = world;
  // Read back after the set, so that a later change of the local rotation by other code is noticed
  // and overridden.
  local_ = t.localRotation();
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string n) : name(std::move(n)) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (world_ && inWorld_) {
    world_->OnActiveChanged(this);
  } else {
    const Transform* p = transform_.parent();
    // Outside a world the hierarchy flag is worked out here from the parent's flag.
    activeInHierarchy_ = activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
  }
}

Component* GameObject::AddComponent(std::unique_ptr<Component> c, const ComponentType* type) {
  Component* raw = c.get();
  // The owner and type are filled in before Attach and BringAlive, so the component is complete
  // when the World receives it. The game object keeps ownership; the returned pointer is only a
  // view.
  raw->gameObject_ = this;
  if (type) raw->type_ = type;
  components_.push_back(std::move(c));
  ForgetLookups();
  if (world_ && inWorld_) {
    world_->Attach(this, raw);
    world_->BringAlive(raw);
  }
  return raw;
}

void GameObject::SendMessage(std::string_view msg, const MessageArg& arg) {
  // Handlers may add components; walk by index over a stable count.
  size_t n = components_.size();
  // Components added by a handler do not get this message, and the second test guards against a
  // list that has shrunk.
  for (size_t i = 0; i < n && i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->destroyed_) c->ReceiveMessage(msg, arg);
  }
}

void GameObject::SendMessageUpwards(std::string_view msg, const MessageArg& arg) {
  // Starts with this object. Each parent is read after the handlers have run, so one that moves
  // the object changes the rest of the route.
  for (Transform* t = &transform_; t; t = t->parent()) t->gameObject()->SendMessage(msg, arg);
}

std::string GameObject::Path() const {
  std::string path;
  // Names are put in front while walking up, so "b" under the root "a" gives "/a/b".
  for (const Transform* t = &transform_; t; t = t->parent()) path = "/" + t->gameObject()->name + path;
  return path;
}

// ---------------------------------------------------------------- Component

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUseSlabs = false;  // let the address checker see every component on its own
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUseSlabs = false;
#else
constexpr bool kUseSlabs = true;
#endif
#else
constexpr bool kUseSlabs = true;
#endif

// Free lists per 16-byte size class, refilled from 64 KiB chunks that live as long as the process.
class Slabs {
 public:
  static constexpr std::size_t kAlign = 16;
  static constexpr std::size_t kMaxSize = 1024;
  static constexpr std::size_t kChunk = 64 * 1024;

  void* Allocate(std::size_t size) {
    // Rounds up to the size class: 40 bytes fall in class 3, a block of 48. The largest size,
    // 1024, gives class 64, the last slot of free_.
    std::size_t cls = (size + kAlign - 1) / kAlign;
    FreeNode*& head = free_[cls];
    if (!head) Refill(cls);
    FreeNode* n = head;
    head = n->next;
    return n;
  }
  // The size must fall in the same class as at allocation, or the block would join a list of
  // another block size. The link is written into the freed block itself, and the block freed last
  // is handed out first.
  void Release(void* p, std::size_t size) {
    std::size_t cls = (size + kAlign - 1) / kAlign;
    auto* n = static_cast<FreeNode*>(p);
    n->next = free_[cls];
    free_[cls] = n;
  }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  void Refill(std::size_t cls) {
    std::size_t stride = cls * kAlign;
    auto* chunk = static_cast<unsigned char*>(::operator new(kChunk, std::align_val_t(kAlign)));
    // For class 3 the stride is 48, which gives 1365 blocks and leaves 16 bytes of the chunk
    // unused. The class is at least 1, because a class object never has size zero.
    std::size_t count = kChunk / stride;
    // Thread the free list front to back so allocations run in address order.
    for (std::size_t i = count; i-- > 0;) {
      auto* n = reinterpret_cast<FreeNode*>(chunk + i * stride);
      n->next = free_[cls];
      free_[cls] = n;
    }
  }
  FreeNode* free_[kMaxSize / kAlign + 1] = {};
};

Slabs& ComponentSlabs() {
  static Slabs* slabs = new Slabs();  // never freed: components may outlive static destruction order
  return *slabs;
}

}  // namespace

void* Component::operator new(std::size_t size) {
  if (!kUseSlabs || size > Slabs::kMaxSize) return ::operator new(size);
  return ComponentSlabs().Allocate(size);
}

void Component::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  // This test must mirror the one in operator new, so that memory goes back where it came from.
  // The virtual destructor makes size that of the actual derived type.
  if (!kUseSlabs || size > Slabs::kMaxSize) {
    ::operator delete(p);
    return;
  }
  ComponentSlabs().Release(p, size);
}

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without a world only the flag changes.
  if (World* w = world()) w->OnComponentEnabledChanged(this);
}

bool Component::ReceiveMessage(std::string_view name, const MessageArg& arg) {
  if (!type_) return false;
  bool handled = false;
  // Handlers run from the component's own type towards its bases, and each match is called, so a
  // derived handler runs before a base one of the same name and does not replace it.
  for (const ComponentType* t = type_; t; t = t->base) {
    for (const auto& [n, h] : t->messages) {
      if (n == name) {
        h(*this, arg);
        handled = true;
      }
    }
  }
  return handled;
}

}  // namespace bf
