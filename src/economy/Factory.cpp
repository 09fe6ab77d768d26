/*
 * Lends out pooled copies of two construction effects through a shared Instance, with both getters
 * going through Take.
 */
#include "economy/Factory.h"

namespace bf {

BF_REGISTER_COMPONENT(Factory) {
  r.Field("buildStepParticle", &Factory::buildStepParticle);
  r.Field("buildCompleteParticle", &Factory::buildCompleteParticle);
}

void Factory::Awake() { Instance = this; }

void Factory::OnDestroy() {
  // A factory that has since taken over Instance is not cleared by the destruction of an older
  // one.
  if (Instance == this) Instance = nullptr;
}

ParticleSystem* Factory::GetBuildStepParticle(Vector3 position) { return Take(buildStepParticle, position); }

ParticleSystem* Factory::GetBuildCompleteParticle(Vector3 position) { return Take(buildCompleteParticle, position); }

ParticleSystem* Factory::Take(const TemplateRef& templ, Vector3 position) {
  const GameObject* original = templ.get();
  if (!original) return nullptr;
  GameObject* copy = world()->pool().Spawn(*original, position, Quaternion::identity());
  ParticleSystem* effect = copy->GetComponentInChildren<ParticleSystem>(true);
  // The caller gets only null here and could not return the copy itself.
  if (!effect) world()->pool().Return(copy);
  return effect;
}

}  // namespace bf
