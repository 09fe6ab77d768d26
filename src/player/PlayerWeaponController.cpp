/*
 * Switches the player character between a mining and an attack outfit and turns animation hit
 * frames into hits and shots. The stored damage level feeds DamageLevelUp, which sets melee
 * damage, shot damage and the gun index; the two Ready methods then decide whether that gun is
 * visible. weaponsOut_ links the two, so a level gained while mining changes the gun without
 * drawing it. The axe and sword callbacks share the box from FrontBox and the hits_ buffer, while
 * the gun callback works through the current gun alone.
 */
#include "player/PlayerWeaponController.h"

#include <limits>
#include <string>

#include "battle/NPCController.h"
#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "core/Tag.h"
#include "economy/PlayerRockDepositor.h"
#include "economy/RockController.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/render_data.h"
#include "platform/scene/transform_tweens.h"
#include "platform/scene/world.h"
#include "platform/ui/joystick.h"
#include "player/BaseGun.h"
#include "player/FirePistol.h"
#include "player/FireShotgun.h"
#include "player/FrontCollider.h"
#include "player/Shotgun.h"

namespace bf {

namespace {

// Gives null both for a message that carries no object and for an object that is not a collider,
// so the handlers below can drop either with one check.
Collider* ColliderOf(const MessageArg& a) {
  return a.kind == MessageArg::Kind::Object ? dynamic_cast<Collider*>(a.object) : nullptr;
}

void Show(const Ref<GameObject>& go, bool show) {
  if (GameObject* g = go.get()) g->SetActive(show);
}

}  // namespace

BF_REGISTER_COMPONENT(PlayerWeaponController) {
  r.Field("axePoint", &PlayerWeaponController::axePoint);
  r.Field("swordPoint", &PlayerWeaponController::swordPoint);
  r.Field("shieldPoint", &PlayerWeaponController::shieldPoint);
  r.Field("weaponTrail", &PlayerWeaponController::weaponTrail);
  r.Field("animator", &PlayerWeaponController::animator);
  r.Field("frontCollider", &PlayerWeaponController::frontCollider);
  r.Field("rockDepositor", &PlayerWeaponController::rockDepositor);
  r.Field("guns", &PlayerWeaponController::guns);
  r.Field("checkGunParticle", &PlayerWeaponController::checkGunParticle);
  r.Field("damageDeal", &PlayerWeaponController::damageDeal);
  r.Field("colFound", &PlayerWeaponController::colFound);
  r.Field("currentGun", &PlayerWeaponController::currentGun);
  r.Field("currentDamage", &PlayerWeaponController::currentDamage);
  r.Field("lastgunRotation", &PlayerWeaponController::lastgunRotation);
  r.Message("AxeAttackCallback", &PlayerWeaponController::AxeAttackCallback);
  r.Message("SwordAttackCallback", &PlayerWeaponController::SwordAttackCallback);
  r.Message("SwordAttackStartCallback", &PlayerWeaponController::SwordAttackStartCallback);
  r.Message("FireBulletCallback", &PlayerWeaponController::FireBulletCallback);
  // The trigger handlers use their collider without a null check, so messages without one must be
  // stopped here.
  r.Message("OnTriggerEnterFromChild", [](PlayerWeaponController& w, const MessageArg& a) {
    if (Collider* c = ColliderOf(a)) w.OnTriggerEnterFromChild(c);
  });
  r.Message("OnTriggerExitFromChild", [](PlayerWeaponController& w, const MessageArg& a) {
    if (Collider* c = ColliderOf(a)) w.OnTriggerExitFromChild(c);
  });
  r.Callable("ReadyForMine", [](PlayerWeaponController& w) {
    w.ReadyForMine();
    return "mining";
  });
  r.Callable("ReadyForAttack", [](PlayerWeaponController& w) {
    w.ReadyForAttack();
    return "attack";
  });
  r.Callable("Upgrade", [](PlayerWeaponController& w) {
    w.Upgrade();
    return "damage level " + std::to_string(PPController::GetItem(PPKeys::DamageLevel));
  });
}

// Leaves out colFound, OnShowWeapon, hits_ and weaponsOut_, which start from their defaults in the
// copy: no enemies counted, no listeners, weapons away. A new scene field has to be added to this
// list too, or copies silently lose its value.
PlayerWeaponController::PlayerWeaponController(const PlayerWeaponController& o)
    : Component(o),
      ITrigger3dChild(o),
      axePoint(o.axePoint),
      swordPoint(o.swordPoint),
      shieldPoint(o.shieldPoint),
      weaponTrail(o.weaponTrail),
      animator(o.animator),
      frontCollider(o.frontCollider),
      rockDepositor(o.rockDepositor),
      guns(o.guns),
      checkGunParticle(o.checkGunParticle),
      damageDeal(o.damageDeal),
      currentGun(o.currentGun),
      currentDamage(o.currentDamage),
      lastgunRotation(o.lastgunRotation) {}

Transform* PlayerWeaponController::AxePoint() const {
  GameObject* go = axePoint.get();
  return go ? go->transform() : nullptr;
}

// Each subscription here has its counterpart in OnDisable; a handler added to one must be added to
// the other, or a disabled component keeps reacting to the event.
void PlayerWeaponController::OnEnable() {
  EventsController::OnReachHomeEvent.Subscribe(this, &PlayerWeaponController::ReadyForMine);
  EventsController::OnUseRockEvent.Subscribe(this, &PlayerWeaponController::ReadyForMine);
  EventsController::OnDamageLevelUpEvent.Subscribe(this, &PlayerWeaponController::DamageLevelUp);
  EventsController::OnArmorLevelUpEvent.Subscribe(this, &PlayerWeaponController::ReadyForAttack);
  EventsController::OnAutoGunStateExit.Subscribe(this, &PlayerWeaponController::AutoGunStateExit);
  FloatingJoystick::OnInputDisableEvent.Subscribe(this, &PlayerWeaponController::InputDisabled);
}

void PlayerWeaponController::OnDisable() {
  EventsController::OnReachHomeEvent.Unsubscribe(this, &PlayerWeaponController::ReadyForMine);
  EventsController::OnUseRockEvent.Unsubscribe(this, &PlayerWeaponController::ReadyForMine);
  EventsController::OnDamageLevelUpEvent.Unsubscribe(this, &PlayerWeaponController::DamageLevelUp);
  EventsController::OnArmorLevelUpEvent.Unsubscribe(this, &PlayerWeaponController::ReadyForAttack);
  EventsController::OnAutoGunStateExit.Unsubscribe(this, &PlayerWeaponController::AutoGunStateExit);
  FloatingJoystick::OnInputDisableEvent.Unsubscribe(this, &PlayerWeaponController::InputDisabled);
}

// The tier is worked out first so that ReadyForMine acts on the gun of the stored level and not on
// index 0. weaponsOut_ is still false for a fresh component, so DamageLevelUp does not flash the
// gun up in between.
void PlayerWeaponController::Start() {
  DamageLevelUp();
  ReadyForMine();
}

void PlayerWeaponController::SetBool(const char* name, bool value) {
  if (Animator* a = animator.get()) a->SetBool(name, value);
}

// The index is not clamped to the last gun: with three guns, level 15 gives index 3 and the result
// is null. Callers therefore check for null before use.
BaseGun* PlayerWeaponController::CurrentGun() const {
  if (currentGun < 0 || static_cast<size_t>(currentGun) >= guns.size()) return nullptr;
  return guns[static_cast<size_t>(currentGun)].get();
}

float PlayerWeaponController::ShotRange() const {
  const BaseGun* gun = CurrentGun();
  // A cast of a null gun is null as well, so a tier without a gun falls through to infinity. A
  // shotgun whose own recipe is unset goes on to the pistol recipe check below.
  if (const auto* shotgun = dynamic_cast<const Shotgun*>(gun))
    if (const FireShotgun* recipe = shotgun->fireShotgun.get()) return recipe->range;
  if (const auto* recipe = gun ? dynamic_cast<const FirePistol*>(gun->firePistol.get()) : nullptr) return recipe->range;
  return std::numeric_limits<float>::infinity();
}

void PlayerWeaponController::ShowCurrentGun(bool show) {
  if (BaseGun* gun = CurrentGun()) gun->gameObject()->SetActive(show);
}

// ---------------------------------------------------------------- modes

void PlayerWeaponController::ReadyForMine() {
  // Set before anything is shown or hidden, since DamageLevelUp reads this flag to decide whether
  // a newly picked gun may appear.
  weaponsOut_ = false;
  SetBool("HoldingGun", false);
  if (Animator* a = animator.get()) {
    // The two modes swap the weights of animation layers 1 and 2, so one of them is at full weight
    // and the other at zero. ReadyForAttack sets the exact reverse.
    a->SetLayerWeight(1, 1);
    a->SetLayerWeight(2, 0);
  }
  Show(axePoint, true);
  if (PlayerRockDepositor* d = rockDepositor.get()) d->SetDepositor(true);
  Show(swordPoint, false);
  Show(shieldPoint, false);
  OnShowWeapon.Raise(false);
  ShowCurrentGun(false);
}

void PlayerWeaponController::ReadyForAttack() {
  weaponsOut_ = true;
  SetBool("HoldingGun", true);
  if (Animator* a = animator.get()) {
    a->SetLayerWeight(1, 0);
    a->SetLayerWeight(2, 1);
  }
  Show(axePoint, false);
  // The brick stack follows the tool: it is switched off here and on again in ReadyForMine, so
  // both switches must be kept in step.
  if (PlayerRockDepositor* d = rockDepositor.get()) d->SetDepositor(false);
  Show(swordPoint, true);
  Show(shieldPoint, true);
  OnShowWeapon.Raise(true);
  ShowCurrentGun(true);
}

// Melee damage grows with each level, while the gun and its shot damage step up every fifth. Level
// 7 gives damageDeal 2 * 7 + 10 = 24, gun 7 / 5 = 1 and shot damage 1 + 4 = 5, the 1.4 being cut
// to 1 by the cast.
void PlayerWeaponController::DamageLevelUp() {
  const int level = PPController::GetItem(PPKeys::DamageLevel);
  damageDeal = 2 * level + 10;
  currentGun = level / 5;
  currentDamage = static_cast<float>(static_cast<int>(static_cast<float>(level) * 0.2f)) + 4;
  Animator* a = animator.get();
  // Only the CheckGun trigger and its particles depend on this test; the WeaponUpgrade number
  // below is set for any animator, so the level is not lost when the effect is skipped.
  if (a && !a->IsPlaying(1)) {
    a->SetTrigger("CheckGun");
    if (ParticleSystem* p = checkGunParticle.get()) p->Play();
  }
  if (a) a->SetInteger("WeaponUpgrade", level);
  // A new tier puts the old gun away, so only the current one is ever held.
  for (size_t i = 0; i < guns.size(); ++i)
    if (BaseGun* g = guns[i].get(); g && static_cast<int>(i) != currentGun) g->gameObject()->SetActive(false);
  ShowCurrentGun(weaponsOut_);
  // FireBulletCallback turns guns above tier 0 towards the target direction, so the rotation to
  // return to is noted when the gun is picked. AutoGunStateExit applies it.
  if (BaseGun* gun = CurrentGun()) lastgunRotation = gun->transform()->localRotation();
}

// Clears the same animator flag that enemies in the front trigger raise, but leaves colFound
// alone, because those enemies may still be inside.
void PlayerWeaponController::StopFireWeapon() { SetBool("SwordAttack", false); }

void PlayerWeaponController::Upgrade() {
  // The new level must be stored before the event goes out: DamageLevelUp takes no argument and
  // reads the level back from storage.
  PPController::AddItem(PPKeys::DamageLevel, 1);
  EventsController::RaiseDamageLevelUpEvent();
}

// Gun 0 is never turned by FireBulletCallback, so it has nothing to restore.
void PlayerWeaponController::AutoGunStateExit() {
  if (currentGun <= 0) return;
  if (BaseGun* gun = CurrentGun()) gun->transform()->SetLocalRotation(lastgunRotation);
}

// The event's value is ignored: whether it is true or false, the character turns to the fixed view
// angle and takes its weapons out.
void PlayerWeaponController::InputDisabled(bool /*value*/) {
  DOLocalRotate(transform(), kTurnToViewEuler, kTurnToViewTime);
  ReadyForAttack();
}

// ---------------------------------------------------------------- triggers

void PlayerWeaponController::OnTriggerEnterFromChild(Collider* other) {
  GameObject* go = other->gameObject();
  if (go->CompareTag(Tag::RockStatic)) {
    // The outfit is changed before the swing flags, and the opposite flag is cleared each time, so
    // that the tool and sword swings are not requested together.
    ReadyForMine();
    SetBool("AxeAttack", true);
    SetBool("SwordAttack", false);
  } else if (go->CompareTag(Tag::Enemy)) {
    ReadyForAttack();
    // Counts enemies in the trigger so that one leaving does not end the fight: with two inside,
    // the first exit leaves 1 and the sword keeps swinging, and the second brings 0 and stops it.
    ++colFound;
    SetBool("AxeAttack", false);
    SetBool("SwordAttack", true);
  }
}

void PlayerWeaponController::OnTriggerExitFromChild(Collider* other) {
  GameObject* go = other->gameObject();
  // A piece that entered as static rock may have been knocked loose before it leaves, so either
  // rock tag ends the tool swing.
  if (go->CompareTag(Tag::RockStatic) || go->CompareTag(Tag::RockDynamic)) {
    SetBool("AxeAttack", false);
  } else if (go->CompareTag(Tag::Enemy)) {
    if (--colFound <= 0) SetBool("SwordAttack", false);
  }
}

void PlayerWeaponController::OnTriggerEnter(Collider* other) {
  // Handles contacts of the character's own collider, apart from the front trigger's: these do not
  // touch colFound or the swing flags.
  GameObject* go = other->gameObject();
  if (go->CompareTag(Tag::Command))
    ReadyForAttack();
  else if (go->CompareTag(Tag::EnemyBase))
    go->SetActive(false);
}

// ---------------------------------------------------------------- hits

bool PlayerWeaponController::FrontBox(Vector3& center, Vector3& size) const {
  FrontCollider* front = frontCollider.get();
  BoxCollider* box = front ? front->box.get() : nullptr;
  // On failure center and size are left as they were, so callers must return without using them.
  if (!box) return false;
  // The box is placed at the front object's position, and both callers pass an identity rotation,
  // which keeps it aligned with the world axes whichever way the character faces.
  center = front->transform()->position();
  size = box->size;
  return true;
}

void PlayerWeaponController::AxeAttackCallback() {
  // Comes before the overlap test, so a swing that meets nothing still gives a light haptic tick;
  // the sound further down needs a hit.
  world()->feedback().Haptic(HapticStrength::Light);
  Vector3 center, size;
  if (!FrontBox(center, size)) return;
  // Narrows the box sideways and in depth but keeps its height: a front box of 2 by 1 by 2 is
  // tested with 1.4, 1 and 1.4.
  const Vector3 half{size.x * kToolBoxScale, size.y, size.z * kToolBoxScale};
  Physics::OverlapBox(center, half, Quaternion::identity(), Layer::Mask::Objects, hits_);
  if (hits_.empty()) return;
  world()->feedback().PlaySound(Sound::AxeHit);
  for (Collider* c : hits_) {
    // A hit that finishes a rock knocks its other pieces loose too; those read as loose by now.
    if (!c->gameObject()->CompareTag(Tag::RockStatic)) continue;
    // The collider may belong to a piece below the rock's own object, hence the search through the
    // parents; the rock is handed the collider to tell which piece was struck.
    if (RockController* rock = c->gameObject()->GetComponentInParent<RockController>()) rock->HitByAxe(c);
  }
}

void PlayerWeaponController::SwordAttackCallback() {
  world()->feedback().Haptic(HapticStrength::Light);
  Vector3 center, size;
  if (!FrontBox(center, size)) return;
  Physics::OverlapBox(center, size, Quaternion::identity(), Layer::Mask::Enemy, hits_);
  if (hits_.empty()) return;
  world()->feedback().PlaySound(Sound::SwordHit);
  for (Collider* c : hits_) {
    GameObject* go = c->gameObject();
    if (ALife* life = go->GetComponent<ALife>()) life->TakeDamage(static_cast<float>(damageDeal));
    // A target without an NPCController is taken to be the town hall, so an enemy of a new kind
    // needs that component to be reported as a soldier.
    if (NPCController* npc = go->GetComponent<NPCController>())
      npc->AttackedByPlayer(transform());
    else
      EventsController::RaisePlayerAttackTownhallEvent(transform());
    // Raised once per collider found, so a swing through three enemies reports three amounts at
    // three positions.
    EventsController::RaisePlayerDamageDealEvent(damageDeal, go->transform()->position());
  }
}

void PlayerWeaponController::SwordAttackStartCallback() {
  TrailRenderer* trail = weaponTrail.get();
  World* w = world();
  if (!trail || !w) return;
  trail->emitting = true;
  // Restarts the countdown when swings overlap: with swings at 0 and 0.6 seconds the trail stops
  // at 1.6. Without the cancel, the first call would cut the second trail at 1.0.
  w->CancelInvoke(this, "TrailOff");
  // The call belongs to this component and dies with it; the trail is looked up again when it runs.
  w->Invoke(this, "TrailOff", kTrailTime, [this] {
    if (TrailRenderer* t = weaponTrail.get()) t->emitting = false;
  });
}

void PlayerWeaponController::FireBulletCallback() {
  BaseGun* gun = CurrentGun();
  if (!gun) return;
  const Vector3 facing = transform()->forward();
  if (currentGun == 0) {
    world()->feedback().PlaySound(Sound::PistolShot);
  } else {
    // Sets a world rotation so the barrel follows the character's facing, not the animated hand.
    // It stays that way until AutoGunStateExit restores the local one.
    gun->transform()->SetRotation(Quaternion::LookRotation(facing));
    world()->feedback().PlaySound(Sound::SMGShot);
  }
  // Load precedes Fire so that the shot leaves with this character's layer, the enemy layer and
  // tag, and the shooter's transform already set.
  gun->Load(gameObject()->layer(), Layer::Enemy, Tag::Enemy, transform());
  gun->Fire(facing, currentDamage);
}

}  // namespace bf
