// The HUD's indicators on small fixtures: floating texts, health bars, the barrack dial, the
// message banner and the stored-value labels, timed in game frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "battle/SoldierSpawnInfo.h"
#include "core/CameraFacingBillboard.h"
#include "core/EventsController.h"
#include "core/PPController.h"
#include "core/PlayerLife.h"
#include "feedback_recorder.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "platform/ui/sprite.h"
#include "ui/MsgUI.h"
#include "ui/PlayerUI.h"
#include "ui/RadialTimerUI.h"
#include "ui/StoredValueText.h"
#include "ui/UIHealth.h"
#include "world_fixture.h"

namespace bf {
namespace {

// The floating texts of a player UI whose template stands at (0, 3.3, 0): label, brick, coin.
class FloatingTexts : public test::WorldFixture {
 protected:
  void SetUp() override {
    feedback.Attach(world);
    GameObject* root = world.CreateDetached("PlayerUI");
    GameObject* templ = world.CreateDetached("FloatingText", root);
    // The 3.3 height reappears in the expected brick texts, which show at the template's own
    // place; coin and damage texts are placed from the event's position instead.
    templ->transform()->SetLocalPosition({0, 3.3f, 0});
    templ->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    // Child order is fixed as label 0, brick 1, coin 2, because Shown() reads the copies by index.
    world.CreateDetached("Label", templ)->AddComponent<Text>();
    world.CreateDetached("BrickIcon", templ);
    world.CreateDetached("CoinIcon", templ);
    ui = root->AddComponent<PlayerUI>();
    // Set before the spawn, so the reference is there when the UI starts and makes its pooled
    // copies.
    ui->floatingText = templ;
    world.Spawn(root);
    Frames(1);
  }

  // The copies of the template now shown, each as "text icon@x,y,z" (icon: brick, coin or none).
  std::vector<std::string> Shown() const {
    // Turns what is on screen into strings, so one comparison checks number, text, icon and place.
    // The template shares the copies' name and is skipped, as are inactive copies waiting in the
    // pool.
    std::vector<std::string> out;
    std::vector<GameObject*> copies;
    world.FindAllByName("FloatingText", copies);
    for (GameObject* c : copies) {
      if (c == ui->floatingText.get() || !c->activeInHierarchy()) continue;
      Transform* t = c->transform();
      const std::string icon = t->GetChild(1)->gameObject()->activeSelf()   ? "brick"
                               : t->GetChild(2)->gameObject()->activeSelf() ? "coin"
                                                                            : "none";
      char at[64];
      const Vector3 p = t->position();
      std::snprintf(at, sizeof at, "@%.1f,%.1f,%.1f", p.x, p.y, p.z);
      out.push_back(t->GetChild(0)->gameObject()->GetComponent<Text>()->text + " " + icon + at);
    }
    return out;
  }

  FeedbackRecorder feedback;
  PlayerUI* ui = nullptr;
};

// Bricks arrive at 0, 0.1 and 0.2 s. Nothing shows at 0.25 s, and at 0.35 s a single text carries
// the sum.
TEST_F(FloatingTexts, BricksCollectedCloseTogetherShowAsOneText) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) Seconds(0.1f);
    EventsController::RaiseBulkDepositRockEvent(1);
  }
  Seconds(0.05f);
  EXPECT_TRUE(Shown().empty()) << "nothing until the window closes";
  Seconds(0.1f);
  ASSERT_EQ(Shown(), std::vector<std::string>{"+3 brick@0.0,3.3,0.0"});
  // The running sum must be back to zero once shown; otherwise the later five bricks would read
  // +8.
  EXPECT_EQ(ui->_totalRock, 0);
  Seconds(0.9f);
  EXPECT_TRUE(Shown().empty()) << "shrunk away and back in the pool 0.8 s after it appeared";
  EventsController::RaiseBulkDepositRockEvent(5);
  Seconds(0.35f);
  EXPECT_EQ(Shown(), std::vector<std::string>{"+5 brick@0.0,3.3,0.0"}) << "a later brick starts a new text";
}

