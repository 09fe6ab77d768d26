// The level-end coin reward on a small popup UI: the multiplier steps and the stored value's
// reading, the decline's payout and timings, the flags the manager and the battle director read,
// and a claim without a video leaving the popup usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popup_fixture.h"
#include "ui/RewardCoinPopup.h"
#include "ui/UpgradeAd.h"

using namespace bf;
using namespace bf::testing;

namespace {

// The multiplier and the two flags are static members of the popup, so they outlive a test's
// objects. They are set back around each test to keep one test's outcome from reaching the next.
class RewardCoinPopupTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    RewardCoinPopup::CoinMultiplier = RewardCoinPopup::kFirstMultiplier;
    RewardCoinPopup::HasShownReward = false;
    RewardCoinPopup::ShowRate = false;
  }
  void TearDown() override {
    RewardCoinPopup::HasShownReward = false;
    RewardCoinPopup::ShowRate = false;
    PopupFixture::TearDown();
  }

  // Begin comes last, after the labels and the claim control are attached. Tests call Build
  // themselves, so those that need just the static functions can do without a popup.
  void Build() {
    popup = AddPopup<RewardCoinPopup>("RewardCoinPopup");
    GameObject* claimGo = ButtonOn(popup->gameObject(), "Claim")->gameObject();
    claim = claimGo->AddComponent<UpgradeAd>();
    claim->descText = Label(claimGo, "Label");
    popup->upgradeAd = claim;
    popup->earned = Label(popup->gameObject(), "Earned");
    popup->toEarn = Label(popup->gameObject(), "ToEarn");
    popup->noThanks = Label(popup->gameObject(), "NoThanks");
    Begin();
  }
  // The chest's request, and the popup up 0.5 s later with both controls shown.
  void ShowAndWait() {
    EventsController::RaiseRewardCoinPopupEvent();
    Step(0.55f);
    // A failed ASSERT here leaves this helper but not the calling test, which then goes on with a
    // popup that never opened.
    ASSERT_TRUE(popup->isOpened);
    Step(2.0f);
  }
  bool ClaimShown() const { return claim->gameObject()->activeSelf(); }
  bool DeclineShown() const { return popup->noThanks->gameObject()->activeSelf(); }

  RewardCoinPopup* popup = nullptr;
  UpgradeAd* claim = nullptr;
};

TEST(RewardCoinMultiplier, StepsAndStoredValues) {
  // The offers climb 1, 3, 5, 7 and stay at 7; values off that ladder, such as 2 and 0, come back
  // unchanged.
  const std::pair<int, int> steps[] = {{1, 3}, {3, 5}, {5, 7}, {7, 7}, {2, 2}, {0, 0}};
  for (auto [from, to] : steps) {
    SCOPED_TRACE(from);
    EXPECT_EQ(RewardCoinPopup::NextMultiplier(from), to);
  }
}

TEST_F(RewardCoinPopupTest, AStoredMultiplierOfTwoOrLessReadsAsThreeWhenTheLevelLoads) {
  // Unlike NextMultiplier, this reading lifts 0, 1 and 2 to the first real offer and passes the
  // larger values through.
  const std::pair<int, int> cases[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 5}, {7, 7}};
  for (auto [stored, offered] : cases) {
    SCOPED_TRACE(stored);
    store.SetInt("CoinMultiplier", stored);
    EXPECT_EQ(RewardCoinPopup::StoredMultiplier(), offered);
  }
}

