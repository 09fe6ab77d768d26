#include "audio/SettingsUI.h"

#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/button.h"
#include "platform/ui/group.h"
#include "platform/ui/group_tweens.h"
#include "services/OutsideServices.h"

namespace bf {

BF_REGISTER_COMPONENT(SettingsUI) {
  r.Field("canvasGroup", &SettingsUI::canvasGroup);
  r.Field("on", &SettingsUI::on);
  // The settings button passes itself: {"message": "ToggleSettings", "argType": "Object", ...}.
  r.Message("ToggleSettings", [](SettingsUI& s, const MessageArg& a) {
    auto* go = dynamic_cast<GameObject*>(a.object);
    s.ToggleSettings(go ? go->GetComponent<Button>() : nullptr);
  });
  r.Message("OpenPrivacy", &SettingsUI::OpenPrivacy);
  r.Callable("ToggleSettings", [](SettingsUI& s, GameObject* button) {
    s.ToggleSettings(button ? button->GetComponent<Button>() : nullptr);
    return s.on ? "open" : "closed";
  });
  r.Callable("OpenPrivacy", &SettingsUI::OpenPrivacy);
}

void SettingsUI::ToggleSettings(Button* button) {
  UIGroup* group = canvasGroup.get();
  if (group) KillTweens(group->gameObject());
  if (button) KillTweens(button->gameObject());
  on = !on;
  if (group) DOFade(group, on ? 1.0f : 0.0f, kDuration);
  if (!button) return;
  Transform* t = button->transform();
  // The turn ends an eighth past the closed angle or back on it, so a press that cuts the last
  // turn short does not leave the button a little further round each time.
  if (turned_.get() != button) {
    turned_ = button;
    closedAngle_ = t->localEulerAngles().z - (on ? 0.0f : kTurn);
  }
  const Vector3 e = t->localEulerAngles();
  DOLocalRotate(t, {e.x, e.y, closedAngle_ + (on ? kTurn : 0.0f)}, kDuration);
}

void SettingsUI::OpenPrivacy() {
  const PlatformServices* services = ServicesOf(*this);
  if (!services || !services->device || !services->settings) return;
  services->device->OpenPage(services->settings->privacyPolicyAddress);
}

}  // namespace bf
