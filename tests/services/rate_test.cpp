// The rate prompt's two rules, its stored time, and what its three buttons report and do.
#include <ostream>

#include "core/PPController.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/group.h"
#include "services_fixture.h"

namespace bf::testing {
namespace {

// Writing and reading differ on purpose: the writer never pads, while the reader also takes padded
// fields.
TEST(RateTime, IsStoredWithoutLeadingZerosAndReadBackOnlyWhenItIsARealMoment) {
  EXPECT_EQ(Rate::FormatRateTime({2024, 3, 7, 9, 5, 3}), "2024_3_7_9_5_3");
  EXPECT_EQ(Rate::FormatRateTime({2031, 12, 31, 23, 59, 59}), "2031_12_31_23_59_59");

  struct Case {
    const char* text;
    bool readable;
  };
  // The refused texts cover a wrong number of fields, an empty field, stray characters, other
  // separators and impossible moments. 29 February passes for 2024, a leap year, and fails for
  // 2023; hour 24 fails although its day exists.
  const Case cases[] = {
      {"2024_3_7_9_5_3", true},    {"2024_03_07_09_05_03", true}, {"", false},
      {"2024_3_7_9_5", false},     {"2024_3_7_9_5_3_1", false},   {"2024_3_7_9_5_3_", false},
      {"2024__7_9_5_3", false},    {"a_b_c_d_e_f", false},        {"2024_3_7_9_5_3x", false},
      {"2024-3-7 9:05:03", false}, {"2024_13_7_9_5_3", false},    {"2023_2_29_0_0_0", false},
      {"2024_2_29_24_0_0", false}, {"2024_2_29_0_0_0", true},     {"-2024_3_7_9_5_3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateTime t;
    EXPECT_EQ(Rate::ParseRateTime(c.text, t), c.readable);
  }
  DateTime t;
  ASSERT_TRUE(Rate::ParseRateTime("2024_3_7_9_5_3", t));
  EXPECT_EQ(t, (DateTime{2024, 3, 7, 9, 5, 3}));
}

// Adds the popup's objects to the services. Its helpers read the state the tests check: the stored
// time, the canvas and the box's scale.
class RateTest : public ServicesFixture {
 protected:
  // The popup as the start-up scene builds it: a hidden canvas with the dimming panel and the box.
  void BuildPopup() {
    // Everything hangs below the Rate object, so spawning the service root brings the popup alive
    // together with the component that refers to it.
    GameObject* root = rate->gameObject();
    GameObject* canvas = world.CreateDetached("RateCanvas", root);
    canvas->SetActive(false);
    rate->m_Canvas = canvas->AddComponent<Canvas>();
    GameObject* panel = world.CreateDetached("Panel", canvas);
    rate->m_Panel = panel->AddComponent<UIGroup>();
    GameObject* box = world.CreateDetached("PopUpBox", canvas);
    rate->m_PopUpBox = box;
    rate->m_RateButton = world.CreateDetached("RateButton", box)->AddComponent<Button>();
    rate->m_CancleButton = world.CreateDetached("LaterButton", box)->AddComponent<Button>();
    rate->m_CloseButton = world.CreateDetached("CloseButton", box)->AddComponent<Button>();
    // The wave count at which the wave rule asks; the tests below set 4 to stay just under it and
    // 5 to meet it.
    rate->m_AfterNumOfLevelShowRateUs = 5;
  }
  void StartWithPopup() {
    // The popup is built in the configure step, when `rate` already exists but nothing has been
    // spawned, so the component finds its references set when it comes alive.
    Start([this] { BuildPopup(); });
    Step(0.1f);
    // Drops the events of the start-up, so a test sees only what it caused itself. The 0.1 seconds
    // stepped leave the clock within the same second, 9:05:03.
    sink.events.clear();
  }
  std::string Stored() const { return store.GetString(Rate::DAILY_RATE_TIME); }
  GameObject* CanvasObject() const { return rate->m_Canvas->gameObject(); }
  float BoxScale() const { return rate->m_PopUpBox->transform()->localScale().x; }
};

TEST_F(RateTest, TheDailyRuleStartsItsClockAtTheFirstCheckAndAsksThreeDaysLater) {
  StartWithPopup();
  EXPECT_FALSE(rate->CheckForRating()) << "a fresh install is not asked";
  EXPECT_EQ(Stored(), "2024_3_7_9_5_3");
  // One second short of the wait gives no prompt and the next second does, so the limit itself
  // already counts as due.
  device.AdvanceClock(Rate::MAX_SECONDS_TO_SHOW_DAILY_RATE - 1);
  EXPECT_FALSE(rate->CheckForRating());
  device.AdvanceClock(1);
  EXPECT_TRUE(rate->CheckForRating());
  EXPECT_EQ(Stored(), "2024_3_7_9_5_3") << "only a shown prompt moves the clock";

  // A clock set back before the stored time never asks.
  device.SetFixedNow({2024, 3, 1, 9, 0, 0});
  // 1 March lies before the stored 7 March, so the elapsed time is negative and must not pass for
  // a long wait.
  EXPECT_FALSE(rate->CheckForRating());

  // A time the game could not have written counts as none: the clock starts again from now.
  for (const char* bad : {"yesterday", "2024_3_7", "2024_3_7_9_5_3_0", "2024_2_30_9_5_3"}) {
    SCOPED_TRACE(bad);
    store.SetString(Rate::DAILY_RATE_TIME, bad);
    // The check answers no and replaces the bad text with the current time, 1 March 9:00:00, just
    // as on a fresh install. The last text is well formed but names a day that does not exist.
    EXPECT_FALSE(rate->CheckForRating());
    EXPECT_EQ(Stored(), "2024_3_1_9_0_0");
  }
}

TEST_F(RateTest, TheWaveRuleFiresAtItsCountOnceAndShowingMovesTheCountPastIt) {
  StartWithPopup();
  // The stored time equals the current one, which keeps the daily rule quiet and leaves the wave
  // rule as the only one that can ask.
  store.SetString(Rate::DAILY_RATE_TIME, "2024_3_7_9_5_3");
  PPController::SetItem(PPKeys::WaveCount, 4);
  EXPECT_FALSE(rate->CheckForRating());
  PPController::SetItem(PPKeys::WaveCount, 5);
  EXPECT_TRUE(rate->CheckForRating());
  EXPECT_TRUE(rate->isLevelRateShowing);
  EXPECT_FALSE(rate->CheckForRating()) << "once per run";

  device.AdvanceClock(3600);
  rate->ShowRatePopUp();
  // Showing moves the count from 5 to 6, so the same count cannot bring the prompt up again in a
  // later run.
  EXPECT_EQ(PPController::GetItem(PPKeys::WaveCount), 6);
  EXPECT_EQ(Stored(), "2024_3_7_10_5_3") << "the three days start again at every prompt";

  // Rated: neither rule asks again, though the popup still opens when asked to.
  Rate::SetFlagToRate();
  // Clears the once-per-run mark and, with the count back at 5 and ten days gone, makes both rules
  // due. Only the rated flag is left to explain the refusal.
  rate->isLevelRateShowing = false;
  PPController::SetItem(PPKeys::WaveCount, 5);
  device.AdvanceClock(10 * 86400);
  EXPECT_FALSE(rate->CheckForRating());
  EXPECT_FALSE(rate->isLevelRateShowing);
}

TEST_F(RateTest, ItsFifthWaveStartShowsThePopupFromTheAnalyticsHook) {
  StartWithPopup();
  PPController::SetItem(PPKeys::WaveCount, 4);
  // The wave start takes the count from 4 to 5, which meets the rule, and showing the popup then
  // moves it to 6.
  EventsController::RaiseWaveStartEvent();
  EXPECT_TRUE(CanvasObject()->activeSelf());
  EXPECT_EQ(PPController::GetItem(PPKeys::WaveCount), 6);
}

// One button press and what it should report. The button is a pointer to member because the
// parameters are built before any Rate exists; the test applies it to its own `rate`.
struct Answer {
  const char* what;
  bool waveRule;
  Ref<Button> Rate::*button;
  int result;
};
void PrintTo(const Answer& a, std::ostream* os) { *os << a.what; }

class RateAnswerTest : public RateTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(RateAnswerTest, ReportsTheRunsReasonAndClosesThePopup) {
  const Answer& c = GetParam();
  int closes = 0;
  // The event is static and outlives the test, while the handler holds a reference to a local
  // counter. It has to be unsubscribed with the same owner and number before the test ends.
  Rate::OnRatePopupCloseEvent.Subscribe(this, 1, [&closes] { ++closes; });
  StartWithPopup();
  // A passed wave check sets `isLevelRateShowing`, which makes the reported reason
  // "5th_level_finished". Without it the popup is opened directly and reports "daily_rate".
  if (c.waveRule) {
    PPController::SetItem(PPKeys::WaveCount, 5);
    ASSERT_TRUE(rate->CheckForRating());
  }
  rate->ShowRatePopUp();
  EXPECT_TRUE(CanvasObject()->activeSelf());
  EXPECT_FLOAT_EQ(BoxScale(), 0);
  // Opening has two parts: the box grows from 0 past full size by about 0.2 seconds, then settles
  // at 1. `isOpen` turns true only after the settling.
  Step(0.2f);
  EXPECT_NEAR(BoxScale(), Rate::kOvershoot, 0.02) << "the box overshoots";
  EXPECT_NEAR(rate->m_Panel->alpha, 1, 0.01);
  EXPECT_FALSE(rate->isOpen);
  Step(0.25f);
  EXPECT_FLOAT_EQ(BoxScale(), 1);
  EXPECT_TRUE(rate->isOpen);

  Button* b = (rate->*c.button).get();
  b->Click();
  b->Click();  // a second tap while the box leaves changes nothing
  const std::vector<AnalyticsEvent> answers = Events("rate_us");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].params, (AnalyticsParams{{"show_reason", c.waveRule ? "5th_level_finished" : "daily_rate"},
                                                {"rate_result", c.result}}));
  const bool rated = c.result == Rate::kRateResult;
  EXPECT_EQ(rate->IsAlreadyRated(), rated);
  std::vector<std::string> pages;
  if (rated) pages.push_back("market://details?id=com.example.bricks");
  // Comparing the whole list also shows that the second tap opened no second page, and that the
  // other buttons open none.
  EXPECT_EQ(opened, pages);

