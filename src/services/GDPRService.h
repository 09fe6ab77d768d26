// The privacy notice's gatekeeper: a persistent single instance that waits for the ad network to
// report that it is ready and, on an install where the notice was never accepted, opens it.
#pragma once

#include "platform/scene/object.h"

namespace bf {

class AdNetwork;
class PrivacyPolicyUI;

class GDPRService : public Component {
 public:
  static inline GDPRService* Instance = nullptr;
  // 1 once the notice was accepted; absent (0) until then.
  static constexpr const char* PRIVACY_POLICY = "PRIVACY_POLICY";

  Ref<PrivacyPolicyUI> privacyPolicyUI;  // scene data
  bool isConsentDialogShown = false;     // the notice was opened in this run

  bool IsShown() const { return isConsentDialogShown; }
  static bool IsAccepted();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void OnSdkInitializedEvent();

  bool duplicate_ = false;
  AdNetwork* network_ = nullptr;  // the network the handler is subscribed to
  int initializedToken_ = 0;
};

}  // namespace bf
