// The popup base and the manager: one building popup at a time behind the manager's gate, the
// stick handed over while a popup is up, exclusive popups, the new-building card, video-paid
// upgrades, and the defeat panel's revive and restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/AIManager.h"
#include "popup_fixture.h"
#include "ui/BaseInfoPopup.h"

using namespace bf;
using namespace bf::testing;

namespace {

// A popup that writes down what happens to it. An exclusive one hands the screen back on close,
// as the free-unit offer and the level-end reward do.
class ProbePopup : public IPopup {
 public:
  std::vector<std::string>* out = nullptr;
  bool exclusive = false;

  void OnPopupOpen() override { Note("open"); }
  void OnPopupClose() override {
    Note("close");
    if (exclusive) LastPopup = nullptr;
  }
  void OnSawVideoAd() override { Note("saw video"); }
  void DoUpgrade(int index) override { Note("upgrade " + std::to_string(index)); }

  // Takes the screen the way the exclusive popups do.
  void TakeScreen() {
    EventsController::RaiseCloseOtherPopupEvent(this);
    LastPopup = this;
    OpenPopup();
  }

 private:
  void Note(const std::string& what) {
    if (out) out->push_back(gameObject()->name + " " + what);
  }
};

class PopupFlow : public PopupFixture {
 protected:
  ProbePopup* Probe(const std::string& name, const BaseType* kind) {
    auto* p = AddPopup<ProbePopup>(name, kind);
    p->out = &calls;
    return p;
  }
  ProbePopup* Probe(const std::string& name, BaseType kind) { return Probe(name, &kind); }

  BaseInfoPopup* Card() {
    auto* card = AddPopup<BaseInfoPopup>("Card");
    card->title = Label(card->gameObject(), "Title");
    card->info = Label(card->gameObject(), "Info");
    manager->baseInfoPopup = card;
    return card;
  }

  std::vector<std::string> calls;
};

TEST_F(PopupFlow, AZoneOpensItsBuildingsPopupAndWalkingOffClosesIt) {
  ProbePopup* market = Probe("Market", BaseType::Marketplace);
  ProbePopup* miner = Probe("Miner", BaseType::AutoMiner);
  Begin();
  EXPECT_TRUE(Closed(market));
  EXPECT_TRUE(Closed(miner));

  Enter(BaseType::Marketplace);
  EXPECT_TRUE(manager->opened);
  EXPECT_EQ(manager->currentPopup.get(), market);
  EXPECT_TRUE(joystick->disableOnPointerUp);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Open(market));

  // One building popup at a time: the gate keeps the next zone's popup shut.
  Enter(BaseType::AutoMiner);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(miner));
  EXPECT_EQ(manager->currentPopup.get(), market);

  Leave();
  EXPECT_FALSE(manager->opened);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(market));
  EXPECT_FALSE(joystick->disableOnPointerUp);
  EXPECT_TRUE(joystick->enabled());

  // A close of a closed popup does nothing.
  market->ClosePopup();
  Step(IPopup::kTweenTime);
  EXPECT_EQ(calls, (std::vector<std::string>{"Market open", "Market close"}));
}

TEST_F(PopupFlow, WhileAPopupIsUpTheStickSwitchesOffAtTheFingersLiftAndComesBackWithTheClose) {
  ProbePopup* market = Probe("Market", BaseType::Marketplace);
  Begin();
  Input::SetVirtualStick({0, 1}, true);
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);
  // The stroke goes on until the finger lifts.
  EXPECT_TRUE(joystick->enabled());
  EXPECT_GT(joystick->Direction().y, 0.5f);
  Input::SetVirtualStick({}, false);
  EXPECT_FALSE(joystick->enabled());

  // Closed by its own button while the player still stands on the zone: the gate opens at the
  // close's end and the popup stays shut until the player steps on again.
  market->ClosePopup();
  EXPECT_TRUE(manager->opened);
  Step(IPopup::kTweenTime);
  EXPECT_FALSE(manager->opened);
  EXPECT_TRUE(joystick->enabled());
  Step(1);
  EXPECT_TRUE(Closed(market));
  Leave();
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Open(market));
}

