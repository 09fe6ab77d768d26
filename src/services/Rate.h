// The rate prompt: a small popup that asks the player to rate the game in the store. Callers ask
// CheckForRating() (a wave-count rule that fires once, and a three-day rule) and then show it.
// Every answer goes to analytics; choosing to rate opens the store page and ends the asking.
#pragma once

#include <string>
#include <string_view>

#include "platform/animation/tween.h"
#include "platform/base/event.h"
#include "platform/scene/object.h"
#include "platform/services/device.h"

namespace bf {

class Button;
class Canvas;
class UIGroup;

class Rate : public Component {
 public:
  static constexpr int MAX_SECONDS_TO_SHOW_DAILY_RATE = 259200;  // three days
  static constexpr const char* ANALYTICS_RATE_REASON_LEVEL = "5th_level_finished";
  static constexpr const char* ANALYTICS_RATE_REASON_DAILY = "daily_rate";
  static constexpr const char* DAILY_RATE_TIME = "DAILY_RATE_TIME";
  static constexpr const char* ALREADY_RATED = "ALREADY_RATED";
  static constexpr const char* kStorePagePrefix = "market://details?id=";
  static constexpr int kRateResult = 5;
  static constexpr int kLaterResult = 1;
  static constexpr int kCloseResult = 0;
  static constexpr float kStepTime = 0.2f;  // each of the two steps of the open and close animations
  static constexpr float kOvershoot = 1.1f;

  // Raised when the popup has finished closing.
  static inline Event<> OnRatePopupCloseEvent;

  // Scene data.
  Ref<Canvas> m_Canvas;
  Ref<UIGroup> m_Panel;  // the dimming panel behind the box; its group's opacity fades
  Ref<GameObject> m_PopUpBox;
  Ref<Button> m_RateButton;
  Ref<Button> m_CancleButton;  // "later"
  Ref<Button> m_CloseButton;
  int m_AfterNumOfLevelShowRateUs = 5;  // the wave count at which the wave rule fires

  // State.
  bool isOpen = false;              // fully open
  bool isLevelRateShowing = false;  // the wave rule fired in this run

  // Whether to ask now. It may mark the wave rule as fired and may start the three-day clock.
  bool CheckForRating();
  // Opens the popup; it does not look at the rules.
  void ShowRatePopUp();
  bool IsAlreadyRated() const;
  static void SetFlagToRate();

  // The three answers, bound to the buttons at creation.
  void RateButtonClicked();
  void LaterButtonClicked();
  void CloseButtonClicked();

  // "2024_3_7_9_5_3": year, month, day, hour, minute and second without leading zeros.
  static std::string FormatRateTime(const DateTime& time);
  // False unless the text is six such numbers joined by "_" that make a real date and time.
  static bool ParseRateTime(std::string_view text, DateTime& out);

  void Awake() override;

 private:
  std::string Reason() const;
  void Answer(int rateResult);
  void ClosePopUp();
  // The open or the close animation; BoxAnimated leaves the popup in its end state, also when the
  // animation is cut short.
  void AnimateBox(bool open);
  void BoxAnimated(bool open);
  DateTime Now() const;

  bool closing_ = false;  // an answer was given; the box is on its way out
  int animation_ = 0;     // counts the animations started; a stale one's end does nothing
  Sequence boxTween_;
};

}  // namespace bf
