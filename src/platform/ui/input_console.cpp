// Console commands that drive input: the stick, raw touches, buttons by path and where they are.
#include <string>

#include "platform/console/console.h"
#include "platform/scene/world.h"
#include "platform/ui/input.h"
#include "platform/ui/joystick.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {

std::string Pair(Vector2 v) { return "(" + FormatConsoleFloat(v.x) + ", " + FormatConsoleFloat(v.y) + ")"; }

// The count is tested first, so a[0] and a[1] are read only when both exist. If the second number
// is bad, out.x has already been written, so on false the caller must drop out.
bool ParsePair(const ConsoleArgs& a, Vector2& out) {
  return a.count() == 2 && ParseConsoleFloat(a[0], out.x) && ParseConsoleFloat(a[1], out.y);
}

// What a script sees of the stick: the first enabled joystick's direction.
std::string StickReport(World& world) {
  FloatingJoystick* first = nullptr;
  // ForEachEnabled has no way to stop early, so the walk visits the rest of the list too; the test
  // on first keeps the earliest match.
  FloatingJoystick::ForEachEnabled(&world, [&](FloatingJoystick* j) {
    if (!first && j->isActiveAndEnabled()) first = j;
  });
  return first ? "direction " + Pair(first->Direction()) : "no joystick is enabled";
}

std::string Describe(const Touch& t) {
  // A touch may have no object to name, so a null one prints as ? instead of being followed.
  GameObject* go = t.object.get();
  std::string path = go ? go->Path() : "?";
  switch (t.target) {
    case TouchTarget::Button:
      return "on button " + path;
    case TouchTarget::Blocked:
      return "on UI " + path + " (no clickable button)";
    case TouchTarget::Joystick:
      return "on joystick " + path;
    case TouchTarget::None:
      break;
  }
  return "on nothing";
}

}  // namespace

// The tests go from the button itself to the groups above it and then to its size, and the first
// that fails gives the reason. Each text completes the sentence "the button at PATH ..." that tap
// builds, so a new one must start with a verb too. Empty means every test passed.
std::string WhyNotTappable(const Button& b) {
  const GameObject* go = b.gameObject();
  if (!go->activeInHierarchy()) return "is hidden (its object or a parent is inactive)";
  if (!b.enabled()) return "is disabled";
  if (!b.interactable) return "is not interactable";
  if (!UIGroup::AllowsInteraction(go)) return "is not interactable (a UI group above it is switched off)";
  if (UIGroup::EffectiveAlpha(go) <= 0) return "is invisible (a UI group above it has opacity 0)";
  if (!UIGroup::BlocksRaycasts(go)) return "lets touches through (a UI group above it does not block them)";
  if (const auto* rt = b.GetComponent<RectTransform>()) {
    const Canvas* c = rt->canvas();
    // The size test applies only to a screen-space canvas; a button elsewhere, or one with no
    // RectTransform, passes without it.
    if (c && c->renderMode == RenderMode::ScreenSpaceOverlay) {
      Vector3 s = rt->transform()->lossyScale();
      Rect r = rt->rect();
      // A mirrored button (negative scale) still has an area and passes. Width can reach zero
      // without any scaling: stretched over a parent 200 wide, a sizeDelta.x of -200 gives 200 -
      // 200 = 0.
      if (s.x == 0 || s.y == 0 || r.width <= 0 || r.height <= 0) return "has no area on screen (scaled to zero)";
    }
  }
  return {};
}