TEST_F(FloatingTexts, CoinsAndDamageShowThreeUnitsAboveTheirPlace) {
  struct Case {
    const char* what;
    void (*raise)();
    // The expected height is the event's y plus 3: damage at (4, 1, 10) shows at y = 4.
    std::string shown;
    int coinSounds;
  } cases[] = {
      {"coins",
       [] {
         EventsController::RaisePlayerGetCoinEvent(400, {2, 0, -30});
       },
       "+400 coin@2.0,3.0,-30.0", 1},
      {"damage",
       [] {
         EventsController::RaisePlayerDamageDealEvent(25, {4, 1, 10});
       },
       "-25 none@4.0,4.0,10.0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sounds are counted as a difference because the recorder runs on across the cases. The count
    // is taken before a frame passes, so the sound has to come with the event itself.
    const int before = feedback.Count("sound coinCollect");
    c.raise();
    EXPECT_EQ(feedback.Count("sound coinCollect") - before, c.coinSounds);
    Frames(1);
    EXPECT_EQ(Shown(), std::vector<std::string>{c.shown});
    Seconds(0.3f);
    // Shown() returns only strings, so the live copy is searched for again here to read its scale.
    GameObject* copy = nullptr;
    std::vector<GameObject*> all;
    world.FindAllByName("FloatingText", all);
    for (GameObject* g : all)
      if (g != ui->floatingText.get() && g->activeInHierarchy()) copy = g;
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(copy->transform()->localScale().x, 0.9f, 1e-3f) << "popped up to its end scale";
    // Together with the wait above this makes just over 0.9 s, past the 0.8 s a text lives, so the
    // next case starts with an empty screen.
    Seconds(0.6f);
    EXPECT_TRUE(Shown().empty());
  }
}

TEST_F(FloatingTexts, ABurstOfHitsShowsTheLatestTextsFromCopiesMadeAtLoad) {
  std::vector<GameObject*> all;
  world.FindAllByName("FloatingText", all);
  // Counts the template and the inactive copies too, giving the baseline that must not grow during
  // the burst.
  const size_t copies = all.size();
  EXPECT_GE(copies, static_cast<size_t>(PlayerUI::kMaxShown) + 1) << "the template and the copies made at load";
  const int burst = PlayerUI::kMaxShown + 12;
  // Rising amounts make the text tell the order: "-1" is the oldest hit and the one numbered burst
  // the latest. With 12 more hits than may show, the first must have been replaced.
  for (int i = 0; i < burst; ++i) EventsController::RaisePlayerDamageDealEvent(i + 1, {0, 0, 0});
  Frames(1);
  std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), static_cast<size_t>(PlayerUI::kMaxShown));
  // Sorted as text, not by number; binary_search needs only that same string order.
  std::sort(shown.begin(), shown.end());
  EXPECT_TRUE(std::binary_search(shown.begin(), shown.end(), "-" + std::to_string(burst) + " none@0.0,3.0,0.0"));
  EXPECT_FALSE(std::binary_search(shown.begin(), shown.end(), std::string("-1 none@0.0,3.0,0.0")))
      << "the oldest made way";
  all.clear();
  world.FindAllByName("FloatingText", all);
  EXPECT_EQ(all.size(), copies) << "no copy made during the burst";
  // The hits all came within one frame, so the remaining texts run out together.
  Seconds(0.9f);
  EXPECT_TRUE(Shown().empty()) << "every one back in the pool on time";
}

// A bar over a life of 100, its fill scaled on x.
class HealthBar : public test::WorldFixture {
 protected:
  // Builds an owner with the bar as its child. The bar's life is left unset on purpose of the
  // first test, which expects the bar to find it on the object above.
  void Build(bool autoFade) {
    GameObject* owner = world.CreateDetached("Owner");
    owner->AddComponent<PlayerLife>()->health = 100;
    GameObject* barGo = world.CreateDetached("Bar", owner);
    bar = barGo->AddComponent<UIHealth>();
    bar->autoFade = autoFade;
    bar->mask = mask = world.CreateDetached("Mask", barGo)->AddComponent<SpriteRenderer>();
    bar->fill = fill = world.CreateDetached("Fill", barGo)->AddComponent<SpriteRenderer>();
    GameObject* value = world.CreateDetached("Value", barGo);
    value->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    bar->healthText = text = value->AddComponent<Text>();
    world.Spawn(owner);
    life = owner->GetComponent<PlayerLife>();
    Frames(1);
  }
  // Returns -1 when mask and fill disagree, so a check against 0 or 1 also proves that both parts
  // fade together.
  float Alpha() const { return mask->color.a == fill->color.a ? fill->color.a : -1; }
  // Tells whether the parts are switched on, regardless of opacity: a faded bar still counts as
  // shown, a dead owner's doesn't.
  bool PartsShown() const { return mask->gameObject()->activeSelf() && fill->gameObject()->activeSelf(); }

