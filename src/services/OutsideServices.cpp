#include "services/OutsideServices.h"

#include "core/GameService.h"

namespace bf {

void AnalyticsJournal::ReportEvent(std::string_view name, const AnalyticsParams& params) {
  if (sink_ != nullptr) sink_->ReportEvent(name, params);
  // Room for all the kept lines at the first event: the text then never grows in play.
  if (text_.capacity() < kKept * kLineRoom) text_.reserve(kKept * kLineRoom);
  // One text, a line per event (a line never holds a newline of its own): a new event reuses the
  // room the dropped ones leave instead of a string of its own.
  AppendAnalyticsEventLine(text_, name, params, clock_ ? clock_() : SystemLocalNow());
  text_ += '\n';
  if (++count_ > kKept) {
    text_.erase(0, text_.find('\n') + 1);
    --count_;
    ++dropped_;
  }
}

void AnalyticsJournal::Flush() {
  if (sink_ != nullptr) sink_->Flush();
}

std::vector<std::string> AnalyticsJournal::TakeLines(std::size_t* dropped) {
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::size_t at = 0; at < text_.size();) {
    const std::size_t end = text_.find('\n', at);
    out.emplace_back(text_, at, end - at);
    at = end + 1;
  }
  text_.clear();
  count_ = 0;
  if (dropped != nullptr) *dropped = dropped_;
  dropped_ = 0;
  return out;
}

OutsideServices& InstallOutsideServices(World& world, const PlatformServices& services) {
  OutsideServices& held = world.GetService<OutsideServices>();
  held.platform = services;
  held.journal.SetSink(services.analytics);
  const Device* device = services.device;
  held.journal.SetClock([device] { return device != nullptr ? device->Now() : SystemLocalNow(); });
  held.platform.analytics = &held.journal;
  if (!held.delivering) {
    held.delivering = true;
    OutsideServices* h = &held;
    world.AddSystem(FramePhase::BeforeUpdate, [h](World& w) { h->platform.Update(w.time().unscaledDeltaTime); });
  }
  return held;
}

const PlatformServices* ServicesOf(const Component& c) {
  World* w = c.world();
  if (w == nullptr) w = World::CurrentOrNull();
  OutsideServices* held = w != nullptr ? w->FindService<OutsideServices>() : nullptr;
  return held != nullptr ? &held->platform : nullptr;
}

bool IsDuplicateService(const Component& c) {
  const GameService* holder = c.gameObject()->GetComponentInParent<GameService>(true);
  return holder != nullptr && GameService::Instance != nullptr && holder != GameService::Instance;
}

}  // namespace bf
