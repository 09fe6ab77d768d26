/*
 * Runs the miner as two loops that share the brick count. Update counts bricks by a timer up to
 * the capacity, while an endless tween sequence takes the trolley out to load and home to unload,
 * and pauses it there when the miner is full. Bricks on the trolley and in the store are only a
 * display: moving them does not change currentBrickCount, which is the amount Collect hands over.
 * Collect and a level-up both restart a paused trolley.
 */
#include "economy/AutoMiner.h"

#include <algorithm>
#include <cstdio>

#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/transform_tweens.h"
#include "player/PlayerController.h"

namespace bf {

BF_REGISTER_COMPONENT(AutoMiner) {
  r.Field("trolley", &AutoMiner::trolley);
  r.Field("trolleyBricksRoot", &AutoMiner::trolleyBricksRoot);
  r.Field("trolleyBrickSendPoint", &AutoMiner::trolleyBrickSendPoint);
  r.Field("storeBricksRoot", &AutoMiner::storeBricksRoot);
  r.Field("brickCountText", &AutoMiner::brickCountText);
  r.Field("autoMinerCapacity", &AutoMiner::autoMinerCapacity);
  r.Field("brickCreateRate", &AutoMiner::brickCreateRate);
  r.Field("trolleyBrickPos", &AutoMiner::trolleyBrickPos);
  r.Field("brickId", &AutoMiner::brickId);
  r.Field("currentBrickCount", &AutoMiner::currentBrickCount);
  r.Field("delay", &AutoMiner::delay);
  r.Field("enableCollision", &AutoMiner::enableCollision);
  r.Callable("AutoMinerLevelUP", [](AutoMiner& m, const ConsoleArgs&) {
    m.AutoMinerLevelUP();
    return ConsoleResult::Ok(std::to_string(m.autoMinerCapacity) + " " + std::to_string(m.brickCreateRate));
  });
}

static void ShowChildren(GameObject* root, bool on) {
  if (!root) return;
  for (Transform* child : root->transform()->children()) child->gameObject()->SetActive(on);
}

// ---------------------------------------------------------------- creation

void AutoMiner::Awake() {
  ShowChildren(storeBricksRoot.get(), false);
  ShowChildren(trolleyBricksRoot.get(), false);
}

void AutoMiner::OnEnable() { EventsController::OnMinerLevelUpEvent.Subscribe(this, &AutoMiner::AutoMinerLevelUP); }

void AutoMiner::OnDisable() { EventsController::OnMinerLevelUpEvent.Unsubscribe(this, &AutoMiner::AutoMinerLevelUP); }

// On the finished building's model, this runs when the building first stands.
void AutoMiner::Start() {
  // Comes before the full check below: with the default capacity of 0, any saved count would pass
  // as full.
  SetCapacity();
  if (GameObject* t = trolley.get()) {
    // Recorded before the loop is built, because the return trip is given this value as its end.
    trolleyHome_ = t->transform()->localPosition().x;
    BuildTrolleyLoop();
  }
  // The places are taken before any unload: the jumps move the bricks away, and LoadTrolley needs
  // these positions to put them back.
  trolleyBrickPos.clear();
  if (GameObject* bricks = trolleyBricksRoot.get())
    for (Transform* child : bricks->transform()->children()) trolleyBrickPos.push_back(child->localPosition());

  if (Text* label = brickCountText.get()) label->gameObject()->SetActive(true);
  currentBrickCount = Store().GetInt(kBrickKey);
  // The saved count can exceed the store's children: 57 bricks with 40 slots show 40.
  brickId = std::clamp(currentBrickCount, 0, StoreSlots());
  ShowCount();
  if (currentBrickCount >= autoMinerCapacity) {
    SetLabel(kFullText);
    Helper::Wait(this, kFullNoticeDelay, [] { EventsController::RaiseAutoMinerFullEvent(); });
  }
  ShowStore(brickId);
  Helper::Wait(this, kCollectDelay, [this] { enableCollision = true; });
}

void AutoMiner::SetCapacity() {
  // Level 0 gives 10 * 1 + 200 = 210 bricks and 15 * 1 + 250 = 265 per minute; level 3 gives 240
  // and 310.
  const int level = PPController::GetItem(PPKeys::AutoMineLevel);
  autoMinerCapacity = CapacityForLevel(level);
  brickCreateRate = RateForLevel(level);
}

void AutoMiner::AutoMinerLevelUP() {
  SetCapacity();  // the label follows on the next frame
  // A miner that was full has its trolley waiting at home; with room again it goes back to work
  // instead of standing idle while the count climbs.
  if (currentBrickCount < autoMinerCapacity) ResumeTrolley();
}

// ---------------------------------------------------------------- production

void AutoMiner::Update() {
  // The timer also runs while the miner is full, so after a wait of at least one interval the
  // first frame after a collection counts a brick at once.
  delay += Time::deltaTime();
  if (currentBrickCount >= autoMinerCapacity) {
    SetLabel(kFullText);
    EventsController::RaiseAutoMinerFullEvent();  // every frame while full; its listeners expect that
    return;
  }
  // The remainder is dropped on purpose: a brick comes on the first frame past the interval.
  if (brickCreateRate > 0 && delay >= 60.0f / static_cast<float>(brickCreateRate)) {
    // At most one brick per frame. At 265 per minute the interval is about 0.226 s, so at a steady
    // 60 frames per second a brick comes every 14th frame.
    ++currentBrickCount;
    delay = 0;
  }
  ShowCount();
  // Reached only on the frame that fills the miner, since later frames return above; the count is
  // therefore not saved every frame while full.
  if (currentBrickCount >= autoMinerCapacity) SaveCount();
}

void AutoMiner::ShowCount() const {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%d/%d", currentBrickCount, autoMinerCapacity);
  SetLabel(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0));
}