  // The popup stays active at 0.35 seconds and is gone by 0.45. The close event comes with the end
  // of the animation, not with the tap.
  Step(0.35f);
  EXPECT_TRUE(CanvasObject()->activeSelf()) << "still closing";
  EXPECT_EQ(closes, 0);
  Step(0.1f);
  EXPECT_FALSE(CanvasObject()->activeSelf());
  EXPECT_FALSE(rate->isOpen);
  EXPECT_NEAR(rate->m_Panel->alpha, 0, 0.01);
  EXPECT_EQ(closes, 1);
  Rate::OnRatePopupCloseEvent.Unsubscribe(this, 1);
}

INSTANTIATE_TEST_SUITE_P(Buttons, RateAnswerTest,
                         ::testing::Values(Answer{"rate, wave rule", true, &Rate::m_RateButton, 5},
                                           Answer{"later, wave rule", true, &Rate::m_CancleButton, 1},
                                           Answer{"close, wave rule", true, &Rate::m_CloseButton, 0},
                                           Answer{"rate, daily rule", false, &Rate::m_RateButton, 5},
                                           Answer{"close, daily rule", false, &Rate::m_CloseButton, 0}));

TEST_F(RateTest, APopupWhoseAnimationIsCutShortStillEndsOpenOrClosed) {
  StartWithPopup();
  rate->ShowRatePopUp();
  Step(0.1f);
  world.tweens().KillAll();  // what a load of the main scene does to every tween
  // Killing the tween must leave the same state as finishing it, or the popup would stay half
  // grown and never count as open.
  EXPECT_TRUE(rate->isOpen);
  EXPECT_FLOAT_EQ(BoxScale(), 1);
  rate->m_CloseButton->Click();
  Step(0.1f);
  world.tweens().KillAll();
  EXPECT_FALSE(CanvasObject()->activeSelf()) << "never left on screen";
  rate->ShowRatePopUp();
  EXPECT_TRUE(CanvasObject()->activeSelf());
  // No time is stepped after showing, so the answer counts even before the box has grown. The two
  // events are the close tap and this one, which shows that reopening lifts the block on second
  // taps.
  rate->m_CancleButton->Click();
  EXPECT_EQ(Events("rate_us").size(), 2u) << "answerable again after a cut-short close";
}

}  // namespace
}  // namespace bf::testing
