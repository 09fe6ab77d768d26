#pragma once

#include "platform/scene/world.h"

namespace bf {

// On enable, pops its object from initScale to endScale; with isLoop it then pulses between that
// and loopEndScale forever.
class ScaleAnim : public Component {
 public:
  float initScale = 0;
  float endScale = 1;
  float duration = 0.3f;
  float delay = 0;
  Ease easeType = Ease::OutBack;
  bool isLoop = false;
  float loopDuration = 1;
  float loopEndScale = 1;

  void OnEnable() override;
  void OnDestroy() override;
};

}  // namespace bf
