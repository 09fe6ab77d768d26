// A feedback that writes down every call in order, one line each: "sound battleStart",
// "stop baseConstructing", "haptic heavy". A test attaches it to its world and reads the lines; a
// test that keeps its own log of events can have the calls written there too, among its entries.
// A member of a test::WorldFixture (whose world outlives it): it hands the world back its quiet
// default when it goes, so the world's last moments never reach a recorder that is gone.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/feedback.h"
#include "platform/scene/world.h"

namespace bf {

class FeedbackRecorder : public Feedback {
 public:
  FeedbackRecorder() = default;
  explicit FeedbackRecorder(std::vector<std::string>& alsoInto) : alsoInto_(&alsoInto) {}
  ~FeedbackRecorder() override {
    if (world_ && &world_->feedback() == this) world_->SetFeedback(nullptr);
  }
  FeedbackRecorder(const FeedbackRecorder&) = delete;
  FeedbackRecorder& operator=(const FeedbackRecorder&) = delete;

  // Becomes the world's feedback; every call notes the world's scaled time.
  void Attach(World& world) {
    world.SetFeedback(this);
    world_ = &world;
  }

  void PlaySound(std::string_view name) override { Note("sound " + std::string(name)); }
  void StopSound(std::string_view name) override { Note("stop " + std::string(name)); }
  void Haptic(HapticStrength strength) override { Note(std::string("haptic ") + HapticStrengthName(strength)); }

  const std::vector<std::string>& calls() const { return calls_; }
  int Count(std::string_view call) const { return static_cast<int>(std::count(calls_.begin(), calls_.end(), call)); }
  // The world time of the last such call, or -1 when there was none.
  float TimeOfLast(std::string_view call) const {
    for (size_t i = calls_.size(); i-- > 0;)
      if (calls_[i] == call) return times_[i];
    return -1.0f;
  }
  void Clear() {
    calls_.clear();
    times_.clear();
  }

 private:
  void Note(std::string line) {
    if (alsoInto_) alsoInto_->push_back(line);
    times_.push_back(world_ ? world_->time().time : 0.0f);
    calls_.push_back(std::move(line));
  }

  std::vector<std::string>* alsoInto_ = nullptr;
  World* world_ = nullptr;
  std::vector<std::string> calls_;
  std::vector<float> times_;
};

}  // namespace bf
