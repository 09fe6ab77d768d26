#include "battle/NPCController.h"

#include "battle/IAttack.h"
#include "battle/NavmeshMovement.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/ALife.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(NPCController) {
  r.Field("animator", &NPCController::animator);
  r.Field("npcType", &NPCController::npcType);
  r.Field("life", &NPCController::life);
  r.Field("navmeshMovement", &NPCController::navmeshMovement);
  r.Field("posIndex", &NPCController::posIndex);
  r.Field("slotRank", &NPCController::slotRank);
  r.Field("state", &NPCController::state);
  r.Field("isAttackedByPlayer", &NPCController::isAttackedByPlayer);
  r.Field("spawnInfo", &NPCController::spawnInfo);
  r.Field("playerT", &NPCController::playerT);
  r.Field("lastPosition", &NPCController::lastPosition);
  r.Field("attack", &NPCController::attack);
  r.Field("isDead", &NPCController::isDead);
  r.Callable("AttackedByPlayer", [](NPCController& c, Transform* player) {
    c.AttackedByPlayer(player);
    return EnumName(c.state);
  });
  // "SetPositionOnPath PATH": PATH or one of its children holds the BezierCurve.
  r.Callable("SetPositionOnPath", [](NPCController& c, GameObject* line) {
    BezierCurve* path = line ? line->GetComponentInChildren<BezierCurve>(true) : nullptr;
    if (!path) return ConsoleResult::Error("no BezierCurve at " + (line ? line->Path() : std::string("none")));
    if (c.posIndex < 0 || c.posIndex >= NPCController::kSlotCount) return ConsoleResult::Ok("no slot");
    c.SetPositionOnPath(path);
    return ConsoleResult::Ok(FormatConsoleVector(c.SlotOnPath(path)));
  });
  r.Callable("DoAttack", [](NPCController& c, float x, float y, float z) {
    c.DoAttack({x, y, z});
    return c.attack ? "ordered" : "no attack behaviour";
  });
  r.Callable("DisableAttack", [](NPCController& c) {
    c.DisableAttack();
    return "stopped";
  });
}

void NPCController::Awake() {
  life = GetComponent<ALife>();
  navmeshMovement = GetComponent<NavmeshMovement>();
  attack = GetComponent<IAttack>();
  if (NavmeshMovement* m = navmeshMovement.get()) m->animator = animator;
}

void NPCController::OnEnable() {
  if (ALife* l = life.get()) l->OnHealthChangeEvent.Subscribe(this, &NPCController::OnHealthChange);
  EventsController::OnPlayerLevelUpEvent.Subscribe(this, &NPCController::PlayerLevelUpEvent);
}

void NPCController::OnDisable() {
  if (ALife* l = life.get()) l->OnHealthChangeEvent.Unsubscribe(this, &NPCController::OnHealthChange);
  EventsController::OnPlayerLevelUpEvent.Unsubscribe(this, &NPCController::PlayerLevelUpEvent);
}

void NPCController::Start() {
  // The enemy grows with the player's hospital; the player's own soldiers keep their template's
  // health until the hospital rises.
  if (gameObject()->layer() == Layer::Enemy && life)
    life->SetHealth(PPController::GetItem(PPKeys::PlayerHealthLevel) * 3 + 40);
  if (gameObject()->layer() == Layer::Player) LetThePlayerThrough();
}

// The player's own army never walls its character in: their bodies let each other through. The
// enemy's soldiers still block it.
void NPCController::LetThePlayerThrough() {
  const DataManager* data = DataManager::Instance;
  const ALife* player = data ? data->playerLife.get() : nullptr;
  if (!player) return;
  std::vector<Collider*> mine, theirs;
  gameObject()->GetComponents(mine);
  player->gameObject()->GetComponents(theirs);
  for (const Collider* a : mine)
    if (!a->isTrigger)
      for (const Collider* b : theirs)
        if (!b->isTrigger) Physics::IgnoreCollision(a, b);
}

void NPCController::PlayerLevelUpEvent() {
  if (gameObject()->layer() != Layer::Player || !life) return;
  life->SetHealth(PPController::GetItem(PPKeys::PlayerHealthLevel) * 5 + 40);
}

void NPCController::DoAttack(Vector3 position) {
  if (isAttackedByPlayer && playerT) position = playerT->transform()->position();
  if (IAttack* a = attack.get()) a->DoAttack(position);
}

void NPCController::DisableAttack() {
  if (IAttack* a = attack.get()) a->DisableAttack();
}

