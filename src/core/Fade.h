#pragma once

#include "platform/scene/world.h"

namespace bf {

class Image;

// A full-screen black cover: every scene that holds one starts behind it; scene events fade it.
class Fade : public Component {
 public:
  static inline Fade* Instance = nullptr;
  Ref<Image> fade;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Black at once, then alpha to 1 over delay seconds.
  void FadeIn(float delay);
  // Black at once, then 0.1 s later clear over delay seconds, and the cover is switched off.
  void FadeOut(float delay);

 private:
  void Cover();
};

}  // namespace bf
