/*
 * Registers the target and offset, and takes one step of the flight per LateUpdate.
 */
#include "core/MoveTowards.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(MoveTowards) {
  r.Field("target", &MoveTowards::target);
  r.Field("offset", &MoveTowards::offset);
}

void MoveTowards::LateUpdate() {
  GameObject* t = target.get();
  if (!t) return;
  // Recomputed on each call, so a moving target is followed.
  Vector3 goal = t->transform()->position() + offset;
  transform()->SetPosition(Vector3::MoveTowards(transform()->position(), goal, kSpeed * Time::deltaTime()));
}

}  // namespace bf
