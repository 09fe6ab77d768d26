#pragma once

#include <string>

#include "core/GameTypes.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"

namespace bf {

class Ads;
class Analytics;
class FloatingJoystick;
class UIManager;

// Every dialog of the game. A popup stays active for the whole level: closed means scaled to zero
// with its UI group switched off, so its routines (a market's multiplier step) keep running.
// Opening and closing are 0.2 s scale tweens; the close completion hands the joystick back.
class IPopup : public Component {
 public:
  static constexpr float kTweenTime = 0.2f;
  static constexpr float kInterstitialDelay = 1.0f;
  static constexpr float kStillStick = 0.1f;  // a stick pushed no further counts as at rest

  // The exclusive popup holding the screen (the free-unit offer, the level-end reward): while it
  // is set no other popup opens. A popup that no longer exists reads as none.
  static inline Ref<IPopup> LastPopup;

  Ref<UIGroup> canvasGroup;  // the UI group on the popup's own object
  bool isOpened = false;     // open or opening
  Ref<UIManager> uIManager;

  virtual void OnPopupOpen() {}
  virtual void OnPopupClose() {}
  // Another popup asked every popup but itself to close; by default this one does.
  virtual void OnCloseForOtherPopup() { ClosePopup(); }
  // Performs upgrade number index without charging for it; what an index means is the popup's.
  virtual void DoUpgrade(int index) = 0;
  // Does nothing while another popup holds the screen. Opening an open popup replays the tween.
  virtual void OpenPopup();
  // The close the manager asks for when the player walks off the zone.
  virtual void CloseNotClicking();
  // Does nothing on a closed popup. A popup still interactable asks for an interstitial 1 s later.
  virtual void ClosePopup();
  // The video was watched to its reward; called before DoUpgrade.
  virtual void OnSawVideoAd() {}
  // The video ended without its reward (it failed to display); nothing is granted.
  virtual void OnVideoNotWatched() {}
  // The upgrade paid by a rewarded video: the no-video notice when none is ready, else the video,
  // whose reward performs DoUpgrade(index).
  virtual void UpgradeWithVideo(int index, const std::string& adPlacement);
  // What the video's completion does: report it, and on a watched video grant the upgrade.
  void VideoCompleted(int index, const std::string& adPlacement, bool watched);

  // The manager's joystick, if there is one.
  FloatingJoystick* Joystick() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The live ad and analytics services, or null.
  static Ads* AdService();
  static Analytics* AnalyticsService();

 protected:
  // Stops the popup's running scale tween and starts one to end (0 closed, 1 open).
  Tween ScaleTo(float end, Ease ease);
  // What every close completion does: the manager's gate opens and the joystick comes back.
  void ReleaseInput();
  void SetInteractable(bool on);
  bool Interactable() const;
  // The close-up of the hospital and the blacksmith: at once when the stick is at rest, else at
  // the next finger lift (the stick's switch-off raises the zoom through the manager).
  void ZoomInWhenStill();
  void ZoomBackOut();

 private:
  void CloseMyPopup(IPopup* popup);
  void PlayerTowerFall();
  void CloseCompleted();
};

}  // namespace bf
