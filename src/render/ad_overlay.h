// Where the local ad network's banner and full-screen ads sit on screen, so the drawing and the
// window's touch handling agree on it. Screen pixels, origin bottom-left.
#pragma once

#include "platform/scene/camera.h"
#include "platform/services/ads.h"

namespace bf {

struct AdLayout {
  bool bannerShown = false;
  Rect banner;  // the strip
  bool overlayShown = false;
  Rect card;  // the ad itself (a tap on it clicks the ad)
  bool closeShown = false;
  Rect close;  // the close control
};

AdLayout ComputeAdLayout(const AdNetwork& ads, int width, int height);

// What a taken touch did: nothing (the full-screen ad takes every touch), or which control it hit.
enum class AdTouch { Nothing, Closed, Clicked, BannerClicked };

// What a touch at p does to the ads: true when an ad took it (the game must not see it), and then
// in *what (when given) what it did.
bool RouteAdTouch(AdNetwork& ads, int width, int height, Vector2 p, AdTouch* what = nullptr);

}  // namespace bf
