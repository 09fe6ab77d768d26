/*
 * Adds the `ui` console command, which reports what a player could act on at the moment it is
 * called. Each call walks the scene tree afresh from the world's roots, gathers open popups and
 * tappable buttons in two separate strings, and prints the popups first. The walk only reads the
 * scene.
 */
#include "ui/UIConsole.h"

#include <string>

#include "platform/console/console.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input.h"
#include "platform/ui/rect.h"
#include "ui/IPopup.h"

namespace bf {

namespace {

// The shown texts of a button and everything on it, in tree order: what a player reads on it.
void Caption(const GameObject* go, std::string& out) {
  // An inactive object ends the descent, so texts below it stay out of the caption too.
  if (!go->activeInHierarchy()) return;
  if (const Text* t = go->GetComponent<Text>(); t && t->enabled() && !t->text.empty()) {
    if (!out.empty()) out += ' ';
    out += t->text;
  }
  for (const Transform* child : go->transform()->children()) Caption(child->gameObject(), out);
}

// False as well for a button without a RectTransform or outside a canvas.
bool OnScreenCanvas(const Button& b) {
  const RectTransform* rt = b.GetComponent<RectTransform>();
  const Canvas* c = rt ? rt->canvas() : nullptr;
  return c && c->renderMode == RenderMode::ScreenSpaceOverlay;
}

void Walk(const GameObject* go, std::string& popups, std::string& buttons) {
  if (!go->activeInHierarchy()) return;
  if (const IPopup* p = go->GetComponent<IPopup>(); p && p->isOpened) {
    const ComponentClass* cls = ClassOf(*p);
    popups += "\nopen " + go->Path() + " " + (cls ? cls->type->name : std::string("IPopup"));
  }
  // WhyNotTappable returns the obstacle as text, so an empty result means a tap gets through.
  if (const Button* b = go->GetComponent<Button>(); b && OnScreenCanvas(*b) && WhyNotTappable(*b).empty()) {
    std::string caption;
    Caption(go, caption);
    buttons += "\nbutton " + go->Path() + " \"" + caption + "\"";
  }
  for (const Transform* child : go->transform()->children()) Walk(child->gameObject(), popups, buttons);
}

}  // namespace

void RegisterUICommands(Console& console, World& world) {
  console.Register("ui", "ui: the open popups and the buttons a tap would click", [&world](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    std::string popups, buttons;
    for (const GameObject* root : world.roots()) Walk(root, popups, buttons);
    // Each entry starts with a line break: substr(1) drops the first one, while the button list
    // keeps its own to separate it from the popups.
    std::string out = popups.empty() ? "no popup open" : popups.substr(1);
    out += buttons.empty() ? "\nno button to tap" : buttons;
    return ConsoleResult::Ok(out);
  });
}

}  // namespace bf
