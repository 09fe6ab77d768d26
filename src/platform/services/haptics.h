// The haptics library: three impact strengths. The local one counts the pulses it was asked for
// (tests read the counts) and can echo them to the log.
#pragma once

#include <array>

namespace bf {

enum class HapticImpact { Light, Medium, Heavy };
const char* HapticImpactName(HapticImpact impact);

class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual void Impact(HapticImpact impact) = 0;
  void Light() { Impact(HapticImpact::Light); }
  void Medium() { Impact(HapticImpact::Medium); }
  void Heavy() { Impact(HapticImpact::Heavy); }
};

class LocalHaptics : public Haptics {
 public:
  void Impact(HapticImpact impact) override;

  int Count(HapticImpact impact) const { return counts_[static_cast<int>(impact)]; }
  int Total() const { return counts_[0] + counts_[1] + counts_[2]; }
  void ResetCounts() { counts_ = {}; }
  void SetLogPulses(bool on) { logPulses_ = on; }

 private:
  std::array<int, 3> counts_{};
  bool logPulses_ = false;
};

}  // namespace bf
