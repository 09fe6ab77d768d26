#include "services/PrivacyPolicyUI.h"

#include "platform/base/kv_store.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect.h"
#include "services/GDPRService.h"
#include "services/OutsideServices.h"

namespace bf {

BF_REGISTER_COMPONENT(PrivacyPolicyUI) {
  r.Field("canvas", &PrivacyPolicyUI::canvas);
  r.Field("panel", &PrivacyPolicyUI::panel);
  r.Field("privacyPolicyPopup", &PrivacyPolicyUI::privacyPolicyPopup);
  r.Field("isRelease", &PrivacyPolicyUI::isRelease);
  r.Field("testPopup", &PrivacyPolicyUI::testPopup);
  r.Field("releasePopup", &PrivacyPolicyUI::releasePopup);
  r.Message("ClosePrivacyPolicyPopUP", &PrivacyPolicyUI::ClosePrivacyPolicyPopUP);
  r.Message("GOTOPrivacyPolicyLink", &PrivacyPolicyUI::GOTOPrivacyPolicyLink);
  r.Message("GoToTermsOfService", &PrivacyPolicyUI::GoToTermsOfService);
  r.Callable("OpenPrivacyPolicyPopUP", &PrivacyPolicyUI::OpenPrivacyPolicyPopUP);
  r.Callable("ClosePrivacyPolicyPopUP", &PrivacyPolicyUI::ClosePrivacyPolicyPopUP);
  r.Callable("GOTOPrivacyPolicyLink", &PrivacyPolicyUI::GOTOPrivacyPolicyLink);
  r.Callable("GoToTermsOfService", &PrivacyPolicyUI::GoToTermsOfService);
  r.Callable("SelectCorrectPopup", &PrivacyPolicyUI::SelectCorrectPopup);
  r.Callable("IsOpen", [](PrivacyPolicyUI& ui) { return ui.IsOpen() ? "open" : "closed"; });
}

// The backdrop must not cover the level before the notice ever opened, whatever the scene saved.
void PrivacyPolicyUI::Start() {
  if (opened_) return;  // opened before its first frame: the fade has begun
  if (Image* dim = panel.get()) dim->color.a = 0;
}

void PrivacyPolicyUI::FadePanel(float alpha, float duration) {
  fade_.Kill();
  Image* dim = panel.get();
  if (dim == nullptr) return;
  // The tween belongs to the backdrop's object and dies with it.
  fade_ = world()
              ->tweens()
              .To([dim] { return dim->color.a; }, [dim](float a) { dim->color.a = a; }, alpha, duration)
              .SetTarget(dim->gameObject())
              .SetIgnoreTimeScale();
}

// The card's horizontal place, in real time: the notice may come while the game is paused. The
// tween belongs to the card's object and dies with it.
Tween PrivacyPolicyUI::Slide(RectTransform* card, float x, float duration) {
  return world()
      ->tweens()
      .To([card] { return card->anchoredPosition().x; },
          [card](float v) {
            card->SetAnchoredPositionLater({v, card->anchoredPosition().y});
          },
          x, duration)
      .SetTarget(card->gameObject())
      .SetIgnoreTimeScale();
}

void PrivacyPolicyUI::OpenPrivacyPolicyPopUP() {
  if (open_) return;  // already up: a second call must not restart the slide
  if (!opened_) {
    if (RectTransform* card = privacyPolicyPopup.get()) startX_ = card->anchoredPosition().x;
  }
  opened_ = true;
  open_ = true;
  slide_.Kill();
  if (GameObject* layer = canvas.get()) layer->SetActive(true);
  FadePanel(kDimAlpha, kDimTime);
  RectTransform* card = privacyPolicyPopup.get();
  if (card == nullptr) return;
  card->gameObject()->SetActive(true);
  card->SetAnchoredPositionLater({startX_, card->anchoredPosition().y});
  slide_ = Slide(card, 0, kSlideInTime);
}

void PrivacyPolicyUI::ClosePrivacyPolicyPopUP() {
  // A second tap while the card is on its way out changes nothing more.
  if (!open_ && opened_) return;
  open_ = false;
  const PlatformServices* services = ServicesOf(*this);
  if (AdNetwork* network = services != nullptr ? services->ads : nullptr) network->SetHasUserConsent(true);
  Store().SetInt(GDPRService::PRIVACY_POLICY, 1);

  FadePanel(0, kDimTime);
  slide_.Kill();
  RectTransform* card = privacyPolicyPopup.get();
  if (card == nullptr) {
    if (GameObject* l = canvas.get()) l->SetActive(false);
    return;
  }
  // Hidden also when the slide is cut short, so the notice is never left on screen.
  slide_ = Slide(card, kSlideOutX, kSlideOutTime).OnKill([self = Ref<PrivacyPolicyUI>(this)] {
    PrivacyPolicyUI* ui = self.get();
    if (ui == nullptr || ui->open_) return;  // opened again meanwhile
    if (RectTransform* c = ui->privacyPolicyPopup.get()) c->gameObject()->SetActive(false);
    if (GameObject* l = ui->canvas.get()) l->SetActive(false);
  });
}

void PrivacyPolicyUI::OpenPage(bool terms) {
  const PlatformServices* services = ServicesOf(*this);
  if (services == nullptr || services->device == nullptr || services->settings == nullptr) return;
  const Settings& s = *services->settings;
  // Without an address of its own the terms link shows the privacy policy, which covers both.
  const std::string& address =
      terms && !s.termsOfServiceAddress.empty() ? s.termsOfServiceAddress : s.privacyPolicyAddress;
  services->device->OpenPage(address);
}

void PrivacyPolicyUI::GOTOPrivacyPolicyLink() { OpenPage(false); }

void PrivacyPolicyUI::GoToTermsOfService() { OpenPage(true); }

void PrivacyPolicyUI::SelectCorrectPopup() {
  if (GameObject* release = releasePopup.get()) release->SetActive(isRelease);
  if (GameObject* test = testPopup.get()) test->SetActive(!isRelease);
}

}  // namespace bf
