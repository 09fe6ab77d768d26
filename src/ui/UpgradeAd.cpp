/*
 * Turns a button click into a video-upgrade request to the enclosing popup, and hides the button
 * while no video is ready. Awake connects the click once; index and placement are read when the
 * click happens, so later changes to them take effect without a new listener.
 */
#include "ui/UpgradeAd.h"

#include "platform/scene/registry.h"
#include "platform/ui/button.h"
#include "services/Ads.h"
#include "ui/IPopup.h"

namespace bf {

BF_REGISTER_COMPONENT(UpgradeAd) {
  r.Field("descText", &UpgradeAd::descText);
  r.Field("index", &UpgradeAd::index);
  r.Field("_placement", &UpgradeAd::_placement);
  r.Callable("CheckForAd", &UpgradeAd::CheckForAd);
}

void UpgradeAd::Awake() {
  button = GetComponent<Button>();
  if (Button* b = button.get())
    b->onClick.AddListener([self = Ref<UpgradeAd>(this)] {
      if (UpgradeAd* ad = self.get()) ad->Clicked();
    });
}

void UpgradeAd::Clicked() {
  // Without a popup among its ancestors the click does nothing.
  if (IPopup* popup = gameObject()->GetComponentInParent<IPopup>(true)) popup->UpgradeWithVideo(index, _placement);
}

void UpgradeAd::AddButtonListener(const std::string& placement) { _placement = placement; }

void UpgradeAd::Activate() {
  if (Button* b = button.get()) b->interactable = true;
  gameObject()->SetActive(true);
}

void UpgradeAd::Deactivate() {
  if (Button* b = button.get()) b->interactable = false;
  gameObject()->SetActive(false);
}

bool UpgradeAd::CheckForAd() {
  // Hidden first, so both failure cases below, no ad service and no video ready, leave the button
  // off.
  Deactivate();
  Ads* ads = IPopup::AdService();
  if (!ads || !ads->IsVideoAvailable()) return false;
  Activate();
  return true;
}

}  // namespace bf
