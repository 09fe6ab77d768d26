/*
 * Drives the local ad network through initialisation, loading, showing and closing, with time that
 * moves only when a test calls Update. The fixture turns the notifications into short text lines,
 * so a test can compare their order, ad unit and error in one list. State such as the overlay
 * changes inside the call, while the notifications wait for the next Update; that is why many
 * tests call Update(0) before they look at the list. Behaviour() gives access to the live
 * settings, which tests change between steps to force failures or early closes. A last test covers
 * the Notification type by itself.
 */
#include "platform/services/ads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"

namespace bf {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Eighty-six letters satisfy the key check, so initialising with this key logs nothing. The
// malformed keys in the first test differ from it in length or in a single character.
const std::string kKey(86, 'k');

// Records every notification as one short line, in the order they arrive.
class AdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = SetLogSink([this](std::string_view line) { log.emplace_back(line); });
    // This is a reference into the network, so a change takes effect without being handed back.
    // The delays are whole multiples of the 0.1 s default step, which lets tests stop one step
    // before a limit and then cross it.
    LocalAdBehaviour& b = ads.Behaviour();
    b.initDelaySeconds = 0.5;
    b.loadDelaySeconds = 1.0;
    b.interstitialCountdownSeconds = 5;
    b.rewardedCountdownSeconds = 15;
    b.bannerRefreshSeconds = 0;

    // Builds a handler that writes its label and the ad unit, such as "rewarded loaded rv". The
    // label is kept as a bare pointer, so it must be a string literal or something else that
    // outlives the subscription.
    auto note = [this](const char* what) {
      return [this, what](const AdInfo& info) { notes.push_back(std::string(what) + " " + info.adUnitId); };
    };
    // Failures also carry the code and the message, as in "rewarded load failed rv 7 timeout".
    auto failure = [this](const char* what) {
      return [this, what](const AdInfo& info, const AdError& e) {
        notes.push_back(std::string(what) + " " + info.adUnitId + " " + std::to_string(e.code) + " " + e.message);
      };
    };
    ads.OnSdkInitialized.Subscribe([this](const AdSdkConfiguration&) { notes.push_back("initialised"); });
    ads.OnInterstitialLoaded.Subscribe(note("interstitial loaded"));
    ads.OnInterstitialLoadFailed.Subscribe(failure("interstitial load failed"));
    ads.OnInterstitialHidden.Subscribe(note("interstitial hidden"));
    ads.OnInterstitialDisplayed.Subscribe(note("interstitial displayed"));
    ads.OnInterstitialDisplayFailed.Subscribe(failure("interstitial display failed"));
    ads.OnInterstitialClicked.Subscribe(note("interstitial clicked"));
    ads.OnRewardedLoaded.Subscribe(note("rewarded loaded"));
    ads.OnRewardedLoadFailed.Subscribe(failure("rewarded load failed"));
    ads.OnRewardedDisplayFailed.Subscribe(failure("rewarded display failed"));
    ads.OnRewardedDisplayed.Subscribe(note("rewarded displayed"));
    ads.OnRewardedClicked.Subscribe(note("rewarded clicked"));
    ads.OnRewardedHidden.Subscribe(note("rewarded hidden"));
    ads.OnRewardedReceivedReward.Subscribe(
        [this](const AdInfo& info, const AdReward&) { notes.push_back("rewarded reward " + info.adUnitId); });
    ads.OnBannerLoaded.Subscribe(note("banner loaded"));
    ads.OnBannerLoadFailed.Subscribe(failure("banner load failed"));
    ads.OnBannerClicked.Subscribe(note("banner clicked"));
  }
  // The sink installed in SetUp writes into this fixture, so it has to be replaced before the
  // fixture is destroyed.
  void TearDown() override { SetLogSink(previousSink_); }

  void Step(double seconds, double dt = 0.1) {
    // Adding 0.5 before the cast rounds to the nearest count: if 7.4 / 0.1 comes out slightly
    // below 74, it still gives 74 steps and not 73.
    const int steps = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < steps; ++i) ads.Update(dt);
  }
  // Steps exactly through the initialisation delay, then drops the "initialised" line so that the
  // lists in the tests start with their own events.
  void Initialise() {
    ads.SetSdkKey(kKey);
    ads.InitializeSdk();
    Step(0.5);
    notes.clear();
  }
  // Loads a rewarded video and shows it; the notes start empty afterwards.
  void ShowLoadedVideo() {
    Initialise();
    ads.LoadRewardedAd("rv");
    Step(1.0);
    ASSERT_TRUE(ads.IsRewardedAdReady("rv"));
    ads.ShowRewardedAd("rv");
    // A zero step delivers the pending "displayed" line so that it can be cleared, and leaves the
    // full 15 s of the video to run.
    ads.Update(0);
    notes.clear();
  }

  LocalAdNetwork ads;
  std::vector<std::string> notes;
  std::vector<std::string> log;

 private:
  LogSink previousSink_;
};

