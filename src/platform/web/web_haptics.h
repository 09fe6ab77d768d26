// Haptics on the web: the vibration API where the browser has it (most phones' browsers; not
// every desktop or iPhone), a short pulse per impact. It counts like the local kind, so the
// console and tests see the same numbers on every target.
#pragma once

#include "platform/services/haptics.h"

namespace bf {

class WebHaptics : public LocalHaptics {
 public:
  void Impact(HapticImpact impact) override;
  // Whether the browser offers navigator.vibrate at all.
  static bool Supported();
};

}  // namespace bf