  UIHealth* bar = nullptr;
  PlayerLife* life = nullptr;
  SpriteRenderer* mask = nullptr;
  SpriteRenderer* fill = nullptr;
  Text* text = nullptr;
};

TEST_F(HealthBar, AnAutoFadingBarFlashesOnEachHitAndHidesForGoodAtZero) {
  Build(true);
  EXPECT_EQ(bar->life.get(), life) << "found above it";
  EXPECT_EQ(Alpha(), 0) << "invisible at start";
  EXPECT_EQ(text->text, "100");

  life->TakeDamage(30);
  EXPECT_EQ(text->text, "70");
  EXPECT_FLOAT_EQ(fill->transform()->localScale().x, 0.7f);
  EXPECT_FLOAT_EQ(fill->transform()->localScale().y, 1) << "only the width follows the health";
  // Measured from the hit, the checks fall at 0.12, 1.42 and 2.12 s: full after the quick fade-in,
  // still full within the hold, and gone once hold and fade-out are over.
  Seconds(0.12f);
  EXPECT_EQ(Alpha(), 1);
  Seconds(1.3f);
  EXPECT_EQ(Alpha(), 1) << "held for 1.5 s";
  Seconds(0.7f);
  EXPECT_EQ(Alpha(), 0) << "faded over 0.5 s";

  life->TakeDamage(20);
  Seconds(1.0f);
  life->TakeDamage(10);
  // This is 2.2 s after the earlier hit, when its own fade would have finished, but only 1.2 s
  // after the latest one.
  Seconds(1.2f);
  EXPECT_EQ(Alpha(), 1) << "a new hit restarts the hold";

  // Health stands at 40 after hits of 30, 20 and 10, so this one kills. Death switches the parts
  // off at once, without a fade, and clears autoFade.
  life->TakeDamage(1000);
  EXPECT_FALSE(PartsShown());
  EXPECT_FALSE(bar->autoFade);
  Seconds(2.0f);
  EXPECT_FALSE(PartsShown()) << "a dead owner's bar stays hidden";

  life->SetHealth(100);
  EXPECT_TRUE(PartsShown()) << "set alive again, it shows";
  // Longer than a whole flash, which was over at 2.12 s above, so a bar that still faded would be
  // invisible by now.
  Seconds(3.0f);
  EXPECT_EQ(Alpha(), 1) << "and no longer fades";
}

TEST_F(HealthBar, HidingKeepsColoursAndTheBarFacesTheCamera) {
  Build(false);
  // Gives the mask a colour other than white, so the next check would catch a hide that overwrote
  // red, green or blue.
  mask->color = {0.1f, 0.2f, 0.3f, 1};
  bar->HideUI(false);
  EXPECT_EQ(mask->color, Color(0.1f, 0.2f, 0.3f, 0));
  EXPECT_EQ(text->color.a, 0);
  EXPECT_TRUE(PartsShown()) << "hidden by opacity only";
  life->TakeDamage(50);
  EXPECT_EQ(Alpha(), 1) << "a change of health shows a bar that does not fade";
  EXPECT_FLOAT_EQ(fill->transform()->localScale().x, 0.5f);

  life->transform()->SetRotation(Quaternion::Euler({0, 90, 0}));
  Frames(1);
  // Comparing where forward points leaves out any roll about that axis and avoids the two signs a
  // quaternion can have for the same rotation.
  const Vector3 e = bar->transform()->rotation() * Vector3::forward();
  const Vector3 want = Quaternion::Euler(UIHealth::kFacing) * Vector3::forward();
  EXPECT_NEAR(Vector3::Distance(e, want), 0, 1e-4f) << "the owner's turn does not turn the bar";
}