void NPCController::AttackedByPlayer(Transform* player) {
  if (isDead) return;
  if (state != NPCState::Override) lastPosition = transform()->position();
  state = NPCState::Override;
  isAttackedByPlayer = true;
  playerT = player ? player->gameObject() : nullptr;
  // Every hit restarts the window; schedules never stack.
  World& w = *world();
  w.CancelInvoke(this, "PlayerAttacked");
  w.CancelInvoke(this, "ClearPlayeAttack");
  w.InvokeRepeating(this, "PlayerAttacked", kAnswerFirstDelay, kAnswerPeriod, [this] { PlayerAttacked(); });
  w.Invoke(this, "ClearPlayeAttack", kAnswerWindow, [this] { ClearPlayeAttack(); });
}

void NPCController::PlayerAttacked() {
  if (!isAttackedByPlayer) {
    world()->CancelInvoke(this, "PlayerAttacked");
    return;
  }
  // A ranged soldier turns to the player's new place before its next volley.
  SetBowAttack(false);
  if (GameObject* p = playerT.get()) DoAttack(p->transform()->position());
}

void NPCController::ClearPlayeAttack() {
  state = NPCState::Attacking;
  isAttackedByPlayer = false;
  SetBowAttack(false);
  if (NavmeshMovement* m = navmeshMovement.get()) m->SetDestination(lastPosition);
}

void NPCController::OnHealthChange() {
  // Hits on a corpse still notify; it dies once, so the enemy count and the slot change once.
  if (isDead || !life || life->Health() > 0) return;
  isAttackedByPlayer = false;
  isDead = true;
  world()->CancelInvoke(this, "PlayerAttacked");
  if (Animator* a = animator.get()) a->SetBool("IsDead", true);
  if (gameObject()->layer() == Layer::Enemy) PPController::RemoveEnemy();
  gameObject()->SetLayer(Layer::Disable);  // out of every query, trigger filter and projectile
  if (NavmeshMovement* m = navmeshMovement.get()) m->SetEnabled(false);
  if (SoldierSpawnInfo* s = spawnInfo.get()) {
    s->ReturnIndex(posIndex);
    ++s->fallen;
  }
  world()->Destroy(gameObject(), kCorpseTime);
}

void NPCController::SetDestination(Vector3 position) {
  if (NavmeshMovement* m = navmeshMovement.get()) m->SetDestination(position);
}

void NPCController::SetNavAgent(bool value) {
  if (NavMeshAgent* agent = GetComponent<NavMeshAgent>()) agent->SetEnabled(value);
  if (NavmeshMovement* m = navmeshMovement.get()) m->SetEnabled(value);
}

void NPCController::DisableMovement() {
  SetNavAgent(false);
  if (Animator* a = animator.get()) a->SetFloat("Velocity", 0);
}

void NPCController::SetPositionOnPath(BezierCurve* path) {
  if (!path || posIndex < 0 || posIndex >= kSlotCount) return;
  SetDestination(SlotOnPath(path));
}

Vector3 NPCController::SlotOnPath(BezierCurve* path) const {
  const BezierPath& line = path->path();
  const NavMeshAgent* agent = GetComponent<NavMeshAgent>();
  const float body = 2 * (agent ? agent->radius : 0.0f);
  const float length = line.length();
  const float width = body + kFormationGap;
  // The ranks stand behind the line: the player's side faces +z and the enemy's -z.
  auto behind = [&](float along, int rank, Vector3 at) {
    if (rank == 0) return at;
    const Vector3 dir = line.GetDirectionAtDistance(along);
    Vector3 back = Vector3{-dir.z, 0, dir.x}.Normalized();
    const float facing = gameObject()->layer() == Layer::Enemy ? -1.0f : 1.0f;
    if (back.z * facing > 0) back = back * -1.0f;
    return at + back * (static_cast<float>(rank) * width);
  };
  // The path's lookups hold the fraction inside 0..1, so a slot never wraps round to the start.
  if (length * kSlotStep >= body) {
    const Vector3 at = line.GetPointAtFraction(points[posIndex]);
    return slotRank == 0 ? at : behind(points[posIndex] * length, slotRank, at);
  }

  // A second holder of a slot takes it in the ranks behind every first holder's.
  const int index = posIndex + slotRank * kSlotCount;
  const int perRank = 2 * static_cast<int>(length / (2 * width)) + 1;  // the middle and pairs either side
  const int rank = index / perRank;
  const int place = index % perRank;
  const int step = place % 2 == 1 ? (place + 1) / 2 : -(place / 2);  // odd places towards the end
  const float along = length * 0.5f + static_cast<float>(step) * width;
  return behind(along, rank, line.GetPointAtDistance(along));
}

void NPCController::SetBowAttack(bool value) {
  if (Animator* a = animator.get()) a->SetBool("BowAttack", value);
}

}  // namespace bf
