// The outside services a front end hands to the game (the ad network, the analytics sink, the
// social network's log, the device and the settings), held by the world so that the service
// components under GameService find them. A slot left empty turns off what needs it: no ad
// network means no ads, no sink means events go nowhere.
//
// Installing also delivers the services' notifications at the start of every frame, before the
// updates, so SDK answers always reach the game on its own thread and inside a frame.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/world.h"
#include "platform/services/services.h"

namespace bf {

// Passes every event on to the real sink and keeps its line until the console asks for the events
// raised since it last asked. Only the newest kKept lines are kept, so a run without a console
// does not grow without bound.
class AnalyticsJournal : public AnalyticsSink {
 public:
  static constexpr std::size_t kKept = 256;

  void SetSink(AnalyticsSink* sink) { sink_ = sink; }
  void SetClock(std::function<DateTime()> clock) { clock_ = std::move(clock); }

  void ReportEvent(std::string_view name, const AnalyticsParams& params) override;
  void Flush() override;

  // The lines since the last call, oldest first, and how many older ones were let go meanwhile.
  std::vector<std::string> TakeLines(std::size_t* dropped = nullptr);

 private:
  AnalyticsSink* sink_ = nullptr;
  std::function<DateTime()> clock_;
  static constexpr std::size_t kLineRoom = 256;  // bytes of an ad event's line, with room to spare
  std::string text_;                             // the kept lines, each ended by a newline
  std::size_t count_ = 0;
  std::size_t dropped_ = 0;
};

struct OutsideServices : World::Service {
  explicit OutsideServices(World&) {}

  // What the game's services use; `analytics` is the journal, which passes events to the sink
  // the front end gave.
  PlatformServices platform;
  AnalyticsJournal journal;
  bool delivering = false;  // the per-frame delivery has been added to the world
};

// Hands the services to the world (again: the newer ones replace the older).
OutsideServices& InstallOutsideServices(World& world, const PlatformServices& services);

// The services of the component's world; null when none were installed.
const PlatformServices* ServicesOf(const Component& c);

// True for a service component under a GameService that is not the live one: the copy a later
// load of the start-up scene brings, which destroys itself at the end of its first frame and must
// not touch the SDKs meanwhile.
bool IsDuplicateService(const Component& c);

}  // namespace bf
