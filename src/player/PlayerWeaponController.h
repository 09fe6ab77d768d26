#pragma once

#include <vector>

#include "core/ITrigger3dChild.h"
#include "platform/base/event.h"
#include "platform/scene/object.h"

namespace bf {

class Animator;
class BaseGun;
class Collider;
class FrontCollider;
class ParticleSystem;
class PlayerRockDepositor;
class TrailRenderer;

// The player character's two outfits and its hits. In mining mode it holds the tool and shows the
// brick stack; in attack mode sword, shield and the gun of its damage tier. What enters the front
// trigger, the automatic targeting and a few game events pick the mode; the swing animations'
// hit frames call back here for the tool hit, the sword hit and the gun shot.
class PlayerWeaponController : public Component, public ITrigger3dChild {
 public:
  static constexpr float kToolBoxScale = 0.7f;  // the tool reaches less far sideways than the sword
  static constexpr float kTrailTime = 1.0f;
  static constexpr float kTurnToViewTime = 0.25f;
  static constexpr Vector3 kTurnToViewEuler{0, 180, 0};

  // Scene data.
  Ref<GameObject> axePoint;  // holder of the mining tool
  Ref<GameObject> swordPoint;
  Ref<GameObject> shieldPoint;
  Ref<TrailRenderer> weaponTrail;
  Ref<Animator> animator;
  Ref<FrontCollider> frontCollider;
  Ref<PlayerRockDepositor> rockDepositor;
  std::vector<Ref<BaseGun>> guns;  // one per damage tier, in tier order
  Ref<ParticleSystem> checkGunParticle;

  // Told true on entering attack mode and false on entering mining mode.
  Event<bool> OnShowWeapon;
  int damageDeal = 10;         // melee damage per hit
  int colFound = 0;            // enemies inside the front trigger
  int currentGun = 0;          // index into guns
  float currentDamage = 0;     // per gun shot
  Quaternion lastgunRotation;  // resting local rotation of the current gun

  PlayerWeaponController() = default;
  // Copies carry the designer's values; listeners and run-time counts belong to the original.
  PlayerWeaponController(const PlayerWeaponController& o);

  Transform* AxePoint() const;

  // Mode switches.
  void ReadyForMine();
  void ReadyForAttack();
  bool weaponsOut() const { return weaponsOut_; }

  // Damage tier from the stored "DamageLevel": melee damage, gun and shot damage.
  void DamageLevelUp();
  void StopFireWeapon();
  void Upgrade();
  // The gun that the tier picks; null when the list has no such entry.
  BaseGun* CurrentGun() const;
  // How far the current gun's shots fly before they expire; infinite when the tier has no gun or
  // its recipe keeps no range, as then nothing bounds what the character may take on.
  float ShotRange() const;

  // Hit frames of the swing animations.
  void AxeAttackCallback();
  void SwordAttackCallback();
  void SwordAttackStartCallback();
  void FireBulletCallback();

  // The front trigger, relayed.
  void OnTriggerEnterFromChild(Collider* other) override;
  void OnTriggerExitFromChild(Collider* other) override;
  // The character's own trigger contacts.
  void OnTriggerEnter(Collider* other) override;

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void AutoGunStateExit();
  void InputDisabled(bool value);
  void SetBool(const char* name, bool value);
  void ShowCurrentGun(bool show);
  // Hit box of a swing, centred on the front trigger: false without a front trigger box.
  bool FrontBox(Vector3& center, Vector3& size) const;

  std::vector<Collider*> hits_;  // reused by every swing
  bool weaponsOut_ = false;
};

}  // namespace bf
