// The ad service against the local ad network: the start-up delays, the interstitial cooldown, the
// rewarded video's pending callback, the retries, the banner's impressions and the no-video notice.
#include <algorithm>
#include <ostream>

#include "platform/ui/button.h"
#include "services_fixture.h"

namespace bf::testing {
namespace {

class AdsTest : public ServicesFixture {
 protected:
  // Everything loaded: the network is up at 0.5 s and the last kind is ready 6 s later.
  void StartReady() {
    Start();
    // One second beyond the 6.5 s at which the last kind is ready.
    Step(7.5f);
    ASSERT_TRUE(ads->IsInterstitialAvailable());
    ASSERT_TRUE(ads->IsVideoAvailable());
    // Tests then see only the events and log lines they cause. The social network's events are not
    // cleared, so one "banner_shown" from the start-up is already counted.
    sink.events.clear();
    log.clear();
  }
  // The results reported for one event, in order ("success", "watched", ...).
  std::vector<std::string> Results(const std::string& event) const {
    std::vector<std::string> out;
    // The video events carry ad_type, placement and result in that order, so index 2 is the
    // result. The helper works only for events of that shape.
    for (const AnalyticsEvent& e : Events(event)) out.push_back(e.params[2].second.text());
    return out;
  }
  static std::vector<std::string> FirstTwo(const std::vector<std::string>& lines) {
    // The minimum keeps the end iterator inside the list when fewer than two lines were logged.
    return {lines.begin(), lines.begin() + static_cast<long>(std::min<size_t>(2, lines.size()))};
  }
  int SocialCount(const std::string& name) const {
    int n = 0;
    for (const AnalyticsEvent& e : social.Events()) n += e.name == name;
    return n;
  }
};

TEST_F(AdsTest, StartUpPreparesEachKindInTurnOnceTheNetworkIsReady) {
  Start();
  struct Sample {
    float at;  // seconds since start; the network reports ready at 0.5 s
    bool bannerCreated, interstitialReady, videoReady, bannerVisible;
  };
  // The samples sit just before and just after each change: the network at 0.5 s, the banner at
  // 2.5 s, the interstitial at 4.5 s and the video at 6.5 s. The banner exists from 2.5 s but
  // becomes visible only with the last step.
  const Sample samples[] = {
      {0.4f, false, false, false, false}, {2.35f, false, false, false, false}, {2.65f, true, false, false, false},
      {4.35f, true, false, false, false}, {4.65f, true, true, false, false},   {6.35f, true, true, false, false},
      {6.65f, true, true, true, true},
  };
  float now = 0;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.at);
    // The times are absolute while Step takes a duration, so the second sample steps 2.35 - 0.4 =
    // 1.95 s. The table must stay in ascending order.
    Step(s.at - now);
    now = s.at;
    EXPECT_EQ(network.IsInitialized(), s.at > 0.5f);
    EXPECT_EQ(network.Banner().created, s.bannerCreated);
    EXPECT_EQ(ads->IsInterstitialAvailable(), s.interstitialReady);
    EXPECT_EQ(ads->IsVideoAvailable(), s.videoReady);
    EXPECT_EQ(network.Banner().visible, s.bannerVisible);
  }
  EXPECT_EQ(SocialCount("banner_shown"), 1);
  EXPECT_EQ(network.Banner().background, Color::black());
  EXPECT_EQ(ads->interstitialAdUnitId, "inter") << "the ids come from the settings";
  EXPECT_EQ(ads->rewardedAdUnitId, "reward");
  EXPECT_EQ(ads->bannerAdUnitId, "banner");
  // The SDK key must not appear in any log line.
  for (const std::string& line : log) EXPECT_EQ(line.find(kSdkKey), std::string::npos) << line;
}