TEST_F(PopupFlow, AnExclusivePopupKeepsBuildingPopupsShutUntilThePlayerStepsOnAgainAfterIt) {
  ProbePopup* market = Probe("Market", BaseType::Marketplace);
  ProbePopup* offer = Probe("Offer", nullptr);
  offer->exclusive = true;
  Begin();
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);

  offer->TakeScreen();
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(market)) << "the other popups close for it";
  EXPECT_TRUE(Open(offer));

  // Off and on the zone while the offer holds the screen: nothing opens, yet the gate is set.
  Leave();
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(market));
  EXPECT_TRUE(manager->opened);

  offer->ClosePopup();
  Step(IPopup::kTweenTime);
  EXPECT_FALSE(manager->opened);
  EXPECT_EQ(IPopup::LastPopup.get(), nullptr);
  EXPECT_TRUE(Closed(market)) << "standing on the zone does not bring it back";
  Leave();
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Open(market));
}

TEST_F(PopupFlow, AKindWithoutAPopupOpensNothingAndSaysSo) {
  ProbePopup* market = Probe("Market", BaseType::Marketplace);
  Begin();
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);
  Leave();
  Step(IPopup::kTweenTime);
  Enter(BaseType::Hospital);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(market)) << "the popup opened before is not the hospital's";
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Hospital"), std::string::npos) << log.back();
}

TEST_F(PopupFlow, TheNewBuildingCardShowsTheKindsTextsAndStaysUpWhenThePlayerWalksOff) {
  AddPopup<ProbePopup>("Market", BaseType::Marketplace, "Market", "Sells bricks")->out = &calls;
  ProbePopup* miner = Probe("Miner", BaseType::AutoMiner);
  BaseInfoPopup* card = Card();
  Begin();

  EventsController::RaiseBaseCreateEvent(static_cast<int>(BaseType::Marketplace));
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Open(card));
  EXPECT_EQ(card->title->text, "Market");
  EXPECT_EQ(card->info->text, "Sells bricks");
  EXPECT_EQ(manager->currentPopup.get(), card);

  Enter(BaseType::AutoMiner);
  Leave();
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Open(card));
  EXPECT_TRUE(Closed(miner));

  card->ClosePopup();
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(card));
  EXPECT_FALSE(manager->opened);
  EXPECT_EQ(manager->currentPopup.get(), nullptr);
  EXPECT_TRUE(joystick->enabled());
  EXPECT_TRUE(calls.empty()) << "the card's close is not a building popup's close";

  // A completion without a slot position shows no card and leaves the gate open.
  EventsController::RaiseBaseCreateEvent(-1);
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(card));
  EXPECT_FALSE(manager->opened);
}

TEST_F(PopupFlow, ClosingTheSwordsmanBarracksCardStartsTheWaveCountdownFourSecondsLater) {
  // The director comes first in the scene; its creation stops every tween there is.
  GameObject* battle = world.CreateDetached("Battle");
  battle->AddComponent<AIManager>();
  world.Spawn(battle);
  BaseInfoPopup* card = Card();
  Begin();

  EventsController::RaiseBaseCreateEvent(static_cast<int>(BaseType::BarrackArcher));
  Step(IPopup::kTweenTime);
  card->ClosePopup();
  Step(BaseInfoPopup::kAttackDelay + 1);
  EXPECT_EQ(Count("wave start"), 0) << "only the first barrack's card starts the countdown";

  EventsController::RaiseBaseCreateEvent(static_cast<int>(BaseType::BarrackSwordsman));
  Step(IPopup::kTweenTime);
  card->ClosePopup();
  Step(BaseInfoPopup::kAttackDelay - 0.1f);
  EXPECT_EQ(Count("wave start"), 0);
  Step(0.2f);
  EXPECT_EQ(Count("wave start"), 1);
  AIManager::Instance = nullptr;
}

