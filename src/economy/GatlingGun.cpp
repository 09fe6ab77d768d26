/*
 * Aims and fires a tower's gatling gun at the living things its range trigger reports. Trigger
 * messages fill enemyList, Update prunes it and turns the barrel toward the first entry, and a
 * routine fires along the barrel whenever the list is not empty. Aiming and firing are
 * independent, so a shot goes where the barrel points at that moment, even in mid-turn. Start
 * chooses the side to attack, and an empty tag marks the time before that choice.
 */
#include "economy/GatlingGun.h"

#include <algorithm>

#include "core/ALife.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "core/Tag.h"
#include "economy/BaseController.h"
#include "platform/base/random.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"

namespace bf {

namespace {

// Gives null for anything but a Collider object, and the message is then dropped.
Collider* ColliderOf(const MessageArg& a) {
  return a.kind == MessageArg::Kind::Object ? dynamic_cast<Collider*>(a.object) : nullptr;
}

}  // namespace

BF_REGISTER_COMPONENT(GatlingGun) {
  r.Base<BaseGun>();
  r.Field("gun", &GatlingGun::gun);
  r.Field("targetCollider", &GatlingGun::targetCollider);
  r.Field("spawnPoint", &GatlingGun::spawnPoint);
  r.Field("muzzle", &GatlingGun::muzzle);
  r.Field("tag", &GatlingGun::tag);
  r.Field("layer", &GatlingGun::layer);
  r.Field("enemyList", &GatlingGun::enemyList);
  r.Field("baseController", &GatlingGun::baseController);
  r.Message("OnTriggerEnterFromChild", [](GatlingGun& g, const MessageArg& a) {
    if (Collider* c = ColliderOf(a)) g.OnTriggerEnterFromChild(c);
  });
  r.Message("OnTriggerExitFromChild", [](GatlingGun& g, const MessageArg& a) {
    if (Collider* c = ColliderOf(a)) g.OnTriggerExitFromChild(c);
  });
  r.Callable("FirePeriod", &GatlingGun::FirePeriod);
}

void GatlingGun::Awake() {
  baseController = gameObject()->GetComponentInParent<BaseController>(true);
  Hide(muzzle);
}

void GatlingGun::Start() {
  // A gun without a slot is treated as the player's and attacks the enemy side.
  const BaseController* slot = baseController.get();
  if (slot && slot->IsEnemy()) {
    layer = Layer::Player;
    tag = Tag::Player;
  } else {
    layer = Layer::Enemy;
    tag = Tag::Enemy;
  }
  if (GameObject* t = targetCollider.get()) t->SetLayer(Layer::Objects);
  StartFiring();
}

// The tower's fall hides the finished model and ends the loop with it; when the tower is built
// again the loop starts anew (the first start runs it from Start, once the side is known).
void GatlingGun::OnEnable() {
  if (!tag.empty()) StartFiring();
}

void GatlingGun::OnDisable() {
  // The range trigger goes off with the gun; what is in range comes in afresh when it is back.
  enemyList.clear();
  firing_ = {};
  // A gun switched off in the middle of a flash would otherwise come back with the flash still
  // showing.
  Hide(muzzle);
}

// A missing slot reads the second tower's level, like any type other than WatchTower. At level 10
// the period is 0.3 - 0.07 = 0.23 seconds. The formula needs levels up to 42, since at 43 the
// result drops below zero.
float GatlingGun::FirePeriod() const {
  const BaseController* slot = baseController.get();
  const PPKeys key = slot && slot->baseType == BaseType::WatchTower ? PPKeys::TowerOneLevel : PPKeys::TowerTwoLevel;
  return kBasePeriod - kPeriodPerLevel * static_cast<float>(PPController::GetItem(key));
}

void GatlingGun::StartFiring() {
  World& w = *world();
  if (firing_ && w.IsRunning(firing_)) return;
  bool first = true;
  firing_ = w.StartRoutine(this, [this, first]() mutable {
    // The lambda is mutable so that first keeps its value between steps; the opening step only
    // waits a frame, and firing begins with the next one.
    if (first) {
      first = false;
      return Wait::NextFrame();
    }
    if (!enemyList.empty()) {
      // The recipe is loaded before every shot, so it carries this gun's layers and tag whatever
      // it was last loaded with.
      Load(gameObject()->layer(), layer, tag, nullptr);
      const GameObject* barrel = gun.get();
      Fire(barrel ? barrel->transform()->forward() : transform()->forward(), -1);
    }
    // The period is read again after each step, so an upgrade speeds up the running loop without a
    // restart.
    return Wait::Seconds(FirePeriod());
  });
}

// The gap to the target shrinks by a factor that depends on dt. With dt = 0.05, omega is 40 and x
// is 2, so the divisor is 1 + 2 + 1.92 + 1.88 = 6.8 and about 15 percent of the gap remains. A dt
// of zero returns current unchanged. The result is generally shorter than a unit vector.
Vector3 GatlingGun::SmoothForward(Vector3 current, Vector3 target, float dt) {
  // A critically damped step that starts from rest every frame.
  const float omega = 2.0f / kSmoothTime;
  const float x = omega * dt;
  const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  return target + (current - target) * exp;
}

void GatlingGun::Update() {
  // Walking backwards keeps the indices still to be visited valid after an erase. The dead and the
  // destroyed are removed here, without waiting for a trigger exit.
  for (size_t i = enemyList.size(); i-- > 0;) {
    const ALife* life = enemyList[i].get();
    if (!life || life->Health() < 1) enemyList.erase(enemyList.begin() + static_cast<std::ptrdiff_t>(i));
  }
  GameObject* barrel = gun.get();
  if (enemyList.empty() || !barrel) return;
  Transform* t = barrel->transform();
  const Vector3 to = enemyList.front()->transform()->position() - t->position();
  // A target exactly at the barrel's position gives no direction to normalise.
  if (to.SqrMagnitude() <= 0) return;
  const Vector3 next = SmoothForward(t->forward(), to.Normalized(), Time::deltaTime());
  // Blending two opposite directions can cancel out to zero, which is no use as a forward; the
  // barrel then keeps its heading for this frame.
  if (next.SqrMagnitude() > 0) t->SetForward(next);
}

void GatlingGun::Fire(Vector3 dir, float damage) {
  IFire* recipe = firePistol.get();
  if (!recipe) return;
  Vector3 from = ShotOrigin(spawnPoint);
  // Only the height of the origin varies, not the direction, so shots from an unmoving barrel run
  // parallel.
  from.y += GlobalRandom().Range(-kSpread, kSpread);
  recipe->Fire(dir, from, damage);
  if (GameObject* flash = muzzle.get()) {
    const int twist = GlobalRandom().Range(0, kFlashTwist);
    flash->transform()->SetLocalRotation(Quaternion::Euler({static_cast<float>(twist), -90, 0}));
  }
  Flash(muzzle, kFlashTime);
}

void GatlingGun::Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) {
  LoadRecipe(firePistol.get(), bulletLayer, collideLayer, attackTag, source);
}

void GatlingGun::OnTriggerEnterFromChild(Collider* other) {
  GameObject* go = other->gameObject();
  if (tag.empty() || go->layer() != layer) return;  // the side is chosen at start
  ALife* life = go->GetComponent<ALife>();
  // Entries are added per collider, so an ALife with two colliders on its object is listed twice,
  // and each exit takes out one entry.
  if (life && life->Health() > 0) enemyList.emplace_back(life);
}

void GatlingGun::OnTriggerExitFromChild(Collider* other) {
  GameObject* go = other->gameObject();
  // Something that changed layer while in range is skipped here; if it died, Update removes it by
  // its health.
  if (go->layer() != layer) return;
  const ALife* life = go->GetComponent<ALife>();
  if (!life) return;
  auto it = std::find_if(enemyList.begin(), enemyList.end(), [life](const Ref<ALife>& e) { return e.get() == life; });
  if (it != enemyList.end()) enemyList.erase(it);
}

}  // namespace bf
