#include "player/PlayerController.h"

#include <algorithm>
#include <limits>

#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/particles.h"
#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/sprite.h"
#include "player/JoystickMovement.h"
#include "player/PlayerWeaponController.h"
#include "ui/UIHealth.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerController) {
  r.Field("joystick", &PlayerController::joystick);
  r.Field("animator", &PlayerController::animator);
  r.Field("uIHealth", &PlayerController::uIHealth);
  r.Field("playerHealthParticle", &PlayerController::playerHealthParticle);
  r.Field("enemyTarget", &PlayerController::enemyTarget);
  r.Field("joystickMovement", &PlayerController::joystickMovement);
  r.Field("playerWeapon", &PlayerController::playerWeapon);
  r.Field("life", &PlayerController::life);
  r.Field("disabled", &PlayerController::disabled);
  r.Field("hitTarget", &PlayerController::hitTarget);
  r.Callable("ScanForTarget", [](PlayerController& p) {
    p.ScanForTarget();
    ALife* t = p.hitTarget.get();
    return t ? t->gameObject()->Path() : "no target";
  });
}

int PlayerController::MaxHealthForLevel() { return PPController::GetItem(PPKeys::PlayerHealthLevel) * 20 + 100; }

bool PlayerController::IsPlayerCharacter(const GameObject* go) {
  return go && go->layer() == Layer::Player && go->GetComponent<PlayerController>() != nullptr;
}

void PlayerController::Awake() {
  joystickMovement = GetComponent<JoystickMovement>();
  playerWeapon = GetComponent<PlayerWeaponController>();
  life = GetComponent<ALife>();
}

void PlayerController::OnEnable() {
  if (ALife* l = life.get()) l->OnHealthChangeEvent.Subscribe(this, &PlayerController::OnHealthChange);
  if (PlayerWeaponController* w = playerWeapon.get()) w->OnShowWeapon.Subscribe(this, &PlayerController::ShowWeapon);
  EventsController::OnPlayerTowerFallEvent.Subscribe(this, &PlayerController::PlayerTowerFall);
  EventsController::OnPlayerHealEvent.Subscribe(this, &PlayerController::PlayerHealEvent);
  EventsController::OnPlayerLevelUpEvent.Subscribe(this, &PlayerController::PlayerLevelUpEvent);
  EventsController::OnArmorLevelUpEvent.Subscribe(this, &PlayerController::ArmorLevelUp);
  EventsController::OnPlayerReviveEvent.Subscribe(this, &PlayerController::PlayerReviveEvent);
  EventsController::OnRewardUnitPopupEvent.Subscribe(this, &PlayerController::LockPlayerHealth);
  EventsController::OnEnemyTowerFallEvent.Subscribe(this, &PlayerController::LockPlayerHealth);
  EventsController::OnRewardUnitPopupCloseEvent.Subscribe(this, &PlayerController::UnlockPlayerHealth);
  EventsController::OnReachHomeEvent.Subscribe(this, &PlayerController::UnlockPlayerHealth);
}

void PlayerController::OnDisable() {
  if (ALife* l = life.get()) l->OnHealthChangeEvent.Unsubscribe(this, &PlayerController::OnHealthChange);
  if (PlayerWeaponController* w = playerWeapon.get()) w->OnShowWeapon.Unsubscribe(this, &PlayerController::ShowWeapon);
  EventsController::OnPlayerTowerFallEvent.Unsubscribe(this, &PlayerController::PlayerTowerFall);
  EventsController::OnPlayerHealEvent.Unsubscribe(this, &PlayerController::PlayerHealEvent);
  EventsController::OnPlayerLevelUpEvent.Unsubscribe(this, &PlayerController::PlayerLevelUpEvent);
  EventsController::OnArmorLevelUpEvent.Unsubscribe(this, &PlayerController::ArmorLevelUp);
  EventsController::OnPlayerReviveEvent.Unsubscribe(this, &PlayerController::PlayerReviveEvent);
  EventsController::OnRewardUnitPopupEvent.Unsubscribe(this, &PlayerController::LockPlayerHealth);
  EventsController::OnEnemyTowerFallEvent.Unsubscribe(this, &PlayerController::LockPlayerHealth);
  EventsController::OnRewardUnitPopupCloseEvent.Unsubscribe(this, &PlayerController::UnlockPlayerHealth);
  EventsController::OnReachHomeEvent.Unsubscribe(this, &PlayerController::UnlockPlayerHealth);
}

void PlayerController::Start() {
  if (ALife* l = life.get()) l->SetHealth(MaxHealthForLevel());
  ArmorLevelUp();
  PlayerLevelUpEvent();
  // The level-up effect is for real level-ups, not for the level loading.
  if (ParticleSystem* p = playerHealthParticle.get()) p->Stop(true);
  ShowWeapon(false);
  StartTargeting();
}

void PlayerController::SetBool(const char* name, bool value) {
  if (Animator* a = animator.get()) a->SetBool(name, value);
}

void PlayerController::SetFloat(const char* name, float value) {
  if (Animator* a = animator.get()) a->SetFloat(name, value);
}

ALife* PlayerController::LiveTarget() const {
  ALife* t = hitTarget.get();
  // A target taken out of play without dying (pooled away) is no target either.
  return t && t->gameObject()->activeInHierarchy() ? t : nullptr;
}

