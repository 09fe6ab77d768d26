// The building upgrade popups, the barrack popup and the market: prices, captions and caps as the
// player sees them, what a press charges and announces, the camera's close-up, and the market's
// brick sale with its growing video multiplier and its tutorial mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "popup_fixture.h"
#include "ui/AutoMinePopupUI.h"
#include "ui/BarrackPopupUI.h"
#include "ui/BlackSmithPopupUI.h"
#include "ui/HospitalPopupUI.h"
#include "ui/MarketPopupUI.h"
#include "ui/TownHallPopupUI.h"
#include "ui/UpgradeAd.h"
#include "ui/WatchTowerPopupUI.h"

using namespace bf;
using namespace bf::testing;

namespace {

// Far above the dearest step in these tests (5000), so a press is paid in currency and does not
// turn into a video request.
constexpr int kPlenty = 100000;

// A builder makes one popup and wires its labels and buttons; a test calls the builders it needs,
// then Begin, and only then opens or presses anything. Balances and levels are written straight to
// the store, so an open popup shows them after it is opened again or refreshed.
class UpgradePopups : public PopupFixture {
 protected:
  // The town hall takes an UpgradeAd component with its own placement, so the ad object needs a
  // Button and that component added first. The other builders hand over the ad object as it is.
  TownHallPopupUI* TownHall() {
    auto* p = AddPopup<TownHallPopupUI>("TownHall", BaseType::PlayerTownHall);
    hall = MakeTrack(p, "LevelUp");
    hall.ad->AddComponent<Button>();
    hall.ad->AddComponent<UpgradeAd>()->_placement = TownHallPopupUI::kPlacement;
    p->levelText = hall.level;
    p->priceText = hall.price;
    p->levelUpHolder = hall.holder;
    p->adUpgrade = hall.ad->GetComponent<UpgradeAd>();
    return p;
  }
  // The kind goes in twice, to the fixture and to baseType, which decides the stored level the
  // popup works on. A second call overwrites the tower track, so a test can follow just the tower
  // built last.
  WatchTowerPopupUI* Tower(BaseType kind) {
    auto* p = AddPopup<WatchTowerPopupUI>(std::string("Tower") + EnumName(kind), kind);
    p->baseType = kind;
    tower = MakeTrack(p, "LevelUp");
    p->levelText = tower.level;
    p->priceText = tower.price;
    p->levelUpHolder = tower.holder;
    p->adUpgrade = tower.ad;
    return p;
  }
  AutoMinePopupUI* Miner() {
    auto* p = AddPopup<AutoMinePopupUI>("Miner", BaseType::AutoMiner);
    miner = MakeTrack(p, "LevelUp");
    p->levelText = miner.level;
    p->priceText = miner.price;
    p->levelUpHolder = miner.holder;
    p->adUpgrade = miner.ad;
    p->capacityText = Label(p->gameObject(), "Capacity");
    p->capacityAddText = Label(p->gameObject(), "CapacityAdd");
    p->perMinText = Label(p->gameObject(), "PerMin");
    p->perMinAddText = Label(p->gameObject(), "PerMinAdd");
    return p;
  }
  // The heal has a holder apart from the level track, because it is offered or withheld by health
  // and coins and not by level.
  HospitalPopupUI* Hospital() {
    auto* p = AddPopup<HospitalPopupUI>("Hospital", BaseType::Hospital);
    hospital = MakeTrack(p, "LevelUp");
    p->levelUpText = hospital.level;
    p->levelPriceText = hospital.price;
    p->levelUpHolder = hospital.holder;
    p->adUpgrade = hospital.ad;
    p->healHolder = Group(p->gameObject(), "HealHolder");
    return p;
  }
  // One popup carries two tracks with separate labels, holders and stored levels, so one can be
  // closed while the other still sells.
  BlackSmithPopupUI* Blacksmith() {
    auto* p = AddPopup<BlackSmithPopupUI>("Blacksmith", BaseType::Blacksmith);
    damage = MakeTrack(p, "Damage");
    armor = MakeTrack(p, "Armor");
    p->damageLevelText = damage.level;
    p->damagePrice = damage.price;
    p->damageHolder = damage.holder;
    p->adUpgradeDamage = damage.ad;
    p->armorLevelText = armor.level;
    p->armorPrice = armor.price;
    p->armorHolder = armor.holder;
    p->adUpgradeArmor = armor.ad;
    p->tutorialHand = Child(p->gameObject(), "Hand");
    return p;
  }
  // The base type is BarrackSwordsman whatever the kind; npcType is what tells the barracks apart.
  // The coin and video offers sit in separate groups since they reach their caps separately.
  BarrackPopupUI* Barrack(NPCType kind) {
    auto* p = AddPopup<BarrackPopupUI>(std::string("Barrack") + EnumName(kind), BaseType::BarrackSwordsman);
    p->npcType = kind;
    GameObject* go = p->gameObject();
    p->counterText = Label(go, "Counter");
    p->buyCoinHolder = Group(go, "BuyCoin");
    p->buyAdHolder = Group(go, "BuyAd");
    p->priceText = Label(p->buyCoinHolder->gameObject(), "Price");
    p->plusCoin = Label(p->buyCoinHolder->gameObject(), "PlusCoin");
    p->plusAd = Label(p->buyAdHolder->gameObject(), "PlusAd");
    return p;
  }
  MarketPopupUI* Market() {
    auto* p = AddPopup<MarketPopupUI>("Market", BaseType::Marketplace);
    GameObject* go = p->gameObject();
    p->fullBuyButton = ButtonOn(go, "FullBuy");
    p->adBuyButton = ButtonOn(go, "AdBuy");
    p->rockFullText = Label(p->fullBuyButton->gameObject(), "Rock");
    p->coinFullText = Label(p->fullBuyButton->gameObject(), "Coin");
    p->rockAdText = Label(p->adBuyButton->gameObject(), "Rock");
    p->coinAdText = Label(p->adBuyButton->gameObject(), "Coin");
    p->multiplierText = Label(p->adBuyButton->gameObject(), "Multiplier");
    p->videoIcon = Child(p->adBuyButton->gameObject(), "VideoIcon");
    p->tutorialHand = Child(go, "Hand");
    // Hidden from the start, so a visible hand later on is the popup's doing.
    p->tutorialHand->SetActive(false);
    return p;
  }

