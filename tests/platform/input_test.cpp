/*
 * Drives touches, held keys and console commands against a small canvas and checks who receives
 * them: a button, the floating joystick, a blocking group or nobody. A touch is given its target
 * when the finger lands and keeps it until the finger lifts; moves and lifts find it again by
 * finger number. The fixture builds the canvas, the joystick and one button whose clicks are
 * counted. Positions are screen pixels with y upwards, and the joystick's radius is in canvas
 * units, which equal pixels until a test changes the reference resolution.
 */
#include "platform/ui/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "platform/console/console.h"
#include "platform/scene/world.h"
#include "platform/ui/joystick.h"
#include "platform/ui/ui.h"
#include "world_fixture.h"

using namespace bf;

namespace {

// A phone screen with one canvas: a "Play" button near the bottom-right corner, a full-screen
// joystick under it, and the joystick's base and handle.
class InputTest : public test::WorldFixture {
 protected:
  // The tree is put together detached and spawned last, so the joystick already has its base and
  // handle, and the canvas its button, when they enter the world.
  void SetUp() override {
    GameObject* ui = world.CreateDetached("UI");
    canvas = ui->AddComponent<Canvas>();
    ui->AddComponent<RectTransform>();

    GameObject* stick = world.CreateDetached("Joystick", ui);
    auto* area = stick->AddComponent<RectTransform>();
    // Anchors at opposite corners with no extra size stretch the area over the whole canvas, so a
    // touch that no button takes can land on the stick anywhere.
    area->SetAnchorMin({0, 0});
    area->SetAnchorMax({1, 1});
    area->SetSizeDelta({0, 0});
    joystick = stick->AddComponent<FloatingJoystick>();
    // A round radius keeps the expected values easy to read: a push of 50 pixels is a direction of
    // length 0.5.
    joystick->radius = 100;
    GameObject* base = world.CreateDetached("Base", stick);
    auto* baseRect = base->AddComponent<RectTransform>();
    GameObject* knob = world.CreateDetached("Handle", base);
    auto* handleRect = knob->AddComponent<RectTransform>();
    joystick->background = baseRect;
    joystick->handle = handleRect;

    play = AddButton(ui, "Play", {400, 100}, {100, 60});
    world.Spawn(ui);
  }

  Button* AddButton(GameObject* parent, const char* name, Vector2 centre, Vector2 size) {
    GameObject* go = world.CreateDetached(name, parent);
    auto* rt = go->AddComponent<RectTransform>();
    // Anchored at the bottom-left corner, so anchoredPosition is the centre in screen pixels.
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetAnchoredPositionLater(centre);
    // Play is 100 by 60 around (400, 100), so it covers x 350 to 450 and y 70 to 130. The tests
    // use (440, 120) as a point inside it and (200, 500) as one outside.
    rt->SetSizeDelta(size);
    go->AddComponent<Image>();
    auto* b = go->AddComponent<Button>();
    b->onClick.AddListener([this] { ++clicks; });
    return b;
  }

  Canvas* canvas = nullptr;
  FloatingJoystick* joystick = nullptr;
  Button* play = nullptr;
  // Counts the clicks of buttons made by AddButton. Tests that loop over cases set it back to zero
  // themselves.
  int clicks = 0;
};

}  // namespace

TEST_F(InputTest, TouchOnButtonClicksOnReleaseAndNeverMovesTheJoystick) {
  EXPECT_EQ(Input::TouchDown(1, {400, 100}), TouchTarget::Button);
  EXPECT_TRUE(play->isPressed());
  Input::TouchMove(1, {440, 120});  // a drag that would push a held stick hard
  EXPECT_EQ(joystick->Direction(), Vector2());
  EXPECT_FALSE(joystick->isHeld());
  EXPECT_FALSE(joystick->baseShown());
  EXPECT_EQ(clicks, 0) << "a press is not a click";
  // TouchUp returns whether the lift made a click, which is why it is false below, where the
  // finger has left the button.
  EXPECT_TRUE(Input::TouchUp(1, {440, 120}));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(play->isPressed());

  // Sliding off the button before lifting cancels the click, and still leaves the stick alone.
  Input::TouchDown(2, {400, 100});
  Input::TouchMove(2, {200, 500});
  EXPECT_FALSE(play->isPressed());
  EXPECT_FALSE(Input::TouchUp(2, {200, 500}));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(joystick->Direction(), Vector2());
}

