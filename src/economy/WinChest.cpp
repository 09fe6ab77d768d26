/*
 * Runs three timed props: a reward chest, cables that drop onto a hook, and a parachute that folds
 * away. The chest is driven by events, opening some time after the enemy tower falls and closing
 * when the player reaches home. Opening only sets the animator going; the burst and the coin popup
 * follow when the animation calls back. Hook and Parachute just start tweens when they are told
 * to.
 */
#include "economy/WinChest.h"

#include "core/EventsController.h"
#include "core/Helper.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/particles.h"
#include "platform/scene/registry.h"
#include "platform/scene/render_data.h"
#include "platform/scene/transform_tweens.h"
#include "ui/ReturnHomeMarker.h"

namespace bf {

BF_REGISTER_COMPONENT(WinChest) {
  r.Field("animator", &WinChest::animator);
  r.Field("chestOpenParticle", &WinChest::chestOpenParticle);
  r.Field("chestSparkleParticle", &WinChest::chestSparkleParticle);
  r.Field("chestMarker", &WinChest::chestMarker);
  r.Field("isOpened", &WinChest::isOpened);
  // Registered by name so that the animation's event can reach it; the name here has to match the
  // one the event carries.
  r.Message("ChestOpenCallback", &WinChest::ChestOpenCallback);
  r.Callable("CloseChest", [](WinChest& c) {
    c.CloseChest();
    return "closed";
  });
  r.Callable("OpenChest", [](WinChest& c) {
    c.OpenChest();
    return "open";
  });
}

BF_REGISTER_COMPONENT(Hook) {
  r.Field("wires", &Hook::wires);
  r.Callable("DropHook", &Hook::DropHook);
}

BF_REGISTER_COMPONENT(Parachute) {
  r.Callable("DropParachute", [](Parachute& p) {
    p.DropParachute();
    return "dropping";
  });
}

// ---------------------------------------------------------------- chest

void WinChest::OnEnable() {
  EventsController::OnEnemyTowerFallEvent.Subscribe(this, &WinChest::EnemyTowerFall);
  EventsController::OnReachHomeEvent.Subscribe(this, &WinChest::ReachHome);
}

void WinChest::OnDisable() {
  EventsController::OnEnemyTowerFallEvent.Unsubscribe(this, &WinChest::EnemyTowerFall);
  EventsController::OnReachHomeEvent.Unsubscribe(this, &WinChest::ReachHome);
}

void WinChest::EnemyTowerFall() {
  // The chest may be gone when the delay ends, so it is held by Ref and checked before it opens.
  Helper::Wait(this, kOpenDelay, [self = Ref<WinChest>(this)] {
    if (WinChest* c = self.get()) c->OpenChest();
  });
}

void WinChest::ReachHome() { CloseChest(); }

void WinChest::OpenChest() {
  isOpened = true;
  if (Animator* a = animator.get()) a->SetBool("IsOpen", true);
  if (ReturnHomeMarker* m = chestMarker.get()) m->SetMarkerTo(false);
  if (ParticleSystem* p = chestSparkleParticle.get()) p->Stop();
}

void WinChest::ChestOpenCallback() {
  ParticleSystem* burst = chestOpenParticle.get();
  if (burst) burst->Play();
  auto request = [] { EventsController::RaiseRewardCoinPopupEvent(); };
  // For a 2 second burst the lead is 1.2 s, and the further 0.2 s puts the popup at 1.4 s. With no
  // burst the lead is -0.8, so the popup comes after 0.2 s alone.
  const float lead = (burst ? burst->duration : 0.0f) - kPopupLead;
  // A burst shorter than the lead leaves nothing to wait for first.
  if (lead <= 0) {
    Helper::Wait(this, kPopupAfter, request);
    return;
  }
  Helper::Wait(this, lead, [self = Ref<WinChest>(this), request] {
    if (WinChest* c = self.get()) Helper::Wait(c, kPopupAfter, request);
  });
}

void WinChest::CloseChest() {
  if (ParticleSystem* p = chestSparkleParticle.get()) p->Play();
  isOpened = false;
  if (Animator* a = animator.get()) a->SetBool("IsOpen", false);
}

// ---------------------------------------------------------------- hook

void Hook::Awake() {
  for (const Ref<LineRenderer>& wire : wires) {
    if (LineRenderer* w = wire.get()) {
      Transform* t = w->transform();
      Vector3 p = t->localPosition();
      // Only the height changes, so each wire keeps its own place around the hook.
      p.y = kStartHeight;
      t->SetLocalPosition(p);
    }
  }
}

void Hook::DropHook(float delay) {
  for (const Ref<LineRenderer>& wire : wires) {
    LineRenderer* w = wire.get();
    if (!w) continue;
    Transform* t = w->transform();
    // All wires get the same delay and drop time, so they come down together, from local height 12
    // to 0 in 2 seconds.
    DOValue(
        t->gameObject(), [t] { return t->localPosition().y; },
        [t](float y) {
          Vector3 p = t->localPosition();
          p.y = y;
          t->SetLocalPosition(p);
        },
        0.0f, kDropTime)
        .SetDelay(delay);
  }
}

// ---------------------------------------------------------------- parachute

void Parachute::DropParachute() {
  Transform* t = transform();
  DOLocalRotateBy(t, Vector3(kFoldAngle, 0, 0), kFoldTime).OnComplete([self = Ref<Parachute>(this)] {
    Parachute* p = self.get();
    if (!p) return;
    // Detached first, so the former parent no longer counts the chute among its children while the
    // destruction is pending.
    p->transform()->SetParent(nullptr);
    Destroy(p->gameObject());
  });
  // Runs alongside the fold and takes 0.9 s against its 1 s, so the chute is already flat along z
  // when the fold's completion destroys it.
  DOValue(
      gameObject(), [t] { return t->localScale().z; },
      [t](float z) {
        Vector3 s = t->localScale();
        s.z = z;
        t->SetLocalScale(s);
      },
      0.0f, kShrinkTime);
}

}  // namespace bf
