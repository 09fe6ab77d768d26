#include "player/IFire.h"

#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"
#include "player/Projectile.h"

namespace bf {

BF_REGISTER_COMPONENT(IFire) {
  r.Field("bulletLayer", &IFire::bulletLayer);
  r.Field("attackLayer", &IFire::attackLayer);
  r.Field("attackTag", &IFire::attackTag);
  r.Field("source", &IFire::source);
  r.Field("baseDamage", &IFire::baseDamage);
}

Projectile* IFire::Launch(const TemplateRef& templ, const Vector3& unitDir, const Vector3& spawnPos, float damage,
                          float speed, float range) {
  GameObject* prefab = templ.get();
  if (!prefab) return nullptr;
  ObjectPool& pool = World::Current().pool();
  // The facing goes in with the spawn: once the body is awake it owns the pose, so a later turn of
  // the transform would be undone by the next physics step.
  GameObject* go = pool.Spawn(*prefab, spawnPos, Quaternion::LookRotation(unitDir));
  go->SetLayer(bulletLayer);
  Projectile* p = go->GetComponent<Projectile>();
  if (p) {
    p->attackLayer = attackLayer;
    p->attackTag = attackTag;
    p->baseDamage = damage < 0 ? static_cast<float>(baseDamage) : damage;
    if (Rigidbody* body = p->body.get()) body->SetVelocity(unitDir * speed);
  }
  // The pool ties this return to this one flight, so a bullet that hit early and was handed out
  // again is not taken back by it.
  pool.Return(go, speed > 0 ? range / speed : 0);
  return p;
}

}  // namespace bf