TEST_F(InputTest, TouchElsewhereShowsTheBaseUnderTheFingerAndSteers) {
  EXPECT_EQ(Input::TouchDown(1, {200, 300}), TouchTarget::Joystick);
  EXPECT_TRUE(joystick->baseShown());
  EXPECT_EQ(joystick->basePosition(), Vector2(200, 300));
  Vector3 basePos = joystick->background->transform()->position();
  EXPECT_FLOAT_EQ(basePos.x, 200);
  EXPECT_FLOAT_EQ(basePos.y, 300);
  EXPECT_TRUE(joystick->background->gameObject()->activeSelf());
  EXPECT_EQ(joystick->Direction(), Vector2()) << "the finger landing is the centre";

  struct Case {
    Vector2 finger;
    Vector2 direction;
  } cases[] = {
      {{250, 300}, {0.5f, 0}},                  // half a radius to the right
      {{200, 240}, {0, -0.6f}},                 // down
      {{200, 700}, {0, 1}},                     // far up: clamped to length 1
      {{900, 1000}, {0.7071068f, 0.7071068f}},  // far up-right, past the screen's edge
  };
  // All cases belong to one stroke, and each is measured from the landing point (200, 300), not
  // from the previous finger position. (200, 240) is 60 down, giving -0.6; (900, 1000) is 700 both
  // ways and is cut to length 1, or 0.7071 on each axis.
  for (const Case& c : cases) {
    Input::TouchMove(1, c.finger);
    Vector2 d = joystick->Direction();
    EXPECT_NEAR(d.x, c.direction.x, 1e-5f) << c.finger.x << "," << c.finger.y;
    EXPECT_NEAR(d.y, c.direction.y, 1e-5f) << c.finger.x << "," << c.finger.y;
    EXPECT_LE(d.SqrMagnitude(), 1.0f);
  }
  // Left over from the last case: 0.7071 of the 100 radius on each axis.
  Vector2 knob = joystick->handle->anchoredPosition();
  EXPECT_NEAR(knob.x, 70.71068f, 1e-3f) << "the handle sits at the push, inside the radius";
  EXPECT_EQ(joystick->basePosition(), Vector2(200, 300)) << "a floating base stays where the finger landed";

  Input::TouchUp(1, {900, 1000});
  EXPECT_EQ(joystick->Direction(), Vector2());
  EXPECT_FALSE(joystick->baseShown());
  EXPECT_FALSE(joystick->background->gameObject()->activeSelf());
  // An ordinary lift hides the base but leaves the joystick enabled for the next touch.
  EXPECT_TRUE(joystick->enabled());
}

TEST_F(InputTest, DeadZoneCanvasScaleAndFollowingBase) {
  joystick->deadZone = 0.2f;
  Input::TouchDown(1, {200, 300});
  // 15 of 100 is 0.15, below the dead zone of 0.2.
  Input::TouchMove(1, {215, 300});
  EXPECT_EQ(joystick->Direction(), Vector2()) << "a push inside the dead zone reads zero";
  Input::TouchUp(1, {215, 300});

  // With the layout made for twice the screen, a canvas unit is half a pixel: the 100-unit radius
  // is 50 pixels.
  canvas->referenceResolution = {1080, 1920};
  Input::TouchDown(1, {200, 300});
  Input::TouchMove(1, {225, 300});
  // 25 of 50 pixels gives exactly 0.5 although the dead zone is still 0.2, so pushes beyond the
  // zone are not rescaled.
  EXPECT_NEAR(joystick->Direction().x, 0.5f, 1e-5f);
  Input::TouchUp(1, {225, 300});

  // With following on, the finger 150 pixels out pulls the base along until one radius of 50 is
  // left between them: 350 - 50 = 300.
  joystick->followThreshold = 1;
  Input::TouchDown(1, {200, 300});
  Input::TouchMove(1, {350, 300});  // three radii out
  EXPECT_NEAR(joystick->Direction().x, 1, 1e-5f);
  EXPECT_NEAR(joystick->basePosition().x, 300, 1e-3f) << "the base is dragged to one radius behind the finger";
}