void RegisterInputCommands(Console& console, World& world) {
  // The commands below keep this pointer, so the world must live as long as they can be run.
  World* w = &world;

  console.Register("stick", "stick X Y", [w](const ConsoleArgs& a) {
    Vector2 d;
    if (!ParsePair(a, d)) return ConsoleResult::Error("wants two numbers, the direction's x (right) and y (up)");
    Input::SetVirtualStick(d, true);
    // Input is read back to show the clamped value: "stick 3 4" has length 5 and is held at 0.6,
    // 0.8. The joystick's own direction can differ from it, because of its dead zone or because a
    // finger holds it.
    return ConsoleResult::Ok("stick held at " + Pair(Input::virtualStick()) + ", " + StickReport(*w));
  });

  console.Register("release", "release", [w](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    // Read before the release, which clears the held state this answer reports.
    bool wasHeld = Input::virtualStickHeld();
    Input::SetVirtualStick({}, false);
    return ConsoleResult::Ok(std::string(wasHeld ? "stick released" : "stick was not held") + ", " + StickReport(*w));
  });

  console.Register("touch", "touch X Y", [w](const ConsoleArgs& a) {
    Vector2 p;
    if (!ParsePair(a, p)) return ConsoleResult::Error("wants two numbers, screen pixels from the bottom-left corner");
    // The console has a single finger, so a second touch without an untouch between them drags the
    // first one. What it landed on was settled at touch down, so the report names the same target
    // wherever the finger is now.
    if (const Touch* held = Input::FindTouch(Input::kConsoleTouchId)) {
      Input::TouchMove(held->id, p);
      return ConsoleResult::Ok("touch moved to " + Pair(p) + " " + Describe(*held));
    }
    Input::TouchDown(Input::kConsoleTouchId, p, w);
    // Looked up again because the record holds the path that Describe prints. No record reads as
    // ignored, while a record that nothing took reads as on nothing.
    const Touch* t = Input::FindTouch(Input::kConsoleTouchId);
    return ConsoleResult::Ok("touch down at " + Pair(p) + " " + (t ? Describe(*t) : std::string("ignored")));
  });

  console.Register("untouch", "untouch", [](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    const Touch* t = Input::FindTouch(Input::kConsoleTouchId);
    if (!t) return ConsoleResult::Error("no touch is down (use 'touch X Y' first)");
    GameObject* go = t->object.get();
    // The path and position are copied out first, since TouchUp ends the touch and t must not be
    // used after it.
    std::string path = go ? go->Path() : "";
    Vector2 at = t->position;
    // The finger lifts where it last was, so a button is clicked only if the touch has not been
    // dragged off it.
    bool clicked = Input::TouchUp(Input::kConsoleTouchId, at);
    return ConsoleResult::Ok(clicked ? "touch up at " + Pair(at) + ", clicked " + path : "touch up at " + Pair(at));
  });

  console.Register("tap", "tap PATH", [w](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("wants one object path, such as /UI/Popup/Close");
    const std::string& path = a[0];
    GameObject* go = w->FindByPath(path);
    if (!go) return ConsoleResult::Error("no object at " + path);
    Button* b = go->GetComponent<Button>();
    if (!b) return ConsoleResult::Error(path + " has no Button");
    std::string why = WhyNotTappable(*b);
    if (!why.empty()) return ConsoleResult::Error("the button at " + path + " " + why);
    // This clicks directly instead of sending a touch down and up, and the checks above do not ask
    // whether other UI lies over the button.
    b->Click();
    return ConsoleResult::Ok("tapped " + path);
  });

  // Where a UI rectangle is on the screen, in the pixels `touch` takes, so a test driving real
  // fingers (the browser's) knows where to put them.
  console.Register("rect", "rect PATH", [w](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("wants one object path, such as /UI/Popup/Close");
    const std::string& path = a[0];
    GameObject* go = w->FindByPath(path);
    if (!go) return ConsoleResult::Error("no object at " + path);
    const auto* rt = go->GetComponent<RectTransform>();
    if (!rt) return ConsoleResult::Error(path + " has no RectTransform");
    const Canvas* c = rt->canvas();
    // Only on a screen-space overlay are the world corners also screen pixels, which is what the
    // output promises.
    if (!c || c->renderMode != RenderMode::ScreenSpaceOverlay)
      return ConsoleResult::Error(path + " is not on a screen-space canvas, so it has no screen rectangle");
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    std::string out = "rect " + path;
    Vector2 centre;
    for (const Vector3& p : corners) {
      out += " " + Pair({p.x, p.y});
      // Each corner adds a quarter of itself, which gives the middle even when the rectangle is
      // turned or its pivot is off centre. Corners at x 100, 100, 300 and 300 add 25 + 25 + 75 +
      // 75 = 200.
      centre = centre + Vector2(p.x, p.y) / 4;
    }
    out += " centre " + Pair(centre);
    // A hidden rectangle is not laid out: where it is says little about where it will show.
    if (!go->activeInHierarchy()) out += " (hidden)";
    return ConsoleResult::Ok(out);
  });

  console.Register("screen", "screen [W H]", [](const ConsoleArgs& a) {
    if (a.count() == 2) {
      int width = 0, height = 0;
      // Both numbers must parse and be at least 1 before the size is set, so a bad height never
      // leaves a new width behind.
      if (!ParseConsoleInt(a[0], width) || !ParseConsoleInt(a[1], height) || width < 1 || height < 1)
        return ConsoleResult::Error("wants two positive integers, the width and height in pixels");
      Screen::SetSize(width, height);
    } else if (a.count() != 0) {
      return ConsoleResult::Error("wants no arguments or the width and height");
    }
    return ConsoleResult::Ok("screen " + std::to_string(Screen::width()) + " x " + std::to_string(Screen::height()));
  });
}

}  // namespace bf