void PlayerController::Update() {
  if (disabled) return;
  const Vector2 stick = joystick ? joystick->Direction() : Vector2();
  const Vector3 d{stick.x, 0, stick.y};  // the stick's up is the world's +z
  SetFloat("Velocity", d.Magnitude());
  if (JoystickMovement* m = joystickMovement.get()) m->Move(d);

  ALife* target = LiveTarget();
  if (!target) hitTarget = nullptr;
  if (target && d == Vector3::zero()) {
    SetBool("SwordAttack", true);
    const Vector3 at = target->transform()->position();
    if (GameObject* marker = enemyTarget.get()) marker->transform()->SetPosition(at);
    // Turn on the ground plane only: a target standing higher or lower must not tip the character.
    Vector3 toward = at - transform()->position();
    toward.y = 0;
    if (toward.SqrMagnitude() > 0) TurnFacing(*transform(), toward.Normalized(), kAttackTurnSmoothTime);
    if (target->Health() <= 0) hitTarget = nullptr;
    return;
  }
  if (d.SqrMagnitude() < kLightTouchSqr) return;  // a light touch neither attacks nor drops the target
  if (GameObject* marker = enemyTarget.get()) marker->transform()->SetPosition({kNoTarget, kNoTarget, kNoTarget});
  hitTarget = nullptr;
}

void PlayerController::StartTargeting() {
  World* w = world();
  if (!w) return;
  // A revival soon after the death can find the old routine not yet woken; one routine only.
  if (targetingRoutine_) w->StopRoutine(targetingRoutine_);
  targetingRoutine_ = w->StartRoutine(this, [this]() -> Wait {
    ALife* l = life.get();
    if (!l || l->Health() <= 0) return Wait::Done();
    ScanForTarget();
    return Wait::Seconds(kTargetingPeriod);
  });
}

bool PlayerController::targeting() const {
  const World* w = world();
  return w && targetingRoutine_ && w->IsRunning(targetingRoutine_);
}

float PlayerController::TargetReach() const {
  const PlayerWeaponController* w = playerWeapon.get();
  return w ? w->ShotRange() : std::numeric_limits<float>::infinity();
}

void PlayerController::ScanForTarget() {
  const Vector3 from = transform()->position();
  // The sweep sees farther than the shots fly, so only what they reach is taken on, and a target
  // that has walked out of their reach no longer holds the scan: the character would shoot at it
  // for ever. Shots start ahead of the character and hit the target's near side, so one standing
  // at the shots' range from the character is reached with room to spare.
  const float reach = TargetReach();
  if (ALife* t = LiveTarget(); t && Vector3::Distance(t->transform()->position(), from) <= reach) return;
  hitTarget = nullptr;
  const float half = kSweepHalfSize;
  Physics::BoxCastAll(from, {half, half, half}, transform()->forward(), Quaternion::identity(), kSweepLength,
                      Layer::Mask::Enemy, hits_);
  float best = kNoTarget;
  bool found = false;
  for (const RaycastHit& hit : hits_) {
    ALife* l = hit.collider ? hit.collider->GetComponent<ALife>() : nullptr;
    if (!l || l->Health() <= 0) continue;
    const float distance = Vector3::Distance(hit.collider->transform()->position(), from);
    if (distance > reach) continue;
    if (!(distance < best)) continue;  // ties keep the earlier hit
    best = distance;
    hitTarget = l;
    found = true;
    if (PlayerWeaponController* w = playerWeapon.get()) w->ReadyForAttack();
    SetBool("AxeAttack", false);
    SetBool("SwordAttack", true);
  }
  if (!found) SetBool("SwordAttack", false);
}

void PlayerController::OnHealthChange() {
  ALife* l = life.get();
  if (!l || l->Health() > 0) return;
  // A hit landing on the already dead changes nothing: one death, one defeat.
  if (dead_) return;
  dead_ = true;
  world()->feedback().Haptic(HapticStrength::Heavy);
  world()->feedback().PlaySound(Sound::PlayerDead);
  SetBool("IsDead", true);
  SetBool("SwordAttack", false);
  SetBool("AxeAttack", false);
  if (FloatingJoystick* j = joystick.get()) j->SetEnabled(false);
  gameObject()->SetLayer(Layer::Disable);  // nothing targets it any more
  EventsController::RaisePlayerTowerFallEvent();
}

void PlayerController::PlayerTowerFall() {
  disabled = true;
  SetFloat("Velocity", 0);
}

void PlayerController::PlayerHealEvent() {
  if (ALife* l = life.get()) l->Heal(l->maxHealth);
}

void PlayerController::PlayerLevelUpEvent() {
  if (ALife* l = life.get()) l->SetHealth(MaxHealthForLevel());
  if (ParticleSystem* p = playerHealthParticle.get()) p->Play();
}

void PlayerController::ArmorLevelUp() {
  ALife* l = life.get();
  if (!l) return;
  const int level = PPController::GetItem(PPKeys::ArmorLevel);
  l->damageIgnoreChance = 3 * level - 1;
  l->damageMultiplier = std::max(0.1f, 1.0f - 0.045f * static_cast<float>(level));
}

void PlayerController::ShowWeapon(bool show) {
  // Only the opacity changes: the bar goes on following the health while it is transparent.
  if (UIHealth* bar = uIHealth.get()) bar->HideUI(show);
}

void PlayerController::PlayerReviveEvent() {
  disabled = false;
  ALife* l = life.get();
  if (!l) return;
  l->isActive = true;
  // Only a death needs undoing; otherwise the defeat came from the town hall. Asked of the death
  // itself rather than of the health, which a heal or a hospital level-up may have raised meanwhile.
  if (!dead_) return;
  dead_ = false;
  SetBool("IsDead", false);
  l->SetHealth(MaxHealthForLevel());
  gameObject()->SetLayer(Layer::Player);
  StartTargeting();
}

void PlayerController::LockPlayerHealth() {
  if (ALife* l = life.get()) l->isActive = false;
}

void PlayerController::UnlockPlayerHealth() {
  if (ALife* l = life.get()) l->isActive = true;
}

}  // namespace bf