// A barrack's spawner with the dial under it.
class BarrackDial : public test::WorldFixture {
 protected:
  void SetUp() override {
    GameObject* barrack = world.CreateDetached("Barrack");
    SoldierSpawnInfo* spawner = barrack->AddComponent<SoldierSpawnInfo>();
    spawner->npcType = NPCType::Archer;
    // The spawner's 4 s differs from the 5 s passed with the events below, so the test can tell
    // which of the two a sweep used.
    spawner->spawnTime = 4;
    GameObject* dialGo = world.CreateDetached("Dial", barrack);
    dial = dialGo->AddComponent<RadialTimerUI>();
    dial->fillImage = arc = world.CreateDetached("Arc", dialGo)->AddComponent<SpriteRenderer>();
    dial->bgImage = back = world.CreateDetached("Back", dialGo)->AddComponent<SpriteRenderer>();
    // Starts the backdrop transparent, so its later opacity of 1 can only come from a sweep.
    back->color.a = 0;
    GameObject* count = world.CreateDetached("Count", dialGo);
    count->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    dial->counterText = counter = count->AddComponent<Text>();
    // The dial is given no kind or time here; the test expects it to take both from the spawner
    // that points to it.
    spawner->radialTimerUI = dial;
    world.Spawn(barrack);
    Frames(1);
  }
  // The sweep is held in a shader value on the arc's renderer, in degrees from 360 down to 0.
  float Arc() const { return arc->GetFloat(RadialTimerUI::kArc); }

  RadialTimerUI* dial = nullptr;
  SpriteRenderer* arc = nullptr;
  SpriteRenderer* back = nullptr;
  Text* counter = nullptr;
};

TEST_F(BarrackDial, ASweepRunsFrom360To0AndTheBackdropFadesAfterIt) {
  EXPECT_EQ(dial->_npcType, NPCType::Archer);
  EXPECT_EQ(dial->spawnTime, 4) << "the spawner's own time";
  EXPECT_EQ(Arc(), 360) << "at rest";
  PPController::SetSoldierCount(NPCType::Archer, 4);
  PPController::SetEliteSoldierCount(NPCType::Archer, 2);

  // The event goes out to all listeners with a kind attached; a dial must ignore the kinds that
  // aren't its own.
  EventsController::RaiseSoldierSpawnStart(NPCType::Swordsman, 5);
  Frames(2);
  EXPECT_EQ(counter->text, "") << "another kind's interval";
  EXPECT_EQ(Arc(), 360);

  EventsController::RaiseSoldierSpawnStart(NPCType::Archer, 5);
  EXPECT_EQ(counter->text, "6") << "ordinary and elite";
  Frames(1);
  EXPECT_EQ(Arc(), 360) << "the first frame shows the full angle";
  // Halfway through 5 s leaves 360 x (1 - 2.5 / 5) = 180 degrees. At 72 degrees a second, the
  // slack of 3 allows for about 0.04 s of frame rounding.
  Seconds(2.5f);
  EXPECT_NEAR(Arc(), 180, 3);
  EXPECT_EQ(back->color.a, 1);
  // At 4.95 s about 3.6 degrees remain, so the angle is nearly closed just before it jumps back to
  // full.
  Seconds(2.45f);
  EXPECT_LT(Arc(), 5);
  Seconds(0.1f);
  EXPECT_EQ(Arc(), 360) << "snapped back after the sweep";
  EXPECT_EQ(back->color.a, 1) << "the backdrop waits 0.1 s more";
  // Now about 5.35 s after the start, past both the extra wait and the fade.
  Seconds(0.3f);
  EXPECT_EQ(back->color.a, 0);

  // Changing the stored count is followed by an explicit event, which is what refreshes the label:
  // 5 ordinary and 2 elite make 7.
  PPController::AddSoldierCount(NPCType::Archer, 1);
  EventsController::RaiseBarrackUpdateEvent(NPCType::Archer);
  EXPECT_EQ(counter->text, "7");
  // Two seconds are half of 4 s, hence 180 degrees; a sweep that kept the event's 5 s would still
  // stand at 216.
  Seconds(2.0f);
  EXPECT_NEAR(Arc(), 180, 3) << "a changed count sweeps over the spawner's 4 s";
}

