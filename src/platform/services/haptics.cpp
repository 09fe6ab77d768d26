/*
 * Counts the impacts by strength and, when logging is on, names each one in the log.
 */
#include "platform/services/haptics.h"

#include <string>

#include "platform/base/log.h"

namespace bf {

const char* HapticImpactName(HapticImpact impact) {
  switch (impact) {
    case HapticImpact::Light:
      return "light";
    case HapticImpact::Medium:
      return "medium";
    case HapticImpact::Heavy:
      return "heavy";
  }
  return "";
}

void LocalHaptics::Impact(HapticImpact impact) {
  // The enum value is the index: Light 0, Medium 1, Heavy 2.
  ++counts_[static_cast<int>(impact)];
  if (logPulses_) Log(std::string("haptics: ") + HapticImpactName(impact));
}

}  // namespace bf
