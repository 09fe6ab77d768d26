// The privacy notice: when it opens (once the ad network is ready, only until it was accepted),
// what accepting gives the network and stores, the pages its links open, and the shipped game
// through the headless runner across restarts on one save.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect.h"
#include "services/GDPRService.h"
#include "services/PrivacyPolicyUI.h"
#include "services_fixture.h"
#include "sim_run.h"

namespace bf::testing {
namespace {

class ConsentTest : public ServicesFixture {
 protected:
  void TearDown() override {
    GDPRService::Instance = nullptr;
    ServicesFixture::TearDown();
  }

  // The notice as the start-up scene holds it: a hidden layer with the backdrop and the card,
  // which waits off the right edge. The backdrop is saved opaque to show that it starts clear.
  GDPRService* BuildNotice() {
    GameObject* root = world.CreateDetached("GDPRService");
    GDPRService* service = root->AddComponent<GDPRService>();
    GameObject* holder = world.CreateDetached("PrivacyPolicy", root);
    PrivacyPolicyUI* notice = holder->AddComponent<PrivacyPolicyUI>();
    GameObject* layer = world.CreateDetached("PrivacyCanvas", holder);
    layer->SetActive(false);
    notice->canvas = layer;
    Image* dim = world.CreateDetached("Panel", layer)->AddComponent<Image>();
    dim->color = Color::black();
    notice->panel = dim;
    GameObject* card = world.CreateDetached("Card", layer);
    card->SetActive(false);
    RectTransform* rect = card->AddComponent<RectTransform>();
    rect->SetAnchoredPositionLater({560, 20});
    notice->privacyPolicyPopup = rect;
    accept = world.CreateDetached("AcceptButton", card)->AddComponent<Button>();
    service->privacyPolicyUI = notice;
    world.Spawn(root);
    return service;
  }

  void StartWithNotice() {
    Start([this] { gdpr = BuildNotice(); });
    ui = gdpr->privacyPolicyUI.get();
  }

  bool LayerShown() const { return ui->canvas->activeSelf(); }
  float Dim() const { return ui->panel->color.a; }
  float CardX() const { return ui->privacyPolicyPopup->anchoredPosition().x; }

  GDPRService* gdpr = nullptr;
  PrivacyPolicyUI* ui = nullptr;
  Button* accept = nullptr;
};

TEST_F(ConsentTest, TheNoticeSlidesInOnceTheNetworkIsReadyAndAcceptingGivesConsentAndPutsItAway) {
  StartWithNotice();
  Step(0.3f);
  EXPECT_FALSE(LayerShown()) << "not before the network is ready";
  EXPECT_EQ(Dim(), 0) << "the backdrop is clear before the first opening, though the scene saved it opaque";
  EXPECT_FALSE(gdpr->IsShown());

  Step(0.3f);  // the network is ready at 0.5 s
  EXPECT_TRUE(gdpr->IsShown());
  EXPECT_TRUE(LayerShown());
  Step(0.7f);
  EXPECT_NEAR(Dim(), PrivacyPolicyUI::kDimAlpha, 1e-4);
  EXPECT_NEAR(CardX(), 0, 1e-3) << "the card came in to the middle";
  EXPECT_FALSE(network.HasUserConsent());
  EXPECT_EQ(store.GetInt(GDPRService::PRIVACY_POLICY), 0) << "nothing is stored until the player accepts";

  accept->onClick.AddListener([this] { ui->ClosePrivacyPolicyPopUP(); });
  accept->Click();
  EXPECT_TRUE(network.HasUserConsent());
  EXPECT_EQ(store.GetInt(GDPRService::PRIVACY_POLICY), 1);
  Step(0.2f);
  accept->Click();  // a second tap on the card on its way out
  Step(0.3f);
  EXPECT_FALSE(LayerShown());
  EXPECT_FALSE(ui->privacyPolicyPopup->gameObject()->activeSelf());
  EXPECT_NEAR(CardX(), PrivacyPolicyUI::kSlideOutX, 1e-3);
  EXPECT_NEAR(Dim(), 0, 1e-4);
}

TEST_F(ConsentTest, ThePausedGameStillGetsTheWholeNotice) {
  StartWithNotice();
  world.SetTimeScale(0);
  Step(1.4f);
  EXPECT_NEAR(CardX(), 0, 1e-3);
  EXPECT_NEAR(Dim(), PrivacyPolicyUI::kDimAlpha, 1e-4);
  ui->ClosePrivacyPolicyPopUP();
  Step(0.5f);
  EXPECT_FALSE(LayerShown());
}

struct OpeningCase {
  const char* name;
  int stored;       // under "PRIVACY_POLICY" before the run
  bool adsEnabled;  // false: the network is never started
  bool shown;
};

class ConsentOpeningTest : public ConsentTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(ConsentOpeningTest, TheNoticeOpensOnlyOnAnInstallThatNeverAcceptedAndOnlyWhenTheNetworkStarts) {
  const OpeningCase& c = GetParam();
  store.SetInt(GDPRService::PRIVACY_POLICY, c.stored);
  Start([this, &c] {
    gdpr = BuildNotice();
    ads->enable = c.adsEnabled;
  });
  ui = gdpr->privacyPolicyUI.get();
  Step(1.5f);
  EXPECT_EQ(gdpr->IsShown(), c.shown);
  EXPECT_EQ(LayerShown(), c.shown);
  EXPECT_NEAR(Dim(), c.shown ? PrivacyPolicyUI::kDimAlpha : 0.0f, 1e-4);
  EXPECT_EQ(store.GetInt(GDPRService::PRIVACY_POLICY), c.stored) << "showing stores nothing";
}

INSTANTIATE_TEST_SUITE_P(Installs, ConsentOpeningTest,
                         ::testing::Values(OpeningCase{"FreshInstall", 0, true, true},
                                           OpeningCase{"AcceptedOnAnEarlierRun", 1, true, false},
                                           OpeningCase{"AnyStoredValueButZeroCountsAsAccepted", 7, true, false},
                                           OpeningCase{"AdsSwitchedOff", 0, false, false}),
                         [](const ::testing::TestParamInfo<OpeningCase>& info) { return info.param.name; });

TEST_F(ConsentTest, ASecondServiceFromAnotherStartUpSceneGoesAndTheFirstStillOpensTheNotice) {
  StartWithNotice();
  BuildNotice();
  Step(0.1f);
  EXPECT_EQ(GDPRService::Instance, gdpr);
  EXPECT_EQ(world.FindByPath("/GDPRService"), gdpr->gameObject());
  EXPECT_EQ(network.OnSdkInitialized.Count(), 2) << "the ad service's handler and the first notice's";
  Step(0.5f);
  EXPECT_TRUE(gdpr->IsShown());
  EXPECT_TRUE(LayerShown());
}

TEST_F(ConsentTest, TheLinksOpenTheirPagesThroughTheDevicesSafeOpener) {
  struct Case {
    const char* name;
    std::string privacy, terms;
    std::vector<std::string> opened;  // after the privacy link, then the terms link
  };
  const Case cases[] = {
      {"two pages",
       "https://bf.example/privacy",
       "https://bf.example/terms",
       {"https://bf.example/privacy", "https://bf.example/terms"}},
      {"no terms page of its own: both show the policy",
       "https://bf.example/privacy",
       "",
       {"https://bf.example/privacy", "https://bf.example/privacy"}},
      {"an address that is no web page is refused", "javascript:alert(1)", "https://bf.example/terms --new-window", {}},
  };
  StartWithNotice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    settings.privacyPolicyAddress = c.privacy;
    settings.termsOfServiceAddress = c.terms;
    ui->GOTOPrivacyPolicyLink();
    ui->GoToTermsOfService();
    EXPECT_EQ(opened, c.opened);
  }
}

}  // namespace
}  // namespace bf::testing