TEST_F(AdsTest, AnInterstitialNeedsStrictlyMoreThanThirtySecondsSinceTheLastAd) {
  StartReady();
  // The clock is a static member, so the test sets it directly instead of stepping through 30 s.
  Ads::timeCounterForInterstitial = 30.0f;
  ads->CheckToShowInterstitialAd();
  EXPECT_EQ(FirstTwo(log), (std::vector<std::string>{"ADS HasMinimalAdsShowTimePassed False", "ADS Check Called"}));
  EXPECT_FALSE(network.Overlay().showing) << "exactly 30 s is not enough";

  log.clear();
  Ads::timeCounterForInterstitial = 30.01f;
  ads->CheckToShowInterstitialAd();
  EXPECT_EQ(FirstTwo(log), (std::vector<std::string>{"ADS HasMinimalAdsShowTimePassed True", "ADS Check Called"}));
  EXPECT_TRUE(network.Overlay().showing);
  // The clock is reset within the call that shows the ad, before any time passes.
  EXPECT_EQ(Ads::timeCounterForInterstitial, 0.0f);
  // A second popup closing right after finds the clock reset and nothing loaded.
  ads->CheckToShowInterstitialAd();
  // One entry for each of the three checks: the first says "success" although the cooldown held
  // the ad back, so availability is reported apart from the cooldown. Only the second check
  // started an ad.
  EXPECT_EQ(Results("video_ads_available"), (std::vector<std::string>{"success", "success", "video_not_available"}));
  EXPECT_EQ(Results("video_ads_started"), (std::vector<std::string>{"start"}));

  // Nothing loaded: reported as such, and the clock runs on.
  network.Behaviour().noFill = true;
  // With noFill already set, the load that follows the closing brings nothing.
  network.CloseOverlay();
  Step(3);
  ASSERT_FALSE(ads->IsInterstitialAvailable());
  const float before = Ads::timeCounterForInterstitial;
  ads->CheckToShowInterstitialAd();
  Step(1);
  EXPECT_EQ(Results("video_ads_available").back(), "video_not_available");
  // The clock gained the full second, so a check that shows nothing does not reset it.
  EXPECT_NEAR(Ads::timeCounterForInterstitial, before + 1, 0.02);
}

TEST_F(AdsTest, AWatchedVideoResetsTheCooldownAsAnInterstitialDoes) {
  StartReady();
  Ads::timeCounterForInterstitial = 100;
  ads->ShowVideoAd([](bool) {});
  EXPECT_EQ(Ads::timeCounterForInterstitial, 0.0f);
  Step(1.5f);
  // Showing the video has already reset the clock, so it is raised again to make the second reset,
  // at the reward, visible.
  Ads::timeCounterForInterstitial = 100;
  Step(0.6f);  // the reward arrives 2 s after the show
  // The steps add up to 2.1 s and the reward came at 2 s, so the clock reads about 0.1.
  EXPECT_LT(Ads::timeCounterForInterstitial, 0.2f);
  network.CloseOverlay();
  // About 0.1 + 29.5 = 29.6 s since the reward, still too early; the 0.6 s further down brings it
  // to about 30.2 and the ad shows.
  Step(29.5f);
  ads->CheckToShowInterstitialAd();
  EXPECT_FALSE(network.Overlay().showing) << "the reward counts as the last ad";
  Step(0.6f);
  ads->CheckToShowInterstitialAd();
  EXPECT_TRUE(network.Overlay().showing);
}

// How a rewarded video goes, and what its callback hears.
struct VideoCase {
  const char* what;
  bool closedEarly;
  bool displayFails;
  // The values passed to the callback in order; an empty list means it was never called.
  std::vector<bool> heard;
};
// GoogleTest finds this overload by its argument type and prints the case's name in place of its
// raw bytes.
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.what; }

class VideoTest : public AdsTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoTest, TheCallbackHearsTheOutcomeOnceOrNotAtAll) {
  const VideoCase& c = GetParam();
  StartReady();
  network.Behaviour().videoClosedEarly = c.closedEarly;
  network.Behaviour().displayFails = c.displayFails;
  std::vector<bool> heard;
  ads->ShowVideoAd([&heard](bool rewarded) { heard.push_back(rewarded); });
  // Long enough for the reward at 2 s to arrive before the overlay is closed.
  Step(3);
  network.CloseOverlay();
  Step(1.5f);
  EXPECT_EQ(heard, c.heard);
  // isRewarded holds the waiting callback, so it tests true while one is still pending.
  EXPECT_EQ(static_cast<bool>(ads->isRewarded), c.closedEarly) << "a video left early stays pending";
  EXPECT_TRUE(ads->IsVideoAvailable()) << "the next video is loaded after every outcome";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, VideoTest,
                         ::testing::Values(VideoCase{"watched to the end", false, false, {true}},
                                           VideoCase{"closed before the reward", true, false, {}},
                                           VideoCase{"failed to display", false, true, {false}}));

