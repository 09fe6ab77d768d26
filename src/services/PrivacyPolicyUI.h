// The privacy notice: a card that slides in over a dimmed screen with links to the privacy-policy
// and terms-of-service pages, closed only by accepting. Accepting gives the ad network the
// player's consent and stores it, so the notice never comes back on this install.
#pragma once

#include "platform/animation/tween.h"
#include "platform/scene/object.h"

namespace bf {

class Image;
class RectTransform;

class PrivacyPolicyUI : public Component {
 public:
  static constexpr float kDimAlpha = 0.7f;
  static constexpr float kDimTime = 0.2f;
  static constexpr float kSlideInTime = 0.6f;
  static constexpr float kSlideOutTime = 0.4f;
  static constexpr float kSlideOutX = -500;  // off the left edge of a portrait screen

  // Scene data.
  Ref<GameObject> canvas;                 // the notice's own layer, hidden while it is closed
  Ref<Image> panel;                       // the dimming backdrop; its colour's opacity fades
  Ref<RectTransform> privacyPolicyPopup;  // the card; it comes in from where the scene put it
  bool isRelease = true;                  // which of the card's two contents it shows
  Ref<GameObject> testPopup;
  Ref<GameObject> releasePopup;

  void OpenPrivacyPolicyPopUP();
  // Accept and close: bound to the card's accept button.
  void ClosePrivacyPolicyPopUP();
  void GOTOPrivacyPolicyLink();
  void GoToTermsOfService();
  // Shows the content variant isRelease names. A designer's tool: the scene saves the choice and
  // the running game never calls it.
  void SelectCorrectPopup();

  bool IsOpen() const { return open_; }

  void Start() override;

 private:
  void FadePanel(float alpha, float duration);
  Tween Slide(RectTransform* card, float x, float duration);
  void OpenPage(bool terms);

  bool opened_ = false;  // opened at least once in this run
  bool open_ = false;    // on screen and not yet accepted
  float startX_ = 0;     // where the scene put the card, for a second opening
  Tween slide_;
  Tween fade_;
};

}  // namespace bf