TEST_F(InputTest, GroupsAndSwitchesDecideWhatATouchOnAButtonDoes) {
  auto* group = play->gameObject()->AddComponent<UIGroup>();
  // Two outcomes are easy to mix up. A group that is faded out or lets touches through behaves as
  // if the button were absent, so the stick underneath gets the touch. One that is merely switched
  // off still covers the place, so the touch is swallowed as Blocked.
  struct Case {
    const char* name;
    float alpha;
    bool groupInteractable;
    bool buttonInteractable;
    bool blocksRaycasts;
    TouchTarget target;
  } cases[] = {
      {"clickable", 1, true, true, true, TouchTarget::Button},
      {"group faded out", 0, true, true, true, TouchTarget::Joystick},
      {"group switched off", 1, false, true, true, TouchTarget::Blocked},
      {"button switched off", 1, true, false, true, TouchTarget::Blocked},
      {"group lets touches through", 1, true, true, false, TouchTarget::Joystick},
  };
  for (const Case& c : cases) {
    group->alpha = c.alpha;
    group->interactable = c.groupInteractable;
    group->blocksRaycasts = c.blocksRaycasts;
    play->interactable = c.buttonInteractable;
    clicks = 0;
    EXPECT_EQ(Input::TouchDown(1, {400, 100}), c.target) << c.name;
    // Lifting in every case ends the stroke; a finger still holding the joystick would change the
    // next case's answer.
    Input::TouchUp(1, {400, 100});
    EXPECT_EQ(clicks, c.target == TouchTarget::Button ? 1 : 0) << c.name;
  }

  // A group switched off during the press stops the click at release.
  group->alpha = 1;
  group->interactable = true;
  group->blocksRaycasts = true;
  play->interactable = true;
  clicks = 0;
  Input::TouchDown(1, {400, 100});
  // The switch is consulted again at the lift, not only when the finger lands.
  group->interactable = false;
  EXPECT_FALSE(Input::TouchUp(1, {400, 100}));
  EXPECT_EQ(clicks, 0);
}

TEST_F(InputTest, TopmostButtonTakesTheTouchAndAClosedPopupTakesNone) {
  // A popup drawn over the Play button, with its own close button where Play is.
  GameObject* popup = world.CreateDetached("Popup", canvas->gameObject());
  auto* rt = popup->AddComponent<RectTransform>();
  rt->SetSizeDelta({400, 400});
  auto* popupGroup = popup->AddComponent<UIGroup>();
  int closes = 0;
  GameObject* close = world.CreateDetached("Close", popup);
  auto* closeRect = close->AddComponent<RectTransform>();
  // Offsets count from the canvas centre, (270, 480) on this screen: 270 + 130 = 400 and 480 - 380
  // = 100. The popup itself spans y 280 to 680, so the close button hangs below it.
  closeRect->SetAnchoredPositionLater({130, -380});  // over Play at (400, 100)
  closeRect->SetSizeDelta({80, 80});
  close->AddComponent<Button>()->onClick.AddListener([&] { ++closes; });
  // Spawned after Play under the same canvas, which puts it on top.
  world.Spawn(popup, canvas->transform());

  Input::TouchDown(1, {400, 100});
  Input::TouchUp(1, {400, 100});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(clicks, 0) << "the button drawn on top takes the touch";

  // Closed: scaled to zero and switched off. Its rectangles cover nothing, so Play is reachable.
  popup->transform()->SetLocalScale({0, 0, 0});
  popupGroup->interactable = false;
  Input::TouchDown(1, {400, 100});
  Input::TouchUp(1, {400, 100});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, SecondFingerPressesAButtonWhileTheFirstSteers) {
  Input::TouchDown(1, {100, 400});
  Input::TouchMove(1, {100, 500});
  // Each finger keeps its own target, so pressing and lifting the second leaves the first one's
  // push on the stick alone.
  EXPECT_EQ(Input::TouchDown(2, {400, 100}), TouchTarget::Button);
  EXPECT_TRUE(Input::TouchUp(2, {400, 100}));
  EXPECT_EQ(clicks, 1);
  EXPECT_NEAR(joystick->Direction().y, 1, 1e-5f);
  EXPECT_EQ(Input::TouchDown(3, {300, 700}), TouchTarget::None) << "the joystick takes one finger at a time";
  Input::TouchMove(3, {300, 200});
  EXPECT_NEAR(joystick->Direction().y, 1, 1e-5f);
  // Fingers 1 and 3: a touch that reached nothing is still counted until it lifts.
  EXPECT_EQ(Input::touchCount(), 2);
}

