#include "battle/SoldierSpawnInfo.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "battle/NPCController.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"
#include "ui/RadialTimerUI.h"

namespace bf {

namespace {

bool NameSaysElite(const std::string& name) {
  static constexpr char kWord[] = "elite";
  constexpr size_t n = sizeof(kWord) - 1;
  for (size_t i = 0; i + n <= name.size(); ++i) {
    size_t k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(name[i + k])) == kWord[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

// A fight refers to its colliders in every contact: their liveness blocks come now, with the rest
// of the soldier, rather than in the frames it fights.
void MakeColliderLifeBlocks(GameObject* go) {
  for (const auto& c : go->components())
    if (dynamic_cast<Collider*>(c.get())) c->lifeBlock();
  for (Transform* child : go->transform()->children()) MakeColliderLifeBlocks(child->gameObject());
}

}  // namespace

BF_REGISTER_COMPONENT(SoldierSpawnInfo) {
  r.Field("isEnemy", &SoldierSpawnInfo::isEnemy);
  r.Field("spawnTime", &SoldierSpawnInfo::spawnTime);
  r.Field("baseType", &SoldierSpawnInfo::baseType);
  r.Field("npcType", &SoldierSpawnInfo::npcType);
  r.Field("soldierTemplate", &SoldierSpawnInfo::soldierTemplate);
  r.Field("eliteTemplate", &SoldierSpawnInfo::eliteTemplate);
  r.Field("spawnPoint", &SoldierSpawnInfo::spawnPoint);
  r.Field("defendLine", &SoldierSpawnInfo::defendLine);
  r.Field("attackLine", &SoldierSpawnInfo::attackLine);
  r.Field("radialTimerUI", &SoldierSpawnInfo::radialTimerUI);
  r.Field("list", &SoldierSpawnInfo::list);
  r.Field("indices", &SoldierSpawnInfo::indices);
  // Elite soldiers are told apart by name; an elite template without the word would make every
  // soldier of the kind elite.
  r.Validate([](const SoldierSpawnInfo& s, std::vector<std::string>& errors) {
    if (const GameObject* t = s.eliteTemplate.get(); t && !NameSaysElite(t->name))
      errors.push_back("eliteTemplate " + s.eliteTemplate.name + " is named \"" + t->name +
                       "\", expected a name containing \"elite\"");
  });
  r.Callable("SpawnNPC", [](SoldierSpawnInfo& s) {
    NPCController* c = s.SpawnNPC(1, static_cast<int>(s.list.size()) + 1);
    if (!c) return ConsoleResult::Error("no template to spawn from");
    return ConsoleResult::Ok(c->gameObject()->name + " slot " + std::to_string(c->posIndex));
  });
  r.Callable("SpawnReinforcement", [](SoldierSpawnInfo& s, float x, float y, float z) {
    NPCController* c = s.SpawnReinforcement({x, y, z});
    if (!c) return ConsoleResult::Error("no template to spawn from");
    return ConsoleResult::Ok(c->gameObject()->name);
  });
}

void SoldierSpawnInfo::Start() {
  if (RadialTimerUI* dial = radialTimerUI.get()) dial->spawnTime = spawnTime;
  // The formation paths are built on first use; building them now keeps that out of the frame
  // that first sends an army along one (the wave's start).
  for (BezierCurve* c : {DefendPath(), AttackPath()})
    if (c) c->path();
}

void SoldierSpawnInfo::RefillIndices() {
  indices.clear();
  for (int i = kSlotCount - 1; i >= 0; --i) indices.push_back(i);
}

int SoldierSpawnInfo::PopIndex() {
  if (indices.empty()) RefillIndices();
  int index = indices.back();
  indices.pop_back();
  return index;
}

void SoldierSpawnInfo::ReturnIndex(int index) {
  if (index >= 0) indices.push_back(index);
}

BezierCurve* SoldierSpawnInfo::LinePath(GameObject* line) {
  if (!line || line->transform()->childCount() == 0) return nullptr;
  return line->transform()->GetChild(0)->gameObject()->GetComponent<BezierCurve>();
}

const GameObject* SoldierSpawnInfo::ChooseTemplate() const {
  if (!isEnemy && eliteTemplate) {
    const int owned = PPController::GetEliteSoldierCount(npcType);
    if (owned > 0) {
      int elite = 0;
      for (const Ref<NPCController>& c : list)
        if (const NPCController* s = c.get()) elite += NameSaysElite(s->gameObject()->name);
      for (const Ref<NPCController>& c : Arriving())
        if (const NPCController* s = c.get()) elite += NameSaysElite(s->gameObject()->name);
      if (elite < owned) return eliteTemplate.get();
    }
  }
  return soldierTemplate.get();
}

int SoldierSpawnInfo::ArrivingCount() const {
  int n = 0;
  for (const Ref<NPCController>& c : Arriving()) n += c.get() != nullptr;
  return n;
}

Vector3 SoldierSpawnInfo::SpawnPosition() const {
  const GameObject* at = spawnPoint ? spawnPoint.get() : gameObject();
  return at->transform()->position();
}

NPCController* SoldierSpawnInfo::Make(const GameObject* templ, Vector3 position, float yaw) {
  if (!templ) return nullptr;
  GameObject* go = world()->Instantiate(*templ, position, Quaternion::identity());
  go->transform()->SetPosition(position);
  go->transform()->SetRotation(Quaternion::Euler({0, yaw, 0}));
  NPCController* c = go->GetComponent<NPCController>();
  if (!c) {
    // Not a soldier: nothing could ever count or remove it.
    world()->Destroy(go);
    return nullptr;
  }
  // Its death schedules the corpse's removal by reference, so the object's own block comes now too.
  go->lifeBlock();
  MakeColliderLifeBlocks(go);
  c->state = NPCState::Awake;
  go->SetActive(true);
  c->spawnInfo = this;
  // An enemy soldier counts in as it comes into the world, as its death counts it out (by the
  // same layer test), so "EnemyCount" is the number of enemy soldiers alive.
  if (go->layer() == Layer::Enemy) PPController::AddEnemy(1);
  return c;
}

NPCController* SoldierSpawnInfo::SpawnNPC(int /*count*/, int /*totalCount*/) {
  if (indices.empty()) RefillIndices();
  const GameObject* templ = ChooseTemplate();
  BezierCurve* path = DefendPath();
  NPCController* c = Make(templ, SpawnPosition(), 180.0f);  // facing world -Z
  if (!c) return nullptr;
  c->SetNavAgent(true);
  c->state = NPCState::Ready;
  c->posIndex = PopIndex();
  // Past twenty soldiers the slots are handed out again: the new holder stands behind the others.
  c->slotRank = 0;
  for (const Ref<NPCController>& other : list)
    if (const NPCController* o = other.get(); o && !o->isDead && o->posIndex == c->posIndex)
      c->slotRank = std::max(c->slotRank, o->slotRank + 1);
  c->SetPositionOnPath(path);
  list.push_back(c);
  return c;
}

NPCController* SoldierSpawnInfo::SpawnReinforcement(Vector3 pos) {
  NPCController* c = Make(soldierTemplate.get(), pos, 0.0f);
  if (!c) return nullptr;
  c->state = NPCState::Attacking;
  return c;
}

}  // namespace bf