TEST_F(PopupFlow, ABuildingFinishedUnderAnOpenPopupBringsTheCardAndEachClosesByItsOwnButton) {
  ProbePopup* market = Probe("Market", BaseType::Marketplace);
  BaseInfoPopup* card = Card();
  Begin();
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);
  EventsController::RaiseBaseCreateEvent(static_cast<int>(BaseType::AutoMiner));
  Step(IPopup::kTweenTime);
  EXPECT_EQ(manager->currentPopup.get(), card);

  Leave();
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Open(market));
  EXPECT_TRUE(Open(card));

  market->ClosePopup();
  Step(IPopup::kTweenTime);
  EXPECT_FALSE(manager->opened) << "the first close's end opens the gate";
  EXPECT_TRUE(Open(card));
  card->ClosePopup();
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(card));
}

TEST_F(PopupFlow, DefeatClosesEveryPopupKeepsTheStickOffAndOnlyAWatchedReviveBringsThePlayerBack) {
  ProbePopup* market = Probe("Market", BaseType::Marketplace);
  BaseInfoPopup* card = Card();
  Begin();
  Enter(BaseType::Marketplace);
  EventsController::RaiseBaseCreateEvent(static_cast<int>(BaseType::Blacksmith));
  Step(IPopup::kTweenTime);

  EventsController::RaisePlayerTowerFallEvent();
  Step(IPopup::kTweenTime);
  EXPECT_TRUE(Closed(market));
  EXPECT_TRUE(Closed(card));
  EXPECT_TRUE(respawn->activeSelf());
  EXPECT_FALSE(joystick->enabled()) << "the popups' close must not hand the stick back";

  // No ad service here, so the revive button finds no video and changes nothing.
  manager->Revive();
  manager->ReviveCompleted(false);  // a video that failed to display
  EXPECT_TRUE(respawn->activeSelf());
  EXPECT_EQ(Count("revive"), 0);

  manager->ReviveCompleted(true);
  EXPECT_EQ(Count("revive"), 1);
  EXPECT_FALSE(respawn->activeSelf());
  EXPECT_TRUE(joystick->enabled());
}

TEST_F(PopupFlow, RestartLoadsTheMainSceneAgainAtTheSameLevel) {
  std::vector<int> loads;
  world.SetSceneBuilder([&](World&, int index) {
    loads.push_back(index);
    return true;
  });
  Begin();
  store.SetInt("LevelNo", 3);
  EventsController::RaisePlayerTowerFallEvent();
  manager->Respawn();
  Step(kFrame);
  EXPECT_EQ(loads, std::vector<int>{UIManager::kMainScene});
  EXPECT_EQ(store.GetInt("LevelNo"), 3);
}

TEST_F(PopupFlow, AWatchedVideoGrantsTheUpgradeOnceAndACancelledOneNothing) {
  ProbePopup* market = Probe("Market", BaseType::Marketplace);
  BaseInfoPopup* card = Card();
  Begin();
  Enter(BaseType::Marketplace);
  Step(IPopup::kTweenTime);

  // Without a video to show the request changes nothing and the popup stays usable.
  market->UpgradeWithVideo(2, "mine_level_up");
  EXPECT_TRUE(Open(market));
  market->VideoCompleted(2, "mine_level_up", false);
  market->VideoCompleted(1, "mine_level_up", true);
  EXPECT_EQ(calls, (std::vector<std::string>{"Market open", "Market saw video", "Market upgrade 1"}));

  // The card has no upgrade: a call is logged and ignored.
  card->DoUpgrade(0);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("BaseInfoPopup.DoUpgrade"), std::string::npos) << log.back();
  EXPECT_TRUE(Closed(card));
}

}  // namespace