TEST_F(AdsTest, InitialisesAfterTheDelayAndNamesAMissingOrMalformedKey) {
  struct Case {
    std::string key;
    const char* logged;  // nullptr: no line
  };
  // The second key is one character short; the third has the right length but ends in a dash,
  // which is refused as well. Together they show that both length and characters are checked.
  const Case cases[] = {
      {"", "no SDK key is set"},
      {std::string(85, 'k'), "not an 86-character token"},
      {std::string(85, 'k') + "-", "not an 86-character token"},
      {kKey, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each key gets a network of its own, with the fixture's settings, because a network that is
    // already initialised could not show the delay again.
    LocalAdNetwork network(ads.Behaviour());
    log.clear();
    int initialised = 0;
    network.OnSdkInitialized.Subscribe([&](const AdSdkConfiguration&) { ++initialised; });
    network.SetSdkKey(c.key);
    network.InitializeSdk();
    // 0.4 s is short of the 0.5 s delay, and the further 0.1 s reaches it exactly.
    network.Update(0.4);
    EXPECT_FALSE(network.IsInitialized());
    EXPECT_EQ(initialised, 0);
    network.Update(0.1);
    EXPECT_TRUE(network.IsInitialized());  // works locally with or without a key
    EXPECT_EQ(initialised, 1);
    if (c.logged == nullptr) {
      EXPECT_THAT(log, IsEmpty());
    } else {
      EXPECT_THAT(log, ElementsAre(HasSubstr(c.logged)));
    }
  }
}

TEST_F(AdsTest, LoadsBeforeInitialisationFail) {
  ads.LoadRewardedAd("rv");
  // Both requests are accepted silently and fail with the same code, -5, in the order in which
  // they were made.
  ads.CreateBanner("bn", BannerPosition::BottomCenter);
  EXPECT_THAT(notes, IsEmpty());  // answers come from Update, never from inside the call
  ads.Update(0);
  EXPECT_THAT(notes, ElementsAre(HasSubstr("rewarded load failed rv -5"), HasSubstr("banner load failed bn -5")));
}

TEST_F(AdsTest, RewardedVideoWatchedToTheEndGivesRewardThenHidden) {
  Initialise();
  ads.LoadRewardedAd("rv");
  Step(0.9);
  EXPECT_FALSE(ads.IsRewardedAdReady("rv"));
  Step(0.1);
  EXPECT_TRUE(ads.IsRewardedAdReady("rv"));

  ads.ShowRewardedAd("rv");
  // The overlay is up straight after the show call, with no Update in between. A rewarded video
  // can be closed from the start, unlike an interstitial; closing early just costs the reward.
  AdOverlay o = ads.Overlay();
  EXPECT_TRUE(o.showing);
  EXPECT_EQ(o.kind, AdKind::Rewarded);
  EXPECT_DOUBLE_EQ(o.secondsLeft, 15);
  EXPECT_TRUE(o.canClose);
  EXPECT_FALSE(ads.IsRewardedAdReady("rv"));  // used up: the next one must load

  // 149 steps of 0.1 s leave 0.1 s of the 15 s. The comparison allows a small error because
  // repeated sums of 0.1 are not exact.
  Step(14.9);
  EXPECT_FALSE(ads.Overlay().rewardGranted);
  EXPECT_NEAR(ads.Overlay().secondsLeft, 0.1, 1e-6);
  Step(0.1);
  EXPECT_TRUE(ads.Overlay().rewardGranted);
  EXPECT_TRUE(ads.Overlay().showing);  // the viewer still has to close it

  ads.CloseOverlay();
  EXPECT_FALSE(ads.Overlay().showing);
  ads.Update(0);
  EXPECT_THAT(notes,
              ElementsAre("rewarded loaded rv", "rewarded displayed rv", "rewarded reward rv", "rewarded hidden rv"));
}

TEST_F(AdsTest, RewardedVideoClosedEarlyGivesHiddenWithoutReward) {
  // Closed by the viewer through the close control.
  ShowLoadedVideo();
  // Closes after 5 s of 15. The 20 s that follow are longer than the 10 s left, so a reward still
  // counting down behind the closed overlay would show up in the list.
  Step(5);
  ads.CloseOverlay();
  Step(20);
  EXPECT_THAT(notes, ElementsAre("rewarded hidden rv"));

  // Closed by the network's "viewer who leaves early", halfway through.
  ads.Behaviour().videoClosedEarly = true;
  ads.LoadRewardedAd("rv");
  Step(1);
  ads.ShowRewardedAd("rv");
  // Clearing here, before any Update, removes the "loaded" line but not "displayed", which is
  // still waiting and so heads the expected list.
  notes.clear();
  // Half of 15 s is 7.5 s: the overlay is still up at 7.4 s and gone at 7.6 s.
  Step(7.4);
  EXPECT_TRUE(ads.Overlay().showing);
  Step(0.2);
  EXPECT_FALSE(ads.Overlay().showing);
  Step(20);
  EXPECT_THAT(notes, ElementsAre("rewarded displayed rv", "rewarded hidden rv"));
}

TEST_F(AdsTest, RewardedVideoThatFailsToDisplayUsesUpTheAd) {
  Initialise();
  // This setting leaves loading alone: the ad loads normally and the show call then fails. That
  // failure consumes the ad, so the second show gets -24, the answer for having nothing ready.
  ads.Behaviour().displayFails = true;
  ads.LoadRewardedAd("rv");
  Step(1);
  ads.ShowRewardedAd("rv");
  EXPECT_FALSE(ads.Overlay().showing);
  ads.ShowRewardedAd("rv");  // nothing ready any more
  ads.Update(0);
  EXPECT_THAT(notes, ElementsAre("rewarded loaded rv",
                                 "rewarded display failed rv -4205 local network: the ad failed to display",
                                 "rewarded display failed rv -24 no ad is ready for this ad unit"));
}

TEST_F(AdsTest, FailedLoadsReportTheirErrorAndARetryCanSucceed) {
  Initialise();
  LocalAdBehaviour& b = ads.Behaviour();

  // The count covers one load only, so the first attempt fails with the code and message set below
  // and the second succeeds without any setting being reset.
  b.failNextLoads = 1;
  b.loadErrorCode = 7;
  b.loadErrorMessage = "timeout";
  ads.LoadRewardedAd("rv");
  Step(1);
  EXPECT_FALSE(ads.IsRewardedAdReady("rv"));
  ads.LoadRewardedAd("rv");  // the retry
  Step(1);
  EXPECT_TRUE(ads.IsRewardedAdReady("rv"));
  EXPECT_THAT(notes, ElementsAre("rewarded load failed rv 7 timeout", "rewarded loaded rv"));

  notes.clear();
  // No fill reports its own code, 204. Once loadFails is set too, the configured 7 and "timeout"
  // from above come back.
  b.noFill = true;
  ads.LoadInterstitial("is");
  Step(1);
  b.loadFails = true;  // an outright failure wins over no fill
  ads.LoadInterstitial("is");
  Step(1);
  EXPECT_FALSE(ads.IsInterstitialReady("is"));
  EXPECT_THAT(notes, ElementsAre("interstitial load failed is 204 no fill", "interstitial load failed is 7 timeout"));
}

TEST_F(AdsTest, InterstitialCountsDownBeforeItCanBeClosed) {
  Initialise();
  ads.LoadInterstitial("is");
  ads.LoadRewardedAd("rv");
  Step(1);
  ads.ShowInterstitial("is");
  // The refusal arrives as a display failure with code -23, and the interstitial on screen is not
  // disturbed.
  ads.ShowRewardedAd("rv");  // one full-screen ad at a time
  EXPECT_EQ(ads.Overlay().kind, AdKind::Interstitial);
  EXPECT_FALSE(ads.Overlay().canClose);
  // A click counts even during the countdown, when closing is still refused.
  ads.ClickOverlay();
  // 4.9 s is one step short of the 5 s countdown, so the close below must do nothing, and the next
  // 0.1 s makes it possible.
  Step(4.9);
  ads.CloseOverlay();  // ignored: the close control is not there yet
  EXPECT_TRUE(ads.Overlay().showing);
  Step(0.1);
  EXPECT_TRUE(ads.Overlay().canClose);
  ads.CloseOverlay();
  ads.Update(0);
  EXPECT_THAT(notes, ElementsAre("interstitial loaded is", "rewarded loaded rv", "interstitial displayed is",
                                 "rewarded display failed rv -23 another ad is showing", "interstitial clicked is",
                                 "interstitial hidden is"));
  EXPECT_TRUE(ads.IsRewardedAdReady("rv"));  // a refused show does not use the ad up
}

TEST_F(AdsTest, AutoCloseEndsTheOverlayWhenItMayClose) {
  ShowLoadedVideo();
  // Set while the video is already running, so the network has to read it as it goes. Although a
  // rewarded video may be closed at once, the automatic close waits for the end: the reward comes
  // before "hidden".
  ads.Behaviour().autoClose = true;
  Step(15);
  EXPECT_FALSE(ads.Overlay().showing);
  ads.Update(0);
  EXPECT_THAT(notes, ElementsAre("rewarded reward rv", "rewarded hidden rv"));
}

TEST_F(AdsTest, BannerLoadsShowsRefreshesAndFails) {
  Initialise();
  ads.Behaviour().bannerRefreshSeconds = 10;
  ads.CreateBanner("bn", BannerPosition::BottomCenter);
  ads.SetBannerBackgroundColor("bn", Color(0, 0, 0, 1));
  ads.ShowBanner("bn");
  // The banner has been asked to show but its load takes 1 s, so this click must leave no line;
  // only the later one is in the list.
  ads.ClickBanner();  // not on screen yet
  EXPECT_FALSE(ads.Banner().visible);
  Step(1);
  AdBannerView view = ads.Banner();
  EXPECT_TRUE(view.visible);
  EXPECT_EQ(view.position, BannerPosition::BottomCenter);
  EXPECT_EQ(view.background, Color::black());
  ads.ClickBanner();
  ads.HideBanner("bn");
  EXPECT_FALSE(ads.Banner().visible);
  // Eleven seconds cover the 10 s interval and a 1 s load but not a second refresh, so exactly one
  // more "loaded" line is expected. Hiding the banner does not stop its refresh.
  Step(11);  // the network's own refresh loads it again
  EXPECT_THAT(notes, ElementsAre("banner loaded bn", "banner clicked bn", "banner loaded bn"));

  notes.clear();
  ads.Behaviour().bannerFails = true;
  // Creating the same unit again replaces the loaded banner, so loaded is false after the failure.
  // The 30 s afterwards span several refresh intervals without another attempt.
  ads.CreateBanner("bn", BannerPosition::BottomCenter);
  Step(1);
  EXPECT_FALSE(ads.Banner().loaded);
  Step(30);  // a failed banner does not refresh; the game creates it again
  EXPECT_THAT(notes, ElementsAre("banner load failed bn -1 local network: the banner failed to load"));
}

TEST(NotificationTest, ARaiseCallsTheHandlersPresentWhenItBegan) {
  Notification<int> n;
  std::vector<std::string> calls;
  // Declared ahead of the first handler, which captures it by reference and reads it only during
  // the raise, when the id has been filled in.
  int second = 0;
  const int first = n.Subscribe([&](int v) {
    calls.push_back("first " + std::to_string(v));
    n.Unsubscribe(second);
    n.Subscribe([&](int w) { calls.push_back("late " + std::to_string(w)); });
  });
  second = n.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
  // During this raise the first handler removes the second, which is then skipped, and adds a new
  // one, which must wait for the next raise. With the first removed as well, Raise(2) reaches only
  // the late handler, and one subscription remains.
  n.Raise(1);
  n.Unsubscribe(first);
  n.Raise(2);
  EXPECT_THAT(calls, ElementsAre("first 1", "late 2"));
  EXPECT_EQ(n.Count(), 1);
}

}  // namespace
}  // namespace bf
