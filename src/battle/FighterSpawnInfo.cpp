#include "battle/FighterSpawnInfo.h"

#include <algorithm>

#include "battle/NPCController.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(FighterSpawnInfo) {
  r.Base<SoldierSpawnInfo>();
  r.Field("spawnPath", &FighterSpawnInfo::spawnPath);
  r.Field("points", &FighterSpawnInfo::points);
}

void FighterSpawnInfo::Start() {
  SoldierSpawnInfo::Start();
  points.clear();
  if (BezierCurve* path = spawnPath.get()) points = path->vertices();
}

NPCController* FighterSpawnInfo::SpawnNPC(int /*count*/, int /*totalCount*/) {
  if (indices.empty()) RefillIndices();
  const GameObject* templ = ChooseTemplate();
  NPCController* jet = Make(templ, SpawnPosition(), 0.0f);  // facing world +Z
  if (!jet) return nullptr;
  jet->posIndex = PopIndex();
  // Navigation stays off in the air; the flight leaves it at the path's end.
  std::erase_if(arriving, [](const Ref<NPCController>& j) { return !j; });
  arriving.push_back(jet);
  if (points.empty()) {
    Land(jet);
    return jet;
  }
  Transform* t = jet->transform();
  PathOptions options;
  options.type = PathType::Linear;
  options.resolution = kPathResolution;
  options.lookAhead = kLookAhead;
  options.setRotation = [t](const Quaternion& q) { t->SetRotation(q); };
  Ref<FighterSpawnInfo> self = this;
  Ref<NPCController> flying = jet;
  DOPath(t, points, kArrivalTime, std::move(options)).SetEase(Ease::InQuad).OnComplete([self, flying] {
    if (FighterSpawnInfo* s = self.get())
      if (NPCController* j = flying.get()) s->Land(j);
  });
  return jet;
}

void FighterSpawnInfo::Land(NPCController* jet) {
  std::erase_if(arriving, [jet](const Ref<NPCController>& j) { return !j || j == jet; });
  // A jet shot down in the air lands as a wreck: no walk, but it joins the list so that the tick
  // clears it away like every other fallen soldier.
  if (!jet->isDead) {
    jet->SetNavAgent(true);
    jet->SetPositionOnPath(DefendPath());
    jet->state = NPCState::Ready;
  }
  list.push_back(jet);
}

}  // namespace bf