TEST_F(RewardCoinPopupTest, ADeclinePaysTheLevelsCoinsAndTheCloseRaisesTheNextOffer) {
  Build();
  EventsController::RaiseRewardCoinPopupEvent();
  EXPECT_EQ(IPopup::LastPopup.get(), popup) << "the reward holds the screen from the request";
  // The two steps bracket the half-second delay: still closed at 0.45 s, open at 0.55 s.
  Step(0.45f);
  EXPECT_FALSE(popup->isOpened);
  Step(0.1f);
  ASSERT_TRUE(popup->isOpened);
  EXPECT_TRUE(RewardCoinPopup::HasShownReward);
  EXPECT_EQ(popup->earned->text, "+100");
  EXPECT_EQ(claim->descText->text, "Claim x3");
  // The level's 100 coins times the multiplier of 3.
  EXPECT_EQ(popup->toEarn->text, "300");
  EXPECT_EQ(store.GetInt("CoinMultiplier"), 5) << "stored at the open, for a player who leaves here";
  // The store is one offer ahead of the static value while the popup is up; the close brings the
  // static value to 5 as well.
  EXPECT_EQ(RewardCoinPopup::CoinMultiplier, 3);
  EXPECT_FALSE(ClaimShown());
  // The controls come in turn: the claim within 0.3 s of this point, the decline later but within
  // 2 s.
  Step(0.3f);
  EXPECT_TRUE(ClaimShown());
  EXPECT_FALSE(DeclineShown());
  Step(1.7f);
  EXPECT_TRUE(DeclineShown());

  // A second request while it is up opens nothing again, and other popups' close-all leaves it.
  EventsController::RaiseRewardCoinPopupEvent();
  EventsController::RaiseCloseOtherPopupEvent(nullptr);
  // Longer than the opening delay, so a second opening would have happened by now and hidden the
  // controls again.
  Step(0.6f);
  EXPECT_TRUE(popup->isOpened);
  EXPECT_EQ(claim->descText->text, "Claim x3");
  EXPECT_TRUE(ClaimShown() && DeclineShown()) << "the second request leaves the controls alone";

  popup->OnNoThanksPressed();
  EXPECT_EQ(Count("coins 100"), 1) << "the floating text at once";
  EXPECT_EQ(Coins(), 0);
  // The balance follows the floating text with a delay that ends between 0.35 s and 0.45 s after
  // the press.
  Step(0.35f);
  EXPECT_EQ(Coins(), 0);
  Step(0.1f);
  EXPECT_EQ(Coins(), 100);
  EXPECT_EQ(RewardCoinPopup::CoinMultiplier, 5);
  EXPECT_EQ(store.GetInt("CoinMultiplier"), 5);
  EXPECT_EQ(store.GetInt("RateFirstTowerFall"), 1);
  EXPECT_TRUE(RewardCoinPopup::ShowRate) << "closed away from home: the prompt waits for the arrival";
  EXPECT_FALSE(RewardCoinPopup::HasShownReward);
  EXPECT_EQ(IPopup::LastPopup.get(), nullptr);
  popup->OnNoThanksPressed();
  Step(0.5f);
  EXPECT_EQ(Coins(), 100) << "a closed popup pays nothing more";
}

TEST_F(RewardCoinPopupTest, ThreeDeclinesOfferThreeFiveSevenAndAFourthStillSeven) {
  Build();
  // The openings store 5, 7, 7 and 7 in turn, and the next pass offers what the one before stored.
  // On the first pass nothing is stored yet, which reads as 3.
  for (const char* offer : {"Claim x3", "Claim x5", "Claim x7", "Claim x7"}) {
    SCOPED_TRACE(offer);
    // A level load reads the stored multiplier again.
    popup->gameObject()->SetActive(false);
    // Off and on again stands for the level load; without it the test would not cover the way
    // through the store.
    popup->gameObject()->SetActive(true);
    ShowAndWait();
    EXPECT_EQ(claim->descText->text, offer);
    popup->OnNoThanksPressed();
    Step(0.5f);
  }
  // Four times 100: a decline pays the plain coins however high the offer has grown.
  EXPECT_EQ(Coins(), 400);
}

TEST_F(RewardCoinPopupTest, HomeReachedWhileUpLeavesNoPromptForTheArrival) {
  Build();
  ShowAndWait();
  // Reaching home while the popup is up is remembered in reachedHome. The close then leaves
  // ShowRate false, where a close away from home sets it, and clears reachedHome for the next
  // level.
  EventsController::RaiseReachHomeEvent();
  EXPECT_TRUE(popup->reachedHome);
  popup->OnNoThanksPressed();
  Step(0.3f);
  EXPECT_FALSE(RewardCoinPopup::ShowRate);
  EXPECT_FALSE(popup->reachedHome);
}

TEST_F(RewardCoinPopupTest, AClaimWithoutAVideoLeavesTheControlsOnForTheDecline) {
  Build();
  ShowAndWait();
  claim->button->Click();  // no ad service: no video is ready
  EXPECT_TRUE(popup->canvasGroup->interactable);
  EXPECT_EQ(Coins(), 0);
  // Pressing the reward directly ends like the click: no payout and no locked controls, or the
  // player could not decline afterwards.
  popup->OnTakeRewardPressed();
  EXPECT_TRUE(popup->canvasGroup->interactable);
  popup->OnNoThanksPressed();
  Step(0.5f);
  EXPECT_EQ(Coins(), 100);
}

}  // namespace
