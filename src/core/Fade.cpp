/*
 * Drives a full-screen image's alpha with tweens. The image is made opaque black on Awake and
 * again on Start, and stays so until FadeOut clears it; without an image every call does nothing.
 */
#include "core/Fade.h"

#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/graphic.h"

namespace bf {

BF_REGISTER_COMPONENT(Fade) {
  r.Field("fade", &Fade::fade);
  r.Callable("FadeIn", [](Fade& f, float delay) {
    f.FadeIn(delay);
    return "fading in";
  });
  r.Callable("FadeOut", [](Fade& f, float delay) {
    f.FadeOut(delay);
    return "fading out";
  });
}

void Fade::Cover() {
  Image* image = fade.get();
  if (!image) return;
  image->SetEnabled(true);
  image->color = Color::black();
}

void Fade::Awake() {
  Instance = this;
  Cover();
}

void Fade::Start() { Cover(); }

void Fade::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

// The tween's callbacks hold the raw image pointer, so the image must live as long as the tween
// runs.
static Tween AlphaTo(Image* image, float alpha, float duration) {
  return DOValue(
      image->gameObject(), [image] { return image->color.a; }, [image](float a) { image->color.a = a; }, alpha,
      duration);
}

void Fade::FadeIn(float delay) {
  Image* image = fade.get();
  if (!image) return;
  Cover();
  AlphaTo(image, 1.0f, delay);
}

void Fade::FadeOut(float delay) {
  Image* image = fade.get();
  if (!image) return;
  image->SetEnabled(true);
  image->color.a = 1.0f;
  // The parameter delay is the tween's length; the wait before it is always 0.1. Disabling the
  // image comes last, once it is transparent.
  AlphaTo(image, 0.0f, delay).SetDelay(0.1f).OnComplete([image] { image->SetEnabled(false); });
}

}  // namespace bf
