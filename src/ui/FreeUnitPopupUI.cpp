/*
 * Runs the reinforcement offer from the popup to the soldiers' departure. ShowFreeUnitPopup draws
 * ten indices into the barracks list and opens the popup after a short wait; a watched video leads
 * to DoUpgrade, which drops those soldiers or pays coins. The indices member carries the draw from
 * the offer to the drop, and the soldiers member carries the dropped units to RemoveSoldiers,
 * which lifts the living ones away. LastPopup is held from the offer until the closing tween ends,
 * keeping other popups shut.
 */
#include "ui/FreeUnitPopupUI.h"

#include <charconv>
#include <cstdio>

#include "battle/NPCController.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/ALife.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "economy/WinChest.h"
#include "platform/base/random.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"

namespace bf {

namespace {

// Returns null for a missing tile or one with fewer than three children, as the label sits at
// child index 2; callers skip such a tile.
Text* CountLabel(const Ref<GameObject>& tile) {
  const GameObject* go = tile.get();
  if (!go || go->transform()->childCount() <= FreeUnitPopupUI::kCountLabelChild) return nullptr;
  return go->transform()->GetChild(FreeUnitPopupUI::kCountLabelChild)->gameObject()->GetComponent<Text>();
}

// Text that doesn't start with a number leaves n at 0, so an odd label counts as empty instead of
// failing.
int ReadCount(const Text& t) {
  int n = 0;
  std::from_chars(t.text.data(), t.text.data() + t.text.size(), n);
  return n;
}

void SetShown(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

// Falls back to the origin when there is no player to read.
Vector3 PlayerPosition() {
  const ALife* life = DataManager::Instance ? DataManager::Instance->playerLife.get() : nullptr;
  return life ? life->transform()->position() : Vector3::zero();
}

// An enabled agent is the sign of having landed: Drop turns it off and the end of the fall turns
// it on again.
bool Landed(const NPCController& c) {
  const NavMeshAgent* agent = c.GetComponent<NavMeshAgent>();
  return agent && agent->enabled();
}

// Dead or destroyed soldiers count in the first number only. The mean z is taken over the living
// and printed as 0.0 when there are none, which avoids a division by zero.
std::string Report(const FreeUnitPopupUI& p) {
  int alive = 0, landed = 0, chutes = 0;
  float z = 0;
  for (const Ref<NPCController>& s : p.soldiers) {
    const NPCController* c = s.get();
    if (!c || c->isDead) continue;
    ++alive;
    landed += Landed(*c);
    z += c->transform()->position().z;
    for (const Transform* child : c->transform()->children())
      chutes += child->gameObject()->GetComponent<Parachute>() != nullptr;
  }
  char line[128];
  std::snprintf(line, sizeof line, "soldiers %d alive %d landed %d chutes %d mean z %.1f",
                static_cast<int>(p.soldiers.size()), alive, landed, chutes, alive ? z / alive : 0.0f);
  return line;
}

}  // namespace

BF_REGISTER_COMPONENT(FreeUnitPopupUI) {
  r.Base<IPopup>();
  r.Field("parachuteTemplate", &FreeUnitPopupUI::parachuteTemplate);
  r.Field("soldierHook", &FreeUnitPopupUI::soldierHook);
  r.Field("tankHook", &FreeUnitPopupUI::tankHook);
  r.Field("soliderSpawnInfos", &FreeUnitPopupUI::soliderSpawnInfos);
  r.Field("spawnPoint", &FreeUnitPopupUI::spawnPoint);
  r.Field("tankSpawnPoint", &FreeUnitPopupUI::tankSpawnPoint);
  r.Field("planeSpawnPoint", &FreeUnitPopupUI::planeSpawnPoint);
  r.Field("buttons", &FreeUnitPopupUI::buttons);
  r.Field("upgradeAd", &FreeUnitPopupUI::upgradeAd);
  r.Field("noThanks", &FreeUnitPopupUI::noThanks);
  r.Field("freeCoinButton", &FreeUnitPopupUI::freeCoinButton);
  r.Field("upgradeType", &FreeUnitPopupUI::upgradeType);
  r.Field("indices", &FreeUnitPopupUI::indices);
  r.Field("soldiers", &FreeUnitPopupUI::soldiers);
  r.Message("OnTakeRewardPressed", &FreeUnitPopupUI::OnTakeRewardPressed);
  r.Message("OnNoThanksPressed", &FreeUnitPopupUI::OnNoThanksPressed);
  r.Callable("ShowFreeUnitPopup", &FreeUnitPopupUI::ShowFreeUnitPopup);
  r.Callable("OnTakeRewardPressed", &FreeUnitPopupUI::OnTakeRewardPressed);
  r.Callable("OnNoThanksPressed", &FreeUnitPopupUI::OnNoThanksPressed);
  r.Callable("RemoveSoldiers", &FreeUnitPopupUI::RemoveSoldiers);
  // Where the offer's soldiers are: "soldiers 10 alive 10 landed 10 chutes 0 mean z -5.0".
  r.Callable("Reinforcements", [](FreeUnitPopupUI& p) { return Report(p); });
}

// ---------------------------------------------------------------- moments

void FreeUnitPopupUI::Start() {
  // The base Start shuts the popup without going through OnPopupClose, so no close event is raised
  // at startup.
  IPopup::Start();
  SetShown(freeCoinButton.get(), false);
}

void FreeUnitPopupUI::OnEnable() {
  EventsController::OnRewardUnitPopupEvent.Subscribe(this, &FreeUnitPopupUI::ShowFreeUnitPopup);
  EventsController::OnWaveStartEvent.Subscribe(this, &FreeUnitPopupUI::RemoveSoldiers);
  EventsController::OnEnemyTowerFallEvent.Subscribe(this, &FreeUnitPopupUI::RemoveSoldiers);
}

void FreeUnitPopupUI::OnDisable() {
  EventsController::OnRewardUnitPopupEvent.Unsubscribe(this, &FreeUnitPopupUI::ShowFreeUnitPopup);
  EventsController::OnWaveStartEvent.Unsubscribe(this, &FreeUnitPopupUI::RemoveSoldiers);
  EventsController::OnEnemyTowerFallEvent.Unsubscribe(this, &FreeUnitPopupUI::RemoveSoldiers);
}

// ---------------------------------------------------------------- the offer

void FreeUnitPopupUI::ShowFreeUnitPopup() {
  EventsController::RaiseCloseOtherPopupEvent(this);
  // OpenPopup refuses every popup but the holder, so claiming this now also covers the wait before
  // the offer opens.
  LastPopup = Ref<IPopup>(this);
  // The labels double as the counters below, so the previous offer's numbers must go first.
  for (const Ref<GameObject>& tile : buttons)
    if (Text* t = CountLabel(tile)) t->text = "0";
  indices.clear();
  // The first five kinds are guaranteed and the other five are random. Draws of 1, 1, 3, 0 and 4
  // give tiles reading 2, 3, 1, 2 and 2, ten soldiers in all.
  for (int i = 0; i < kEachKind; ++i) indices.push_back(i);
  const int kinds = static_cast<int>(soliderSpawnInfos.size());
  for (int i = 0; i < kRandomExtras; ++i) indices.push_back(GlobalRandom().Range(0, kinds));
  for (int index : indices) {
    // An index without a tile is merely not shown; it stays in the list and can still be dropped.
    if (index >= static_cast<int>(buttons.size())) continue;
    if (Text* t = CountLabel(buttons[index])) t->text = std::to_string(ReadCount(*t) + 1);
  }
  // Both choices start hidden; OnPopupOpen brings back the accept button after 0.3 s and the
  // refusal after 2 s.
  SetShown(upgradeAd.get(), false);
  if (Text* t = noThanks.get()) SetShown(t->gameObject(), false);
  Helper::Wait(this, kTakeScreenDelay, [self = Ref<FreeUnitPopupUI>(this)] {
    FreeUnitPopupUI* p = self.get();
    if (!p) return;
    if (FloatingJoystick* j = p->Joystick()) j->DisableInput();
    p->OpenPopup();
  });
}

void FreeUnitPopupUI::OnPopupOpen() {
  Helper::Wait(this, kTakeShowDelay, [ad = upgradeAd] { SetShown(ad.get(), true); });
  Helper::Wait(this, kNoThanksShowDelay, [text = noThanks] {
    if (Text* t = text.get()) SetShown(t->gameObject(), true);
  });
}

void FreeUnitPopupUI::OnTakeRewardPressed() {
  // upgradeType serves twice: it picks the ad placement and travels through the video as the index
  // DoUpgrade receives.
  UpgradeWithVideo(upgradeType, upgradeType == 0 ? kUnitPlacement : kCoinPlacement);
}

void FreeUnitPopupUI::OnNoThanksPressed() { ClosePopup(); }

void FreeUnitPopupUI::OnPopupClose() {
  // Only the holder gives the screen back: the level-end reward may have taken it meanwhile.
  if (LastPopup.get() == this) LastPopup = Ref<IPopup>();
  EventsController::RaiseRewardUnitPopupCloseEvent();
}

void FreeUnitPopupUI::DoUpgrade(int index) {
  if (index == 0) {
    CallReinforcement();
  } else {
    // The coin event goes out at once from the player's position, while the balance itself grows
    // half a second later.
    EventsController::RaisePlayerGetCoinEvent(CoinReward, PlayerPosition());
    Helper::Wait(this, kCoinPayDelay, [] { PPController::AddCoin(CoinReward); });
  }
  ClosePopup();
}

// ---------------------------------------------------------------- the drop

Vector3 FreeUnitPopupUI::NextDropPoint(NPCType kind, int& foot, int& tank, int& jet) const {
  // Each group has its own counter, passed by reference, so tanks don't use up the foot soldiers'
  // points. With three points, the fourth foot soldier finds the counter at 3, and 3 % 3 sends it
  // to the first point again.
  const GameObject* parent = nullptr;
  int* next = nullptr;
  switch (kind) {
    case NPCType::Swordsman:
    case NPCType::Archer:
    case NPCType::Horseman:
      parent = spawnPoint.get();
      next = &foot;
      break;
    case NPCType::Tank:
      parent = tankSpawnPoint.get();
      next = &tank;
      break;
    case NPCType::Fighter:
      parent = planeSpawnPoint.get();
      next = &jet;
      break;
    default:
      return Vector3::zero();
  }
  // A group without children must leave here, since the modulo below would divide by zero.
  if (!parent || parent->transform()->childCount() == 0) return Vector3::zero();
  // A group with fewer points than soldiers starts over on its first point rather than failing.
  const Transform* t = parent->transform();
  return t->GetChild((*next)++ % t->childCount())->position();
}

void FreeUnitPopupUI::CallReinforcement() {
  // The counters live for one call, so each drop begins on the first point of every group.
  int foot = 0, tank = 0, jet = 0;
  for (int index : indices) {
    if (index < 0 || index >= static_cast<int>(soliderSpawnInfos.size())) continue;
    SoldierSpawnInfo* info = soliderSpawnInfos[index].get();
    if (!info) continue;
    Drop(info, NextDropPoint(info->npcType, foot, tank, jet));
  }
}

void FreeUnitPopupUI::Drop(SoldierSpawnInfo* info, Vector3 point) {
  Random& random = GlobalRandom();
  // The upper bounds are exclusive, so both offsets are 10 to 15 whole units. For a point at (0,
  // 0, 5), a height of 12 and a back of 11 ask for a start at (0, 12, -6).
  const float height = static_cast<float>(random.Range(kDropHeightMin, kDropHeightMax));
  const float back = static_cast<float>(random.Range(kDropBackMin, kDropBackMax));
  NPCController* c = info->SpawnReinforcement(point + Vector3(0, height, -back));
  if (!c) return;
  // Recorded before the fall ends, so RemoveSoldiers also reaches soldiers still in the air.
  soldiers.push_back(c);
  // The agent stays off while the tween moves the transform, so the two don't both steer the
  // soldier.
  c->SetNavAgent(false);
  c->posIndex = -1;
  float speed = random.Range(kFallSpeedMin, kFallSpeedMax);
  Transform* t = c->transform();
  Ref<Parachute> chute;
  // A jet gets no parachute, leaving chute empty for the landing step, and swaps the random speed
  // for a fixed one. Offsets of 12 up and 11 back grow to 20 and 19.
  if (info->npcType == NPCType::Fighter) {
    t->SetPosition(t->position() + Vector3(0, kJetExtraHeight, -kJetExtraBack));
    speed = kJetSpeed;
  } else if (const GameObject* templ = parachuteTemplate.get()) {
    // The parachute is made a child of the soldier, so it follows the fall without a tween of its
    // own.
    GameObject* go = world()->Instantiate(*templ, t->position(), t->rotation(), t);
    chute = go->GetComponent<Parachute>();
    if (info->npcType == NPCType::Tank) {
      go->transform()->SetLocalScale(Vector3(kTankChuteScale, kTankChuteScale, kTankChuteScale));
      // Added to the random 4 to 5, this makes a tank fall at 6 to 7 units a second.
      speed += kTankExtraSpeed;
    }
  }
  // Speed-based means the last argument is units per second, not a duration: a start 12 up and 11
  // back is about 16.3 units away, roughly 4.1 s at speed 4. The soldier joins its squad's list in
  // the completion step, so the squad doesn't count it while it falls.
  DOMove(t, point, speed)
      .SetSpeedBased()
      .OnComplete([soldier = Ref<NPCController>(c), squad = Ref<SoldierSpawnInfo>(info), chute] {
        if (Parachute* p = chute.get()) p->DropParachute();
        NPCController* s = soldier.get();
        // One shot down on the way lands as a body, not as a fighter.
        if (!s || s->isDead) return;
        s->SetNavAgent(true);
        if (SoldierSpawnInfo* i = squad.get()) i->list.push_back(soldier);
      });
}

// ---------------------------------------------------------------- the lift

void FreeUnitPopupUI::RemoveSoldiers() {
  for (const Ref<NPCController>& s : soldiers)
    if (NPCController* c = s.get(); c && !c->isDead) Lift(c);
  // Emptying the list keeps a later event from lifting the same soldiers again; each running lift
  // holds its own reference.
  soldiers.clear();
}

void FreeUnitPopupUI::Lift(NPCController* c) {
  GameObject* go = c->gameObject();
  // One still falling (the enemy town hall fell soon after the drop) stops where it is.
  KillTweens(go);
  c->DisableMovement();
  Random& random = GlobalRandom();
  float delay = 0, speed = kJetLiftSpeed;
  if (c->npcType == NPCType::Fighter) {
    // Jets leave without a hook after 2 or 3 s, as the upper bound is exclusive.
    delay = static_cast<float>(random.Range(2, 4));
  } else {
    const bool tank = c->npcType == NPCType::Tank;
    const GameObject* templ = tank ? tankHook.get() : soldierHook.get();
    // The hook comes after 1 or 2 s, and the lift waits for it: soldiers rise 1 s later, at 2 or 3
    // s, and tanks 2 s later, at 3 or 4 s. Without a template the hook is left out but the timing
    // stays the same.
    const float hookDelay = static_cast<float>(random.Range(1, 3));
    if (templ) {
      Transform* t = c->transform();
      if (Hook* hook = world()->Instantiate(*templ, t->position(), t->rotation(), t)->GetComponent<Hook>())
        hook->DropHook(hookDelay);
    }
    delay = hookDelay + (tank ? kTankLiftAfterHook : kSoldierLiftAfterHook);
    speed = tank ? kTankLiftSpeed : kSoldierLiftSpeed;
  }
  Transform* t = c->transform();
  // Only y is tweened, and the position is read again at every step, so x and z are kept. From a
  // local height of 0, the 20 units take a soldier 4 s at speed 5 and a tank 5 s at speed 4.
  DOValue(
      go, [t] { return t->localPosition().y; },
      [t](float y) {
        Vector3 p = t->localPosition();
        p.y = y;
        t->SetLocalPosition(p);
      },
      kLiftHeight, speed)
      .SetSpeedBased()
      .SetDelay(delay)
      .OnComplete([soldier = Ref<NPCController>(c)] {
        NPCController* s = soldier.get();
        if (!s) return;
        // Out of sight, through the ordinary death.
        s->transform()->SetPosition(Vector3(kFarAway, kFarAway, kFarAway));
        if (ALife* life = s->life.get()) life->TakeDamage(kFarAwayDamage);
      });
}

}  // namespace bf