namespace {

using scenario::Lines;
using scenario::RunSim;

const std::string kNotice = "/GDPRService/PrivacyPolicy/PrivacyCanvas";

// The shipped game on one save: the notice comes after the network starts, a run left without an
// answer asks again, and once accepted no later run shows it.
TEST(ConsentScenario, TheNoticeAsksUntilTheRunnerAcceptsItAndNeverAfter) {
  auto dir = scenario::SaveDirFor("consent");
  std::filesystem::remove_all(dir);
  const std::string look = "get /GDPRService GDPRService.isConsentDialogShown\nactive " + kNotice + "\n";

  auto first = RunSim(dir, "frames 2\n" + look + "step 1.5\n" + look, "--fresh");
  ASSERT_EQ(first.status, 0) << first.output << first.log;
  EXPECT_EQ(Lines(first.output), (std::vector<std::string>{"stepped 2 frames", "0", kNotice + " active=0",
                                                           "stepped 90 frames", "1", kNotice + " active=1"}));

  // While it is up, a finger on the level lands on its backdrop; once accepted it reaches the stick.
  const std::string touch = "touch 270 150\nuntouch\n";
  auto second =
      RunSim(dir, "step 1.5\n" + look + touch + "tap " + kNotice +
                      "/Card/AcceptButton\nkv get-int PRIVACY_POLICY\nstep 0.5\nactive " + kNotice + "\n" + touch);
  ASSERT_EQ(second.status, 0) << second.output << second.log;
  EXPECT_EQ(Lines(second.output),
            (std::vector<std::string>{
                "stepped 90 frames", "1", kNotice + " active=1",
                "touch down at (270, 150) on UI " + kNotice + "/Panel (no clickable button)", "touch up at (270, 150)",
                "tapped " + kNotice + "/Card/AcceptButton", "1", "stepped 30 frames", kNotice + " active=0",
                "touch down at (270, 150) on joystick /Canvas/Joystick", "touch up at (270, 150)"}))
      << "left unanswered, the notice asks again";

  auto third = RunSim(dir, "step 3\n" + look + "ads state\n");
  ASSERT_EQ(third.status, 0) << third.output << third.log;
  const auto lines = Lines(third.output);
  ASSERT_EQ(lines.size(), 4u) << third.output;
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines[2], kNotice + " active=0");
  EXPECT_NE(lines[3].find("sdk initialised"), std::string::npos) << "the network did start: " << lines[3];
}

}  // namespace
