/*
 * Draws an owner's health as a scaled fill sprite and a number. The bar subscribes to the owner's
 * change event while enabled, and each change goes through SetHealth, which updates the value,
 * then hides the parts at zero health or shows them. With autoFade on, tweens then fade the
 * sprites out again.
 */
#include "ui/UIHealth.h"

#include <string>

#include "core/ALife.h"
#include "platform/scene/camera.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(UIHealth) {
  r.Field("mask", &UIHealth::mask);
  r.Field("fill", &UIHealth::fill);
  r.Field("healthText", &UIHealth::healthText);
  r.Field("autoFade", &UIHealth::autoFade);
  r.Field("life", &UIHealth::life);
  // The argument reads opposite to the name: true makes the bar opaque, false transparent.
  r.Callable("HideUI", [](UIHealth& h, bool enable) {
    h.HideUI(enable);
    return enable ? "shown" : "hidden";
  });
}

namespace {

// Both lambdas hold the bare sprite pointer. Naming the sprite as the target is what lets
// KillFades find the tween and end it.
Tween AlphaTo(SpriteRenderer* s, float alpha, float duration) {
  return Tweens().To([s] { return s->color.a; }, [s](float a) { s->color.a = a; }, alpha, duration).SetTarget(s);
}

}  // namespace

void UIHealth::Awake() {
  if (!life) life = gameObject()->GetComponentInParent<ALife>(true);
}

void UIHealth::OnEnable() {
  if (ALife* l = life.get()) {
    l->OnHealthChangeEvent.Subscribe(this, &UIHealth::OnHealthChange);
    // Remembered so OnDisable can tell whether life still points at the component that took the
    // handler.
    subscribed_ = l;
  }
}

void UIHealth::OnDisable() {
  // The owner may have gone first; only a live one still holds the handler.
  if (subscribed_ && life.get() == subscribed_)
    subscribed_->OnHealthChangeEvent.Unsubscribe(this, &UIHealth::OnHealthChange);
  subscribed_ = nullptr;
}

void UIHealth::OnDestroy() { KillFades(); }

void UIHealth::Start() {
  if (autoFade) {
    if (SpriteRenderer* m = mask.get()) m->color.a = 0;
    if (SpriteRenderer* f = fill.get()) f->color.a = 0;
  }
  // Calls ShowValue rather than SetHealth, so the first value is filled in without flashing an
  // auto-fading bar.
  if (const ALife* l = life.get()) ShowValue(*l);
}

void UIHealth::LateUpdate() {
  // Flat to the camera whatever the owner does, in the normal and the close view alike.
  const Camera* cam = Camera::main();
  turn_.Apply(*transform(), cam ? cam->transform()->rotation() : Quaternion::Euler(kFacing));
}

void UIHealth::OnHealthChange() { SetHealth(life.get()); }

void UIHealth::ShowValue(const ALife& l) {
  if (Text* t = healthText.get()) t->text = std::to_string(l.Health());
  // Without a positive maximum the number is still written, but the fill keeps its width and the
  // division by zero is avoided.
  if (l.MaxHealth() <= 0) return;
  if (SpriteRenderer* f = fill.get()) {
    Transform* ft = f->transform();
    Vector3 s = ft->localScale();
    // 30 of 120 health gives a scale of 0.25; without the casts, integer division would give 0.
    s.x = static_cast<float>(l.Health()) / static_cast<float>(l.MaxHealth());
    ft->SetLocalScale(s);
  }
}

void UIHealth::SetHealth(ALife* l) {
  if (!l) return;
  ShowValue(*l);
  if (l->Health() <= 0) {
    SetUI(false);
    autoFade = false;  // a dead owner's bar stays hidden
    return;
  }
  // Restores full opacity, so a bar without autoFade stays visible from here. That includes one
  // whose autoFade was cleared at a death and whose owner has health again.
  SetUI(true);
  if (!autoFade) return;
  // A fade-out still waiting from the previous change would otherwise hide the bar in the middle
  // of the new hold.
  KillFades();
  FadeTo(1, kShowTime, 0);
  // Both delays count from now: the fade-out starts at 1.5 s and the sprites are clear at 2.0 s.
  FadeTo(0, kFadeTime, kHoldTime);
}

void UIHealth::HideUI(bool enable) {
  const float a = enable ? 1.0f : 0.0f;
  if (SpriteRenderer* m = mask.get()) m->color.a = a;
  if (SpriteRenderer* f = fill.get()) f->color.a = a;
  if (Text* t = healthText.get()) t->color.a = a;
}

void UIHealth::SetUI(bool enable) {
  if (SpriteRenderer* m = mask.get()) m->gameObject()->SetActive(enable);
  if (SpriteRenderer* f = fill.get()) f->gameObject()->SetActive(enable);
  if (Text* t = healthText.get()) t->gameObject()->SetActive(enable);
  HideUI(enable);
}

void UIHealth::FadeTo(float alpha, float duration, float delay) {
  if (SpriteRenderer* m = mask.get()) AlphaTo(m, alpha, duration).SetDelay(delay);
  if (SpriteRenderer* f = fill.get()) AlphaTo(f, alpha, duration).SetDelay(delay);
}

void UIHealth::KillFades() {
  if (World* w = World::CurrentOrNull()) {
    if (SpriteRenderer* m = mask.get()) w->tweens().KillTarget(m);
    if (SpriteRenderer* f = fill.get()) w->tweens().KillTarget(f);
  }
}

}  // namespace bf
