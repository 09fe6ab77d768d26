#include "player/ArmorSelection.h"

#include "core/EventsController.h"
#include "core/PPController.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(ArmorSelection) {
  r.Field("armors", &ArmorSelection::armors);
  r.Field("index", &ArmorSelection::index);
}

void ArmorSelection::Awake() {
  restScales_.clear();
  for (const Ref<GameObject>& a : armors) restScales_.push_back(a ? a->transform()->localScale() : Vector3::one());
}

void ArmorSelection::OnEnable() {
  EventsController::OnArmorLevelUpEvent.Subscribe(this, &ArmorSelection::ArmorLevelUp);
}

void ArmorSelection::OnDisable() {
  EventsController::OnArmorLevelUpEvent.Unsubscribe(this, &ArmorSelection::ArmorLevelUp);
}

// The level the game loads with shows without a pop: only a real level-up pops.
void ArmorSelection::Start() { SelectArmor(false); }

void ArmorSelection::SelectArmor(bool pop) {
  for (const Ref<GameObject>& a : armors)
    if (GameObject* go = a.get()) go->SetActive(false);
  const int level = PPController::GetItem(PPKeys::ArmorLevel);
  if (level <= 0) return;
  index = (level + 1) / 5;
  if (index < 0 || static_cast<size_t>(index) >= armors.size()) return;
  GameObject* model = armors[static_cast<size_t>(index)].get();
  if (!model) return;
  model->SetActive(true);
  if (!pop) return;
  // A pop cut short by the next level-up would leave the model enlarged; each starts from rest.
  Transform* t = model->transform();
  World::Current().tweens().KillTarget(model);
  if (static_cast<size_t>(index) < restScales_.size()) t->SetLocalScale(restScales_[static_cast<size_t>(index)]);
  DOScale(t, kPopScale, kPopTime).SetLoops(2, LoopType::Yoyo);
}

}  // namespace bf
