/*
 * Recycles copies of template objects instead of destroying them. Copies are known by instance id,
 * and those given back wait, inactive, in a list keyed by the template's address. Spawn takes from
 * that list or makes a new copy; Return hides a copy and puts it back. A serial raised at each
 * reuse ties a delayed return to the spawn that asked for it, and Update carries out the returns
 * that have come due.
 */
#include "platform/scene/pool.h"

#include <algorithm>

#include "platform/scene/world.h"

namespace bf {

ObjectPool::ObjectPool(World& world) : world_(world) { pending_.reserve(256); }

GameObject* ObjectPool::Spawn(const GameObject& templ, const Vector3& position, const Quaternion& rotation,
                              Transform* parent) {
  auto& list = free_[&templ];
  while (!list.empty()) {
    Ref<GameObject> ref = list.back();
    list.pop_back();
    GameObject* go = ref.get();
    // Copies destroyed while waiting are dropped here, and the search goes on to the next one.
    if (!go || go->destroyRequested()) continue;
    Info& info = info_[go->instanceId()];
    info.free = false;
    ++info.serial;
    // Parent, position and rotation are set before activation, so the copy wakes at its new pose
    // and not at its old one.
    if (go->transform()->parent() != parent) go->transform()->SetParent(parent, false);
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
    go->SetActive(true);
    return go;
  }
  return MakeCopy(templ, position, rotation, parent);
}

GameObject* ObjectPool::MakeCopy(const GameObject& templ, const Vector3& position, const Quaternion& rotation,
                                 Transform* parent) {
  // A fresh copy starts hidden so it is placed before it comes to life.
  if (info_.size() >= forgetAt_) {
    Forget();
    // The next sweep waits until the survivors have doubled, with a floor of 256: 300 left gives
    // 600, 40 left gives 256.
    forgetAt_ = std::max<size_t>(256, info_.size() * 2);
  }
  GameObject* go = world_.Instantiate(templ, position, rotation, parent);
  // Every return takes a reference to it: its liveness block is made with it, not at a return.
  go->lifeBlock();
  Info& info = info_[go->instanceId()];
  info.go = go;
  info.templ = &templ;
  info.serial = 1;
  if (!go->activeSelf()) go->SetActive(true);
  return go;
}

void ObjectPool::Return(GameObject* go) {
  if (!go || go->destroyRequested()) return;
  auto it = info_.find(go->instanceId());
  if (it == info_.end()) {
    // Not one of ours: a plain destroy keeps callers from leaking it.
    world_.Destroy(go);
    return;
  }
  if (it->second.free) return;
  // Marked before deactivation, so a nested Return of the same copy stops at the check above and
  // cannot list it twice.
  it->second.free = true;
  go->SetActive(false);
  free_[it->second.templ].push_back(Ref<GameObject>(go));
}

void ObjectPool::Return(GameObject* go, float delay) {
  if (!go) return;
  if (delay <= 0) {
    Return(go);
    return;
  }
  auto it = info_.find(go->instanceId());
  uint32_t serial = it == info_.end() ? 0 : it->second.serial;
  pending_.push_back({Ref<GameObject>(go), serial, now_ + delay});
}

void ObjectPool::Update(float time) {
  now_ = time;
  for (size_t i = 0; i < pending_.size();) {
    PendingReturn& p = pending_[i];
    GameObject* go = p.go.get();
    if (!go) {
      pending_[i] = std::move(pending_.back());
      pending_.pop_back();
      continue;
    }
    if (p.at > now_) {
      ++i;
      continue;
    }
    auto it = info_.find(go->instanceId());
    // Worked out before the entry is overwritten, since p refers into pending_. A return scheduled
    // under serial 2 is dropped once a respawn has made it 3.
    bool sameSpawn = it != info_.end() && it->second.serial == p.serial && !it->second.free;
    pending_[i] = std::move(pending_.back());
    pending_.pop_back();
    if (sameSpawn) Return(go);
  }
}

void ObjectPool::Reserve(const GameObject& templ, int count) {
  if (count <= 0) return;
  int& held = reserved_[&templ];
  held += count;
  int made = 0;
  // Copies in use count as well as waiting ones: with 5 held and 3 alive, 2 are made.
  for (const auto& [id, info] : info_) made += info.templ == &templ && info.go && !info.go->destroyRequested();
  for (; made < held; ++made) Return(MakeCopy(templ, {0, -1000, 0}, Quaternion::identity(), nullptr));
}

void ObjectPool::Unreserve(const GameObject& templ, int count) {
  auto it = reserved_.find(&templ);
  if (it == reserved_.end()) return;
  it->second -= count;
  if (it->second <= 0) reserved_.erase(it);
}

bool ObjectPool::IsPooled(const GameObject* go) const { return go && info_.count(go->instanceId()) > 0; }

size_t ObjectPool::FreeCount(const GameObject& templ) const {
  auto it = free_.find(&templ);
  if (it == free_.end()) return 0;
  size_t n = 0;
  for (const auto& r : it->second) n += r ? 1 : 0;
  return n;
}

void ObjectPool::Forget() {
  auto gone = [](const Ref<GameObject>& r) { return !r || r->destroyRequested(); };
  // Delayed returns are not swept here; Update drops those whose object is gone.
  std::erase_if(info_, [&](const auto& e) { return gone(e.second.go); });
  // A destroyed template's list goes with its last copy; a live one's comes back when next spawned.
  for (auto it = free_.begin(); it != free_.end();) {
    std::erase_if(it->second, gone);
    it = it->second.empty() ? free_.erase(it) : std::next(it);
  }
}

}  // namespace bf
