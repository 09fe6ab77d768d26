/*
 * Shows the player's bricks as a stack of child objects and passes deposits and single uses on to
 * the stored balance. Awake builds the slots and reads the balance into index, and Start shows the
 * result. After that, events move index and the visible slots together. The index may exceed the
 * number of slots, in which case the surplus bricks are counted but not shown.
 */
#include "economy/PlayerRockDepositor.h"

#include <string>

#include "core/EventsController.h"
#include "core/PPController.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerRockDepositor) {
  r.Field("brickList", &PlayerRockDepositor::brickList);
  r.Field("index", &PlayerRockDepositor::index);
  r.Callable("SetDepositor", [](PlayerRockDepositor& d, bool enable) {
    d.SetDepositor(enable);
    return d.index;
  });
  r.Callable("Take", [](PlayerRockDepositor& d) {
    d.Take();
    return d.index;
  });
}

static void Show(const Ref<GameObject>& slot, bool on) {
  if (GameObject* go = slot.get()) go->SetActive(on);
}

void PlayerRockDepositor::Awake() {
  // The slots are whatever children the scene placed, in their order; the list is rebuilt from
  // them so a copy of the player never doubles it.
  brickList.clear();
  const Transform* t = transform();
  for (int i = 0; i < t->childCount(); ++i) {
    GameObject* slot = t->GetChild(i)->gameObject();
    slot->name = "Brick - " + std::to_string(i);
    slot->SetActive(false);
    brickList.emplace_back(slot);
  }
  index = PPController::GetRockCount();
}

void PlayerRockDepositor::Start() { ShowHeld(); }

void PlayerRockDepositor::OnEnable() {
  EventsController::OnBulkDepositRockEvent.Subscribe(this, &PlayerRockDepositor::BulkDepositRockCallback);
  EventsController::OnUseRockEvent.Subscribe(this, &PlayerRockDepositor::UseRockCallback);
  EventsController::OnBulkUseRockEvent.Subscribe(this, &PlayerRockDepositor::BulkUseRockEvent);
}

void PlayerRockDepositor::OnDisable() {
  EventsController::OnBulkDepositRockEvent.Unsubscribe(this, &PlayerRockDepositor::BulkDepositRockCallback);
  EventsController::OnUseRockEvent.Unsubscribe(this, &PlayerRockDepositor::UseRockCallback);
  EventsController::OnBulkUseRockEvent.Unsubscribe(this, &PlayerRockDepositor::BulkUseRockEvent);
}

void PlayerRockDepositor::ShowHeld() { SetDepositor(true); }

void PlayerRockDepositor::SetDepositor(bool enable) {
  // With 12 bricks and 10 slots this gives 10; with index at -1 the loop does not run. Slots above
  // the held count are not touched, so anything showing there has to be hidden by the caller.
  const int shown = index < capacity() ? index : capacity();
  for (int i = 0; i < shown; ++i) Show(brickList[static_cast<size_t>(i)], enable);
}

void PlayerRockDepositor::Take() {
  // The decrement comes first because the top brick sits at index - 1. Going from 12 to 11 with 10
  // slots hides nothing; going from 10 to 9 hides the top slot.
  --index;
  if (index >= 0 && index < capacity()) Show(brickList[static_cast<size_t>(index)], false);
  PPController::UseRock(1);
}

void PlayerRockDepositor::BulkDepositRockCallback(int amount) {
  PPController::BulkDepositRock(amount);
  // A leftover -1 would swallow one brick of the deposit: adding 5 would show 4.
  if (index < 0) index = 0;
  index += amount;
  ShowHeld();
}

void PlayerRockDepositor::UseRockCallback() { Take(); }

// The amount is not used and nothing is deducted here: index is read from the balance, which must
// already hold the new value when the event is raised. Every slot is hidden first because ShowHeld
// only switches slots on.
void PlayerRockDepositor::BulkUseRockEvent(int /*amount*/) {
  const Transform* t = transform();
  for (int i = 0; i < t->childCount(); ++i) t->GetChild(i)->gameObject()->SetActive(false);
  index = PPController::GetRockCount();
  ShowHeld();
}

}  // namespace bf
