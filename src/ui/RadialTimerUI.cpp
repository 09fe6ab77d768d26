/*
 * Drives a barrack's dial from two events: a spawn start, which brings its own duration, and a
 * barrack update, which uses spawnTime. Awake takes the soldier kind from a spawner among the
 * parents, and events for other kinds are dropped. An accepted event rewrites the count, fades the
 * backdrop in and out and runs one sweep as a routine.
 */
#include "ui/RadialTimerUI.h"

#include <string>

#include "battle/SoldierSpawnInfo.h"
#include "core/EventsController.h"
#include "core/PPController.h"
#include "platform/base/math.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(RadialTimerUI) {
  r.Field("fillImage", &RadialTimerUI::fillImage);
  r.Field("bgImage", &RadialTimerUI::bgImage);
  r.Field("counterText", &RadialTimerUI::counterText);
  r.Field("spawnTime", &RadialTimerUI::spawnTime);
  r.Callable("StartSpawning", [](RadialTimerUI& ui, float duration) {
    // Passing the dial's own kind always meets the kind test, so only a dial without a spawner
    // ignores this call.
    ui.StartSpawning(ui._npcType, duration);
    return "sweeping";
  });
}

void RadialTimerUI::Awake() {
  if (const SoldierSpawnInfo* s = gameObject()->GetComponentInParent<SoldierSpawnInfo>(true)) {
    _npcType = s->npcType;
    hasSpawner_ = true;
  }
  if (SpriteRenderer* f = fillImage.get()) {
    // The renderer's block is read first so that writing it back changes the arc and keeps its
    // other properties.
    f->GetPropertyBlock(block_);
    block_.SetFloat(kArc, 360);
    f->SetPropertyBlock(block_);
  }
}

void RadialTimerUI::OnEnable() {
  EventsController::OnSoldierSpawnStart.Subscribe(this, &RadialTimerUI::StartSpawning);
  EventsController::OnBarrackUpdateEvent.Subscribe(this, &RadialTimerUI::BarrackUpdateEvent);
}

void RadialTimerUI::OnDisable() {
  EventsController::OnSoldierSpawnStart.Unsubscribe(this, &RadialTimerUI::StartSpawning);
  EventsController::OnBarrackUpdateEvent.Unsubscribe(this, &RadialTimerUI::BarrackUpdateEvent);
}

void RadialTimerUI::WriteCount() {
  if (Text* t = counterText.get()) t->text = std::to_string(PPController::GetBothSoldierCount(_npcType));
}

void RadialTimerUI::StartSpawning(NPCType npcType, float duration) {
  if (!hasSpawner_ || npcType != _npcType) return;
  WriteCount();
  if (SpriteRenderer* bg = bgImage.get()) {
    // A fade-out still waiting from the previous sweep would otherwise hide the backdrop in the
    // middle of this one.
    Tweens().KillTarget(bg);
    auto get = [bg] { return bg->color.a; };
    auto set = [bg](float a) { bg->color.a = a; };
    Tweens().To(get, set, 1.0f, kBackdropIn).SetTarget(bg);
    FillAnimation(duration);
    // For a 3 s sweep the fade-out starts at 3.1 s and ends at 3.3 s, after the dial is full
    // again.
    Tweens().To(get, set, 0.0f, kBackdropOut).SetDelay(duration + kBackdropDelay).SetTarget(bg);
    return;
  }
  FillAnimation(duration);
}

void RadialTimerUI::BarrackUpdateEvent(NPCType npcType) {
  if (!hasSpawner_ || npcType != _npcType) return;
  WriteCount();
  StartSpawning(_npcType, spawnTime);
}

void RadialTimerUI::FillAnimation(float duration) {
  // Each frame writes the angle worked out the frame before, so the first frame shows 360. A
  // sweep already running goes on beside a new one; each ends on its own.
  struct Sweep {
    float elapsed = 0;
    float angle = 360;
  };
  world()->StartRoutine(this, [this, duration, s = Sweep{}]() mutable {
    SpriteRenderer* f = fillImage.get();
    if (s.elapsed > duration) {
      if (f) f->SetFloat(kArc, 360);
      return Wait::Done();
    }
    if (f) f->SetFloat(kArc, s.angle);
    // The arc shrinks from 360 to 0: with a duration of 3, an elapsed 1.5 gives 180. The clamp
    // holds it within that range.
    s.angle = 360.0f + (0.0f - 360.0f) * Mathf::Clamp01(s.elapsed / duration);
    s.elapsed += Time::deltaTime();
    return Wait::NextFrame();
  });
}

}  // namespace bf
