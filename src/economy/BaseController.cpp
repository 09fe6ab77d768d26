#include "economy/BaseController.h"

#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "economy/BaseUpgradePopup.h"
#include "economy/Factory.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"
#include "platform/scene/particles.h"
#include "platform/scene/transform_tweens.h"
#include "player/PlayerController.h"

namespace bf {

BF_REGISTER_COMPONENT(BaseController) {
  r.Field("isEnemy", &BaseController::isEnemy);
  r.Field("baseType", &BaseController::baseType);
  r.Field("brickToUpgrade", &BaseController::brickToUpgrade);
  r.Field("label", &BaseController::label);
  r.Field("steps", &BaseController::steps);
  r.Field("brickTemplates", &BaseController::brickTemplates);
  r.Field("baseIndex", &BaseController::baseIndex);
  r.Field("brickUsed", &BaseController::brickUsed);
  r.Field("playerTarget", &BaseController::playerTarget);
  r.Field("baseComplete", &BaseController::baseComplete);
  r.Field("baseUpgradePopup", &BaseController::baseUpgradePopup);
  r.Callable("SetLayer", [](BaseController& b) {
    b.SetLayer();
    return b.gameObject()->layer();
  });
  r.Callable("ResetBase", [](BaseController& b) {
    b.ResetBase();
    return std::to_string(b.brickUsed) + "/" + std::to_string(b.brickToUpgrade);
  });
  r.Validate([](const BaseController& b, std::vector<std::string>& errors) {
    if (b.steps.size() != 4) errors.push_back("steps: found " + std::to_string(b.steps.size()) + " stages, expected 4");
    if (!b.isEnemy && b.brickTemplates.empty())
      errors.push_back("brickTemplates: found none, expected at least one brick look");
  });
}

bool BaseController::BarrackSoldiers(BaseType type, NPCType& kind, int& count) {
  switch (type) {
    case BaseType::BarrackSwordsman:
      kind = NPCType::Swordsman, count = 5;
      return true;
    case BaseType::BarrackArcher:
      kind = NPCType::Archer, count = 3;
      return true;
    case BaseType::BarrackStables:
      kind = NPCType::Horseman, count = 2;
      return true;
    case BaseType::Tank:
      kind = NPCType::Tank, count = 1;
      return true;
    case BaseType::Fighter:
      kind = NPCType::Fighter, count = 1;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- creation

void BaseController::Awake() {
  key_ = PPController::BaseKey(baseType);
  secondKey_ = PPController::BaseSecondKey(baseType);
  baseUpgradePopup = gameObject()->GetComponentInChildren<BaseUpgradePopup>(true);

  brickUsed = Store().GetInt(key_);
  UpdateLabel();
  if (brickUsed >= brickToUpgrade) {
    ShowLabel(false);
    baseComplete = true;
    // Only the Player half of the layer rule: an unfinished or need-less slot keeps its scene layer.
    if (brickToUpgrade > 0 || baseType == BaseType::PlayerTownHall) gameObject()->SetLayer(Layer::Player);
    ShowUpgradeZone(true);
  }
  SetWalls(baseComplete);
  // After a restart only the stage reached shows.
  HideSteps();
  SetCurrentStep(false);

  if (isEnemy) {
    if (BaseUpgradePopup* zone = baseUpgradePopup.get())
      if (auto* c = zone->GetComponent<Collider>()) c->SetEnabled(false);
    SetEnabled(false);  // the frame of an enemy tower: no construction, no arrow
    if (GetComponent<ALife>()) gameObject()->SetLayer(Layer::Enemy);
  }
}

// Runs once every component of the scene exists, or when a hidden slot is first shown.
void BaseController::Start() {
  if (!isEnemy && !baseComplete) EventsController::RaiseShowArrowEvent(static_cast<int>(baseType));
}

// ---------------------------------------------------------------- layers and stages

void BaseController::SetLayer() {
  brickUsed = Store().GetInt(key_);
  int layer = Layer::Objects;
  if (brickUsed >= brickToUpgrade && (brickToUpgrade > 0 || baseType == BaseType::PlayerTownHall))
    layer = Layer::Player;
  gameObject()->SetLayer(layer);
}

GameObject* BaseController::Step(int i) const {
  return i < static_cast<int>(steps.size()) ? steps[static_cast<size_t>(i)].get() : nullptr;
}

bool BaseController::StepShown(int i) const {
  GameObject* s = Step(i);
  return s && s->activeSelf();
}

void BaseController::ShowStep(int i, bool on) const {
  if (GameObject* s = Step(i)) s->SetActive(on);
}

void BaseController::HideSteps() const {
  for (int i = 0; i < 4; ++i) ShowStep(i, false);
}

void BaseController::SetCurrentStep(bool showParticle) {
  if (brickUsed >= brickToUpgrade) {
    if (!StepShown(3) && showParticle) {
      world()->feedback().StopSound(Sound::BaseConstructing);
      world()->feedback().PlaySound(Sound::BaseComplete);
    }
    ShowStep(3, true);
    return;
  }
  // Single precision on purpose: with a need of 30 the stages come at 10 and 20 bricks.
  const float used = static_cast<float>(brickUsed);
  const float need = static_cast<float>(brickToUpgrade);
  const int stage = used >= need * 0.66f ? 2 : used >= need * 0.33f ? 1 : 0;
  if (stage == 0) {
    ShowStep(0, true);
    return;
  }
  // Earlier stages stay up while the next one rises.
  const bool shown = StepShown(stage);
  ShowStep(stage, true);
  if (shown || !showParticle) return;
  world()->feedback().Haptic(HapticStrength::Light);
  if (Factory* factory = Factory::Instance) PlayEffect(factory->GetBuildStepParticle(transform()->position()));
}

void BaseController::PlayEffect(ParticleSystem* effect) const {
  if (!effect) return;
  effect->Play();
  world()->pool().Return(effect->transform()->root()->gameObject(), kEffectLife);
}

void BaseController::UpdateLabel() {
  if (Text* t = label.get()) t->text = std::to_string(brickUsed) + "/" + std::to_string(brickToUpgrade);
}

void BaseController::ShowLabel(bool on) const {
  if (Text* t = label.get()) t->gameObject()->SetActive(on);
}

void BaseController::ShowUpgradeZone(bool on) const {
  if (BaseUpgradePopup* zone = baseUpgradePopup.get()) zone->gameObject()->SetActive(on);
}

// The solid colliders of a slot are its building's walls, which swords and arrows strike: up while
// the building stands, down while the slot is empty, so the character can walk in to pour bricks.
void BaseController::SetWalls(bool standing) const {
  std::vector<Collider*> colliders;
  gameObject()->GetComponents(colliders);
  for (Collider* c : colliders)
    if (!c->isTrigger) c->SetEnabled(standing);
}

// ---------------------------------------------------------------- the brick feed

void BaseController::OnTriggerEnter(Collider* other) {
  // Only the character pours bricks: a soldier walking through an unfinished slot on its way to
  // the line shares the Player layer but must not spend the player's bricks.
  if (baseComplete || !PlayerController::IsPlayerCharacter(other->gameObject())) return;
  playerTarget = other->gameObject();
  world()->feedback().PlaySound(Sound::BaseConstructing);
  // One feed per slot: a second arrival starts it afresh instead of running two side by side.
  world()->CancelInvoke(this, kFeed);
  world()->InvokeRepeating(this, kFeed, kFeedDelay, kFeedPeriod, [this] { FeedStep(); });
}

void BaseController::OnTriggerExit(Collider* other) {
  if (!PlayerController::IsPlayerCharacter(other->gameObject())) return;
  StopFeed();  // a brick already in the air still lands and counts
}

void BaseController::StopFeed() {
  world()->feedback().StopSound(Sound::BaseConstructing);
  world()->CancelInvoke(this, kFeed);
}

void BaseController::FeedStep() {
  // A feed restarted by a quick exit and re-entry could otherwise launch while the last brick is
  // still flying, and two bricks in the air could pour past the need.
  if (flight_.IsActive()) return;
  GameObject* target = playerTarget.get();
  if (brickUsed >= brickToUpgrade || PPController::GetRockCount() <= 0 || !target || brickTemplates.empty()) {
    StopFeed();
    return;
  }
  const TemplateRef& look =
      brickTemplates[static_cast<size_t>(GlobalRandom().Range(0, static_cast<int>(brickTemplates.size())))];
  if (!look) {
    StopFeed();
    return;
  }
  EventsController::RaiseUseRockEvent();  // the stack hides a brick and the balance loses one
  // The save counts the brick in the air as the slot's already: the balance and the slot change in
  // one frame's commit, so a kill (or a scene change) before it lands loses no brick.
  Store().SetInt(key_, brickUsed + 1);
  GameObject* brick =
      world()->pool().Spawn(*look.get(), target->transform()->position() + kFlightLift, Quaternion::identity());
  flight_ = DOMove(brick->transform(), transform()->position(), kFlightTime)
                .SetEase(Ease::Linear)
                .OnComplete([self = Ref<BaseController>(this), b = Ref<GameObject>(brick)] {
                  if (GameObject* landed = b.get()) {
                    if (BaseController* slot = self.get())
                      slot->BrickLanded(landed);
                    else
                      landed->world()->pool().Return(landed);
                  }
                });
}

void BaseController::BrickLanded(GameObject* brick) {
  world()->pool().Return(brick);
  ++brickUsed;
  SetCurrentStep(true);
  Store().SetInt(key_, brickUsed);
  UpdateLabel();
  if (brickUsed >= brickToUpgrade && !baseComplete) Finish();
}

// ---------------------------------------------------------------- finishing and reset

void BaseController::Finish() {
  gameObject()->SetLayer(Layer::Player);
  // A slot rebuilt after a reset announces nothing new.
  if (Store().GetInt(secondKey_) == 0) EventsController::RaiseBaseCreateEvent(baseIndex);
  if (Factory* factory = Factory::Instance) PlayEffect(factory->GetBuildCompleteParticle(transform()->position()));
  baseComplete = true;
  SetWalls(true);
  HideSteps();
  if (GameObject* done = Step(3)) done->transform()->SetLocalScale(Vector3::zero());
  dropIn_ = Helper::Wait(this, kDropDelay, [this] { DropIn(); });
  ShowLabel(false);
  ShowUpgradeZone(true);
  // A player tower on this object comes alive; asked by name, so a slot needs to know no tower.
  gameObject()->SendMessage("ResetInfo");
}

void BaseController::DropIn() {
  dropIn_ = {};
  if (GameObject* done = Step(3)) {
    Transform* t = done->transform();
    // Full size before it shows: the finished model's navigation obstacle takes its footprint
    // when it is enabled, and a zero-sized one would let paths run through the building.
    t->SetLocalScale(Vector3::one());
    done->SetActive(true);
    Vector3 p = t->localPosition();
    p.y += kDropHeight;
    t->SetLocalPosition(p);
    DOLocalMove(t, Vector3(p.x, 0, p.z), kDropTime).SetEase(Ease::InBack);
  }
  SpawnNPC();
}

void BaseController::SpawnNPC() {
  NPCType kind;
  int count = 0;
  if (!BarrackSoldiers(baseType, kind, count)) return;
  PPController::SetItem(PPKeys::AttackStart, 1);
  PPController::SetSoldierCount(kind, count);  // set, not added: a rebuild fields the same first squad
  EventsController::RaiseBarrackUpdateEvent(kind);
}

void BaseController::ResetBase() {
  // A reset that comes before the drop-in must not bring the finished model back.
  if (dropIn_) world()->StopRoutine(dropIn_);
  dropIn_ = {};
  HideSteps();
  ShowStep(0, true);
  ShowLabel(true);
  Store().SetInt(key_, 0);
  Store().SetInt(secondKey_, kRebuilt);
  brickUsed = 0;
  UpdateLabel();
  ShowUpgradeZone(false);
  baseComplete = false;
  SetWalls(false);
}

}  // namespace bf