TEST_F(InputTest, PointerUpDisablesWhenAskedAndZoomCallbackRaisesTheEvent) {
  std::vector<bool> raised;
  FloatingJoystick::OnInputDisableEvent.Subscribe(this, 1, [&](bool v) { raised.push_back(v); });

  // Flag set mid-stroke (a popup opened): the stroke finishes, the lift switches the stick off.
  Input::TouchDown(1, {200, 300});
  joystick->disableOnPointerUp = true;
  Input::TouchMove(1, {300, 300});
  EXPECT_NEAR(joystick->Direction().x, 1, 1e-5f);
  Input::TouchUp(1, {300, 300});
  EXPECT_FALSE(joystick->enabled());
  EXPECT_EQ(joystick->Direction(), Vector2());
  EXPECT_TRUE(raised.empty()) << "no zoom callback asked for";
  EXPECT_EQ(Input::TouchDown(1, {200, 300}), TouchTarget::None) << "a disabled stick ignores touches";
  Input::TouchUp(1, {200, 300});

  joystick->SetEnabled(true);
  // Were the flag kept, the very next lift would switch the stick off again. The tap below shows
  // that it does not.
  EXPECT_FALSE(joystick->disableOnPointerUp) << "enabling clears the flag";
  Input::TouchDown(1, {200, 300});
  Input::TouchUp(1, {200, 300});
  EXPECT_TRUE(joystick->enabled());

  // DisableInput mid-stroke with the zoom callback: zero, centred, off, event with true.
  joystick->zoomCallback = true;
  Input::TouchDown(1, {200, 300});
  // Pushes the stick to 0.8 first, so that the zeros after DisableInput show a real reset.
  Input::TouchMove(1, {200, 380});
  joystick->DisableInput();
  EXPECT_EQ(joystick->Direction(), Vector2());
  EXPECT_EQ(joystick->handle->anchoredPosition(), Vector2());
  EXPECT_FALSE(joystick->enabled());
  EXPECT_EQ(raised, std::vector<bool>{true});
  Input::TouchMove(1, {200, 200});
  EXPECT_EQ(joystick->Direction(), Vector2()) << "the rest of the stroke is ignored";
  Input::TouchUp(1, {200, 200});
  // Finger 1 has lifted, so the move that follows belongs to no stroke. Only a new TouchDown
  // starts steering again.
  joystick->SetEnabled(true);
  Input::TouchMove(1, {200, 200});
  EXPECT_EQ(joystick->Direction(), Vector2()) << "re-enabling does not pick up an old finger";
}

