#include "services/Rate.h"

#include <charconv>
#include <vector>

#include "core/GameService.h"
#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/group.h"
#include "platform/ui/group_tweens.h"
#include "services/Analytics.h"
#include "services/OutsideServices.h"

namespace bf {

BF_REGISTER_COMPONENT(Rate) {
  r.Field("m_Canvas", &Rate::m_Canvas);
  r.Field("m_Panel", &Rate::m_Panel);
  r.Field("m_PopUpBox", &Rate::m_PopUpBox);
  r.Field("m_RateButton", &Rate::m_RateButton);
  r.Field("m_CancleButton", &Rate::m_CancleButton);
  r.Field("m_CloseButton", &Rate::m_CloseButton);
  r.Field("m_AfterNumOfLevelShowRateUs", &Rate::m_AfterNumOfLevelShowRateUs);
  r.Field("isOpen", &Rate::isOpen);
  r.Field("isLevelRateShowing", &Rate::isLevelRateShowing);
  r.Callable("CheckForRating", [](Rate& rate) { return rate.CheckForRating() ? "true" : "false"; });
  r.Callable("ShowRatePopUp", &Rate::ShowRatePopUp);
}

// ---------------------------------------------------------------- stored time

std::string Rate::FormatRateTime(const DateTime& t) {
  return std::to_string(t.year) + "_" + std::to_string(t.month) + "_" + std::to_string(t.day) + "_" +
         std::to_string(t.hour) + "_" + std::to_string(t.minute) + "_" + std::to_string(t.second);
}

bool Rate::ParseRateTime(std::string_view text, DateTime& out) {
  int parts[6] = {};
  int count = 0;
  size_t at = 0;
  while (true) {
    const size_t end = text.find('_', at);
    const std::string_view part = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (count == 6 || part.empty()) return false;
    const char* last = part.data() + part.size();
    auto [stop, error] = std::from_chars(part.data(), last, parts[count]);
    if (error != std::errc() || stop != last) return false;
    ++count;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (count != 6) return false;
  DateTime t;
  t.year = parts[0], t.month = parts[1], t.day = parts[2], t.hour = parts[3], t.minute = parts[4], t.second = parts[5];
  // Six numbers that make no date (month 13, hour 25) are as unreadable as no numbers at all.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 59)
    return false;
  if (DateTime::FromSeconds(t.ToSeconds()) != t) return false;  // 31 April, 29 February of 2023
  out = t;
  return true;
}

DateTime Rate::Now() const {
  const PlatformServices* services = ServicesOf(*this);
  return services != nullptr && services->device != nullptr ? services->device->Now() : SystemLocalNow();
}

// ---------------------------------------------------------------- rules

bool Rate::IsAlreadyRated() const { return Store().GetInt(ALREADY_RATED) != 0; }

void Rate::SetFlagToRate() { Store().SetInt(ALREADY_RATED, 1); }

bool Rate::CheckForRating() {
  if (IsAlreadyRated()) return false;
  if (!isLevelRateShowing && PPController::GetItem(PPKeys::WaveCount) == m_AfterNumOfLevelShowRateUs) {
    isLevelRateShowing = true;
    return true;
  }
  const DateTime now = Now();
  DateTime last;
  // An unreadable time is treated as none: the clock starts again from now.
  if (!ParseRateTime(Store().GetString(DAILY_RATE_TIME), last)) {
    Store().SetString(DAILY_RATE_TIME, FormatRateTime(now));
    return false;
  }
  return SecondsBetween(last, now) >= MAX_SECONDS_TO_SHOW_DAILY_RATE;
}

std::string Rate::Reason() const {
  return isLevelRateShowing ? ANALYTICS_RATE_REASON_LEVEL : ANALYTICS_RATE_REASON_DAILY;
}

// ---------------------------------------------------------------- popup

void Rate::Awake() {
  if (IsDuplicateService(*this)) return;
  auto bind = [this](const Ref<Button>& button, void (Rate::*answer)()) {
    if (Button* b = button.get()) {
      b->onClick.AddListener([self = Ref<Rate>(this), answer] {
        if (Rate* rate = self.get()) (rate->*answer)();
      });
    }
  };
  bind(m_RateButton, &Rate::RateButtonClicked);
  bind(m_CancleButton, &Rate::LaterButtonClicked);
  bind(m_CloseButton, &Rate::CloseButtonClicked);
}

void Rate::ShowRatePopUp() {
  PPController::SetItem(PPKeys::WaveCount, m_AfterNumOfLevelShowRateUs + 1);
  Store().SetString(DAILY_RATE_TIME, FormatRateTime(Now()));
  AnimateBox(true);
}

void Rate::ClosePopUp() { AnimateBox(false); }

// Both ways the box swells a little past its size and then grows to it or shrinks away, the panel
// fading in or out alongside the first step.
void Rate::AnimateBox(bool open) {
  const int animation = ++animation_;
  boxTween_.Kill();
  closing_ = !open;
  GameObject* box = m_PopUpBox.get();
  UIGroup* panel = m_Panel.get();
  if (open) {
    isOpen = false;
    if (box != nullptr) box->SetActive(true);
    if (Canvas* canvas = m_Canvas.get()) canvas->gameObject()->SetActive(true);
    if (panel != nullptr) panel->alpha = 0;
    if (box != nullptr) box->transform()->SetLocalScale(Vector3::zero());
  }
  const float to = open ? 1.0f : 0.0f;
  boxTween_ = world()->tweens().CreateSequence().SetTarget(gameObject());
  if (box != nullptr) boxTween_.Append(DOScale(box->transform(), kOvershoot, kStepTime));
  if (panel != nullptr) boxTween_.Join(DOFade(panel, to, kStepTime));
  if (box != nullptr) boxTween_.Append(DOScale(box->transform(), to, kStepTime));
  // Also when something else kills the animation (a scene load stops every tween): the popup must
  // still end up open and answerable, or closed, never stuck on screen.
  boxTween_.OnKill([self = Ref<Rate>(this), animation, open] {
    Rate* rate = self.get();
    if (rate != nullptr && rate->animation_ == animation) rate->BoxAnimated(open);
  });
}

void Rate::BoxAnimated(bool open) {
  if (open) {
    if (GameObject* b = m_PopUpBox.get()) b->transform()->SetLocalScale(Vector3::one());
    if (UIGroup* p = m_Panel.get()) p->alpha = 1;
    isOpen = true;
    return;
  }
  if (Canvas* canvas = m_Canvas.get()) canvas->gameObject()->SetActive(false);
  isOpen = false;
  closing_ = false;
  OnRatePopupCloseEvent.Raise();
}

void Rate::Answer(int rateResult) {
  GameService* services = GameService::Instance;
  if (services != nullptr && services->Analytics != nullptr) services->Analytics->RateUs(Reason(), rateResult);
}

// A second tap while the box is on its way out would report the answer twice (and open the store
// twice), so once an answer is given the buttons wait for the next prompt.
void Rate::RateButtonClicked() {
  if (closing_) return;
  Answer(kRateResult);
  SetFlagToRate();
  ClosePopUp();
  const PlatformServices* services = ServicesOf(*this);
  if (Device* device = services != nullptr ? services->device : nullptr)
    device->OpenPage(kStorePagePrefix + device->ApplicationId());
}

void Rate::LaterButtonClicked() {
  if (closing_) return;
  Answer(kLaterResult);
  ClosePopUp();
}

void Rate::CloseButtonClicked() {
  if (closing_) return;
  Answer(kCloseResult);
  ClosePopUp();
}

}  // namespace bf
