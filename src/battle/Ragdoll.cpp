#include "battle/Ragdoll.h"

#include "core/Helper.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Ragdoll) {
  r.Field("root", &Ragdoll::root);
  r.Field("bodies", &Ragdoll::bodies);
  r.Field("animator", &Ragdoll::animator);
}

void Ragdoll::Awake() {
  animator = root ? root->GetComponent<Animator>() : nullptr;
  std::vector<Rigidbody*> found;
  gameObject()->GetComponentsInChildren<Rigidbody>(found);
  bodies.clear();
  for (Rigidbody* b : found) {
    b->SetKinematic(true);
    bodies.emplace_back(b);
  }
}

void Ragdoll::ApplyForce(Vector3 dir) {
  for (const Ref<Rigidbody>& b : bodies)
    if (b) b->SetKinematic(false);
  if (Animator* a = animator.get()) a->SetEnabled(false);
  // Kept here, not in the callback: a callback that holds only `this` fits without allocating.
  throwImpulse_ = dir * kThrowStrength + Vector3::up() * kThrowLift;
  // The bodies leave the animated pose first, so the throw starts from where the soldier stood.
  Helper::Wait(this, kThrowDelay, [this] {
    for (const Ref<Rigidbody>& b : bodies)
      if (b) b->AddForce(throwImpulse_, ForceMode::Impulse);
  });
}

}  // namespace bf
