/*
 * Ties a click sound to the button on the same object, from enable to disable. Awake must find the
 * button first, since OnEnable subscribes to nothing without it.
 */
#include "audio/PlayButtonClickAudio.h"

#include "audio/AudioManager.h"
#include "platform/scene/registry.h"
#include "platform/ui/button.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayButtonClickAudio) {}

void PlayButtonClickAudio::Awake() { button = GetComponent<Button>(); }

void PlayButtonClickAudio::OnEnable() {
  if (Button* b = button.get()) {
    listening_ = b;
    clickId_ = b->onClick.AddListener([self = Ref<PlayButtonClickAudio>(this)] {
      if (PlayButtonClickAudio* p = self.get()) p->PlayClick();
    });
  }
}

void PlayButtonClickAudio::OnDisable() {
  // Goes through the button that was subscribed to, because clickId_ belongs to it even if the
  // public `button` has been reassigned since.
  if (Button* b = listening_.get()) b->onClick.RemoveListener(clickId_);
  listening_ = nullptr;
  clickId_ = 0;
}

// At once, not on a later frame like the manager's own effects.
void PlayButtonClickAudio::PlayClick() {
  if (!AudioManager::IsSoundOn()) return;
  if (AudioSource* s = AudioManager::Instance()->buttonAS.get()) s->Play();
}

}  // namespace bf
