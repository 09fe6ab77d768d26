/*
 * Computes the ad rectangles from the ad network's current state and routes touches by those same
 * rectangles. RouteAdTouch rebuilds the layout for each touch, so it needs the same width and
 * height as the drawing.
 */
#include "render/ad_overlay.h"

#include <algorithm>

namespace bf {

AdLayout ComputeAdLayout(const AdNetwork& ads, int width, int height) {
  AdLayout l;
  // At 1080 by 1920 both ratios are 3, so the 50-unit banner is 150 pixels high; on a wide screen
  // the height sets the scale.
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Density-independent units: a phone 360 units wide.
  const float dp = std::min(w / 360.0f, h / 640.0f);
  AdBannerView b = ads.Banner();
  if (b.visible) {
    float bh = 50 * dp;
    l.bannerShown = true;
    l.banner = b.position == BannerPosition::TopCenter ? Rect(0, h - bh, w, bh) : Rect(0, 0, w, bh);
  }
  AdOverlay o = ads.Overlay();
  if (o.showing) {
    l.overlayShown = true;
    float cw = w * 0.86f, ch = std::min(h * 0.62f, cw * 1.5f);
    l.card = Rect((w - cw) * 0.5f, (h - ch) * 0.5f, cw, ch);
    l.closeShown = o.canClose;
    float cs = 44 * dp;
    l.close = Rect(w - cs - 12 * dp, h - cs - 12 * dp, cs, cs);
  }
  return l;
}

bool RouteAdTouch(AdNetwork& ads, int width, int height, Vector2 p, AdTouch* what) {
  AdLayout l = ComputeAdLayout(ads, width, height);
  AdTouch did = AdTouch::Nothing;
  bool taken = false;
  if (l.overlayShown) {
    // Tested before the card, so closing wins if the two overlap. While closing is not yet
    // allowed, a touch there is swallowed without effect.
    if (l.closeShown && l.close.Contains(p)) {
      ads.CloseOverlay();
      did = AdTouch::Closed;
    } else if (l.card.Contains(p)) {
      ads.ClickOverlay();
      did = AdTouch::Clicked;
    }
    taken = true;  // a full-screen ad takes every touch
  } else if (l.bannerShown && l.banner.Contains(p)) {
    ads.ClickBanner();
    did = AdTouch::BannerClicked;
    taken = true;
  }
  if (what) *what = did;
  return taken;
}

}  // namespace bf
