#include "services/GDPRService.h"

#include "platform/base/kv_store.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "services/OutsideServices.h"
#include "services/PrivacyPolicyUI.h"

namespace bf {

BF_REGISTER_COMPONENT(GDPRService) {
  r.Field("privacyPolicyUI", &GDPRService::privacyPolicyUI);
  r.Field("isConsentDialogShown", &GDPRService::isConsentDialogShown);
  r.Callable("IsShown", [](GDPRService& s) { return s.IsShown() ? "true" : "false"; });
}

bool GDPRService::IsAccepted() { return Store().GetInt(PRIVACY_POLICY) != 0; }

void GDPRService::Awake() {
  if (Instance != nullptr && Instance != this) {
    // The copy a later load of the start-up scene brings: the first keeps its subscription.
    duplicate_ = true;
    World::Current().Destroy(gameObject());
    return;
  }
  Instance = this;
  World::Current().DontDestroyOnLoad(gameObject());
}

void GDPRService::OnEnable() {
  if (duplicate_ || initializedToken_ != 0) return;
  const PlatformServices* services = ServicesOf(*this);
  AdNetwork* network = services != nullptr ? services->ads : nullptr;
  if (network == nullptr) return;  // no ad network: it never starts, so the notice never shows
  network_ = network;
  initializedToken_ = network->OnSdkInitialized.Subscribe([self = Ref<GDPRService>(this)](const AdSdkConfiguration&) {
    if (GDPRService* s = self.get()) s->OnSdkInitializedEvent();
  });
}

void GDPRService::OnDisable() {
  if (initializedToken_ == 0) return;
  network_->OnSdkInitialized.Unsubscribe(initializedToken_);
  initializedToken_ = 0;
  network_ = nullptr;
}

// The network outlives the service; it must not call into one that is gone.
void GDPRService::OnDestroy() {
  OnDisable();
  if (Instance == this) Instance = nullptr;
}

void GDPRService::OnSdkInitializedEvent() {
  if (IsAccepted()) return;
  isConsentDialogShown = true;
  if (PrivacyPolicyUI* ui = privacyPolicyUI.get()) ui->OpenPrivacyPolicyPopUP();
}

}  // namespace bf
