/*
 * Gives images and labels their shared lookups and opacity, and registers their fields by name.
 * Image and Text each pull in Graphic's registration as their base, so color and raycastTarget are
 * listed once and belong to both. The opacity combines the graphic's own colour with the UI groups
 * around it and is worked out at each call, so nothing here has to be refreshed when a group
 * fades.
 */
#include "platform/ui/graphic.h"

#include "platform/scene/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"

BF_ENUM_NAMES(bf::ImageType, {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}});
BF_ENUM_NAMES(bf::FillMethod,
              {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}});
// Numbered row by row, three to a row: MiddleRight is row 1, column 2, so 1 * 3 + 2 = 5.
BF_ENUM_NAMES(bf::TextAlignment, {{"UpperLeft", 0},
                                  {"UpperCenter", 1},
                                  {"UpperRight", 2},
                                  {"MiddleLeft", 3},
                                  {"MiddleCenter", 4},
                                  {"MiddleRight", 5},
                                  {"LowerLeft", 6},
                                  {"LowerCenter", 7},
                                  {"LowerRight", 8}});

namespace bf {

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return gameObject()->GetComponentInParent<Canvas>(true); }

// A colour alpha of 0.5 inside groups of 0.5 and 0.8 gives 0.2.
float Graphic::EffectiveAlpha() const { return color.a * UIGroup::EffectiveAlpha(gameObject()); }

BF_REGISTER_COMPONENT(Graphic) {
  r.Field("color", &Graphic::color);
  r.Field("raycastTarget", &Graphic::raycastTarget);
}

BF_REGISTER_COMPONENT(Image) {
  r.Base<Graphic>();
  r.Field("sprite", &Image::sprite);
  r.Field("type", &Image::type);
  r.Field("fillMethod", &Image::fillMethod);
  r.Field("fillOrigin", &Image::fillOrigin);
  r.Field("fillClockwise", &Image::fillClockwise);
  r.Field("fillAmount", &Image::fillAmount);
  r.Field("preserveAspect", &Image::preserveAspect);
  r.Validate([](const Image& i, std::vector<std::string>& errors) {
    // SetFillAmount clamps, but a value written straight to the field does not pass through it, so
    // the range is checked here: 0 and 1 pass, 1.2 adds an error.
    if (i.fillAmount < 0 || i.fillAmount > 1) errors.push_back("fillAmount must lie in 0..1");
  });
}

BF_REGISTER_COMPONENT(Text) {
  r.Base<Graphic>();
  r.Field("text", &Text::text);
  r.Field("font", &Text::font);
  r.Field("fontSize", &Text::fontSize);
  r.Field("alignment", &Text::alignment);
  r.Field("lineSpacing", &Text::lineSpacing);
  r.Field("wrap", &Text::wrap);
}

}  // namespace bf