class Banner : public test::WorldFixture {};

TEST_F(Banner, ShowsTheLatestMessageUntil3point3SecondsAfterIt) {
  GameObject* go = world.CreateDetached("Banner");
  UIGroup* group = go->AddComponent<UIGroup>();
  MsgUI* msg = go->AddComponent<MsgUI>();
  msg->canvasGroup = group;
  GameObject* label = world.CreateDetached("Text", go);
  msg->msgText = label->AddComponent<Text>();
  world.Spawn(go);
  // Checked before a frame has run, so the banner is already invisible when it is spawned and
  // can't flash up.
  EXPECT_EQ(group->alpha, 0);
  Frames(1);

  EventsController::RaiseSendMsgEvent("Wave Started! Attack The Enemy!", 0);
  Seconds(0.35f);
  EXPECT_EQ(group->alpha, 1);
  Seconds(0.65f);
  // Sent 1 s after the first message, while that one is still fully shown.
  EventsController::RaiseSendMsgEvent("Enemy TownHall Destroyed!", 1);
  EXPECT_EQ(msg->msgText->text, "Enemy TownHall Destroyed!") << "replaced at once";
  // Four seconds after the first message, whose fade would have ended at 3.3 s, but only 3 s after
  // the second.
  Seconds(3.0f);
  EXPECT_EQ(group->alpha, 1) << "the first message's fade-out was called off";
  Seconds(0.35f);
  EXPECT_EQ(group->alpha, 0);
}

class StoredValueLabel : public test::WorldFixture {};

