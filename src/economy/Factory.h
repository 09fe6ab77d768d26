#pragma once

#include "platform/scene/particles.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

// Hands out the two construction effects from the object pool. The caller plays the effect and
// gives its object back to the pool once it has run.
class Factory : public Component {
 public:
  static inline Factory* Instance = nullptr;

  TemplateRef buildStepParticle;
  TemplateRef buildCompleteParticle;

  // A pooled copy at position with no rotation; null when the template is missing or holds no
  // effect (the copy then goes straight back).
  ParticleSystem* GetBuildStepParticle(Vector3 position);
  ParticleSystem* GetBuildCompleteParticle(Vector3 position);

  void Awake() override;
  void OnDestroy() override;

 private:
  ParticleSystem* Take(const TemplateRef& templ, Vector3 position);
};

}  // namespace bf
