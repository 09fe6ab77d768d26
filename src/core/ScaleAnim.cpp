/*
 * Runs the pop on enable and, when looping, chains the pulse from its completion callback.
 */
#include "core/ScaleAnim.h"

#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(ScaleAnim) {
  r.Field("initScale", &ScaleAnim::initScale);
  r.Field("endScale", &ScaleAnim::endScale);
  r.Field("duration", &ScaleAnim::duration);
  r.Field("delay", &ScaleAnim::delay);
  r.Field("easeType", &ScaleAnim::easeType);
  r.Field("isLoop", &ScaleAnim::isLoop);
  r.Field("loopDuration", &ScaleAnim::loopDuration);
  r.Field("loopEndScale", &ScaleAnim::loopEndScale);
}

void ScaleAnim::OnEnable() {
  KillTweens(gameObject());
  // Each enable restarts from initScale, whatever scale an earlier run left.
  transform()->SetLocalScale({initScale, initScale, initScale});
  Transform* t = transform();
  DOScale(t, endScale, duration).SetDelay(delay).SetEase(easeType).OnComplete([this, t] {
    if (!isLoop) return;
    // Yoyo runs there and back, so the pulse needs loopEndScale to differ from endScale.
    DOScale(t, loopEndScale, loopDuration).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
  });
}

// The completion callback holds this and the transform, so it must not outlive them.
void ScaleAnim::OnDestroy() { KillTweens(gameObject()); }

}  // namespace bf
