// Tweens on transforms, bound to the current world's tween manager. Each tween's target is the
// transform's GameObject, so it dies with the object and KillTweens(object) stops them all.
#pragma once

#include <span>

#include "platform/scene/world.h"

namespace bf {

// There must be a current world before any helper here is called, since Current() dereferences it.
// The tween joins the world that is current at the moment of the call.
inline TweenManager& Tweens() { return World::Current().tweens(); }

// The end is a world position. Getter and setter hold the bare Transform pointer, so the target
// set below matters: destroying the object kills its tweens by that target before its memory is
// freed.
inline Tween DOMove(Transform* t, const Vector3& end, float duration) {
  return Tweens()
      .To([t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); }, end, duration)
      .SetTarget(t->gameObject());
}

// The end is in the parent's space, so the object still follows a parent that moves meanwhile.
inline Tween DOLocalMove(Transform* t, const Vector3& end, float duration) {
  return Tweens()
      .To([t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, end, duration)
      .SetTarget(t->gameObject());
}

// Works on the local scale, so a parent's scale still applies on top of it.
inline Tween DOScale(Transform* t, const Vector3& end, float duration) {
  return Tweens()
      .To([t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, end, duration)
      .SetTarget(t->gameObject());
}

// One number for all three axes: an end of 2 goes to (2, 2, 2).
inline Tween DOScale(Transform* t, float end, float duration) { return DOScale(t, Vector3(end, end, end), duration); }

// World rotation to the Euler angles given, the shorter way.
inline Tween DORotate(Transform* t, const Vector3& euler, float duration) {
  // The Euler angles become one quaternion before the tween starts, so whole turns are lost: 360
  // degrees on an axis gives the same end rotation as 0. DOLocalRotateBy takes the angles
  // themselves.
  return Tweens()
      .To([t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); }, Quaternion::Euler(euler), duration)
      .SetTarget(t->gameObject());
}

// As DORotate, but the end is relative to the parent. It is an end rotation, not an amount to add.
inline Tween DOLocalRotate(Transform* t, const Vector3& euler, float duration) {
  return Tweens()
      .To([t] { return t->localRotation(); }, [t](Quaternion q) { t->SetLocalRotation(q); }, Quaternion::Euler(euler),
          duration)
      .SetTarget(t->gameObject());
}

// Adds Euler degrees to the local rotation in its own axes; with incremental loops it keeps spinning.
inline Tween DOLocalRotateBy(Transform* t, const Vector3& euler, float duration) {
  return Tweens()
      .RotateBy([t] { return t->localRotation(); }, [t](Quaternion q) { t->SetLocalRotation(q); }, euler, duration)
      .SetTarget(t->gameObject());
}

inline Tween DOJump(Transform* t, const Vector3& end, float power, int numJumps, float duration) {
  return Tweens()
      .Jump([t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); }, end, power, numJumps, duration)
      .SetTarget(t->gameObject());
}

// Both the end and the motion are in the parent's space, unlike DOJump, which reads and writes the
// world position.
inline Tween DOLocalJump(Transform* t, const Vector3& end, float power, int numJumps, float duration) {
  return Tweens()
      .Jump([t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, end, power, numJumps,
            duration)
      .SetTarget(t->gameObject());
}

inline Tween DOPath(Transform* t, std::span<const Vector3> waypoints, float duration, PathOptions options = {}) {
  return Tweens()
      .Path([t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); }, waypoints, duration,
            std::move(options))
      .SetTarget(t->gameObject());
}

// Shakes the local position, so an object under a moving parent keeps travelling with it while it
// shakes.
inline Tween DOShakePosition(Transform* t, float duration, const Vector3& strength, int vibrato = 10,
                             float randomness = 90.0f) {
  return Tweens()
      .Shake([t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, duration, strength,
             vibrato, randomness)
      .SetTarget(t->gameObject());
}

// Shares the target with the position and rotation tweens of the same object, so KillTweens stops
// this one along with them.
inline Tween DOShakeScale(Transform* t, float duration, const Vector3& strength, int vibrato = 10,
                          float randomness = 90.0f) {
  return Tweens()
      .Shake([t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, duration, strength, vibrato,
             randomness)
      .SetTarget(t->gameObject());
}

inline Tween DOPunchScale(Transform* t, const Vector3& punch, float duration, int vibrato = 10,
                          float elasticity = 1.0f) {
  return Tweens()
      .Punch([t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, punch, duration, vibrato,
             elasticity)
      .SetTarget(t->gameObject());
}

// A plain value tween owned by a host object (it dies with the host).
template <class T, class G, class S>
Tween DOValue(GameObject* host, G&& getter, S&& setter, const T& end, float duration) {
  // The tween's life follows host, not what getter and setter capture. Anything they refer to has
  // to live at least as long as the host, or the tween has to be killed earlier.
  return Tweens().To(std::forward<G>(getter), std::forward<S>(setter), end, duration).SetTarget(host);
}

// Stops every tween on the object.
inline int KillTweens(GameObject* go, bool complete = false) { return Tweens().KillTarget(go, complete); }

}  // namespace bf