  // Waits out the opening tween, so the checks that follow see a popup at rest.
  void OpenAndSettle(IPopup* p) {
    p->OpenPopup();
    Step(IPopup::kTweenTime);
  }

  // A track is filled by its builder; in a test that did not call that builder it points at
  // nothing useful.
  Track hall, tower, miner, hospital, damage, armor;
};

TEST_F(UpgradePopups, TheTownHallAsksForAVideoWhileTheBricksAreShortAndOtherwisePaysInBricks) {
  TownHallPopupUI* popup = TownHall();
  Begin();
  // One brick short of the first price, the closest case that must still ask for a video.
  store.SetInt("Rock", 499);
  OpenAndSettle(popup);
  EXPECT_EQ(hall.level->text, "等级  1");
  EXPECT_EQ(hall.price->text, "500");
  EXPECT_FALSE(hall.PriceShown());
  EXPECT_TRUE(hall.AdShown());
  popup->OnButtonPressed();  // a video request; with none ready nothing changes
  EXPECT_EQ(Bricks(), 499);
  EXPECT_EQ(store.GetInt("PlayerTownHallLevel"), 0);
  EXPECT_TRUE(events.empty());

  // The popup is not refreshed after this write: the press looks at the balance of the moment, not
  // at what was shown when the popup opened.
  store.SetInt("Rock", 500);
  popup->OnButtonPressed();
  EXPECT_EQ(Bricks(), 0);
  EXPECT_EQ(store.GetInt("PlayerTownHallLevel"), 1);
  // The caption is the stored level plus one: 0 reads as 1, and the 1 just stored reads as 2.
  EXPECT_EQ(hall.level->text, "等级  2");
  EXPECT_EQ(hall.price->text, "750");
  EXPECT_EQ(Count("use bricks 500"), 1) << "the carried stack follows the balance";
  EXPECT_EQ(Count("town hall level up"), 1);
  EXPECT_EQ(feedback.Count("sound upgrade"), 1);
  EXPECT_TRUE(Open(popup)) << "the popup stays open";
}

// Each track: its first and last step's price, what a press charges and announces, and the
// closed track at the last level.
TEST_F(UpgradePopups, EveryTrackPricesItsStepsChargesItsCurrencyAndClosesAtLevelTwenty) {
  TownHallPopupUI* th = TownHall();
  WatchTowerPopupUI* wt = Tower(BaseType::WatchTower);
  AutoMinePopupUI* am = Miner();
  HospitalPopupUI* ho = Hospital();
  BlackSmithPopupUI* bs = Blacksmith();
  Begin();
  // lastCost repeats lastPrice as a number because the caption can be shortened: the town hall
  // shows "5k" but takes 5000. The press functions capture the popups by reference, so a row must
  // not outlive this test.
  struct Row {
    const char* name;
    IPopup* popup;
    Track* track;
    const char* levelKey;
    const char* currency;
    std::string firstPrice, lastPrice;
    int lastCost;
    std::function<void()> press;
    const char* event;
  };
  // The blacksmith's tracks close on their own: damage at its last level, armour still open.
  store.SetInt("Coin", kPlenty);
  // 19 is the last stored level, shown as 20. Armour has no stored level yet and counts as 0.
  store.SetInt("DamageLevel", 19);
  bs->OpenPopup();
  EXPECT_FALSE(damage.holder->interactable);
  EXPECT_TRUE(armor.holder->interactable);
  EXPECT_TRUE(armor.PriceShown());
  bs->DoUpgrade(2);
  EXPECT_TRUE(events.empty()) << "an index of neither track changes nothing";
  EXPECT_EQ(store.GetInt("ArmorLevel"), 0);

  const std::vector<Row> rows = {
      {"town hall", th, &hall, "PlayerTownHallLevel", "Rock", "500", "5k", 5000, [&] { th->OnButtonPressed(); },
       "town hall level up"},
      {"watch tower", wt, &tower, "TowerOneLevel", "Coin", "30", "210", 210, [&] { wt->OnButtonPressed(); },
       "tower level up WatchTower"},
      {"auto miner", am, &miner, "AutoMineLevel", "Coin", "48", "192", 192, [&] { am->OnButtonPressed(); },
       "miner level up"},
      {"hospital", ho, &hospital, "PlayerHealthLevel", "Coin", "15", "105", 105, [&] { ho->OnLevelUpPressed(); },
       "player level up"},
      {"damage", bs, &damage, "DamageLevel", "Coin", "12", "120", 120, [&] { bs->OnDamageLevelUpPressed(); },
       "damage level up"},
      {"armour", bs, &armor, "ArmorLevel", "Coin", "10", "82", 82, [&] { bs->OnArmorLevelUpPressed(); },
       "armour level up"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The earlier rows' announcements must go, or the count of one below could include them.
    events.clear();
    store.SetInt(r.currency, kPlenty);
    // Needed for the damage row above all, whose level was left at 19 by the check before the
    // loop.
    store.SetInt(r.levelKey, 0);
    r.popup->OpenPopup();
    EXPECT_EQ(r.track->price->text, r.firstPrice);
    EXPECT_TRUE(r.track->PriceShown());
    EXPECT_FALSE(r.track->AdShown());

    store.SetInt(r.levelKey, 18);
    // Opening again while the popup is up rereads the store, which is how the level just written
    // reaches the captions.
    r.popup->OpenPopup();
    EXPECT_EQ(r.track->level->text, "等级  19");
    EXPECT_EQ(r.track->price->text, r.lastPrice);
    // The last paid step, from stored 18 to 19. For the miner the balance goes from 100000 to
    // 99808.
    r.press();
    EXPECT_EQ(store.GetInt(r.currency), kPlenty - r.lastCost);
    EXPECT_EQ(store.GetInt(r.levelKey), 19);
    EXPECT_EQ(Count(r.event), 1);

    // No reopening in between: the press itself has to refresh the captions and close the track.
    EXPECT_EQ(r.track->level->text, "等级  20");
    EXPECT_FALSE(r.track->PriceShown());
    EXPECT_FALSE(r.track->AdShown());
    EXPECT_FALSE(r.track->holder->interactable);
    // Checked apart from the holder, since a button inside a closed group must refuse taps too.
    EXPECT_FALSE(r.track->button->IsInteractable());
  }
}

TEST_F(UpgradePopups, EachWatchTowerKeepsItsOwnLevel) {
  // Hospital is no tower, yet it gets the second tower's key: a kind other than WatchTower does
  // not fall back to the first.
  for (auto [kind, key] :
       {std::pair{BaseType::WatchTower, PPKeys::TowerOneLevel}, std::pair{BaseType::WatchTower2, PPKeys::TowerTwoLevel},
        std::pair{BaseType::Hospital, PPKeys::TowerTwoLevel}}) {
    SCOPED_TRACE(EnumName(kind));
    EXPECT_EQ(WatchTowerPopupUI::LevelKeyFor(kind), key);
  }
  WatchTowerPopupUI* second = Tower(BaseType::WatchTower2);
  Begin();
  // Exactly the first step's price, so the purchase leaves 0 coins and a later charge could not go
  // unnoticed.
  store.SetInt("Coin", 30);
  OpenAndSettle(second);
  second->OnButtonPressed();
  EXPECT_EQ(store.GetInt("TowerTwoLevel"), 1);
  EXPECT_EQ(store.GetInt("TowerOneLevel"), 0);
  EXPECT_EQ(Count("tower level up WatchTower2"), 1);
  EXPECT_EQ(Coins(), 0);
  // A video-paid level is the same level, announced the same way, and charges nothing.
  second->VideoCompleted(0, WatchTowerPopupUI::kPlacement, true);
  EXPECT_EQ(store.GetInt("TowerTwoLevel"), 2);
  EXPECT_EQ(Count("tower level up WatchTower2"), 2);
  EXPECT_TRUE(tower.AdShown());
}

TEST_F(UpgradePopups, TheAutoMinerShowsTheCapacityAndRateOfItsLevel) {
  AutoMinePopupUI* popup = Miner();
  Begin();
  // Written before the opening because the four labels are filled from the stored level at that
  // point. The gains are shown in brackets with a plus sign, apart from the current values.
  store.SetInt("AutoMineLevel", 3);
  OpenAndSettle(popup);
  EXPECT_EQ(popup->capacityText->text, "190");
  EXPECT_EQ(popup->perMinText->text, "160");
  EXPECT_EQ(popup->capacityAddText->text, "(+10)");
  EXPECT_EQ(popup->perMinAddText->text, "(+15)");
}

TEST_F(UpgradePopups, TheHealIsForSaleOnlyToAHurtPlayerWithTenCoins) {
  HospitalPopupUI* popup = Hospital();
  Begin();
  // Both conditions have to hold: full health blocks the sale despite 100 coins, and 9 coins block
  // it despite the wound. 10 coins are just enough.
  struct Case {
    float health;
    int coins;
    bool onSale;
  };
  for (const Case& c : {Case{100, 100, false}, Case{50, 9, false}, Case{50, 10, true}}) {
    SCOPED_TRACE(std::to_string(c.health) + " health, " + std::to_string(c.coins) + " coins");
    life->health = c.health;
    store.SetInt("Coin", c.coins);
    // Health and coins were changed behind the popup's back, so it has to be told to look again;
    // it need not be open for that.
    popup->SetInfo();
    EXPECT_EQ(popup->healHolder->interactable, c.onSale);
  }
  // Runs on the loop's last state, 50 health and 10 coins, so the order of the cases matters.
  popup->OnHealPressed();
  EXPECT_EQ(Coins(), 0);
  EXPECT_EQ(Count("heal"), 1);
  popup->OnHealPressed();  // nothing left to pay with
  EXPECT_EQ(Count("heal"), 1);
}

TEST_F(UpgradePopups, TheBlacksmithZoomsInAtOnceWhenTheStickRestsAndAtTheFingersLiftWhileWalking) {
  BlackSmithPopupUI* popup = Blacksmith();
  Begin();
  OpenAndSettle(popup);
  // With the stick at rest, opening zooms at once and switches the joystick off. Closing must undo
  // the callback, the zoom and the switch, or the player could not walk afterwards.
  EXPECT_TRUE(joystick->zoomCallback);
  EXPECT_FALSE(joystick->enabled());
  EXPECT_TRUE(rig->isZooming);
  popup->ClosePopup();
  Step(IPopup::kTweenTime);
  EXPECT_FALSE(joystick->zoomCallback);
  EXPECT_FALSE(rig->isZooming);
  EXPECT_TRUE(joystick->enabled());

  // A finger holds the stick to the right, so the zoom has to wait even though the popup is open.
  Input::SetVirtualStick({1, 0}, true);
  OpenAndSettle(popup);
  EXPECT_FALSE(rig->isZooming) << "the player keeps steering until the finger lifts";
  // No step follows: the zoom starts inside this call, through the callback the popup left with
  // the joystick.
  Input::SetVirtualStick({}, false);
  EXPECT_TRUE(rig->isZooming);
}

TEST_F(UpgradePopups, ABarrackSellsUpToTenSoldiersForCoinsAndTenEliteOnesForVideos) {
  BarrackPopupUI* popup = Barrack(NPCType::Swordsman);
  Begin();
  // The price follows the number already owned: 20 coins with 5 soldiers, 28 with 9.
  store.SetInt("Swordsman_Count", 5);
  OpenAndSettle(popup);
  EXPECT_EQ(popup->priceText->text, "20");
  EXPECT_FALSE(popup->buyCoinHolder->interactable) << "no coins";

  store.SetInt("Swordsman_Count", 9);
  store.SetInt("Coin", 100);
  // The popup is already open, so the new count and balance are shown by refreshing it and not by
  // opening it again.
  popup->UpdateInfo();
  EXPECT_EQ(popup->priceText->text, "28");
  popup->OnButtonPressed();
  EXPECT_EQ(store.GetInt("Swordsman_Count"), 10);
  // 100 coins less the 28 shown before the press.
  EXPECT_EQ(Coins(), 72);
  EXPECT_EQ(Count("barrack Swordsman"), 1);
  EXPECT_EQ(popup->plusCoin->text, "MAX");
  EXPECT_FALSE(popup->buyCoinHolder->interactable);
  // The cap on ordinary soldiers closes the coin offer alone; elite ones have their own count and
  // stay on sale.
  EXPECT_TRUE(popup->buyAdHolder->interactable);
  EXPECT_EQ(popup->counterText->text, "Total Number: 10");
  // The 72 coins left would cover the last price of 28, so it is the cap that refuses this press
  // and not the purse.
  popup->OnButtonPressed();
  EXPECT_EQ(store.GetInt("Swordsman_Count"), 10) << "the cap holds";

  store.SetInt("Swordsman_Count_Elite", 9);
  // Lifts the elite count from 9 to 10. With both kinds full, the counter changes from a number to
  // MAX and both plus labels disappear.
  popup->VideoCompleted(1, BarrackPopupUI::Placement(NPCType::Swordsman), true);
  EXPECT_EQ(store.GetInt("Swordsman_Count_Elite"), 10);
  EXPECT_EQ(popup->counterText->text, "Total Number: MAX");
  EXPECT_FALSE(popup->buyAdHolder->interactable);
  EXPECT_FALSE(popup->plusAd->gameObject()->activeSelf());
  EXPECT_FALSE(popup->plusCoin->gameObject()->activeSelf());

  // These names are handed to VideoCompleted along with the result, so each kind of barrack needs
  // the exact one listed here.
  for (auto [kind, placement] :
       {std::pair{NPCType::Swordsman, "swordsman_level_up"}, std::pair{NPCType::Archer, "archer_level_up"},
        std::pair{NPCType::Horseman, "horseman_level_up"}, std::pair{NPCType::Tank, "tank_level_up"},
        std::pair{NPCType::Fighter, "fighter_level_up"}})
    EXPECT_EQ(BarrackPopupUI::Placement(kind), placement);
}

TEST_F(UpgradePopups, TheMarketPaysACoinForEveryEightBricksAndThriceThatForAVideo) {
  MarketPopupUI* popup = Market();
  Begin();
  // Whole coins are worked out before the multiplier: 100 bricks give 100 / 8 = 12, and the video
  // pays 12 x 3 = 36. Multiplying first would give 37. The 4 bricks left over are taken too, since
  // the sale empties the stock.
  struct Case {
    int bricks;
    bool forSale;
    int plain, video;
  };
  for (const Case& c : {Case{7, false, 0, 0}, Case{8, true, 1, 3}, Case{100, true, 12, 36}}) {
    SCOPED_TRACE(std::to_string(c.bricks) + " bricks");
    for (bool video : {false, true}) {
      store.SetInt("Rock", c.bricks);
      store.SetInt("Coin", 0);
      // Cleared before the opening, so the exact list compared below also shows that opening the
      // market announces nothing.
      events.clear();
      OpenAndSettle(popup);
      EXPECT_EQ(popup->rockFullText->text, std::to_string(c.bricks));
      // Still x3 on every pass, because these visits follow one another too quickly for the
      // multiplier to grow.
      EXPECT_EQ(popup->multiplierText->text, "x3");
      EXPECT_EQ(popup->fullBuyButton->interactable, c.forSale);
      EXPECT_EQ(popup->adBuyButton->interactable, c.forSale);
      // With 7 bricks there is nothing to sell, so the plain and video sales are both skipped.
      if (!c.forSale) break;
      if (video)
        popup->VideoCompleted(0, MarketPopupUI::kPlacement, true);
      else
        popup->OnFullBuyPressed();
      const int paid = video ? c.video : c.plain;
      EXPECT_EQ(Coins(), paid);
      EXPECT_EQ(Bricks(), 0);
      // The order counts as well: the bricks leave the carried stack before the coins are
      // announced.
      EXPECT_EQ(events,
                (std::vector<std::string>{"use bricks " + std::to_string(c.bricks), "coins " + std::to_string(paid)}));
      // The sale closes the popup by itself; this wait lets its closing tween finish.
      Step(IPopup::kTweenTime);
      EXPECT_TRUE(Closed(popup));
    }
  }
}

TEST_F(UpgradePopups, TheVideoMultiplierGrowsWithVisitsFifteenSecondsApartAndAVideoSaleResetsIt) {
  MarketPopupUI* popup = Market();
  Begin();
  store.SetInt("Rock", 80);
  std::vector<std::string> shown;
  // Notes the multiplier and the video price while the popup is up, then closes it without a sale,
  // so a visit costs no bricks and leaves the multiplier to grow.
  auto visit = [&] {
    OpenAndSettle(popup);
    shown.push_back(popup->multiplierText->text + " " + popup->coinAdText->text);
    popup->ClosePopup();
    Step(IPopup::kTweenTime);
  };
  // 80 bricks are worth 10 coins, so the captions read 30, 50 and 70; the fourth visit shows that
  // growth ends at x7.
  visit();
  Step(MarketPopupUI::kMultiplierStep);
  visit();
  Step(MarketPopupUI::kMultiplierStep);
  visit();
  Step(MarketPopupUI::kMultiplierStep);
  visit();
  EXPECT_EQ(shown, (std::vector<std::string>{"x3 30", "x5 50", "x7 70", "x7 70"}));

  // Opened straight after the last visit, so the offer is still x7 and the video pays 10 x 7.
  OpenAndSettle(popup);
  popup->VideoCompleted(0, MarketPopupUI::kPlacement, true);
  EXPECT_EQ(Coins(), 70);
  // The sale took all the bricks; with the same 80 again, the next caption differs by the
  // multiplier alone.
  store.SetInt("Rock", 80);
  // One second is far below the fifteen needed for growth, so x3 on the next visit can come just
  // from the reset.
  Step(1);
  visit();
  EXPECT_EQ(shown.back(), "x3 30");
}

TEST_F(UpgradePopups, DuringTheTutorialTheVideoSaleIsFreeAndThePlainSaleTakesNoTaps) {
  MarketPopupUI* popup = Market();
  Begin();
  store.SetInt("Rock", 40);
  // The mode is set before the opening, and the popup has to keep it while it opens.
  popup->ReadyTutorial(true);
  OpenAndSettle(popup);
  EXPECT_TRUE(popup->tutorialHand->activeSelf());
  EXPECT_FALSE(popup->fullBuyButton->IsInteractable());
  // The plain sale is dimmed as well as blocked, which leaves the hand and the free sale as the
  // way on.
  EXPECT_FLOAT_EQ(popup->fullBuyButton->image()->color.a, MarketPopupUI::kTutorialAlpha);
  EXPECT_FALSE(popup->videoIcon->activeSelf());
  popup->OnAdBuyPressed();
  // 40 bricks make 5 coins, times 3. The tutorial skips the video but keeps its multiplier.
  EXPECT_EQ(Coins(), 15) << "paid at once, without a video";

  popup->ReadyTutorial(false);
  EXPECT_FALSE(popup->tutorialHand->activeSelf());
  // Asks enabled and not IsInteractable, because the latter also depends on having bricks to sell,
  // and the tutorial sale has just used them up.
  EXPECT_TRUE(popup->fullBuyButton->enabled());
  EXPECT_FLOAT_EQ(popup->fullBuyButton->image()->color.a, 1.0f);
  EXPECT_TRUE(popup->videoIcon->activeSelf());
  // Bricks are needed again: without them the unchanged 15 coins would say nothing about the
  // missing video.
  store.SetInt("Rock", 40);
  OpenAndSettle(popup);
  popup->OnAdBuyPressed();  // now a video request, and none is ready
  EXPECT_EQ(Coins(), 15);
}

}  // namespace