TEST_F(StoredValueLabel, FollowsItsKeyFiveTimesASecond) {
  // The cases cover both sides of the shortening: 48 stays as it is, 1240 keeps one decimal and
  // 12340 keeps two. The prefix goes in front of the shortened number.
  struct Case {
    PPKeys key;
    int value;
    const char* prefix;
    const char* shown;
  } cases[] = {
      {PPKeys::Coin, 1240, "", "1.2k"}, {PPKeys::Rock, 48, "", "48"}, {PPKeys::TotalSoldier, 12340, "x", "x12.34k"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    GameObject* go = world.CreateDetached("Label");
    Text* text = go->AddComponent<Text>();
    StoredValueText* label = go->AddComponent<StoredValueText>();
    label->key = c.key;
    label->prefix = c.prefix;
    world.Spawn(go);
    Frames(1);
    EXPECT_EQ(label->label.get(), text) << "its own object's label";
    // Stored only after the label's first frame, so the expected text has to come from a later
    // refresh.
    PPController::SetItem(c.key, c.value);
    // One refresh interval plus a frame, the longest the label may lag behind its value.
    Seconds(0.2f + test::kFrame);
    EXPECT_EQ(text->text, c.shown);
    world.Destroy(go);
    Frames(1);
  }
}

class SlotLabel : public test::WorldFixture {};

// A camera at the origin looking along +z (60 degrees high on a 540 x 960 screen: at depth 10 the
// view is 6.5 units across) and 2 x 0.5 labels 10 units ahead.
TEST_F(SlotLabel, ALabelInViewIsSlidUntilAllOfItShowsAndFacesTheCamera) {
  GameObject* camGo = world.CreateDetached("Main Camera");
  camGo->tag = "MainCamera";
  Camera* cam = camGo->AddComponent<Camera>();
  camGo->transform()->SetRotation(Quaternion::Euler({22, 0, 0}));
  world.Spawn(camGo);
  // At depth 10 the view reaches about 3.25 to either side and a label 1 to either side of its
  // centre. At 2.9 the right edge lies at 3.9 and at -3.0 the left edge at -4.0, so both must
  // slide. At 6 the centre itself is out of view and the label stays put.
  struct Case {
    const char* what;
    float x;
    bool moves;
  } cases[] = {{"in the middle", 0, false},
               {"over the right edge", 2.9f, true},
               {"over the left edge", -3.0f, true},
               {"its place off screen", 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* go = world.CreateDetached("Label");
    go->AddComponent<RectTransform>()->SetSizeDelta({2, 0.5f});
    go->AddComponent<CameraFacingBillboard>()->keepOnScreen = true;
    // The offset is turned with the camera, so x and the depth of 10 count along the camera's own
    // axes despite its 22 degree pitch.
    const Vector3 at = camGo->transform()->rotation() * Vector3(c.x, 0, 10);
    go->transform()->SetPosition(at);
    world.Spawn(go);
    Frames(2);
    EXPECT_NEAR(Vector3::Angle(go->transform()->rotation() * Vector3::forward(), camGo->transform()->forward()), 0,
                0.05f);
    EXPECT_EQ(Vector3::Distance(go->transform()->position(), at) > 0.01f, c.moves);
    // Corners are checked only for labels that moved; the one placed off screen rightly fails such
    // a check.
    if (c.moves) {
      Vector3 corners[4];
      go->GetComponent<RectTransform>()->GetWorldCorners(corners);
      for (const Vector3& k : corners) {
        const Vector3 p = cam->WorldToScreenPoint(k);
        // Half a pixel of slack on the margin absorbs rounding in the projection.
        EXPECT_GE(p.x, CameraFacingBillboard::kScreenMargin - 0.5f);
        EXPECT_LE(p.x, Screen::width() - CameraFacingBillboard::kScreenMargin + 0.5f);
      }
    }
    world.Destroy(go);
    Frames(1);
  }
}

// A label left where it was placed while nothing moves must stand where a label placed afresh
// would, after whatever changed: the camera, its lens, the screen or the label's own size.
TEST_F(SlotLabel, ALabelLeftInPlaceStandsWhereAFreshOneWould) {
  // A change may alter the camera, the global screen or the size; the size is passed by reference
  // so that the kept and the fresh label both receive it.
  struct Case {
    const char* what;
    std::function<void(Camera&, Vector2& size)> change;
  } cases[] = {
      {"nothing", [](Camera&, Vector2&) {}},
      {"the camera turns", [](Camera& c, Vector2&) { c.transform()->SetRotation(Quaternion::Euler(22, 4, 0)); }},
      {"the camera slides",
       [](Camera& c, Vector2&) {
         c.transform()->SetPosition({0.4f, 0, 0});
       }},
      {"the camera zooms", [](Camera& c, Vector2&) { c.fieldOfView = 50; }},
      {"the screen narrows", [](Camera&, Vector2&) { Screen::SetSize(480, 960); }},
      {"the label grows",
       [](Camera&, Vector2& size) {
         size = {3, 0.5f};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world for the case, so an earlier camera turn or leftover label can't affect it.
    NewWorld();
    GameObject* camGo = world.CreateDetached("Main Camera");
    camGo->tag = "MainCamera";
    Camera* cam = camGo->AddComponent<Camera>();
    camGo->transform()->SetRotation(Quaternion::Euler({22, 0, 0}));
    world.Spawn(camGo);
    const Vector3 at = camGo->transform()->rotation() * Vector3(2.9f, 0, 10);  // over the right edge
    Vector2 size{2, 0.5f};
    // Captures by reference, so a label made after the change takes the new size, yet is placed at
    // the same original spot.
    auto label = [&] {
      GameObject* go = world.CreateDetached("Label");
      go->AddComponent<RectTransform>()->SetSizeDelta(size);
      go->AddComponent<CameraFacingBillboard>()->keepOnScreen = true;
      go->transform()->SetPosition(at);
      world.Spawn(go);
      return go;
    };
    GameObject* kept = label();
    // Lets the first label slide and come to rest before anything changes, so a result remembered
    // from here would be out of date afterwards.
    Frames(2);
    c.change(*cam, size);
    kept->GetComponent<RectTransform>()->SetSizeDelta(size);
    Frames(2);
    // The fresh label starts from the original spot while the kept one has already been slid. They
    // agree only if the kept one is worked out again from where it was placed, not from where it
    // last stood.
    GameObject* fresh = label();
    Frames(2);
    const Vector3 a = kept->transform()->position(), b = fresh->transform()->position();
    // Compared exactly, without tolerance: even a small drift from repeated sliding counts as a
    // failure.
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << a.x << " " << b.x;
  }
}

}  // namespace
}  // namespace bf
