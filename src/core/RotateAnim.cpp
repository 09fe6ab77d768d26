/*
 * Starts the turn when the object is enabled and kills it on disable or destroy.
 */
#include "core/RotateAnim.h"

#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(RotateAnim) {
  r.Field("rotateSpeed", &RotateAnim::rotateSpeed);
  r.Field("duration", &RotateAnim::duration);
  r.Field("delay", &RotateAnim::delay);
  r.Field("easeType", &RotateAnim::easeType);
  r.Field("isLoop", &RotateAnim::isLoop);
  r.Field("loopDuration", &RotateAnim::loopDuration);
}

void RotateAnim::OnEnable() {
  // Clears a leftover turn so that enabling again doesn't stack a second one.
  KillTweens(gameObject());
  Tween t = DOLocalRotateBy(transform(), rotateSpeed, duration).SetEase(easeType);
  // Incremental starts each round where the last ended: 90 degrees, then 180, then 270.
  if (isLoop) t.SetLoops(-1, LoopType::Incremental);
}

void RotateAnim::OnDisable() { KillTweens(gameObject()); }
void RotateAnim::OnDestroy() { KillTweens(gameObject()); }

}  // namespace bf
