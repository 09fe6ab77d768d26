/*
 * Fires a tower's cannon from one repeating routine and applies the blast damage when each ball
 * lands. Colliders reported by the child range trigger are kept in inRange_ and mirrored in count,
 * which the routine reads to decide whether to shoot. Shoot spawns a pooled ball and a hidden
 * blast and queues them in flights_; the jump's completion takes the oldest pair and hands it to
 * Impact, which damages what stands round the aim point. Events change the loop from outside: the
 * town hall's fall stops it after a delay, and a return home starts it again.
 */
#include "economy/Canon.h"

#include <algorithm>

#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "economy/BaseController.h"
#include "platform/base/random.h"
#include "platform/scene/pool.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

namespace {

// Gives null for a message that carries no object, or an object that is not a Collider, so the
// handlers below ignore it.
Collider* ColliderOf(const MessageArg& a) {
  return a.kind == MessageArg::Kind::Object ? dynamic_cast<Collider*>(a.object) : nullptr;
}

}  // namespace

BF_REGISTER_COMPONENT(Canon) {
  r.Field("damageRadius", &Canon::damageRadius);
  r.Field("attackLayer", &Canon::attackLayer);
  r.Field("dirTarget", &Canon::dirTarget);
  r.Field("startPoint", &Canon::startPoint);
  r.Field("cannonballTemplate", &Canon::cannonballTemplate);
  r.Field("explosion", &Canon::explosion);
  r.Field("maxDamage", &Canon::maxDamage);
  r.Field("count", &Canon::count);
  r.Field("baseController", &Canon::baseController);
  r.Message("OnTriggerEnterFromChild", [](Canon& c, const MessageArg& a) {
    if (Collider* col = ColliderOf(a)) c.OnTriggerEnterFromChild(col);
  });
  r.Message("OnTriggerExitFromChild", [](Canon& c, const MessageArg& a) {
    if (Collider* col = ColliderOf(a)) c.OnTriggerExitFromChild(col);
  });
  r.Callable("BlastDamage", &Canon::BlastDamage);
  r.Validate([](const Canon& c, std::vector<std::string>& errors) {
    // A misspelt layer is caught when the scene data is validated; at run time it would only show
    // as a negative layer in the range filter and the blast mask.
    if (Layer::FromName(c.attackLayer) < 0) errors.push_back("attackLayer \"" + c.attackLayer + "\" names no layer");
  });
}

void Canon::Awake() { baseController = gameObject()->GetComponentInParent<BaseController>(true); }

// The loop runs while the tower stands: the finished model hides when the tower falls, which ends
// every routine here, and brings the cannon back when it is built again.
void Canon::OnEnable() {
  EventsController::OnEnemyTowerFallEvent.Subscribe(this, &Canon::EnemyTownHallFall);
  EventsController::OnReachHomeEvent.Subscribe(this, &Canon::PlayerHomeReturn);
  EventsController::OnWatchTowerLevelUpEvent.Subscribe(this, &Canon::TowerLevelUp);
  StartFiring();
  // Passing the slot's own type gets through the type test in TowerLevelUp, so a level gained
  // while the cannon was hidden is picked up here.
  if (BaseController* slot = baseController.get()) TowerLevelUp(slot->baseType);
}

void Canon::OnDisable() {
  EventsController::OnEnemyTowerFallEvent.Unsubscribe(this, &Canon::EnemyTownHallFall);
  EventsController::OnReachHomeEvent.Unsubscribe(this, &Canon::PlayerHomeReturn);
  EventsController::OnWatchTowerLevelUpEvent.Unsubscribe(this, &Canon::TowerLevelUp);
  // The range trigger goes off with the cannon; its contacts come in afresh when it is back.
  inRange_.clear();
  count = 0;
  // Dropping the handle lets the next OnEnable start a new loop instead of taking the old one for
  // running.
  firing_ = {};
}

int Canon::AttackedLayer() const { return Layer::FromName(attackLayer); }

// The floor is applied before the cast: 5.9 deals 5, and 1 deals 3.
int Canon::BlastDamage() const { return static_cast<int>(std::max(kMinDamage, maxDamage)); }

// Both values are worked out afresh from the stored level, so repeated calls do not add up. Level
// 4 gives a radius of 3 + 0.5 * 4 = 5 and a damage of 10 + 4 = 14. The layer test keeps cannons
// that attack any other side at their scene values.
void Canon::TowerLevelUp(BaseType type) {
  BaseController* slot = baseController.get();
  if (!slot || type != slot->baseType || AttackedLayer() != Layer::Enemy) return;
  const int level = PPController::GetItem(PPKeys::TowerOneLevel);
  damageRadius = kBaseRadius + kRadiusPerLevel * static_cast<float>(level);
  maxDamage = kBaseDamage + static_cast<float>(level);
}