TEST_F(AdsTest, ASecondVideoReplacesThePendingCallbackAndNoVideoMeansNoCall) {
  StartReady();
  network.Behaviour().videoClosedEarly = true;
  int first = 0, second = 0, third = 0;
  ads->ShowVideoAd([&first](bool) { ++first; });
  Step(2.2f);  // left halfway, at 1 s; the next video loads meanwhile
  ASSERT_TRUE(ads->IsVideoAvailable());
  network.Behaviour().videoClosedEarly = false;
  // A reward adds 1 and a refusal 100, so a total of 1 proves a single call that heard true.
  ads->ShowVideoAd([&second](bool rewarded) { second += rewarded ? 1 : 100; });
  Step(2.2f);
  EXPECT_EQ(first, 0) << "replaced, never called";
  EXPECT_EQ(second, 1);

  network.CloseOverlay();
  // Set before time moves on, so the load following the second video finds nothing to offer.
  network.Behaviour().noFill = true;
  Step(3);
  ASSERT_FALSE(ads->IsVideoAvailable());
  ads->ShowVideoAd([&third](bool) { ++third; });
  Step(3);
  EXPECT_EQ(third, 0);
  // The callback of a refused request is not stored, so a later video cannot call it by mistake.
  EXPECT_FALSE(ads->isRewarded) << "nothing was kept";
}

// What a shown interstitial reports when it closes.
struct InterstitialCase {
  const char* what;
  bool click, displayFails;
  // The results expected in "video_ads_started" and "video_ads_watch", in order.
  std::vector<std::string> started, watched;
};
void PrintTo(const InterstitialCase& c, std::ostream* os) { *os << c.what; }

class InterstitialTest : public AdsTest, public ::testing::WithParamInterface<InterstitialCase> {};

TEST_P(InterstitialTest, ReportsHowItEndedAndLoadsTheNextOne) {
  const InterstitialCase& c = GetParam();
  StartReady();
  network.Behaviour().displayFails = c.displayFails;
  Ads::timeCounterForInterstitial = 31;
  ads->CheckToShowInterstitialAd();
  Step(0.1f);
  if (c.click) {
    // Showing the ad had already put the clock near 0, so without this 5 the check below could not
    // tell a click's reset from the show's.
    Ads::timeCounterForInterstitial = 5;
    network.ClickOverlay();
    Step(0.1f);
    EXPECT_LT(Ads::timeCounterForInterstitial, 0.2f) << "a click resets the clock";
  }
  Step(1);
  network.CloseOverlay();
  // Leaves room for the next ad's load, which takes 1 s.
  Step(1.2f);
  EXPECT_EQ(Results("video_ads_started"), c.started);
  EXPECT_EQ(Results("video_ads_watch"), c.watched);
  if (!c.displayFails) {
    EXPECT_FALSE(ads->interstitialShown);
  }
  EXPECT_TRUE(ads->IsInterstitialAvailable());
}

// A clicked ad reports "clicked" alone, without a "watched" when it closes. A failed display has
// already reported "start", so "fail" comes second.
INSTANTIATE_TEST_SUITE_P(Endings, InterstitialTest,
                         ::testing::Values(InterstitialCase{"closed", false, false, {"start"}, {"watched"}},
                                           InterstitialCase{
                                               "clicked, then closed", true, false, {"start"}, {"clicked"}},
                                           InterstitialCase{"failed to display", false, true, {"start", "fail"}, {}}));

