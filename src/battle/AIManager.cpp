#include "battle/AIManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "battle/AISpawner.h"
#include "battle/NPCController.h"
#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"
#include "platform/ui/group_tweens.h"
#include "ui/RewardCoinPopup.h"

namespace bf {

BF_REGISTER_COMPONENT(AIManager) {
  r.Field("attackUI", &AIManager::attackUI);
  r.Field("attackTimer", &AIManager::attackTimer);
  r.Field("enemyTownHall", &AIManager::enemyTownHall);
  r.Field("playerTownHall", &AIManager::playerTownHall);
  r.Field("playerBasePos", &AIManager::playerBasePos);
  r.Field("enemyBase", &AIManager::enemyBase);
  r.Field("npcDataList", &AIManager::npcDataList);
  r.Field("enemyDataList", &AIManager::enemyDataList);
  r.Field("startAttacking", &AIManager::startAttacking);
  r.Field("allNPC", &AIManager::allNPC);
  r.Field("allEnemy", &AIManager::allEnemy);
  r.Field("enemyBasePos", &AIManager::enemyBasePos);
  r.Field("waveTimerStarted", &AIManager::waveTimerStarted);
  r.Field("aiSpawner", &AIManager::aiSpawner);
  r.Callable("StartAttackIn", [](AIManager& m, float seconds) {
    m.StartAttackIn(seconds);
    return m.waveTimerStarted ? "counting down" : "not started";
  });
  r.Callable("SetEnemyBase", [](AIManager& m) {
    m.SetEnemyBase();
    return "laid out";
  });
}

namespace {

// A spawner without the line still changes its soldiers' state; they just have nowhere to walk.
Transform* LineOf(const Ref<GameObject>& line) { return line ? line->transform() : nullptr; }

// "{0:0.0}": one decimal, halves away from zero, the player's decimal separator. Appends, so the
// countdown label is rewritten in its own buffer every frame without allocating.
void AppendOneDecimal(float value, std::string& out) {
  const double tenths = std::round(static_cast<double>(value) * 10.0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", tenths / 10.0 + 0.0);
  const char* dot = std::strchr(buf, '.');
  if (!dot) {
    out += buf;
    return;
  }
  out.append(buf, static_cast<size_t>(dot - buf));
  out += Helper::Culture().decimalSeparator;
  out += dot + 1;
}

}  // namespace

void AIManager::WriteCountdownText(float value, std::string& out) {
  out.assign("Next Wave : ");
  AppendOneDecimal(value, out);
}

std::string AIManager::CountdownText(float value) {
  std::string s;
  WriteCountdownText(value, s);
  return s;
}

void AIManager::Awake() {
  Instance = this;
  PPController::SetItem(PPKeys::TotalSoldier, 0);
  PPController::SetItem(PPKeys::EnemyCount, 0);
  enemyBasePos.clear();
  if (GameObject* base = enemyBase.get()) {
    Transform* t = base->transform();
    for (int i = 0; i < kEnemyBaseParts && i < t->childCount(); ++i)
      enemyBasePos.emplace_back(t->GetChild(i)->gameObject());
  }
  // Nothing animated by the previous load of the scene runs on into this one: the world kills
  // every tween as it unloads a scene. Killing them here as well would also stop what this load's
  // earlier objects started as they came alive (an upgrade pad's pop-up, the fade-in).
  aiSpawner = GetComponent<AISpawner>();
}

void AIManager::Start() {
  StartRoutines();
  if (UIGroup* ui = attackUI.get()) ui->alpha = 0;
  ShuffleEnemyBase();
  SetEnemyBase();
}

void AIManager::OnEnable() {
  EventsController::OnReachHomeEvent.Subscribe(this, &AIManager::OnHomeReach);
  EventsController::OnEnemyTowerFallEvent.Subscribe(this, &AIManager::OnEnemyTowerFall);
  EventsController::OnPlayerAttackTownhallEvent.Subscribe(this, &AIManager::PlayerAttackTownhall);
  EventsController::OnPlayerTowerFallEvent.Subscribe(this, &AIManager::PlayerTownhallFall);
  EventsController::OnPlayerReviveEvent.Subscribe(this, &AIManager::PlayerRevive);
  EventsController::OnEnemyAttackTownhallEvent.Subscribe(this, &AIManager::EnemyAttackTownhall);
}

void AIManager::OnDisable() {
  EventsController::OnReachHomeEvent.Unsubscribe(this, &AIManager::OnHomeReach);
  EventsController::OnEnemyTowerFallEvent.Unsubscribe(this, &AIManager::OnEnemyTowerFall);
  EventsController::OnPlayerAttackTownhallEvent.Unsubscribe(this, &AIManager::PlayerAttackTownhall);
  EventsController::OnPlayerTowerFallEvent.Unsubscribe(this, &AIManager::PlayerTownhallFall);
  EventsController::OnPlayerReviveEvent.Unsubscribe(this, &AIManager::PlayerRevive);
  EventsController::OnEnemyAttackTownhallEvent.Unsubscribe(this, &AIManager::EnemyAttackTownhall);
}

void AIManager::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void AIManager::StartRoutines() {
  // A second start (a revive after a double fall) must not run two ticks side by side.
  world()->StopRoutine(tickRoutine_);
  tickRoutine_ = world()->StartRoutine(this, [this] { return Tick(); });
  if (AISpawner* s = aiSpawner.get()) {
    world()->StopAllRoutines(s);
    s->Spawner(npcDataList, enemyDataList);
  }
}

ALife* AIManager::LifeOf(const Ref<GameObject>& go) { return go ? go->GetComponent<ALife>() : nullptr; }

BezierCurve* AIManager::PathUnder(Transform* line) {
  return line ? SoldierSpawnInfo::LinePath(line->gameObject()) : nullptr;
}

void AIManager::ShuffleEnemyBase() {
  if (static_cast<int>(enemyBasePos.size()) < kShuffledParts) return;
  for (int i = 0; i < kShuffledParts; ++i) {
    const int j = GlobalRandom().Range(i, kShuffledParts);
    GameObject* a = enemyBasePos[static_cast<size_t>(i)].get();
    GameObject* b = enemyBasePos[static_cast<size_t>(j)].get();
    if (!a || !b) continue;
    const Vector3 pa = a->transform()->position();
    a->transform()->SetPosition(b->transform()->position());
    b->transform()->SetPosition(pa);
  }
}

void AIManager::SetEnemyBase() {
  GameObject* base = enemyBase.get();
  if (!base) return;
  const int level = PPController::GetItem(PPKeys::LevelNo);
  Transform* t = base->transform();
  // Level 1 shows children 2 and 3; each further level one more.
  for (int k = 2; k < t->childCount(); ++k) t->GetChild(k)->gameObject()->SetActive(level >= k - 2);
}

void AIManager::StartAttackIn(float /*timer*/) { AttackTimerEnable(); }

void AIManager::FadePanel(float to) {
  UIGroup* ui = attackUI.get();
  if (!ui) return;
  // A fade in that has not run yet must not undo a fade out asked for after it.
  panelFade_.Kill();
  panelFade_ = DOFade(ui, to, kPanelFade).SetDelay(kCountdownDelay);
}

void AIManager::AttackTimerEnable() {
  if (waveTimerStarted) return;
  EventsController::RaiseWaveStartEvent();
  waveTimerStarted = true;
  if (attackTimerTween.IsActive()) attackTimerTween.Kill();
  if (AISpawner* s = aiSpawner.get()) s->keepEnemySpawning = true;
  FadePanel(1);
  countdownValue_ = kCountdown;
  freeUnitAnnounced_ = false;
  // Linear, so the panel shows real seconds left.
  attackTimerTween =
      world()
          ->tweens()
          .To([this] { return countdownValue_; }, [this](float v) { countdownValue_ = v; }, 0.0f, kCountdown)
          .SetDelay(kCountdownDelay)
          .SetEase(Ease::Linear)
          .SetTarget(gameObject())
          .OnUpdate([this] { OnCountdownUpdate(); })
          .OnComplete([this] { OnCountdownComplete(); });
}

void AIManager::OnCountdownUpdate() {
  if (Text* text = attackTimer.get()) WriteCountdownText(countdownValue_, text->text);
  if (static_cast<int>(countdownValue_) == kFreeUnitSecond && !freeUnitAnnounced_) {
    freeUnitAnnounced_ = true;
    EventsController::RaiseRewardUnitPopupEvent();
  }
}

void AIManager::OnCountdownComplete() {
  world()->feedback().Haptic(HapticStrength::Medium);
  world()->feedback().PlaySound(Sound::BattleStart);
  EventsController::RaiseSendMsgEvent("Wave Started! Attack The Enemy!", 0);
  if (Text* text = attackTimer.get()) text->text.clear();
  // Everyone, resting, walking or answering the player, goes to the attack line as an attacker.
  for (const Ref<SoldierSpawnInfo>& s : enemyDataList)
    if (s) MoveNPC(LineOf(s->attackLine), s->list, NPCState::Attacking);
  for (const Ref<SoldierSpawnInfo>& s : npcDataList)
    if (s) MoveNPC(LineOf(s->attackLine), s->list, NPCState::Attacking);
  waveTimerStarted = false;
  startAttacking = true;
}

void AIManager::OnEnemyTowerFall() {
  if (attackTimerTween.IsActive()) attackTimerTween.Kill();
  if (AISpawner* s = aiSpawner.get()) s->keepEnemySpawning = false;
  FadePanel(0);
  startAttacking = false;
  Helper::Wait(this, kVictoryDelay, [this] {
    for (const Ref<SoldierSpawnInfo>& s : npcDataList)
      if (s) MoveNPC(LineOf(s->defendLine), s->list, NPCState::Ready);
    for (size_t i = allEnemy.size(); i-- > 0;)
      if (NPCController* e = allEnemy[i].get(); e && e->life) e->life->TakeDamage(kVictoryDamage);
    for (const Ref<SoldierSpawnInfo>& s : enemyDataList) {
      if (!s) continue;
      for (size_t i = s->list.size(); i-- > 0;)
        if (NPCController* e = s->list[i].get(); e && e->life) e->life->TakeDamage(kVictoryDamage);
    }
  });
}

void AIManager::OnHomeReach() {
  ShuffleEnemyBase();
  // The soldiers destroyed below take their part of the count with them; jets still flying in
  // stay in it, since they land into the next level's army.
  int arriving = 0;
  for (const Ref<SoldierSpawnInfo>& s : enemyDataList)
    if (s)
      for (const Ref<NPCController>& c : s->Arriving()) arriving += c && !c->isDead;
  PPController::SetItem(PPKeys::EnemyCount, arriving);
  for (const Ref<SoldierSpawnInfo>& s : enemyDataList) {
    if (!s) continue;
    for (size_t i = s->list.size(); i-- > 0;)
      if (NPCController* e = s->list[i].get()) world()->Destroy(e->gameObject());
    s->list.clear();
  }
  allEnemy.clear();
  startAttacking = false;
  // The level number rises in the same raise; the layout reads it a moment later.
  Helper::Wait(this, kHomeLayoutDelay, [this] { SetEnemyBase(); });
  Helper::Wait(this, kHomeCountdownDelay, [this] {
    if (AISpawner* s = aiSpawner.get()) s->keepEnemySpawning = true;
    waveTimerStarted = false;
    // With the reward popup up, its closing starts the countdown.
    if (!RewardCoinPopup::HasShownReward) AttackTimerEnable();
  });
}

void AIManager::PlayerTownhallFall() {
  // The soldiers keep their last orders; nothing new is decided or spawned until the revive.
  world()->StopAllRoutines(this);
  if (AISpawner* s = aiSpawner.get()) world()->StopAllRoutines(s);
  // Pause rather than toggle: the player character and the town hall may both fall before a
  // revive, and a second toggle would set a frozen countdown running.
  attackTimerTween.Pause();
}

void AIManager::PlayerRevive() {
  attackTimerTween.Play();
  StartRoutines();
}

void AIManager::AnswerWithTwo(const std::vector<Ref<SoldierSpawnInfo>>& spawners, Transform* attacker,
                              std::vector<Ref<NPCController>>& scratch) {
  scratch.clear();
  for (const Ref<SoldierSpawnInfo>& s : spawners) {
    if (!s) continue;
    for (const Ref<NPCController>& c : s->list)
      if (c && c->state == NPCState::Ready) scratch.push_back(c);
  }
  if (scratch.empty()) return;
  const int count = static_cast<int>(scratch.size());
  // Two independent draws: the same defender may be picked twice.
  for (int k = 0; k < 2; ++k)
    if (NPCController* c = scratch[static_cast<size_t>(GlobalRandom().Range(0, count))].get())
      c->AttackedByPlayer(attacker);
}

void AIManager::PlayerAttackTownhall(Transform* player) { AnswerWithTwo(enemyDataList, player, gathered_); }

void AIManager::EnemyAttackTownhall(Transform* enemy) { AnswerWithTwo(npcDataList, enemy, gathered_); }

}  // namespace bf