void Canon::EnemyTownHallFall() {
  // The wait can outlast the cannon, so the callback holds a Ref and looks it up again. Stopping
  // the routines leaves firing_ set, which is why StartFiring also asks the world whether that
  // routine still runs.
  Helper::Wait(this, kStopDelay, [self = Ref<Canon>(this)] {
    if (Canon* c = self.get()) c->world()->StopAllRoutines(c);
  });
}

void Canon::PlayerHomeReturn() { StartFiring(); }

void Canon::StartFiring() {
  World& w = *world();
  if (firing_ && w.IsRunning(firing_)) return;  // one loop at a time
  firing_ = w.StartRoutine(this, [this] {
    // An idle cannon looks again every 0.1 seconds, so it answers a newcomer quickly; the
    // four-second reload is waited out only after a call to Shoot.
    if (count <= 0) return Wait::Seconds(kIdleCheck);
    Shoot();
    return Wait::Seconds(kReloadTime);
  });
}

void Canon::Shoot() {
  GameObject* ballTemplate = cannonballTemplate.get();
  GameObject* aim = dirTarget.get();
  // Without a ball template or an aim point there is nothing to fire, and leaving before the first
  // spawn keeps pooled copies from being taken for no shot.
  if (!ballTemplate || !aim) return;
  // Balls and blasts come from the pool and go back to it: a tower shooting all wave long makes
  // its few copies once.
  ObjectPool& pool = world()->pool();
  const Vector3 from = startPoint ? startPoint->transform()->position() : transform()->position();
  GameObject* ball = pool.Spawn(*ballTemplate, from, Quaternion::identity());
  GameObject* blast = nullptr;
  if (GameObject* fx = explosion.get()) {
    blast = pool.Spawn(*fx, aim->transform()->position(), Quaternion::identity());
    // The blast waits hidden at the aim point until Impact switches it on.
    blast->SetActive(false);
  }
  Random& rnd = GlobalRandom();
  const float r1 = rnd.Range(0.0f, 1.0f);
  const float r2 = rnd.Range(0.0f, 1.0f);
  // The landing point is shifted by up to one unit along x and z so that shots do not all look
  // alike. Only the ball's path uses the shift; Impact measures its damage from the aim point
  // itself.
  const Vector3 landing = aim->transform()->position() + Vector3{r1, 0, r2};
  if (flights_.capacity() == 0) flights_.reserve(kFlightsRoom);
  flights_.push_back({ball, blast});
  DOJump(ball->transform(), landing, kJumpHeight, 1, kFlightTime).OnComplete([self = Ref<Canon>(this)] {
    Canon* c = self.get();
    if (c == nullptr || c->flights_.empty()) return;
    // The pair is copied out before the erase, which would otherwise leave a reference to it
    // pointing at another entry or at none.
    const Flight landed = c->flights_.front();
    c->flights_.erase(c->flights_.begin());
    c->Impact(landed.ball, landed.blast);
  });
}

void Canon::Impact(const Ref<GameObject>& ball, const Ref<GameObject>& blast) {
  World& w = *world();
  w.feedback().PlaySoundAt(Sound::CanonHit, transform()->position());
  if (GameObject* x = blast.get()) {
    x->SetActive(true);
    // The blast stays visible for the three seconds before it goes back to the pool, while the
    // ball below is hidden at once and waits out the same time unseen.
    w.pool().Return(x, kSpentLife);
  }
  if (GameObject* b = ball.get()) {
    b->SetActive(false);
    w.pool().Return(b, kSpentLife);
  }
  GameObject* aim = dirTarget.get();
  if (!aim) return;
  const int damage = BlastDamage();
  Physics::OverlapSphere(aim->transform()->position(), damageRadius, Layer::MaskOf(AttackedLayer()), hits_);
  // Damage goes out per collider, not per object, and the damage event is raised even for a hit
  // that has no ALife.
  for (Collider* hit : hits_) {
    GameObject* go = hit->gameObject();
    if (ALife* life = go->GetComponent<ALife>()) life->TakeDamage(static_cast<float>(damage));
    EventsController::RaisePlayerDamageDealEvent(damage, go->transform()->position());
  }
}

void Canon::OnTriggerEnterFromChild(Collider* other) {
  if (other->gameObject()->layer() != AttackedLayer()) return;
  inRange_.emplace_back(other);
  ++count;
}

void Canon::OnTriggerExitFromChild(Collider* other) {
  // The search goes by identity and not by layer, and a collider that was not counted in is
  // ignored, so count stays in step with the list.
  auto it =
      std::find_if(inRange_.begin(), inRange_.end(), [other](const Ref<Collider>& c) { return c.get() == other; });
  if (it == inRange_.end()) return;
  inRange_.erase(it);
  --count;
}

}  // namespace bf