TEST_F(AdsTest, EveryFailedLoadIsRetriedTwoSecondsLaterForAsLongAsItFails) {
  network.Behaviour().loadFails = true;
  network.Behaviour().bannerFails = true;
  std::vector<float> interstitial, rewarded, banner;
  // The handlers are added before Start so that the first failure of each kind is recorded too.
  network.OnInterstitialLoadFailed.Subscribe(
      [&](const AdInfo&, const AdError&) { interstitial.push_back(world.time().time); });
  network.OnRewardedLoadFailed.Subscribe([&](const AdInfo&, const AdError&) { rewarded.push_back(world.time().time); });
  network.OnBannerLoadFailed.Subscribe([&](const AdInfo&, const AdError&) { banner.push_back(world.time().time); });
  Start();
  Step(20);
  for (const auto* times : {&interstitial, &rewarded, &banner}) {
    // Without a minimum, an empty list would pass, as the loop below would compare nothing.
    ASSERT_GE(times->size(), 4u);
    // Each failure waits 2 s for its retry, whose load takes 1 s.
    for (size_t i = 1; i < times->size(); ++i) EXPECT_NEAR((*times)[i] - (*times)[i - 1], 3, 0.05);
  }
  EXPECT_EQ(LogCount("banner error local network: the banner failed to load"), static_cast<int>(banner.size()));

  network.Behaviour().loadFails = false;
  network.Behaviour().bannerFails = false;
  // Even if a load failed just now, its retry is ready after 2 s of waiting and 1 s of loading.
  Step(3.1f);
  EXPECT_TRUE(ads->IsInterstitialAvailable());
  EXPECT_TRUE(ads->IsVideoAvailable());
  EXPECT_TRUE(network.Banner().loaded);
}

TEST_F(AdsTest, ABannerLoadCountsAsSeenAtMostOnceInFiveSeconds) {
  StartReady();
  ASSERT_EQ(SocialCount("banner_shown"), 1);
  // The loads come at 1, 4 and 7 s and the test looks 0.1 s after each. The first counts, the
  // second is only 3 s later and does not, and the third is 6 s after the counted one and does.
  network.Behaviour().bannerRefreshSeconds = 2;  // a load 1 s from now, then every 3 s
  Step(1.1f);
  EXPECT_EQ(Results("video_ads_watch"), (std::vector<std::string>{"watched"}));
  EXPECT_EQ(Events("video_ads_watch")[0].params[1].second.text(), "bottom");
  Step(3);
  EXPECT_EQ(Results("video_ads_watch").size(), 1u) << "3 s after the last one: shown, not counted";
  Step(3);
  EXPECT_EQ(Results("video_ads_watch").size(), 2u);
  // One from the start-up and three from the refreshes.
  EXPECT_EQ(SocialCount("banner_shown"), 4) << "every load shows the banner again";

  // A load while the game does not want the banner hides it.
  ads->HideBanner();
  Step(3);
  EXPECT_FALSE(network.Banner().visible);
  EXPECT_EQ(SocialCount("banner_shown"), 4);
}

// Unavailable ads must neither call back nor leave the player without an answer, so the second
// half checks that the notice opens and its button closes it.
TEST_F(AdsTest, SwitchedOffEveryAdIsUnavailableAndVideoRequestsEndAtTheNotice) {
  GameObject* notice = nullptr;
  Button* ok = nullptr;
  Start([&] {
    // Switched off in the setup given to Start, so that the service never gets to start the
    // network.
    ads->enable = false;
    notice = world.CreateDetached("NoAdsCanvas", ads->gameObject());
    notice->SetActive(false);
    ok = world.CreateDetached("Ok", notice)->AddComponent<Button>();
    // The click is wired as stored data, a target object and a method name, so the test also
    // covers finding CloseNoAdsPopup by its name.
    ok->onClickCalls.push_back({});
    ok->onClickCalls[0].target = ads->gameObject();
    ok->onClickCalls[0].message = "CloseNoAdsPopup";
    ads->noAdsPopup = notice;
  });
  // Longer than the 6.5 s in which all kinds would have become ready.
  Step(8);
  EXPECT_FALSE(network.IsInitialized()) << "the SDK is never started";
  EXPECT_FALSE(ads->IsVideoAvailable());
  EXPECT_FALSE(ads->IsInterstitialAvailable());
  bool called = false;
  ads->ShowVideoAd([&called](bool) { called = true; });
  ads->ShowBanner();
  ads->CheckToShowInterstitialAd();
  Step(1);
  EXPECT_FALSE(called);
  EXPECT_FALSE(ads->bannerShowing);
  EXPECT_EQ(Results("video_ads_available"), (std::vector<std::string>{"video_not_available"}));

  // What a popup does when no video is ready.
  ads->ShowNoAdsPopup();
  EXPECT_TRUE(notice->activeSelf());
  ok->Click();
  EXPECT_FALSE(notice->activeSelf());
}

}  // namespace
}  // namespace bf::testing