TEST_F(InputTest, VirtualStickActsAsAFinger) {
  // The second argument says whether the stick is held at all. A zero direction with true is a
  // finger resting at the centre, and only false counts as a lift.
  Input::SetVirtualStick({0, 2}, true);
  EXPECT_EQ(joystick->Direction(), Vector2(0, 1)) << "held direction, clamped to length 1";
  EXPECT_TRUE(joystick->baseShown());
  Input::SetVirtualStick({0, 0}, true);
  EXPECT_EQ(joystick->Direction(), Vector2()) << "held at the centre";
  EXPECT_TRUE(joystick->isHeld());

  // A finger takes over; the keys do nothing until it lifts.
  Input::TouchDown(1, {200, 300});
  Input::TouchMove(1, {150, 300});
  Input::SetVirtualStick({1, 0}, true);
  // 50 pixels left of the landing point gives -0.5; the (1, 0) from the keys is ignored while the
  // finger is down.
  EXPECT_NEAR(joystick->Direction().x, -0.5f, 1e-5f);
  Input::TouchUp(1, {150, 300});

  // Releasing is a lift: with the popup flag set it switches the stick off.
  Input::SetVirtualStick({1, 0}, true);
  EXPECT_EQ(joystick->Direction(), Vector2(1, 0));
  joystick->disableOnPointerUp = true;
  Input::SetVirtualStick({}, false);
  EXPECT_FALSE(joystick->enabled());
  EXPECT_FALSE(joystick->baseShown());

  // Keys still held when the stick is enabled again steer at once.
  Input::SetVirtualStick({-1, 0}, true);
  EXPECT_EQ(joystick->Direction(), Vector2());
  joystick->SetEnabled(true);
  EXPECT_EQ(joystick->Direction(), Vector2(-1, 0));

  // Opposite keys cancel out and a diagonal is brought to length 1: left, right and down together
  // give (0, -1), while right and up give 0.7071 on each axis.
  struct Keys {
    bool l, r, u, d;
    Vector2 dir;
  } keys[] = {
      {false, false, false, false, {0, 0}}, {true, false, false, false, {-1, 0}},
      {false, false, true, false, {0, 1}},  {false, true, true, false, {0.7071068f, 0.7071068f}},
      {true, true, false, true, {0, -1}},
  };
  for (const Keys& k : keys) {
    Vector2 d = Input::KeyDirection(k.l, k.r, k.u, k.d);
    EXPECT_NEAR(d.x, k.dir.x, 1e-6f);
    EXPECT_NEAR(d.y, k.dir.y, 1e-6f);
  }
}

TEST_F(InputTest, SteeringMakesNoAllocationOnceWarm) {
  Input::TouchDown(1, {200, 300});
  // A few moves and world steps come first, so that anything set up on first use falls outside the
  // measurement.
  for (int i = 0; i < 3; ++i) {
    Input::TouchMove(1, {200.0f + i, 310});
    world.Step(1.0f / 60);
  }
  long long before = test::Allocations();
  // If the counter were not hooked up, a count of zero would prove nothing, so one deliberate
  // allocation has to show up first.
  int* volatile probe = new int(1);  // volatile: an optimised build may not drop the pair
  delete probe;
  ASSERT_EQ(test::Allocations(), before + 1) << "the counter sees allocations";
  // Taken again so that the probe's own allocation is not charged to the loop.
  before = test::Allocations();
  float sum = 0;
  for (int i = 0; i < 200; ++i) {
    Input::TouchMove(1, {200.0f + static_cast<float>(i % 150), 300.0f + static_cast<float>(i % 70)});
    Input::TouchMove(2, {10, 10});  // an unknown finger
    sum += joystick->Direction().x;
    canvas->Layout();
  }
  EXPECT_EQ(test::Allocations() - before, 0);
  // The finger stays level with or to the right of its landing point, so a positive sum confirms
  // that the measured loop really steered.
  EXPECT_GT(sum, 0);
}

