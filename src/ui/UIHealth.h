#pragma once

#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

namespace bf {

class ALife;

// A health bar over a character or building: the fill's width follows the owner's health and
// the label its number. An auto-fading bar stays hidden and flashes up for a moment on each
// change; a dead owner's bar hides for good until the owner is set alive again.
class UIHealth : public Component {
 public:
  static constexpr float kShowTime = 0.1f;
  static constexpr float kHoldTime = 1.5f;
  static constexpr float kFadeTime = 0.5f;
  // The normal view's tilt, for a level without a camera.
  static constexpr Vector3 kFacing{42, 0, 0};

  Ref<SpriteRenderer> mask;
  Ref<SpriteRenderer> fill;
  Ref<Text> healthText;
  bool autoFade = false;
  Ref<ALife> life;  // found among the ancestors at creation

  void OnHealthChange();
  // Points the bar at a health component and shows its state.
  void SetHealth(ALife* life);
  // Opacity of the bar and its label, colours kept.
  void HideUI(bool enable);
  // Shows or hides the bar's parts, then their opacity.
  void SetUI(bool enable);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void ShowValue(const ALife& l);
  void FadeTo(float alpha, float duration, float delay);
  void KillFades();
  ALife* subscribed_ = nullptr;
  HeldRotation turn_;
};

}  // namespace bf