// Written only when it changes: the label is asked for every frame.
void AutoMiner::SetLabel(std::string_view text) const {
  if (Text* t = brickCountText.get(); t && t->text != text) t->text.assign(text);
}

void AutoMiner::SaveCount() const { Store().SetInt(kBrickKey, currentBrickCount); }

// ---------------------------------------------------------------- the trolley

void AutoMiner::BuildTrolleyLoop() {
  Transform* t = trolley->transform();
  auto localX = [t] { return t->localPosition().x; };
  auto setLocalX = [t](float x) {
    Vector3 p = t->localPosition();
    p.x = x;
    t->SetLocalPosition(p);
  };
  Tween out = Tweens().To(localX, setLocalX, kTrolleyReach, kTripTime).SetTarget(t->gameObject());
  Tween back = Tweens().To(localX, setLocalX, trolleyHome_, kTripTime).SetTarget(t->gameObject());
  seq = Tweens().CreateSequence();
  // One round takes 1 + 1 + 1 + 1.5 = 4.5 s: loading at 2 s, arrival at 3 s.
  seq.AppendInterval(kTripPause)
      .Append(out)
      .AppendCallback([self = Ref<AutoMiner>(this)] {
        if (AutoMiner* m = self.get()) m->LoadTrolley();
      })
      .Append(back)
      .AppendCallback([self = Ref<AutoMiner>(this)] {
        if (AutoMiner* m = self.get()) m->TrolleyArrived();
      })
      .AppendInterval(kUnloadPause)
      .SetLoops(-1, LoopType::Restart)
      .SetTarget(gameObject());
}

void AutoMiner::LoadTrolley() {
  if (GameObject* bricks = trolleyBricksRoot.get()) {
    const std::vector<Transform*>& children = bricks->transform()->children();
    for (size_t i = 0; i < children.size(); ++i) {
      if (i < trolleyBrickPos.size()) children[i]->SetLocalPosition(trolleyBrickPos[i]);
      children[i]->gameObject()->SetActive(true);
    }
  }
  SaveCount();
}

void AutoMiner::TrolleyArrived() {
  SaveCount();
  if (currentBrickCount < autoMinerCapacity)
    Unload();
  else
    seq.Pause();  // waits here, loaded, until the bricks are collected
}

void AutoMiner::ResumeTrolley() {
  // Does nothing without a trolley loop or while it is running, so callers need not check first.
  if (!seq.IsActive() || seq.IsPlaying()) return;
  // The pause came in the arrival callback, and Play carries on after it, so the waiting load has
  // to be sent off here.
  Unload();
  seq.Play();
}

// The last brick on the trolley jumps first; the jumps follow one another over 1.6 s at most.
void AutoMiner::Unload() {
  GameObject* bricks = trolleyBricksRoot.get();
  GameObject* target = trolleyBrickSendPoint.get();
  if (!bricks || !target) return;
  const Vector3 to = target->transform()->position();
  const std::vector<Transform*>& children = bricks->transform()->children();
  const int n = static_cast<int>(children.size());
  for (int k = 0; k < n; ++k) {
    Transform* brick = children[static_cast<size_t>(n - 1 - k)];
    // With 4 bricks the jumps start at 0, 0.4, 0.8 and 1.2 s, child 3 first, and the last lands at
    // 1.7 s. Landings end within 2.1 s, ahead of the next LoadTrolley 3.5 s after the unload; a
    // much longer spread would let a late landing hide a freshly loaded brick.
    const float start = kJumpSpread / static_cast<float>(n) * static_cast<float>(k);
    DOJump(brick, to, kJumpPower, 1, kJumpTime)
        .SetDelay(start)
        .OnComplete([self = Ref<AutoMiner>(this), b = Ref<GameObject>(brick->gameObject())] {
          AutoMiner* m = self.get();
          if (GameObject* landed = b.get(); m && landed) m->BrickUnloaded(landed);
        });
  }
}

void AutoMiner::BrickUnloaded(GameObject* brick) {
  brick->SetActive(false);
  GameObject* store = storeBricksRoot.get();
  // brickId is both the number shown and the index of the next hidden child, so it must stay below
  // the child count. Once the store is full, further bricks just vanish on landing.
  if (!store || brickId >= StoreSlots()) return;
  store->transform()->GetChild(brickId)->gameObject()->SetActive(true);
  ++brickId;
}

int AutoMiner::StoreSlots() const {
  const GameObject* store = storeBricksRoot.get();
  return store ? store->transform()->childCount() : 0;
}

void AutoMiner::ShowStore(int count) const {
  GameObject* store = storeBricksRoot.get();
  if (!store) return;
  const std::vector<Transform*>& slots = store->transform()->children();
  for (size_t i = 0; i < slots.size(); ++i) slots[i]->gameObject()->SetActive(static_cast<int>(i) < count);
}

// ---------------------------------------------------------------- collection

void AutoMiner::OnTriggerEnter(Collider* other) {
  // The character alone collects: the player's soldiers share its layer, and one passing by must
  // not empty the miner into the player's balance unseen.
  if (!enableCollision || !PlayerController::IsPlayerCharacter(other->gameObject())) return;
  Collect();
}

void AutoMiner::Collect() {
  // Raised before the reset because the event carries the count; an empty miner raises it with 0.
  EventsController::RaiseBulkDepositRockEvent(currentBrickCount);
  currentBrickCount = 0;
  brickId = 0;
  SaveCount();
  ShowStore(0);
  ResumeTrolley();  // a full miner's trolley has waited at home
}

}  // namespace bf