TEST_F(InputTest, ConsoleDrivesTheStickTouchesAndButtons) {
  Console console;
  RegisterInputCommands(console, world);

  ConsoleResult r = console.Execute("stick 0 1");
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(joystick->Direction(), Vector2(0, 1));
  EXPECT_NE(r.text.find("direction (0, 1)"), std::string::npos) << r.text;
  // A step without a new command must not let go of the stick; only "release" or another "stick"
  // changes it.
  world.Step(1.0f / 60);
  EXPECT_EQ(joystick->Direction(), Vector2(0, 1)) << "held until changed";
  EXPECT_TRUE(console.Execute("release").ok);
  EXPECT_EQ(joystick->Direction(), Vector2());

  r = console.Execute("touch 400 100");
  EXPECT_NE(r.text.find("on button /UI/Play"), std::string::npos) << r.text;
  r = console.Execute("untouch");
  EXPECT_NE(r.text.find("clicked /UI/Play"), std::string::npos) << r.text;
  EXPECT_EQ(clicks, 1);
  console.Execute("touch 100 100");
  // A second touch without an untouch moves the finger already down instead of adding one: 100
  // pixels up from the landing point is a full push.
  console.Execute("touch 100 200");
  EXPECT_NEAR(joystick->Direction().y, 1, 1e-5f);
  console.Execute("untouch");
  EXPECT_FALSE(console.Execute("untouch").ok) << "nothing is down";

  // Presses the button by its path, without pixels, and the click is counted like a finger's.
  EXPECT_TRUE(console.Execute("tap /UI/Play").ok);
  EXPECT_EQ(clicks, 2);

  // An object with no Button on it, for the tap that has to say so.
  world.CreateObject("Plain", canvas->transform());
  auto* group = play->gameObject()->AddComponent<UIGroup>();
  group->interactable = false;
  struct Case {
    const char* line;
    const char* error;
  } errors[] = {
      {"tap /UI/Nothing", "no object at /UI/Nothing"},
      {"tap /UI/Plain", "/UI/Plain has no Button"},
      {"tap /UI/Play", "a UI group above it is switched off"},
      {"tap", "wants one object path"},
      {"stick up", "wants two numbers"},
  };
  // Only a part of each message is compared, so the text around it may vary. The count stays at 2
  // afterwards because no refused tap may click.
  for (const Case& c : errors) {
    r = console.Execute(c.line);
    EXPECT_FALSE(r.ok) << c.line;
    EXPECT_NE(r.text.find(c.error), std::string::npos) << r.text;
  }
  EXPECT_EQ(clicks, 2);

  // Switched back on, so that the zero scale is the only thing left to refuse the tap.
  group->interactable = true;
  play->transform()->SetLocalScale({0, 0, 0});
  r = console.Execute("tap /UI/Play");
  EXPECT_NE(r.text.find("scaled to zero"), std::string::npos) << r.text;
}

TEST_F(InputTest, ConsoleRectTellsWhereAButtonIsOnTheScreenInThePixelsTouchTakes) {
  Console console;
  RegisterInputCommands(console, world);
  // Corners run bottom-left, top-left, top-right, bottom-right: 400 less and plus 50, and 100 less
  // and plus 30.
  EXPECT_EQ(console.Execute("rect /UI/Play").text,
            "rect /UI/Play (350, 70) (350, 130) (450, 130) (450, 70) centre (400, 100)");

  // A layout made for twice the screen: canvas units are half a pixel, and the corners say pixels.
  canvas->referenceResolution = {1080, 1920};
  Frames(1);
  ConsoleResult r = console.Execute("rect /UI/Play");
  EXPECT_EQ(r.text, "rect /UI/Play (175, 35) (175, 65) (225, 65) (225, 35) centre (200, 50)");
  r = console.Execute("touch 200 50");
  EXPECT_NE(r.text.find("on button /UI/Play"), std::string::npos) << r.text;
  console.Execute("untouch");
  EXPECT_EQ(clicks, 1) << "a finger at the centre it gives clicks the button";

  play->gameObject()->SetActive(false);
  // A hidden button is no error: the corners stay the same and only the mark is added.
  EXPECT_EQ(console.Execute("rect /UI/Play").text,
            "rect /UI/Play (175, 35) (175, 65) (225, 65) (225, 35) centre (200, 50) (hidden)");

  GameObject* sign = world.CreateDetached("Sign");
  // A world-space canvas has no fixed place on the screen, so asking for the pixels of a label on
  // it has to fail.
  sign->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
  sign->AddComponent<RectTransform>();
  world.CreateDetached("Label", sign)->AddComponent<RectTransform>();
  world.Spawn(sign);
  world.CreateObject("Loose");
  struct Case {
    const char* line;
    const char* error;
  } errors[] = {
      {"rect /UI/Nothing", "no object at /UI/Nothing"},
      {"rect /Loose", "/Loose has no RectTransform"},
      {"rect /Sign/Label", "/Sign/Label is not on a screen-space canvas"},
      {"rect", "wants one object path"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.line);
    r = console.Execute(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find(c.error), std::string::npos) << r.text;
  }
}
